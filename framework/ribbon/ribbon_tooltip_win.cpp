// The ribbon bar's tooltip (ribbon_tooltip.h).
#include "framework/ribbon/ribbon_tooltip.h"

#include "framework/gdi.h"
#include "framework/ribbon/ribbon.h"
#include "framework/ribbon/ribbon_paint.h"

#include <algorithm>

namespace {
constexpr wchar_t kTipClass[] = L"TorvaneBrenlow.RibbonToolTip";
constexpr UINT kTextFormat = DT_LEFT | DT_NOPREFIX;
} // namespace

CRibbonToolTip::~CRibbonToolTip() {
    DestroyWindow();
}

// Lays the title and the description out one under the other, starting at the top-left padding.
// Text width is capped at 300 scaled units less both paddings, and the size wraps the widest part
// plus padding on every side. Example, if Scale leaves values as they are: pad is 6 and maxText is
// 288. A title 100 wide and 16 high lands at {6,6,106,22}, and the size is {112,28}.
CRibbonToolTip::Layout CRibbonToolTip::Measure() const {
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    const int pad = m.Scale(6);
    const int maxText = m.Scale(300) - 2 * pad;
    CMemoryDC dc;
    Layout out;
    int width = 0, y = pad;
    // Each part below the one before: its text measured in its font.
    auto place = [&](const std::wstring& text, HFONT font, UINT format) {
        CSelectObject sel(dc, font);
        // The width is fixed at maxText and the height is zero. With DT_CALCRECT, DrawTextW wraps
        // word-broken text within that width and writes the needed height to rc.bottom.
        // Single-line text only moves rc.right.
        RECT rc{0, 0, maxText, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
                  kTextFormat | format | DT_CALCRECT);
        const RECT at{pad, y, pad + rc.right, y + rc.bottom};
        width = std::max(width, static_cast<int>(rc.right));
        y = at.bottom;
        return at;
    };
    if (!m_strTitle.empty())
        out.title = place(m_strTitle, m_bar.GetBoldFont(), DT_SINGLELINE);
    if (!m_strDescription.empty()) {
        // The gap only separates two parts, so a description shown alone starts right at the
        // padding.
        if (!m_strTitle.empty())
            y += m.Scale(4);
        out.description = place(m_strDescription, m_bar.GetFont(), DT_WORDBREAK);
    }
    // With both texts empty, width stays 0 and y stays pad, so the tip is a 2*pad square.
    out.size = SIZE{width + 2 * pad, y + pad};
    return out;
}

// Keeps the texts, then creates the window on first use. It clamps the top-left corner into the
// work area of the monitor nearest pt, and shows the window at the measured size without
// activating it.
void CRibbonToolTip::Show(POINT pt, const std::wstring& title, const std::wstring& description) {
    m_strTitle = title;
    m_strDescription = description;
    if (!m_hWnd) {
        // WS_EX_NOACTIVATE and WS_EX_TRANSPARENT leave focus and clicks with the windows below.
        // CS_DROPSHADOW gives the popup its shadow.
        const wchar_t* cls = RegisterWndClass(kTipClass, CS_DROPSHADOW, nullptr,
                                              LoadCursorW(nullptr, IDC_ARROW), nullptr);
        HWND owner = m_bar.GetFrame() ? m_bar.GetFrame()->m_hWnd : nullptr;
        if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, L"",
                      WS_POPUP, 0, 0, 0, 0, owner, 0, cls))
            return;
    }
    const Layout l = Measure();
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi)) {
        // Example: work area right edge 1920, tip 200 wide, pt.x 1800. min(1800, 1720) gives 1720,
        // so the tip ends at the edge. A tip wider than the work area is pinned to its left edge
        // instead.
        pt.x = std::max(mi.rcWork.left, std::min(pt.x, mi.rcWork.right - l.size.cx));
        pt.y = std::max(mi.rcWork.top, std::min(pt.y, mi.rcWork.bottom - l.size.cy));
    }
    SetWindowPos(m_hWnd, HWND_TOPMOST, pt.x, pt.y, l.size.cx, l.size.cy,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(false);
}

void CRibbonToolTip::Hide() {
    if (m_hWnd && IsWindowVisible(m_hWnd))
        ShowWindow(SW_HIDE);
}

void CRibbonToolTip::Draw(HDC hdc) const {
    // The layout is recomputed here rather than kept from Show, so the rectangles always come from
    // the current texts and metrics. Each part is then drawn with the same font and format flags
    // that measured it.
    const Layout l = Measure();
    RECT all{0, 0, l.size.cx, l.size.cy};
    const COLORREF text = GetSysColor(COLOR_INFOTEXT);
    CBrushHandle back(CreateSolidBrush(GetSysColor(COLOR_INFOBK)));
    FillRect(hdc, &all, back);
    // Info colours come from the system, so the tip follows high-contrast and colour changes
    // without further code.
    ribbon_paint::Frame(hdc, all, text, 0);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, text);
    if (!m_strTitle.empty()) {
        CSelectObject sel(hdc, m_bar.GetBoldFont());
        RECT rc = l.title;
        DrawTextW(hdc, m_strTitle.c_str(), static_cast<int>(m_strTitle.size()), &rc,
                  kTextFormat | DT_SINGLELINE);
    }
    if (!m_strDescription.empty()) {
        CSelectObject sel(hdc, m_bar.GetFont());
        RECT rc = l.description;
        DrawTextW(hdc, m_strDescription.c_str(), static_cast<int>(m_strDescription.size()), &rc,
                  kTextFormat | DT_WORDBREAK);
    }
}

LRESULT CRibbonToolTip::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (LRESULT painted = 0; HandleOffscreenPaint(
            m_hWnd, msg, wParam, [this](HDC hdc) { Draw(hdc); }, painted))
        return painted;
    // The mouse passes through to what lies below, so it never activates it.
    return msg == WM_NCHITTEST ? HTTRANSPARENT : CWnd::WindowProc(msg, wParam, lParam);
}
