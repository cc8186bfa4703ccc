// The ribbon's keyboard: Alt shows a letter on every part, and the letters walk
// from the tabs and the application button down to a category's buttons; an
// open drop-down takes every key (the arrow keys themselves are in
// ribbon_access_win.cpp).
#include "framework/ribbon/ribbon.h"

#include <functional>
#include <utility>

namespace {

bool KeyMatches(const std::wstring& tip, UINT vk) {
    return tip.size() == 1 && static_cast<UINT>(tip[0]) == vk;
}

// One level of key tips: the labels in the order they get their letters, and
// the part each letter goes to.
class CKeyTipLevel {
public:
    template <class Part> void Add(const std::wstring& label, Part& part) {
        m_labels.push_back(label);
        m_parts.push_back([&part](std::wstring tip) { part.SetKeyTip(std::move(tip)); });
    }
    // `taken`: tips already in use at this level.
    void Assign(std::vector<std::wstring> taken = {}) {
        std::vector<std::wstring> tips = ::AssignKeyTips(m_labels, std::move(taken));
        for (std::size_t i = 0; i < tips.size() && i < m_parts.size(); ++i)
            m_parts[i](std::move(tips[i]));
    }

private:
    std::vector<std::wstring> m_labels;
    std::vector<std::function<void(std::wstring)>> m_parts;
};

} // namespace

void CRibbonBar::AssignKeyTips() {
    std::vector<std::wstring> top;
    if (m_pAppButton)
        top.push_back(m_pAppButton->GetKeyTip());
    CKeyTipLevel tabs;
    for (const auto& category : m_categories)
        tabs.Add(category->GetName(), *category);
    tabs.Assign(std::move(top));
    // A category's buttons, its folded panels and the overflow button show
    // their tips together: every button keeps its letter at this level,
    // folded or not, and a folded panel's letter is one no button has.
    m_overflowTip.tip.clear();
    for (std::size_t c = 0; c < m_categories.size(); ++c) {
        const auto& category = m_categories[c];
        CKeyTipLevel level;
        // From the label alone: a choice's value changing keeps its letter.
        for (const auto& panel : category->GetPanels())
            for (const auto& button : panel->GetButtons())
                level.Add(button->GetFirstLine(), *button);
        for (const auto& panel : category->GetPanels())
            level.Add(panel->GetName(), *panel);
        if (static_cast<int>(c) == m_nActive && !m_layout.overflowButton.Empty())
            level.Add(L"More", m_overflowTip);
        level.Assign();
    }
    if (m_main) {
        CKeyTipLevel menu;
        for (const auto* entries : {&m_main->GetItems(), &m_main->GetBottom()})
            for (const auto& button : *entries)
                menu.Add(button->GetText(), *button);
        menu.Assign();
    }
}

void CRibbonBar::SetKeyTips(KeyTips level) {
    if (level == m_keyTips)
        return;
    m_keyTips = level;
    if (m_popup && m_popup->m_hWnd) {
        m_popup->ShowKeyTips(level == KeyTips::menu || level == KeyTips::panel);
        m_popup->Invalidate(false);
    }
    if (m_hWnd)
        Invalidate(false);
}

bool CRibbonBar::OnKeyTipKey(UINT vk) {
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (vk == VK_ESCAPE) {
        switch (m_keyTips) {
        case KeyTips::top:
            SetKeyTips(KeyTips::none);
            break;
        case KeyTips::category:
            SetKeyTips(KeyTips::top);
            break;
        case KeyTips::menu:
            ClosePopup();
            SetKeyTips(KeyTips::top);
            break;
        case KeyTips::panel:
            ClosePopup();
            SetKeyTips(KeyTips::category);
            break;
        case KeyTips::none:
            break;
        }
        return true;
    }
    switch (m_keyTips) {
    case KeyTips::top:
        if (m_pAppButton && KeyMatches(m_pAppButton->GetKeyTip(), vk)) {
            SetKeyTips(KeyTips::menu);
            ShowApplicationMenu();
            return true;
        }
        for (std::size_t i = 0; i < m_categories.size(); ++i)
            if (KeyMatches(m_categories[i]->GetKeyTip(), vk)) {
                SetActiveCategory(static_cast<int>(i));
                SetKeyTips(KeyTips::category);
                return true;
            }
        return true;
    case KeyTips::category:
        for (std::size_t p = 0;
             category && p < category->GetPanels().size() && p < m_layout.panels.size(); ++p) {
            const CRibbonPanel& panel = *category->GetPanels()[p];
            if (m_layout.panels[p].collapsed && !m_layout.panels[p].hidden &&
                KeyMatches(panel.GetKeyTip(), vk)) {
                SetKeyTips(KeyTips::panel);
                ShowPanelPopup(static_cast<int>(p));
                return true;
            }
            // A button's letter is its own at this level whether its panel
            // shows, is folded or waits behind the overflow button: the keys
            // that reach a command do not change with the window's width.
            for (const auto& button : panel.GetButtons())
                if (KeyMatches(button->GetKeyTip(), vk)) {
                    if (button->IsEnabled())
                        RunChosen(*button);
                    return true;
                }
        }
        if (KeyMatches(m_overflowTip.tip, vk)) {
            SetKeyTips(KeyTips::panel);
            ShowOverflowPopup();
        }
        return true;
    case KeyTips::menu:
    case KeyTips::panel:
        return true; // the open drop-down takes its letters itself (CRibbonPopup::OnKey)
    case KeyTips::none:
        return false;
    }
    return false;
}

bool CRibbonBar::PreTranslateKey(const MSG& msg) {
    if (!m_hWnd)
        return false;
    const UINT vk = static_cast<UINT>(msg.wParam);
    switch (msg.message) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
        // Shift+F10 is the keyboard's right click: it belongs to the window
        // with the focus and shows no key tips.
        if (vk == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            m_bAltArmed = false;
            return false;
        }
        if (vk == VK_MENU || vk == VK_F10) {
            // Alt alone shows the key tips when it is released; Alt with another
            // key (Alt+F4, Alt+Space) keeps its system meaning.
            if (!(msg.lParam & (1 << 30)))
                m_bAltArmed = true;
            if (m_keyTips != KeyTips::none || m_focus.kind != CRibbonHit::nothing ||
                (m_popup && m_popup->m_hWnd)) {
                ClosePopup();
                SetKeyTips(KeyTips::none);
                SetKeyFocus({});
                m_bAltArmed = false;
                m_bSwallowAltUp = true;
                return true;
            }
            return false;
        }
        m_bAltArmed = false;
        if (m_popup && m_popup->m_hWnd) {
            // An open drop-down has the keys: none reaches the window behind
            // it, except Alt+F4, which stays the system's.
            if (msg.message == WM_SYSKEYDOWN && vk == VK_F4)
                return false;
            if (vk == VK_ESCAPE) {
                if (m_keyTips != KeyTips::none)
                    return OnKeyTipKey(vk);
                ClosePopup();
                OnPopupClosedByKey();
                return true;
            }
            m_popup->OnKey(vk);
            return true;
        }
        if (m_focus.kind != CRibbonHit::nothing)
            return OnNavigateKey(vk);
        if (m_keyTips != KeyTips::none) {
            // An arrow key leaves the letters for the arrows, on the part
            // the letters were at.
            if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_TAB) {
                const std::vector<CRibbonHit> places = FocusPlaces(m_keyTips == KeyTips::top);
                SetKeyTips(KeyTips::none);
                if (!places.empty())
                    SetKeyFocus(places.front());
                return true;
            }
            return OnKeyTipKey(vk);
        }
        return false;
    case WM_SYSKEYUP:
    case WM_KEYUP:
        if ((vk == VK_MENU || vk == VK_F10) && m_bAltArmed) {
            m_bAltArmed = false;
            ClosePopup();
            SetKeyTips(KeyTips::top);
            return true;
        }
        if ((vk == VK_MENU || vk == VK_F10) && m_bSwallowAltUp) {
            m_bSwallowAltUp = false;
            return true;
        }
        return m_keyTips != KeyTips::none || m_focus.kind != CRibbonHit::nothing ||
               (m_popup && m_popup->m_hWnd);
    case WM_CHAR:
    case WM_SYSCHAR:
        return m_keyTips != KeyTips::none || m_focus.kind != CRibbonHit::nothing ||
               (m_popup && m_popup->m_hWnd);
    default:
        return false;
    }
}
