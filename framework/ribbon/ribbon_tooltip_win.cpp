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

CRibbonToolTip::Layout CRibbonToolTip::Measure() const {
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    const int pad = m.Scale(6);
    const int maxText = m.Scale(300) - 2 * pad;
    CMemoryDC dc;
    Layout out;
    int width = 0, y = pad;
    if (!m_strTitle.empty()) {
        CSelectObject sel(dc, m_bar.GetBoldFont());
        RECT rc{0, 0, maxText, 0};
        DrawTextW(dc, m_strTitle.c_str(), static_cast<int>(m_strTitle.size()), &rc,
                  kTextFormat | DT_SINGLELINE | DT_CALCRECT);
        out.title = RECT{pad, y, pad + rc.right, y + rc.bottom};
        width = std::max(width, static_cast<int>(rc.right));
        y = out.title.bottom;
    }
    if (!m_strDescription.empty()) {
        if (!m_strTitle.empty())
            y += m.Scale(4);
        CSelectObject sel(dc, m_bar.GetFont());
        RECT rc{0, 0, maxText, 0};
        DrawTextW(dc, m_strDescription.c_str(), static_cast<int>(m_strDescription.size()), &rc,
                  kTextFormat | DT_WORDBREAK | DT_CALCRECT);
        out.description = RECT{pad, y, pad + rc.right, y + rc.bottom};
        width = std::max(width, static_cast<int>(rc.right));
        y = out.description.bottom;
    }
    out.size = SIZE{width + 2 * pad, y + pad};
    return out;
}

void CRibbonToolTip::Show(POINT pt, const std::wstring& title, const std::wstring& description) {
    m_strTitle = title;
    m_strDescription = description;
    if (!m_hWnd) {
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
    const Layout l = Measure();
    RECT all{0, 0, l.size.cx, l.size.cy};
    const COLORREF text = GetSysColor(COLOR_INFOTEXT);
    CBrushHandle back(CreateSolidBrush(GetSysColor(COLOR_INFOBK)));
    FillRect(hdc, &all, back);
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
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}
