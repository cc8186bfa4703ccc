/*
 * Makes a push button look and act like a hyperlink: underlined text in a colour chosen to stand
 * out against the background the parent gives its labels, a hand cursor, an optional tooltip, and
 * a focus rectangle only when the focus came from the keyboard. SizeToContent switches the button
 * to owner drawing, and the parent must then pass WM_DRAWITEM and WM_COMMAND on to OnReflect: Draw
 * paints, and a click hands m_strURL to the m_open callback and marks the link visited. WindowProc
 * keeps m_bMouseFocus current, and FocusCueShown and Draw read it.
 */
#include "ui/link_ctrl.h"

#include "platform/shell.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>

CLinkCtrl::CLinkCtrl() {
    // OnReflect calls this opener with the link's address on each click, and skips the call while
    // m_open is empty.
    m_open = [](const std::wstring& url) { OpenWebAddress(url); };
}

CLinkCtrl::~CLinkCtrl() {
    // The tooltip window and the underlined font are created lazily, by SetTooltip and Draw, so
    // either may still be null here.
    if (m_hTooltip)
        ::DestroyWindow(m_hTooltip);
    if (m_hUnderlined)
        DeleteObject(m_hUnderlined);
}

void CLinkCtrl::SetTooltip(const std::wstring& text) {
    if (!m_hWnd)
        return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the control's own handle, so the tip covers the whole control, and
    // TTF_SUBCLASS lets the tooltip see the mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // Only the first call creates the tooltip and adds the tool; later calls replace the text of
    // the same tool, which is found by the same hwnd and uId pair.
    if (!m_hTooltip) {
        m_hTooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
        ::SendMessageW(m_hTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    } else {
        ::SendMessageW(m_hTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

std::wstring CLinkCtrl::GetTooltip() const {
    if (!m_hTooltip)
        return {};
    // A tip longer than 255 characters comes back cut to the 256-character buffer passed as
    // wParam.
    wchar_t buffer[256] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = ::GetParent(m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = buffer;
    ::SendMessageW(m_hTooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
    return buffer;
}

// Measures with the control's font, or DEFAULT_GUI_FONT when it has none, which is the same
// fallback Draw uses, so the measured size matches the drawn text.
SIZE CLinkCtrl::TextSize() const {
    SIZE size{};
    std::wstring text = GetWindowText();
    HDC dc = ::GetDC(m_hWnd);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ old =
        SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return size;
}

void CLinkCtrl::SizeToContent() {
    if (!m_hWnd)
        return;
    // Owner drawing from here on: the button's own face would not look like a link.
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // The old button type is masked out first, so BS_OWNERDRAW does not mix with it. From here on
    // the parent gets WM_DRAWITEM, which must reach OnReflect.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~LONG_PTR(BS_TYPEMASK)) | BS_OWNERDRAW);
    SIZE size = TextSize();
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void CLinkCtrl::SetVisited(bool bVisited) {
    m_bVisited = bVisited;
    if (m_hWnd)
        Invalidate();
}

namespace {

// Relative luminance: each sRGB channel is linearised and then weighted, so black gives 0 and
// white gives 1.
double Luminance(COLORREF c) {
    auto channel = [](int v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
}

// Only a solid brush has a single colour; any other brush falls back to the button face, which is
// also the brush ParentBackground falls back to.
COLORREF BrushColor(HBRUSH brush) {
    LOGBRUSH lb{};
    if (brush && GetObjectW(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID)
        return lb.lbColor;
    return GetSysColor(COLOR_BTNFACE);
}

} // namespace

// The ratio is the same whichever colour comes first, and runs from 1 for equal colours to 21 for
// black against white: (1 + 0.05) / (0 + 0.05).
double CLinkCtrl::ContrastRatio(COLORREF a, COLORREF b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF CLinkCtrl::GetLinkColor(COLORREF background) const {
    // A disabled link is always grey text, whatever its contrast.
    if (m_hWnd && !::IsWindowEnabled(m_hWnd))
        return GetSysColor(COLOR_GRAYTEXT);
    // The wanted colour first, then link colours for light and for dark
    // backgrounds; the first that reads well wins, else the best of them.
    const COLORREF candidates[] = {
        m_bVisited ? kVisitedColor : GetSysColor(COLOR_HOTLIGHT),
        m_bVisited ? kVisitedColor : RGB(0x00, 0x66, 0xCC),
        m_bVisited ? RGB(0xD0, 0xA0, 0xFF) : RGB(0x66, 0xB2, 0xFF),
    };
    // The first candidate that reaches a ratio of 4.5 is returned at once; otherwise the one with
    // the highest ratio is returned.
    COLORREF best = candidates[0];
    for (COLORREF c : candidates) {
        if (ContrastRatio(c, background) >= 4.5)
            return c;
        // The strict comparison means a tie keeps the earlier candidate.
        if (ContrastRatio(c, background) > ContrastRatio(best, background))
            best = c;
    }
    return best;
}

bool CLinkCtrl::FocusCueShown() const {
    // A click sets m_bMouseFocus, which hides the rectangle even while the window's UI state would
    // show it.
    if (m_bMouseFocus)
        return false;
    // A mouse user does not see focus rectangles; the dialog manager clears
    // this flag once the keyboard moves the focus.
    auto state = static_cast<UINT>(::SendMessageW(m_hWnd, WM_QUERYUISTATE, 0, 0));
    return !(state & UISF_HIDEFOCUS);
}

HBRUSH CLinkCtrl::ParentBackground(HDC dc) const {
    // The same background the parent gives its labels, so the link sits on the
    // dialog like text and not like a button face.
    HWND parent = ::GetParent(m_hWnd);
    HBRUSH brush = parent
                       ? reinterpret_cast<HBRUSH>(::SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                                 reinterpret_cast<WPARAM>(dc),
                                                                 reinterpret_cast<LPARAM>(m_hWnd)))
                       : nullptr;
    // The brush belongs to the parent or to the system, so Draw only uses it and never deletes it.
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

void CLinkCtrl::Draw(const DRAWITEMSTRUCT& dis) {
    // The underlined copy of the control's font is made at the first paint and is kept until the
    // destructor.
    if (!m_hUnderlined) {
        LOGFONTW lf{};
        HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        GetObjectW(font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf,
                   &lf);
        lf.lfUnderline = TRUE;
        m_hUnderlined = CreateFontIndirectW(&lf);
    }
    std::wstring text = GetWindowText();
    HBRUSH background = ParentBackground(dis.hDC);
    FillRect(dis.hDC, &dis.rcItem, background);
    HGDIOBJ old = SelectObject(dis.hDC, m_hUnderlined);
    SetBkMode(dis.hDC, TRANSPARENT);
    // The text colour is chosen against the colour of the brush that was just painted.
    SetTextColor(dis.hDC, GetLinkColor(BrushColor(background)));
    RECT rc = dis.rcItem;
    DrawTextW(dis.hDC, text.c_str(), static_cast<int>(text.size()), &rc,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // A focus rectangle needs three things: the focus, no ODS_NOFOCUSRECT, and focus that did not
    // come from the mouse.
    if ((dis.itemState & ODS_FOCUS) && !(dis.itemState & ODS_NOFOCUSRECT) && FocusCueShown())
        DrawFocusRect(dis.hDC, &dis.rcItem);
    // Selects the previous font back in, so the cached font is not left selected in a device
    // context this code does not own.
    SelectObject(dis.hDC, old);
}

LRESULT CLinkCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETCURSOR) {
        // Returning TRUE stops the default handling, which would put the arrow cursor back.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    // Set before the button takes the focus on the press, so that a click
    // never shows the keyboard's focus rectangle.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)
        m_bMouseFocus = ::GetFocus() != m_hWnd || m_bMouseFocus;
    else if (msg == WM_KILLFOCUS)
        m_bMouseFocus = false;
    // When the link already had the keyboard focus, m_bMouseFocus was false and stays false, so
    // the rectangle remains. A press that brings the focus in from elsewhere sets it true before
    // this default handling moves the focus.
    LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
    // The focus rectangle follows the keyboard cues as they come and go.
    if (msg == WM_UPDATEUISTATE)
        Invalidate();
    return result;
}

// Returns true only for the two messages it handles, with result holding the value to send back;
// the caller handles every other message itself.
bool CLinkCtrl::OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (msg == WM_DRAWITEM) {
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    }
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // With no address, the click is still taken but opens nothing and does not mark the link
        // visited.
        if (m_open && !m_strURL.empty()) {
            m_open(m_strURL);
            SetVisited();
        }
        result = 0;
        return true;
    }
    return false;
}
