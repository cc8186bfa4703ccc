// A button of the bar that drops down a list of choices (a number of movies,
// of connections, a speed): the button shows its label and the current
// choice, its drop-down one row per choice with the current one in bold.
#include "framework/ribbon/ribbon.h"

#include "framework/ribbon/ribbon_paint.h"

#include <oleacc.h>

#include <algorithm>

namespace rp = ribbon_paint;

namespace {

// The key tips of the choices: 1 to 9, then the letters from A.
std::wstring ChoiceKeyTip(int index) {
    if (index < 9)
        return std::wstring(1, static_cast<wchar_t>(L'1' + index));
    if (index < 9 + 26)
        return std::wstring(1, static_cast<wchar_t>(L'A' + index - 9));
    return std::wstring();
}

} // namespace

CRibbonChoiceItem::CRibbonChoiceItem(CRibbonChoiceButton& owner, int index, std::wstring text)
    : CRibbonButton(owner.GetID(), std::move(text)), m_owner(owner), m_nIndex(index) {
    SetKeyTip(ChoiceKeyTip(index));
}

CRibbonChoiceButton::CRibbonChoiceButton(UINT nID, std::wstring label,
                                         std::vector<std::wstring> choices, int nSmallImage,
                                         int nLargeImage)
    : CRibbonButton(nID, label, nSmallImage, nLargeImage), m_strLabel(std::move(label)) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        m_items.push_back(
            std::make_unique<CRibbonChoiceItem>(*this, static_cast<int>(i), std::move(choices[i])));
}

void CRibbonChoiceButton::SetCurSel(int index) {
    const bool valid = index >= 0 && index < static_cast<int>(m_items.size());
    SetCurSel(index, valid ? m_items[static_cast<std::size_t>(index)]->GetText() : std::wstring());
}

void CRibbonChoiceButton::SetCurSel(int index, const std::wstring& shown) {
    m_nCurSel = index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
    m_strShown = m_nCurSel < 0 ? std::wstring() : shown;
    SetText(m_nCurSel < 0 ? m_strLabel : m_strLabel + L": " + m_strShown);
}

std::vector<std::wstring> CRibbonChoiceButton::GetShownTexts() const {
    // Not the value shown now: a value typed in (behind "Other...") is cut
    // to the room the choices give rather than widen the button.
    std::vector<std::wstring> texts{m_strLabel};
    for (const auto& item : m_items)
        texts.push_back(item->GetText());
    return texts;
}

long CRibbonChoiceButton::GetAccRole() const {
    return ROLE_SYSTEM_BUTTONMENU;
}

std::wstring CRibbonChoiceButton::GetAccValue() const {
    return m_strShown;
}

void CRibbonBar::ShowChoicePopup(const CRibbonChoiceButton& button, bool bKeyTips) {
    if (!m_hWnd)
        return;
    // Below the button where it shows: on the bar, or in the drop-down of
    // its folded panel; else below the bar's panels.
    RECT anchor = GetButtonRect(button.GetID());
    POINT pt{anchor.left, anchor.bottom};
    if (IsRectEmpty(&anchor)) {
        pt = {0, m_layout.height};
        // Its letter pressed while its panel is folded: below that panel.
        if (const CRibbonCategory* category = GetCategory(m_nActive))
            for (std::size_t p = 0; p < category->GetPanels().size() && p < m_layout.panels.size();
                 ++p)
                for (const auto& element : category->GetPanels()[p]->GetButtons())
                    if (element.get() == &button && !m_layout.panels[p].hidden)
                        pt = {m_layout.panels[p].rect.left, m_layout.panels[p].rect.bottom};
        if (m_popup && m_popup->m_hWnd) {
            const RECT item = m_popup->GetItemRect(button.GetID());
            pt = {item.left, item.bottom};
            ClientToScreen(m_popup->m_hWnd, &pt);
            ScreenToClient(m_hWnd, &pt);
        }
    }
    ClosePopup();
    m_retiredPopup = std::move(m_popup);
    if (m_pFrame)
        UpdateCommandStates(*m_pFrame);
    m_popup = std::make_unique<CRibbonPopup>(*this, button);
    ClientToScreen(m_hWnd, &pt);
    SetKeyTips(bKeyTips ? KeyTips::panel : KeyTips::none);
    m_popup->ShowKeyTips(bKeyTips);
    m_popup->Open(pt);
    Invalidate(false);
}

CRibbonPopup::CRibbonPopup(CRibbonBar& bar, const CRibbonChoiceButton& button)
    : m_bar(bar), m_kind(Kind::choices), m_pCategory(nullptr), m_pChoices(&button) {
    Build();
}

void CRibbonPopup::BuildChoices() {
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    const int pad = m.Scale(3);
    const int rowHeight = m.smallImage + m.Scale(8);
    int width = m.Scale(48);
    for (const auto& item : m_pChoices->GetItems())
        width = std::max(width, m.keyTipHeight + m.Scale(20) + m_bar.LabelWidth(item->GetText()));
    int y = pad;
    for (const auto& item : m_pChoices->GetItems()) {
        m_items.push_back({item.get(), RECT{pad, y, pad + width, y + rowHeight}});
        y += rowHeight;
    }
    m_size = {width + 2 * pad, y + pad};
}

void CRibbonPopup::DrawChoices(HDC hdc) const {
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    const rp::Scheme& c = rp::Colors();
    RECT all{0, 0, m_size.cx, m_size.cy};
    CBrushHandle back(CreateSolidBrush(c.menuBack));
    FillRect(hdc, &all, back);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const bool disabled = !item.pButton->IsEnabled();
        const int index = static_cast<int>(i);
        const bool current = index == m_pChoices->GetCurSel();
        // The current choice looks pressed in, as a checked button does.
        rp::State state = disabled  ? rp::State::disabled
                          : current ? rp::State::pressed
                                    : rp::State::normal;
        if (!disabled && index == m_nHot)
            state = index == m_nPressed ? rp::State::pressed : rp::State::hot;
        rp::ButtonFace(hdc, item.rect, state, m.Scale(3));
        RECT text = item.rect;
        text.left += m.keyTipHeight + m.Scale(10);
        text.right -= m.Scale(4);
        rp::Text(hdc, current ? m_bar.GetBoldFont() : m_bar.GetFont(), item.pButton->GetText(),
                 text, disabled ? c.disabledText : c.text, DT_LEFT | DT_VCENTER);
        if (m_bShowKeyTips)
            rp::KeyTip(hdc, m, m_bar.GetFont(), item.pButton->GetKeyTip(),
                       item.rect.left + m.Scale(4) + m.keyTipHeight / 2,
                       (item.rect.top + item.rect.bottom - m.keyTipHeight) / 2);
    }
    rp::Frame(hdc, all, c.menuFrame, 0);
}
