// The ribbon frame's status bar: panes in a main and an extended area, and the
// prompt drawn over the main one.
#include "framework/ribbon/ribbon_statusbar.h"

#include "framework/frame_ex.h"
#include "framework/ribbon/ribbon_paint.h"

#include <oleacc.h>

#include <algorithm>
#include <utility>

namespace rp = ribbon_paint;

namespace {
constexpr wchar_t kStatusClass[] = L"TorvaneBrenlow.RibbonStatusBar";
} // namespace

// `DestroyWindow` brings `WM_DESTROY`, which unhooks the bar from its frame.
CRibbonStatusBar::~CRibbonStatusBar() {
    DestroyWindow();
}

bool CRibbonStatusBar::Create(CFrameWnd* pFrame, UINT nID) {
    if (!pFrame || !pFrame->m_hWnd)
        return false;
    const wchar_t* cls =
        RegisterWndClass(kStatusClass, 0, nullptr, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    // Created at zero size; the window's size comes from outside this file.
    if (!CreateEx(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, pFrame->m_hWnd, nID,
                  cls))
        return false;
    // -1 makes `SetDpi` build the font even when the frame's DPI equals the default 96, because
    // `SetDpi` returns early on an unchanged value.
    m_nDpi = -1;
    SetDpi(WindowDpi(pFrame->m_hWnd));
    // Only a `CFrameWndEx` learns of the bar; with another frame `m_pFrame` stays null.
    if (auto* frame = dynamic_cast<CFrameWndEx*>(pFrame)) {
        m_pFrame = frame;
        frame->SetRibbonStatusBar(this);
    }
    return true;
}

// Only the font depends on DPI. Pane widths are measured from their width texts at each use, so
// nothing stored needs rescaling.
void CRibbonStatusBar::SetDpi(int dpi) {
    if (dpi == m_nDpi)
        return;
    m_nDpi = dpi;
    const CRibbonMetrics m = CRibbonMetrics::ForDpi(dpi);
    // A negative height asks for that character height, not cell height.
    m_font.Reset(CreateFontW(-m.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
    if (m_hWnd)
        Invalidate(true);
}

CRibbonStatusBarPane* CRibbonStatusBar::AddElement(std::unique_ptr<CRibbonStatusBarPane> pane,
                                                   const std::wstring& label, bool bVisible) {
    return AddTo(m_main, std::move(pane), label, bVisible);
}

CRibbonStatusBarPane*
CRibbonStatusBar::AddExtendedElement(std::unique_ptr<CRibbonStatusBarPane> pane,
                                     const std::wstring& label, bool bVisible) {
    return AddTo(m_extended, std::move(pane), label, bVisible);
}

// A null pane adds nothing and returns null. The width text is fixed to the text the pane comes
// with. Duplicate ids are accepted, and lookups then find the first one, main area first.
CRibbonStatusBarPane* CRibbonStatusBar::AddTo(PaneList& area,
                                              std::unique_ptr<CRibbonStatusBarPane> pane,
                                              const std::wstring& label, bool bVisible) {
    if (!pane)
        return nullptr;
    pane->SetLabel(label);
    pane->SetVisible(bVisible);
    pane->FitWidthToText();
    area.push_back(std::move(pane));
    if (m_hWnd)
        Invalidate(true);
    return area.back().get();
}

CRibbonStatusBarPane* CRibbonStatusBar::FindElement(UINT nID) const {
    for (const auto* list : {&m_main, &m_extended})
        for (const auto& pane : *list)
            if (pane->GetID() == nID)
                return pane.get();
    return nullptr;
}

bool CRibbonStatusBar::SetPaneText(UINT nID, const std::wstring& text) {
    CRibbonStatusBarPane* pane = FindElement(nID);
    if (!pane)
        return false;
    // Neither the width nor the window is touched. The text shows at the next paint, inside the
    // width of the pane's width text.
    pane->SetText(text);
    return true;
}

bool CRibbonStatusBar::FitPaneToText(UINT nID) {
    CRibbonStatusBarPane* pane = FindElement(nID);
    if (!pane)
        return false;
    if (pane->FitWidthToText() && m_hWnd)
        Invalidate(true);
    return true;
}

bool CRibbonStatusBar::SetPaneWidthText(UINT nID, const std::wstring& text) {
    CRibbonStatusBarPane* pane = FindElement(nID);
    if (!pane)
        return false;
    if (pane->SetWidthText(text) && m_hWnd)
        Invalidate(true);
    return true;
}

std::wstring CRibbonStatusBar::GetPaneText(UINT nID) const {
    const CRibbonStatusBarPane* pane = FindElement(nID);
    return pane ? pane->GetText() : std::wstring();
}

// An unchanged prompt causes no repaint.
void CRibbonStatusBar::SetMessageText(const std::wstring& text) {
    if (text == m_strMessage)
        return;
    m_strMessage = text;
    if (m_hWnd) {
        Invalidate(true);
        // Prompts change while a menu tracks; paint now rather than after it.
        UpdateWindow();
    }
}

// The text width plus the padding on each side. Example: text 80 with padding 6 gives 92.
int CRibbonStatusBar::TextWidthOf(const std::wstring& text) const {
    CMemoryDC hdc;
    return TextWidth(hdc, m_font, text) + 2 * CRibbonMetrics::ForDpi(m_nDpi).statusPadding;
}

int CRibbonStatusBar::PaneWidth(const CRibbonStatusBarPane& pane) const {
    return TextWidthOf(pane.GetWidthText());
}

int CRibbonStatusBar::GetExtendedLeft() const {
    // Without a window the right edge is 0, so the result is 0.
    const int right = m_hWnd ? static_cast<int>(GetClientRect().right) : 0;
    int extended = 0;
    for (const auto& pane : m_extended)
        if (pane->IsVisible())
            extended += PaneWidth(*pane);
    // What the main area shows now: its panes, or the prompt over them.
    int main = 0;
    if (!m_strMessage.empty())
        main = TextWidthOf(m_strMessage);
    else
        for (const auto& pane : m_main)
            if (pane->IsVisible())
                main += PaneWidth(*pane);
    // The extended panes keep their width while both fit; else they give
    // way to the main area's, down to nothing.
    return std::max(0, std::max(right - extended, std::min(main, right)));
}

// A pane past its area's end gets a zero-width rectangle at that end rather than spilling out.
// Hidden panes and unknown ids give an empty rectangle.
RECT CRibbonStatusBar::GetPaneRect(UINT nID) const {
    if (!m_hWnd)
        return {};
    const RECT rc = GetClientRect();
    // Each area lays its visible panes out left to right from its own start.
    // The main area ends where the extended one begins.
    const int extLeft = GetExtendedLeft();
    const struct {
        const PaneList* panes;
        int left, right;
    } areas[] = {{&m_main, 0, extLeft}, {&m_extended, extLeft, static_cast<int>(rc.right)}};
    for (const auto& area : areas) {
        int x = area.left;
        for (const auto& pane : *area.panes) {
            if (!pane->IsVisible())
                continue;
            const int w = PaneWidth(*pane);
            if (pane->GetID() == nID)
                return RECT{std::min(x, area.right), 0, std::min(x + w, area.right), rc.bottom};
            x += w;
        }
    }
    return {};
}

void CRibbonStatusBar::Draw(HDC hdc) const {
    const rp::Scheme& c = rp::Colors();
    const CRibbonMetrics m = CRibbonMetrics::ForDpi(m_nDpi);
    RECT rc = GetClientRect();
    const int extLeft = GetExtendedLeft();
    // The two backgrounds meet at `extLeft`, and a separator is drawn there and along the top
    // edge.
    rp::Gradient(hdc, RECT{0, 0, extLeft, rc.bottom}, c.statusTop, c.statusBottom);
    rp::Gradient(hdc, RECT{extLeft, 0, rc.right, rc.bottom}, c.statusExtTop, c.statusExtBottom);
    {
        CPenHandle pen(CreatePen(PS_SOLID, 1, c.statusSeparator));
        CSelectObject sel(hdc, pen);
        MoveToEx(hdc, 0, 0, nullptr);
        LineTo(hdc, rc.right, 0);
        MoveToEx(hdc, extLeft, 0, nullptr);
        LineTo(hdc, extLeft, rc.bottom);
    }
    auto paneText = [&](const CRibbonStatusBarPane& pane) {
        RECT r = GetPaneRect(pane.GetID());
        // Text starts a full padding in and may run to half a padding from the pane's right edge.
        r.left += m.statusPadding;
        r.right -= m.statusPadding / 2;
        rp::Text(hdc, m_font, pane.GetText(), r, c.statusText, DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    };
    // The prompt replaces only the main panes; the extended panes are drawn either way.
    if (!m_strMessage.empty()) {
        RECT r{m.statusPadding, 0, extLeft - m.statusPadding, rc.bottom};
        rp::Text(hdc, m_font, m_strMessage, r, c.statusText, DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    } else {
        for (const auto& pane : m_main)
            if (pane->IsVisible())
                paneText(*pane);
    }
    for (const auto& pane : m_extended)
        if (pane->IsVisible())
            paneText(*pane);
}

LRESULT CRibbonStatusBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The whole bar is painted from an off-screen copy.
    if (LRESULT painted = 0; HandleOffscreenPaint(
            m_hWnd, msg, wParam, [this](HDC hdc) { Draw(hdc); }, painted))
        return painted;
    switch (msg) {
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast on or off, or new system colours: drawn afresh.
        Invalidate(false);
        return CWnd::WindowProc(msg, wParam, lParam);
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (m_access.Answer(m_hWnd, wParam, lParam, result))
            return result;
        return Default();
    }
    case WM_DESTROY:
        m_access.Disconnect();
        // The frame is cleared only if it still points at this bar, so a bar registered after this
        // one is left in place.
        if (m_pFrame && m_pFrame->GetRibbonStatusBar() == this)
            m_pFrame->SetRibbonStatusBar(nullptr);
        m_pFrame = nullptr;
        return Default();
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- screen readers

std::vector<const CRibbonStatusBarPane*> CRibbonStatusBar::VisiblePanes() const {
    // Main area first, then extended. Node numbers depend on this order, so both accessibility
    // methods rebuild the list on each call and follow visibility changes.
    std::vector<const CRibbonStatusBarPane*> panes;
    for (const auto* area : {&m_main, &m_extended})
        for (const auto& pane : *area)
            if (pane->IsVisible())
                panes.push_back(pane.get());
    return panes;
}

std::vector<int> CRibbonStatusBar::AccChildren(int node) const {
    std::vector<int> kids;
    if (node == 0)
        for (std::size_t i = 0; i < VisiblePanes().size(); ++i)
            kids.push_back(static_cast<int>(i) + 1);
    return kids;
}

bool CRibbonStatusBar::AccProps(int node, CAccProps& props) const {
    const std::vector<const CRibbonStatusBarPane*> panes = VisiblePanes();
    // Valid nodes run from 0 to the number of visible panes inclusive.
    if (!m_hWnd || node < 0 || node > static_cast<int>(panes.size()))
        return false;
    if (node == 0) {
        props.role = ROLE_SYSTEM_STATUSBAR;
        props.name = L"Status bar";
        GetWindowRect(m_hWnd, &props.screen);
        return true;
    }
    const CRibbonStatusBarPane& pane = *panes[static_cast<std::size_t>(node - 1)];
    props.role = ROLE_SYSTEM_STATICTEXT;
    props.state = STATE_SYSTEM_READONLY;
    // A pane that holds only blanks says nothing.
    const std::wstring& text = pane.GetText();
    // An empty text also leaves the name unset.
    if (text.find_first_not_of(L' ') != std::wstring::npos)
        props.name = text;
    // Pane rectangle in client coordinates, mapped to the screen with its two corners.
    props.screen = GetPaneRect(pane.GetID());
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&props.screen), 2);
    return true;
}
