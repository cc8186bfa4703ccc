// The ribbon bar's window: its content, messages, mouse, drop-downs and commands,
// and the layout it applies (ribbon_layout.cpp decides which panels fold).
#include "framework/ribbon/ribbon.h"

#include "framework/frame_ex.h"
#include "framework/ribbon/ribbon_paint.h"
#include "framework/ribbon/ribbon_tooltip.h"
#include "framework/strings.h"

#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>
#include <functional>

namespace rp = ribbon_paint;

namespace {

constexpr wchar_t kRibbonClass[] = L"TorvaneBrenlow.Ribbon";
// The id of the one-shot tooltip delay timer; WM_TIMER hands any other id on to the base.
constexpr UINT_PTR kTipTimer = 1;

// Builds the bar's font for a DPI from that DPI's metrics. A negative height asks GDI for the
// character height rather than the cell height.
CFontHandle MakeFont(int dpi, bool bold) {
    const CRibbonMetrics m = CRibbonMetrics::ForDpi(dpi);
    return CFontHandle(CreateFontW(-m.fontHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
}

} // namespace

// ---------------------------------------------------------------- content

CRibbonButton* CRibbonPanel::Add(std::unique_ptr<CRibbonButton> button) {
    // A null button adds nothing and returns null. The panel owns every button, and the returned
    // pointer stays valid while the panel holds it.
    if (!button)
        return nullptr;
    m_buttons.push_back(std::move(button));
    return m_buttons.back().get();
}

CRibbonButton* CRibbonPanel::GetElement(int index) const {
    // An index out of range gives null rather than failing.
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].get()
                                            : nullptr;
}

CRibbonCategory::CRibbonCategory(std::wstring name, UINT nSmallImages, UINT nLargeImages)
    : m_strName(std::move(name)) {
    // The strip sizes are set before loading. A zero resource ID leaves that strip without images.
    m_smallImages.SetImageSize(16, 16);
    m_largeImages.SetImageSize(32, 32);
    if (nSmallImages)
        m_smallImages.Load(nSmallImages);
    if (nLargeImages)
        m_largeImages.Load(nLargeImages);
}

CRibbonPanel* CRibbonCategory::AddPanel(std::wstring name, const CImageStrip* pIcons, int nIcon) {
    m_panels.push_back(std::make_unique<CRibbonPanel>(std::move(name), pIcons, nIcon));
    return m_panels.back().get();
}

CRibbonPanel* CRibbonCategory::GetPanel(int index) const {
    return index >= 0 && index < GetPanelCount() ? m_panels[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
}

CRibbonButton* CRibbonMainCategory::Add(std::unique_ptr<CRibbonButton> button) {
    if (!button)
        return nullptr;
    m_items.push_back(std::move(button));
    return m_items.back().get();
}

CRibbonButton* CRibbonMainCategory::AddToBottom(std::unique_ptr<CRibbonButton> button) {
    if (!button)
        return nullptr;
    m_bottom.push_back(std::move(button));
    return m_bottom.back().get();
}

bool CRibbonApplicationButton::SetImage(UINT nBitmapID) {
    // Clears the fixed image size before loading and returns whether the bitmap loaded.
    m_image.SetImageSize(0, 0);
    return m_image.Load(nBitmapID);
}

void CRibbonApplicationButton::SetText(const std::wstring& text) {
    // The label is the text's prompt part. The tooltip part, upper-cased, becomes the key tip, so
    // "f" is stored as "F".
    m_strLabel = PromptPart(text);
    std::wstring tip = TooltipPart(text);
    for (wchar_t& c : tip)
        c = static_cast<wchar_t>(std::towupper(c));
    m_strKeyTip = tip;
}

long CRibbonButton::GetAccRole() const {
    return ROLE_SYSTEM_PUSHBUTTON;
}

// ---------------------------------------------------------------- the bar

CRibbonBar::CRibbonBar() = default;

CRibbonBar::~CRibbonBar() {
    // The popup goes before the bar's window. DestroyWindow then runs OnDestroy, which unhooks the
    // bar from its frame.
    m_popup.reset();
    DestroyWindow();
}

bool CRibbonBar::Create(CFrameWnd* pFrame, UINT nID) {
    // The frame must already have its window: the bar is its child and takes its DPI from it.
    if (!pFrame || !pFrame->m_hWnd)
        return false;
    m_pFrame = pFrame;
    m_nDpi = WindowDpi(pFrame->m_hWnd);
    // Fonts exist before the window, so the first layout can measure labels.
    CreateFonts();
    const wchar_t* cls = RegisterWndClass(kRibbonClass, CS_DBLCLKS, nullptr,
                                          LoadCursorW(nullptr, IDC_ARROW), nullptr);
    if (!CreateEx(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, pFrame->m_hWnd, nID,
                  cls))
        return false;
    // The ribbon carries the frame's commands; its menu bar goes.
    if (HMENU menu = GetMenu(pFrame->m_hWnd)) {
        SetMenu(pFrame->m_hWnd, nullptr);
        // SetMenu does not destroy the menu it replaces, so the detached menu is destroyed here.
        DestroyMenu(menu);
    }
    pFrame->AddCommandSurface(this);
    // Only a CFrameWndEx keeps a pointer back to its ribbon.
    if (auto* frame = dynamic_cast<CFrameWndEx*>(pFrame))
        frame->SetRibbonBar(this);

    // The tooltip is made after the bar's window exists and is dropped again in OnDestroy.
    m_toolTip = std::make_unique<CRibbonToolTip>(*this);
    RecalcLayout();
    return true;
}

// Undoes what Create registered with the frame. The frame's ribbon pointer is cleared only while
// it still points at this bar, so a bar that replaced it keeps its place.
void CRibbonBar::OnDestroy() {
    if (m_pFrame) {
        m_pFrame->RemoveCommandSurface(this);
        if (auto* frame = dynamic_cast<CFrameWndEx*>(m_pFrame);
            frame && frame->GetRibbonBar() == this)
            frame->SetRibbonBar(nullptr);
    }
    ClosePopup();
    m_access.Disconnect();
    m_toolTip.reset();
}

void CRibbonBar::SetApplicationButton(CRibbonApplicationButton* pButton, SIZE size) {
    m_pAppButton = pButton;
    m_appButtonSize = size;
    // Key tips are reassigned because the application button takes part in them, and the layout
    // because its width may change.
    AssignKeyTips();
    RecalcLayout();
}

CRibbonMainCategory* CRibbonBar::AddMainCategory(const std::wstring& name, UINT nSmallImages,
                                                 UINT nLargeImages) {
    // Replaces any earlier main category; pointers into the old one no longer point to a live
    // object.
    m_main = std::make_unique<CRibbonMainCategory>(name, nSmallImages, nLargeImages);
    return m_main.get();
}

CRibbonCategory* CRibbonBar::AddCategory(const std::wstring& name, UINT nSmallImages,
                                         UINT nLargeImages) {
    // Categories become tabs in the order added, because LayoutInput measures tab widths in this
    // order.
    m_categories.push_back(std::make_unique<CRibbonCategory>(name, nSmallImages, nLargeImages));
    return m_categories.back().get();
}

CRibbonCategory* CRibbonBar::GetCategory(int index) const {
    return index >= 0 && index < GetCategoryCount()
               ? m_categories[static_cast<std::size_t>(index)].get()
               : nullptr;
}

void CRibbonBar::SetActiveCategory(int index) {
    // An out-of-range or unchanged index is ignored. An open popup is closed because it shows the
    // panels of the category being left.
    if (index < 0 || index >= GetCategoryCount() || index == m_nActive)
        return;
    ClosePopup();
    m_nActive = index;
    RecalcLayout();
}

// Searches category by category, panel by panel, then the main category's items and its bottom
// row. A duplicated ID gives the first match, and an unknown one gives null.
CRibbonButton* CRibbonBar::FindByID(UINT nID) const {
    for (const auto& category : m_categories)
        for (const auto& panel : category->GetPanels())
            for (const auto& button : panel->GetButtons())
                if (button->GetID() == nID)
                    return button.get();
    if (m_main) {
        for (const auto& button : m_main->GetItems())
            if (button->GetID() == nID)
                return button.get();
        for (const auto& button : m_main->GetBottom())
            if (button->GetID() == nID)
                return button.get();
    }
    return nullptr;
}

int CRibbonBar::LabelWidth(const std::wstring& label) const {
    return rp::LabelWidth(m_measureDC, m_font, label);
}

namespace {

// A button may show several texts, and its width is that of the widest; a button with none counts
// 0.
int WidestText(const CRibbonButton& button, const std::function<int(const std::wstring&)>& width) {
    int widest = 0;
    for (const std::wstring& text : button.GetShownTexts())
        widest = std::max(widest, width(text));
    return widest;
}

} // namespace

int CRibbonBar::ButtonLabelWidth(const CRibbonButton& button) const {
    return WidestText(button, [this](const std::wstring& text) { return LabelWidth(text); });
}

// The icons of the first panel of the active category that has any. Null with no active category
// or no panel icons.
const CImageStrip* CRibbonBar::PanelIcons() const {
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (!category)
        return nullptr;
    for (const auto& panel : category->GetPanels())
        if (panel->GetIcons())
            return panel->GetIcons();
    return nullptr;
}

// ---------------------------------------------------------------- layout

void CRibbonBar::CreateFonts() {
    // No real DPI is -1, so this empties the measurement cache and the next layout measures again
    // with the new fonts.
    m_measured.dpi = -1;
    m_font = MakeFont(m_nDpi, false);
    m_fontBold = MakeFont(m_nDpi, true);
}

void CRibbonBar::SetDpi(int dpi) {
    if (dpi == m_nDpi)
        return;
    m_nDpi = dpi;
    CreateFonts();
    RecalcLayout();
}

// Text measurement is cached under a key of DPI, active tab, element count and caption flag. Width
// is not in the key, so resizing reuses the cached widths. The count is the categories plus, for
// each panel of the active category, one plus its buttons. Example: 3 categories and an active one
// with panels of 4 and 1 buttons give 3 + 5 + 2 = 10. A label can change text without changing
// this count, so OnLabelsChanged clears the cache itself.
CRibbonLayoutInput CRibbonBar::LayoutInput(int width, int dpi) const {
    std::size_t elements = m_categories.size();
    const CRibbonCategory* active = GetCategory(m_nActive);
    if (active)
        for (const auto& panel : active->GetPanels())
            elements += 1 + panel->GetButtons().size();
    Measured& c = m_measured;
    if (c.dpi != dpi || c.active != m_nActive || c.elements != elements ||
        c.drawsCaption != m_bDrawsCaption) {
        std::wstring title;
        // The frame's title is measured only when the bar draws the caption row; otherwise
        // titleWidth stays 0.
        if (m_bDrawsCaption && m_pFrame && m_pFrame->m_hWnd)
            title = m_pFrame->GetWindowText();
        c = Measured{dpi, m_nActive, elements, m_bDrawsCaption, title, {}};
        CRibbonLayoutInput& in = c.input;
        in.dpi = dpi;
        in.appButtonSize = static_cast<int>(m_appButtonSize.cx);
        in.captionButtons = m_bDrawsCaption;
        // Without a measuring DC only the fixed fields are set, and every text width is left
        // empty.
        if (m_measureDC) {
            CFontHandle other;
            HFONT font = m_font;
            // Another DPI needs a font of that DPI. The temporary font lives in `other` until this
            // block ends.
            if (dpi != m_nDpi || !font) {
                other = MakeFont(dpi, false);
                font = other;
            }
            auto width = [&](const std::wstring& label) {
                return rp::LabelWidth(m_measureDC, font, label);
            };
            in.titleWidth = title.empty() ? 0 : width(title);
            for (const auto& category : m_categories)
                in.tabWidths.push_back(width(category->GetName()));
            if (active)
                for (const auto& panel : active->GetPanels()) {
                    CRibbonLayoutPanel p;
                    p.captionWidth = width(panel->GetName());
                    for (const auto& button : panel->GetButtons())
                        p.buttonLabelWidths.push_back(WidestText(*button, width));
                    in.panels.push_back(std::move(p));
                }
        }
    }
    // The application button's size may change without the content changing.
    c.input.appButtonSize = static_cast<int>(m_appButtonSize.cx);
    // A copy, so the width of this call never enters the cached input.
    CRibbonLayoutInput in = c.input;
    in.width = width;
    return in;
}

CRibbonLayout CRibbonBar::ComputeLayout(int width, int dpi) const {
    return LayoutRibbon(LayoutInput(width, dpi));
}

// Before the bar's window exists, the frame's client width stands in for its own. Key tips are
// reassigned because a new layout can change which buttons show.
void CRibbonBar::RecalcLayout() {
    int width = 0;
    if (m_hWnd)
        width = GetClientRect().right;
    else if (m_pFrame && m_pFrame->m_hWnd)
        width = m_pFrame->GetClientRect().right;
    m_layout = ComputeLayout(width, m_nDpi);
    AssignKeyTips();
    if (m_hWnd)
        Invalidate(false);
}

void CRibbonBar::OnSize(UINT, int, int) {
    RecalcLayout();
    // Geometry moved under the mouse: the old hot button is stale.
    m_hot = {};
}

// Checks in a fixed order: the overflow button, close, maximize and minimize, the application
// button (only when one is set), tabs, caption, then panels. In a collapsed panel only its drop
// button counts. Elsewhere in a panel, outside any button, the hit keeps kind nothing but carries
// nPanel.
CRibbonHit CRibbonBar::HitTest(POINT pt) const {
    CRibbonHit hit;
    const CRibbonLayout& l = m_layout;
    if (l.overflowButton.Contains(pt.x, pt.y))
        hit.kind = CRibbonHit::overflow;
    else if (l.closeButton.Contains(pt.x, pt.y))
        hit.kind = CRibbonHit::close;
    else if (l.maximizeButton.Contains(pt.x, pt.y))
        hit.kind = CRibbonHit::maximize;
    else if (l.minimizeButton.Contains(pt.x, pt.y))
        hit.kind = CRibbonHit::minimize;
    else if (m_pAppButton && l.appButton.Contains(pt.x, pt.y))
        hit.kind = CRibbonHit::appButton;
    if (hit.kind != CRibbonHit::nothing)
        return hit;
    for (std::size_t i = 0; i < l.tabs.size(); ++i)
        if (l.tabs[i].Contains(pt.x, pt.y)) {
            hit.kind = CRibbonHit::tab;
            hit.nTab = static_cast<int>(i);
            return hit;
        }
    if (l.caption.Contains(pt.x, pt.y)) {
        hit.kind = CRibbonHit::caption;
        return hit;
    }
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (!category)
        return hit;
    // Bounded by both counts, so a layout and a category of different sizes never index past
    // either.
    for (std::size_t p = 0; p < l.panels.size() && p < category->GetPanels().size(); ++p) {
        const CRibbonPanelLayout& panel = l.panels[p];
        if (!panel.rect.Contains(pt.x, pt.y))
            continue;
        hit.nPanel = static_cast<int>(p);
        if (panel.collapsed) {
            if (panel.collapsedButton.Contains(pt.x, pt.y))
                hit.kind = CRibbonHit::panelButton;
            return hit;
        }
        for (std::size_t b = 0; b < panel.buttons.size(); ++b)
            if (panel.buttons[b].Contains(pt.x, pt.y)) {
                hit.kind = CRibbonHit::button;
                hit.nButton = static_cast<int>(b);
                // Null when the layout holds more button rectangles than the panel has buttons.
                hit.pButton = category->GetPanels()[p]->GetElement(static_cast<int>(b));
                return hit;
            }
        return hit;
    }
    return hit;
}

// Looks only at buttons laid out in the active category's uncollapsed panels. Gives an empty rect
// when no such button has the ID.
RECT CRibbonBar::GetButtonRect(UINT nID) const {
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (!category)
        return {};
    for (std::size_t p = 0; p < m_layout.panels.size() && p < category->GetPanels().size(); ++p) {
        const CRibbonPanelLayout& panel = m_layout.panels[p];
        if (panel.collapsed)
            continue;
        for (std::size_t b = 0; b < panel.buttons.size(); ++b) {
            const CRibbonButton* button = category->GetPanels()[p]->GetElement(static_cast<int>(b));
            if (button && button->GetID() == nID)
                return rp::ToRect(panel.buttons[b]);
        }
    }
    return {};
}

// ---------------------------------------------------------------- commands

void CRibbonBar::UpdateCommandStates(CCmdTarget& route) {
    // Asks the route for each button's state through a CCmdUI and stores only changes. The bar and
    // any open popup are repainted once, and only if something changed.
    bool changed = false;
    auto update = [&](CRibbonButton& button) {
        CCmdUI ui(button.GetID());
        route.UpdateCmdUI(ui);
        if (ui.m_bEnabled != button.IsEnabled()) {
            button.SetEnabled(ui.m_bEnabled);
            changed = true;
        }
    };
    for (const auto& category : m_categories)
        for (const auto& panel : category->GetPanels())
            for (const auto& button : panel->GetButtons())
                update(*button);
    if (m_main) {
        for (const auto& button : m_main->GetItems())
            update(*button);
        for (const auto& button : m_main->GetBottom())
            update(*button);
    }
    if (changed) {
        if (m_hWnd)
            Invalidate(false);
        if (m_popup && m_popup->m_hWnd)
            m_popup->Invalidate(false);
    }
}

void CRibbonBar::RunButton(const CRibbonButton& button) {
    if (const auto* choices = dynamic_cast<const CRibbonChoiceButton*>(&button)) {
        ShowChoicePopup(*choices);
        return;
    }
    // Through the frame's message queue, as a menu choice arrives: the command
    // runs after the bar's mouse handling and any popup are done, along the
    // frame's routing, and only when it is still enabled then.
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(button.GetID(), 0), 0);
}

// The path taken by an entry chosen in a popup or by key tip. A choice button opens its own list
// instead of running.
void CRibbonBar::RunChosen(const CRibbonButton& button) {
    if (const auto* choices = dynamic_cast<const CRibbonChoiceButton*>(&button)) {
        // Its choices follow, with key tips when they led here.
        const bool bKeyTips = m_keyTips != KeyTips::none;
        ShowChoicePopup(*choices, bKeyTips);
        return;
    }
    if (const auto* item = dynamic_cast<const CRibbonChoiceItem*>(&button)) {
        item->GetOwner().SetCurSel(item->GetIndex());
        // Setting the owner's selection can change its shown text, so the label widths are
        // measured again.
        OnLabelsChanged();
    }
    // The popup closes and key tips end before the command is posted.
    ClosePopup();
    SetKeyTips(KeyTips::none);
    RunButton(button);
}

void CRibbonBar::GetToolTip(const CRibbonButton& button, std::wstring& title,
                            std::wstring& description) {
    // The title is the resource string's tooltip part, or failing that the button text without its
    // mnemonic. The description is the prompt part.
    const std::wstring entry = LoadResString(button.GetID());
    title = TooltipPart(entry);
    if (title.empty())
        title = StripMnemonic(button.GetText());
    description = PromptPart(entry);
}

// ---------------------------------------------------------------- mouse

void CRibbonBar::SetHot(const CRibbonHit& hit) {
    // Staying on the same place neither repaints nor restarts the tooltip delay.
    if (hit.IsSamePlace(m_hot))
        return;
    m_hot = hit;
    Invalidate(false);
    UpdateToolTip();
}

// Every change of hot place hides the tip and starts the delay again. m_tipFor keeps repeated
// calls for one place from resetting the timer. The delay is the double-click time.
void CRibbonBar::UpdateToolTip() {
    if (!m_toolTip || m_tipFor.IsSamePlace(m_hot))
        return;
    m_tipFor = m_hot;
    HideToolTip();
    const bool tipped = m_hot.pButton || (m_hot.kind == CRibbonHit::appButton && m_pAppButton);
    // No tooltip over an open drop-down: it would hide the entries.
    if (tipped && !(m_popup && m_popup->m_hWnd) && m_hWnd) {
        UINT delay = GetDoubleClickTime();
        m_bTipTimer = ::SetTimer(m_hWnd, kTipTimer, delay, nullptr) != 0;
    }
}

// Killing the timer keeps a pending tip from showing after the mouse has gone on.
void CRibbonBar::HideToolTip() {
    if (m_bTipTimer && m_hWnd)
        ::KillTimer(m_hWnd, kTipTimer);
    m_bTipTimer = false;
    if (m_toolTip)
        m_toolTip->Hide();
}

HWND CRibbonBar::GetToolTipWindow() const {
    return m_toolTip ? m_toolTip->m_hWnd : nullptr;
}

void CRibbonBar::GetShownToolTip(std::wstring& title, std::wstring& description) const {
    title.clear();
    description.clear();
    // Both texts stay empty unless a tip is on screen.
    if (m_toolTip && m_toolTip->IsShown()) {
        title = m_toolTip->GetTitle();
        description = m_toolTip->GetDescription();
    }
}

void CRibbonBar::OnMouseMove(POINT pt) {
    // Leave tracking is asked for once per entry, so WM_MOUSELEAVE arrives; that message clears
    // the flag again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        m_bTracking = TrackMouseEvent(&tme) != FALSE;
    }
    SetHot(HitTest(pt));
}

void CRibbonBar::OnLButtonDown(POINT pt) {
    // Any press ends key-tip mode and keyboard focus and hides the tip. Tabs, drop-downs and the
    // application button act on press, but buttons only act on release.
    SetKeyTips(KeyTips::none);
    SetKeyFocus({});
    HideToolTip();
    CRibbonHit hit = HitTest(pt);
    switch (hit.kind) {
    case CRibbonHit::appButton:
        ShowApplicationMenu();
        return;
    case CRibbonHit::tab:
        SetActiveCategory(hit.nTab);
        return;
    case CRibbonHit::panelButton:
        ShowPanelPopup(hit.nPanel);
        return;
    case CRibbonHit::overflow:
        ShowOverflowPopup();
        return;
    case CRibbonHit::button:
        // A disabled button takes no press, so its release runs nothing.
        if (hit.pButton && hit.pButton->IsEnabled()) {
            m_pressed = hit;
            SetCapture(m_hWnd);
            Invalidate(false);
        }
        return;
    default:
        return;
    }
}

// Runs a button only when it is released over the same place it was pressed on. Releasing
// elsewhere cancels the press.
void CRibbonBar::OnLButtonUp(POINT pt) {
    if (m_pressed.kind != CRibbonHit::button)
        return;
    CRibbonHit pressed = m_pressed;
    m_pressed = {};
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    Invalidate(false);
    CRibbonHit hit = HitTest(pt);
    if (hit.IsSamePlace(pressed) && hit.pButton)
        RunButton(*hit.pButton);
}

// ---------------------------------------------------------------- drop-downs

void CRibbonBar::ShowApplicationMenu() {
    // Closes any popup and refreshes command states so the menu shows current enablement. The menu
    // opens below the application button, in screen coordinates, and m_opener records what opened
    // it.
    if (!m_main || !m_hWnd)
        return;
    ClosePopup();
    HideToolTip();
    if (m_pFrame)
        UpdateCommandStates(*m_pFrame);
    m_popup = std::make_unique<CRibbonPopup>(*this, CRibbonPopup::Kind::menu, m_main.get(),
                                             std::vector<int>{});
    POINT pt{m_layout.appButton.left, m_layout.appButton.bottom};
    ClientToScreen(m_hWnd, &pt);
    m_popup->ShowKeyTips(m_keyTips == KeyTips::menu);
    m_opener = {};
    m_opener.kind = CRibbonHit::appButton;
    m_popup->Open(pt);
    Invalidate(false);
}

void CRibbonBar::ShowPanelPopup(int panel) {
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (!category || !m_hWnd || panel < 0 || panel >= category->GetPanelCount() ||
        panel >= static_cast<int>(m_layout.panels.size()))
        return;
    const CRibbonPanelLayout& l = m_layout.panels[static_cast<std::size_t>(panel)];
    // A hidden panel has no place on the bar to drop from, so the overflow list opens instead.
    if (l.hidden) {
        ShowOverflowPopup();
        return;
    }
    ClosePopup();
    HideToolTip();
    if (m_pFrame)
        UpdateCommandStates(*m_pFrame);
    m_popup = std::make_unique<CRibbonPopup>(*this, CRibbonPopup::Kind::panel, category,
                                             std::vector<int>{panel});
    POINT pt{l.rect.left, l.rect.bottom};
    ClientToScreen(m_hWnd, &pt);
    m_popup->ShowKeyTips(m_keyTips == KeyTips::panel);
    m_opener = {};
    m_opener.kind = CRibbonHit::panelButton;
    m_opener.nPanel = panel;
    m_popup->Open(pt);
    Invalidate(false);
}

// Needs an overflow button in the layout. The popup lists the indexes of all hidden panels in
// layout order.
void CRibbonBar::ShowOverflowPopup() {
    const CRibbonCategory* category = GetCategory(m_nActive);
    if (!category || !m_hWnd || m_layout.overflowButton.Empty())
        return;
    std::vector<int> hidden;
    for (std::size_t p = 0; p < m_layout.panels.size(); ++p)
        if (m_layout.panels[p].hidden)
            hidden.push_back(static_cast<int>(p));
    ClosePopup();
    HideToolTip();
    if (m_pFrame)
        UpdateCommandStates(*m_pFrame);
    m_popup = std::make_unique<CRibbonPopup>(*this, CRibbonPopup::Kind::overflow, category,
                                             std::move(hidden));
    POINT pt{m_layout.overflowButton.left, m_layout.overflowButton.bottom};
    ClientToScreen(m_hWnd, &pt);
    m_popup->ShowKeyTips(m_keyTips == KeyTips::panel);
    m_opener = {};
    m_opener.kind = CRibbonHit::overflow;
    m_popup->Open(pt);
    Invalidate(false);
}

void CRibbonBar::OnTitleChanged() {
    OnLabelsChanged();
}

void CRibbonBar::OnLabelsChanged() {
    // A changed label may leave the cache key the same, so the cache is cleared before laying out
    // again.
    m_measured.dpi = -1;
    RecalcLayout();
}

void CRibbonBar::SetDrawsCaption(bool bDraws) {
    if (bDraws == m_bDrawsCaption)
        return;
    m_bDrawsCaption = bDraws;
    RecalcLayout();
}

void CRibbonBar::CancelModes() {
    SetKeyTips(KeyTips::none);
    SetKeyFocus({});
    ClosePopup();
}

void CRibbonBar::SetCaptionButtonState(CRibbonHit::Kind hot, CRibbonHit::Kind pressed) {
    auto caption = [](CRibbonHit::Kind k) {
        return k == CRibbonHit::minimize || k == CRibbonHit::maximize || k == CRibbonHit::close;
    };
    CRibbonHit h, p;
    // Kinds other than the three caption buttons map to nothing.
    h.kind = caption(hot) ? hot : CRibbonHit::nothing;
    p.kind = caption(pressed) ? pressed : CRibbonHit::nothing;
    if (h.IsSamePlace(m_hot) && p.IsSamePlace(m_pressed))
        return;
    // Only the caption buttons' looks: a button of the bar keeps its own state.
    if (caption(m_hot.kind) || h.kind != CRibbonHit::nothing)
        m_hot = h;
    if (caption(m_pressed.kind) || p.kind != CRibbonHit::nothing)
        m_pressed = p;
    if (m_hWnd)
        Invalidate(false);
}

void CRibbonBar::ClosePopup() {
    // The object stays until the next popup: this may run inside its own
    // window procedure.
    if (m_popup && m_popup->m_hWnd) {
        m_popup->Close();
        if (m_hWnd)
            Invalidate(false);
    }
}

// ---------------------------------------------------------------- messages

LRESULT CRibbonBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Painting goes through HandleOffscreenPaint, which hands Draw a device context.
    if (LRESULT painted = 0; HandleOffscreenPaint(
            m_hWnd, msg, wParam, [this](HDC hdc) { Draw(hdc); }, painted))
        return painted;
    switch (msg) {
    case WM_NCHITTEST: {
        // The title row and the window's buttons belong to the frame's own
        // hit test, so moving, sizing and the caption buttons work as on any
        // window.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(m_hWnd, &pt);
        switch (HitTest(pt).kind) {
        case CRibbonHit::caption:
        case CRibbonHit::minimize:
        case CRibbonHit::maximize:
        case CRibbonHit::close:
            return HTTRANSPARENT;
        default:
            return HTCLIENT;
        }
    }
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast on or off, or new system colours: drawn afresh.
        Invalidate(false);
        return CWnd::WindowProc(msg, wParam, lParam);
    // Clearing the flag lets the next move ask for leave tracking again.
    case WM_MOUSELEAVE:
        m_bTracking = false;
        SetHot({});
        return 0;
    // The timer is killed by HideToolTip, so each delay fires once. The tip is not shown while a
    // popup is open.
    case WM_TIMER:
        if (wParam != kTipTimer)
            return CWnd::WindowProc(msg, wParam, lParam);
        HideToolTip();
        if (m_toolTip && !(m_popup && m_popup->m_hWnd)) {
            std::wstring title, description;
            RECT at{};
            if (m_hot.pButton) {
                GetToolTip(*m_hot.pButton, title, description);
                at = GetButtonRect(m_hot.pButton->GetID());
                // A button's tip drops below the whole panel area rather than the button, so it
                // never covers the panel. It sits 2 scaled units lower still.
                at.bottom = m_layout.panelArea.bottom;
            } else if (m_hot.kind == CRibbonHit::appButton && m_pAppButton) {
                title = m_pAppButton->GetToolTipText();
                at = rp::ToRect(m_layout.appButton);
            }
            // A place with neither title nor description shows no tip.
            if (!title.empty() || !description.empty()) {
                POINT pt{at.left, at.bottom + m_layout.metrics.Scale(2)};
                ClientToScreen(m_hWnd, &pt);
                m_toolTip->Show(pt, title, description);
            }
        }
        return 0;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (m_access.Answer(m_hWnd, wParam, lParam, result))
            return result;
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS a quick second press arrives as a double click, and it is handled as another
    // press.
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CAPTURECHANGED:
        // Once capture is lost the press is dropped, so the button is no longer drawn pressed and
        // a later release runs nothing.
        if (m_pressed.kind != CRibbonHit::nothing) {
            m_pressed = {};
            Invalidate(false);
        }
        return 0;
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}
