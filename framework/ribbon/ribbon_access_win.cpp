// What screen readers get of the ribbon bar (its parts as a tree, accessible.h)
// and the arrow keys that walk the same parts after Alt or F10.
#include "framework/ribbon/ribbon.h"

#include "framework/ribbon/ribbon_paint.h"
#include "framework/strings.h"

#include <oleacc.h>

#include <algorithm>

namespace rp = ribbon_paint;

namespace {

// Gives screen coordinates for a client rectangle of the bar by mapping its two corners. An empty
// rectangle comes back as all zeros, and with no window the client coordinates are returned
// unmapped.
RECT ScreenRect(HWND hwnd, const CRibbonRect& r) {
    RECT rc = rp::ToRect(r);
    if (hwnd && !r.Empty())
        MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return r.Empty() ? RECT{} : rc;
}

} // namespace

// ---------------------------------------------------------------- the tree

std::vector<CRibbonBar::AccNode> CRibbonBar::AccNodes() const {
    // The tree is rebuilt on every call, so node numbers hold only while the bar's content and
    // layout stay the same. The order is fixed: root 0, application button, its menu entries, tab
    // list, then each tab with its panels and their buttons, and overflow last. Example: an
    // application button with two entries and one bottom button, plus one category with one panel
    // of two buttons, gives 0 root, 1 app, 2 to 4 entries, 5 tab list, 6 tab, 7 panel, 8 and 9
    // buttons.
    std::vector<AccNode> nodes(1); // node 0: the bar
    // Returns the new node's index, which its children then take as their parent.
    auto add = [&](AccNode n) {
        nodes.push_back(n);
        return static_cast<int>(nodes.size()) - 1;
    };
    if (m_pAppButton) {
        const int app = add({AccNode::appButton, 0});
        if (m_main) {
            int i = 0;
            // One counter runs through both lists, so the bottom buttons continue the numbering
            // after the entries.
            for (const auto* entries : {&m_main->GetItems(), &m_main->GetBottom()})
                for (const auto& button : *entries)
                    add({AccNode::menuEntry, app, -1, -1, i++, button.get()});
        }
    }
    // The tab list is added even when there are no categories. Every category's panels and buttons
    // are listed, not only the active one's.
    const int tabs = add({AccNode::tabList, 0});
    for (int t = 0; t < GetCategoryCount(); ++t) {
        const int tab = add({AccNode::tab, tabs, t});
        const CRibbonCategory& category = *GetCategory(t);
        for (int p = 0; p < category.GetPanelCount(); ++p) {
            const int panel = add({AccNode::panel, tab, t, p});
            const CRibbonPanel& content = *category.GetPanel(p);
            for (int b = 0; b < content.GetCount(); ++b)
                add({AccNode::button, panel, t, p, b, content.GetElement(b)});
        }
    }
    // The overflow node exists only while the layout shows the overflow button, so the node count
    // can change with the bar's width.
    if (!m_layout.overflowButton.Empty())
        add({AccNode::overflow, 0});
    return nodes;
}

// A linear scan for nodes whose parent is `node`; children come in the order AccNodes added them.
// An unknown node gets an empty list, and the root is never anyone's child.
std::vector<int> CRibbonBar::AccChildren(int node) const {
    std::vector<int> kids;
    const std::vector<AccNode> nodes = AccNodes();
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (nodes[i].parent == node)
            kids.push_back(static_cast<int>(i));
    return kids;
}

// A part with no key tip gets no path at all. Otherwise, for tip "P" in a category with tip "H"
// the path is "Alt, H, P"; a menu entry goes through the application button's tip instead. With no
// such button, or no active category, the path is just "Alt, " and the tip.
std::wstring CRibbonBar::KeyPath(const std::wstring& tip, bool inMenu) const {
    if (tip.empty())
        return {};
    std::wstring path = L"Alt, ";
    if (inMenu && m_pAppButton)
        path += m_pAppButton->GetKeyTip() + L", ";
    else if (const CRibbonCategory* category = GetCategory(m_nActive); !inMenu && category)
        path += category->GetKeyTip() + L", ";
    return path + tip;
}

// Only the prompt part of the tooltip is used, as the description; the title is discarded. A
// button not shown is marked invisible and offscreen and gets an all-zero rectangle.
void CRibbonBar::ButtonAccProps(const CRibbonButton& button, const RECT& screen, bool shown,
                                const std::wstring& keyPath, CAccProps& props) const {
    std::wstring title;
    GetToolTip(button, title, props.description);
    props.role = button.GetAccRole();
    props.name = StripMnemonic(button.GetAccName());
    props.value = button.GetAccValue();
    props.shortcut = keyPath;
    props.defaultAction = L"Press";
    props.state = STATE_SYSTEM_FOCUSABLE;
    if (!button.IsEnabled())
        props.state |= STATE_SYSTEM_UNAVAILABLE;
    if (!shown)
        props.state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    props.screen = shown ? screen : RECT{};
}

// Fails for an out-of-range node and before the window exists, since rectangles need it.
bool CRibbonBar::AccProps(int node, CAccProps& props) const {
    const std::vector<AccNode> nodes = AccNodes();
    if (!m_hWnd || node < 0 || node >= static_cast<int>(nodes.size()))
        return false;
    const AccNode& n = nodes[static_cast<std::size_t>(node)];
    const bool popupOpen = m_popup && m_popup->m_hWnd;
    // Finds `button` among the open drop-down's entries and maps that entry's rectangle to the
    // screen; `shown` stays false when no drop-down is open or the button is not in it.
    auto popupRect = [&](const CRibbonButton* button, bool& shown) {
        RECT rc{};
        shown = false;
        if (!popupOpen)
            return rc;
        for (const CRibbonPopup::Item& item : m_popup->GetItems())
            if (item.pButton == button) {
                rc = item.rect;
                MapWindowPoints(m_popup->m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
                shown = true;
            }
        return rc;
    };
    switch (n.kind) {
    case AccNode::root:
        props.role = ROLE_SYSTEM_PANE;
        props.name = L"Ribbon";
        GetWindowRect(m_hWnd, &props.screen);
        break;
    case AccNode::appButton:
        props.role = ROLE_SYSTEM_BUTTONMENU;
        props.name = m_pAppButton->GetToolTipText();
        // KeyPath would prefix the active category's tip; a nonempty application-button tip then
        // replaces it with "Alt, " and the tip alone.
        props.shortcut = KeyPath(m_pAppButton->GetKeyTip(), false);
        if (!m_pAppButton->GetKeyTip().empty())
            props.shortcut = L"Alt, " + m_pAppButton->GetKeyTip();
        props.defaultAction = L"Open";
        props.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_HASPOPUP;
        if (popupOpen && m_popup->GetKind() == CRibbonPopup::Kind::menu)
            props.state |= STATE_SYSTEM_EXPANDED;
        props.screen = ScreenRect(m_hWnd, m_layout.appButton);
        break;
    case AccNode::menuEntry: {
        bool shown = false;
        const RECT rc = popupRect(n.pButton, shown);
        ButtonAccProps(*n.pButton, rc, shown, KeyPath(n.pButton->GetKeyTip(), true), props);
        break;
    }
    case AccNode::tabList:
        props.role = ROLE_SYSTEM_PAGETABLIST;
        props.name = L"Ribbon tabs";
        // The list's rectangle runs from the first tab to the right edge of the last one, taking
        // its top and bottom from the first.
        if (!m_layout.tabs.empty()) {
            CRibbonRect all = m_layout.tabs.front();
            all.right = m_layout.tabs.back().right;
            props.screen = ScreenRect(m_hWnd, all);
        }
        break;
    case AccNode::tab: {
        const CRibbonCategory& category = *GetCategory(n.nTab);
        props.role = ROLE_SYSTEM_PAGETAB;
        props.name = category.GetName();
        props.shortcut = category.GetKeyTip().empty() ? L"" : L"Alt, " + category.GetKeyTip();
        props.defaultAction = L"Switch";
        props.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        if (n.nTab == m_nActive)
            props.state |= STATE_SYSTEM_SELECTED;
        // A tab without a laid-out rectangle keeps an empty screen rectangle.
        if (n.nTab < static_cast<int>(m_layout.tabs.size()))
            props.screen = ScreenRect(m_hWnd, m_layout.tabs[static_cast<std::size_t>(n.nTab)]);
        break;
    }
    case AccNode::panel: {
        const CRibbonPanel& panel = *GetCategory(n.nTab)->GetPanel(n.nPanel);
        props.name = panel.GetName();
        props.role = ROLE_SYSTEM_GROUPING;
        // Only the active category's panels have a layout, so the panels of other tabs report
        // themselves invisible.
        const bool active =
            n.nTab == m_nActive && n.nPanel < static_cast<int>(m_layout.panels.size());
        const CRibbonPanelLayout* l =
            active ? &m_layout.panels[static_cast<std::size_t>(n.nPanel)] : nullptr;
        if (!l || l->hidden) {
            // Its buttons are reached through the overflow button.
            props.state = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        } else if (l->collapsed) {
            // A folded panel is presented as a menu button that drops the panel down.
            props.role = ROLE_SYSTEM_BUTTONMENU;
            props.shortcut = KeyPath(panel.GetKeyTip(), false);
            props.defaultAction = L"Open";
            props.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_HASPOPUP;
            props.screen = ScreenRect(m_hWnd, l->rect);
        } else {
            props.screen = ScreenRect(m_hWnd, l->rect);
        }
        break;
    }
    case AccNode::button: {
        const bool active =
            n.nTab == m_nActive && n.nPanel < static_cast<int>(m_layout.panels.size());
        const CRibbonPanelLayout* l =
            active ? &m_layout.panels[static_cast<std::size_t>(n.nPanel)] : nullptr;
        bool shown = false;
        RECT rc{};
        // A button is on the bar only when its panel is expanded and the layout has a rectangle
        // for it. Otherwise it is visible only as an entry of the open drop-down, whether that is
        // the folded panel's or the overflow's.
        if (l && !l->collapsed && n.nIndex < static_cast<int>(l->buttons.size())) {
            shown = true;
            rc = ScreenRect(m_hWnd, l->buttons[static_cast<std::size_t>(n.nIndex)]);
        } else {
            rc = popupRect(n.pButton, shown);
        }
        ButtonAccProps(*n.pButton, rc, shown, KeyPath(n.pButton->GetKeyTip(), false), props);
        break;
    }
    case AccNode::overflow:
        props.role = ROLE_SYSTEM_BUTTONMENU;
        props.name = L"More commands";
        props.shortcut = KeyPath(m_overflowTip.tip, false);
        props.defaultAction = L"Open";
        props.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_HASPOPUP;
        props.screen = ScreenRect(m_hWnd, m_layout.overflowButton);
        break;
    }
    // The part the arrow keys are on is reported as focused and hot; the root is never marked.
    if (node != 0 && node == AccFocus())
        props.state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_HOTTRACKED;
    return true;
}

// The root, the tab list and disabled buttons have no action. A panel acts only while it is folded
// in the active category.
bool CRibbonBar::AccDoDefault(int node) {
    const std::vector<AccNode> nodes = AccNodes();
    if (!m_hWnd || node <= 0 || node >= static_cast<int>(nodes.size()))
        return false;
    const AccNode& n = nodes[static_cast<std::size_t>(node)];
    switch (n.kind) {
    case AccNode::appButton:
        ShowApplicationMenu();
        return true;
    case AccNode::menuEntry:
    case AccNode::button:
        if (!n.pButton->IsEnabled())
            return false;
        RunChosen(*n.pButton);
        return true;
    case AccNode::tab:
        SetActiveCategory(n.nTab);
        return true;
    case AccNode::panel:
        if (n.nTab != m_nActive || n.nPanel >= static_cast<int>(m_layout.panels.size()) ||
            !m_layout.panels[static_cast<std::size_t>(n.nPanel)].collapsed)
            return false;
        ShowPanelPopup(n.nPanel);
        return true;
    case AccNode::overflow:
        ShowOverflowPopup();
        return true;
    default:
        return false;
    }
}

// Maps a place on the bar to its node by matching kind and indices. Panels and buttons match only
// within the active category, and places with no node (caption, window buttons, nothing) give -1.
int CRibbonBar::AccNodeOf(const CRibbonHit& place) const {
    if (place.kind == CRibbonHit::nothing)
        return -1;
    const std::vector<AccNode> nodes = AccNodes();
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const AccNode& n = nodes[i];
        const bool here =
            (place.kind == CRibbonHit::appButton && n.kind == AccNode::appButton) ||
            (place.kind == CRibbonHit::overflow && n.kind == AccNode::overflow) ||
            (place.kind == CRibbonHit::tab && n.kind == AccNode::tab && n.nTab == place.nTab) ||
            (place.kind == CRibbonHit::panelButton && n.kind == AccNode::panel &&
             n.nTab == m_nActive && n.nPanel == place.nPanel) ||
            (place.kind == CRibbonHit::button && n.kind == AccNode::button && n.nTab == m_nActive &&
             n.nPanel == place.nPanel && n.nIndex == place.nButton);
        if (here)
            return static_cast<int>(i);
    }
    return -1;
}

int CRibbonBar::AccFocus() const {
    return AccNodeOf(m_focus);
}

// ---------------------------------------------------------------- arrow keys

std::vector<CRibbonHit> CRibbonBar::FocusPlaces(bool topRow) const {
    // The top row is the application button, if any, and then every tab in order.
    std::vector<CRibbonHit> places;
    CRibbonHit h;
    if (topRow) {
        if (m_pAppButton) {
            h.kind = CRibbonHit::appButton;
            places.push_back(h);
        }
        for (int t = 0; t < GetCategoryCount(); ++t) {
            h = {};
            h.kind = CRibbonHit::tab;
            h.nTab = t;
            places.push_back(h);
        }
        return places;
    }
    const CRibbonCategory* category = GetCategory(m_nActive);
    // The loop is bounded by both the layout and the category, so a layout out of step with the
    // content never indexes past either.
    for (std::size_t p = 0; category && p < m_layout.panels.size() &&
                            p < static_cast<std::size_t>(category->GetPanelCount());
         ++p) {
        const CRibbonPanelLayout& l = m_layout.panels[p];
        // Hidden panels are left out; they are reached only through the overflow button, which
        // comes last.
        if (l.hidden)
            continue;
        h = {};
        h.nPanel = static_cast<int>(p);
        if (l.collapsed) {
            h.kind = CRibbonHit::panelButton;
            places.push_back(h);
            continue;
        }
        h.kind = CRibbonHit::button;
        // The button count comes from the layout's rectangles, one place per laid-out button.
        for (std::size_t b = 0; b < l.buttons.size(); ++b) {
            h.nButton = static_cast<int>(b);
            h.pButton = category->GetPanel(h.nPanel)->GetElement(h.nButton);
            places.push_back(h);
        }
    }
    if (!m_layout.overflowButton.Empty()) {
        h = {};
        h.kind = CRibbonHit::overflow;
        places.push_back(h);
    }
    return places;
}

// Setting the same place again does nothing, so the screen reader gets no repeated focus events.
// Clearing to kind nothing redraws but sends no event.
void CRibbonBar::SetKeyFocus(const CRibbonHit& place) {
    if (place.IsSamePlace(m_focus))
        return;
    m_focus = place;
    // The part the keys are on looks as the part under the mouse does.
    m_hot = place;
    if (m_hWnd) {
        Invalidate(false);
        if (place.kind != CRibbonHit::nothing)
            m_access.NotifyFocus(m_hWnd, AccNodeOf(place));
    }
}

// Returns false only when there is no focus to press.
bool CRibbonBar::PressFocus() {
    const CRibbonHit place = m_focus;
    switch (place.kind) {
    case CRibbonHit::appButton:
        ShowApplicationMenu();
        break;
    case CRibbonHit::tab: {
        // Selecting a tab moves the keys to its first command; a tab with no commands keeps the
        // focus.
        SetActiveCategory(place.nTab);
        const std::vector<CRibbonHit> commands = FocusPlaces(false);
        if (!commands.empty())
            SetKeyFocus(commands.front());
        return true;
    }
    case CRibbonHit::panelButton:
        ShowPanelPopup(place.nPanel);
        break;
    case CRibbonHit::overflow:
        ShowOverflowPopup();
        break;
    case CRibbonHit::button:
        if (place.pButton && place.pButton->IsEnabled()) {
            // Focus is cleared before the command runs, so the arrow-key mode ends. A disabled
            // button does nothing, but the key is still taken.
            SetKeyFocus({});
            RunButton(*place.pButton);
        }
        return true;
    default:
        return false;
    }
    // Each drop-down opened here starts with its first entry hot, so the arrow keys begin inside
    // it.
    if (m_popup && m_popup->m_hWnd)
        m_popup->SetHot(0);
    return true;
}

void CRibbonBar::OnPopupClosedByKey() {
    // Acts only while the arrow keys are in use. Focus is reset first so that SetKeyFocus does not
    // skip the opener as the same place, and the focus event is sent again.
    if (m_focus.kind != CRibbonHit::nothing && m_opener.kind != CRibbonHit::nothing) {
        m_focus = {};
        SetKeyFocus(m_opener);
    }
}

bool CRibbonBar::OnNavigateKey(UINT vk) {
    // The row is chosen by where the focus is now. If the focus is not found in it, position 0 is
    // assumed.
    const bool top = m_focus.kind == CRibbonHit::appButton || m_focus.kind == CRibbonHit::tab;
    const std::vector<CRibbonHit> row = FocusPlaces(top);
    auto at = std::find_if(row.begin(), row.end(),
                           [&](const CRibbonHit& h) { return h.IsSamePlace(m_focus); });
    const std::ptrdiff_t i = at == row.end() ? 0 : at - row.begin();
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(row.size());
    CRibbonHit activeTab;
    activeTab.kind = CRibbonHit::tab;
    activeTab.nTab = m_nActive;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
        if (n > 0)
            SetKeyFocus(row[static_cast<std::size_t>((i + (vk == VK_RIGHT ? 1 : n - 1)) % n)]);
        return true;
    case VK_TAB: {
        // Tab walks both rows as one ring.
        std::vector<CRibbonHit> ring = FocusPlaces(true);
        const std::vector<CRibbonHit> commands = FocusPlaces(false);
        ring.insert(ring.end(), commands.begin(), commands.end());
        auto it = std::find_if(ring.begin(), ring.end(),
                               [&](const CRibbonHit& h) { return h.IsSamePlace(m_focus); });
        const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(ring.size());
        const std::ptrdiff_t k = it == ring.end() ? 0 : it - ring.begin();
        if (r > 0)
            SetKeyFocus(
                ring[static_cast<std::size_t>((k + (GetKeyState(VK_SHIFT) < 0 ? r - 1 : 1)) % r)]);
        return true;
    }
    case VK_DOWN:
        // Down on the application button opens its menu; on a tab it moves to the first command,
        // and in the command row it does nothing.
        if (m_focus.kind == CRibbonHit::appButton)
            return PressFocus();
        if (top) {
            const std::vector<CRibbonHit> commands = FocusPlaces(false);
            if (!commands.empty())
                SetKeyFocus(commands.front());
        }
        return true;
    case VK_UP:
        if (!top)
            SetKeyFocus(activeTab);
        return true;
    case VK_RETURN:
    case VK_SPACE:
        PressFocus();
        return true;
    case VK_ESCAPE:
        // From the top row Escape leaves the arrow keys; from the commands it goes back to the
        // active tab.
        SetKeyFocus(top ? CRibbonHit{} : activeTab);
        return true;
    default:
        // The keys stay with the bar while it has them.
        return true;
    }
}
