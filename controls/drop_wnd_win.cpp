/*
 * Builds and runs the combo's drop-down pop-up. Open creates the window and its list and
 * scroll-bar children, sets the row height from the combo font, and fills the list with pointers
 * into the owned item copies. It then places the window through combo_rules on the monitor's work
 * area, shows it without activating it and captures the mouse. While the drop-down is open, every
 * mouse message comes to WindowProc through the capture. There it drives hover selection, resizing
 * by the grip and presses forwarded to the scroll bar, and it posts the chosen item and the close
 * request to the combo. SyncScroll runs after every change of selection, top index or size, which
 * keeps the scroll bar in step.
 */
#include "controls/drop_wnd.h"

#include "controls/adv_combo.h"
#include "controls/visual_styles.h"

#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>

namespace {
// Control ids of the two children.
constexpr UINT kListId = 1;
constexpr UINT kScrollId = 2;
constexpr int kWideEntry = 14; // extra width of an entry with ACS_WIDE_ENTRIES

// Copies the edges in the same left, top, right, bottom order.
combo_rules::Box ToBox(const RECT& rc) {
    return {rc.left, rc.top, rc.right, rc.bottom};
}
} // namespace

// ---------------------------------------------------------------- list

void CDropListBox::Fill() {
    // Redraw is off while filling, so the list does not repaint once per added item.
    SendMessage(WM_SETREDRAW, FALSE);
    for (AdvComboItem& item : m_items)
        SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(&item));
    SendMessage(WM_SETREDRAW, TRUE);
}

// A point outside the client area returns -1 before the list is asked. A nonzero high word from
// LB_ITEMFROMPOINT also means no item is under the point.
int CDropListBox::ItemFromPoint(POINT pt) const {
    RECT rc = GetClientRect();
    if (!PtInRect(&rc, pt))
        return -1;
    LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    if (HIWORD(hit) != 0)
        return -1;
    int index = LOWORD(hit);
    return index < static_cast<int>(m_items.size()) ? index : -1;
}

// Out-of-range indices count as disabled, so callers need no separate bounds check.
bool CDropListBox::IsEnabled(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_items.size()) &&
           !m_items[static_cast<std::size_t>(nIndex)].bItemDisabled;
}

// Measures each text with `hFont` selected in the list's DC; an empty list gives 0.
int CDropListBox::WidestText(HFONT hFont) const {
    CClientDC dc(m_hWnd);
    CSelectObject select(dc, hFont);
    int widest = 0;
    for (const AdvComboItem& item : m_items) {
        SIZE size{};
        GetTextExtentPoint32W(dc, item.strText.c_str(), static_cast<int>(item.strText.size()),
                              &size);
        widest = std::max<int>(widest, size.cx);
    }
    return widest;
}

// Only WM_DRAWITEM is handled. An itemID of -1 (an empty list with focus) or one past the items is
// reported as drawn without painting. A disabled item never shows the highlight, even when it is
// the selection.
bool CDropListBox::OnReflect(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_DRAWITEM || !lParam)
        return false;
    auto& dis = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    result = TRUE;
    if (dis.itemID == static_cast<UINT>(-1) || dis.itemID >= m_items.size())
        return true;
    const AdvComboItem& item = m_items[dis.itemID];
    const bool selected = (dis.itemState & ODS_SELECTED) && !item.bItemDisabled;
    FillSolidRect(dis.hDC, dis.rcItem, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dis.hDC, TRANSPARENT);
    SetTextColor(dis.hDC, GetSysColor(item.bItemDisabled ? COLOR_GRAYTEXT
                                      : selected         ? COLOR_HIGHLIGHTTEXT
                                                         : COLOR_WINDOWTEXT));
    RECT text = dis.rcItem;
    text.left += 2;
    DrawTextW(dis.hDC, item.strText.c_str(), static_cast<int>(item.strText.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return true;
}

// ---------------------------------------------------------------- scroll bar

void CDropScrollBar::Sync(const CDropListBox& list, int nPage) {
    // The range is 0 to count - 1, the page at least 1 and the position the list's top index. For
    // example, 10 items, 4 rows and top 3 give max 9, page 4 and pos 3. SIF_DISABLENOSCROLL greys
    // the bar instead of hiding it when every item fits.
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, static_cast<int>(list.Items().size()) - 1);
    si.nPage = static_cast<UINT>(std::max(nPage, 1));
    si.nPos = std::max(0, list.GetTopIndex());
    SetScrollInfo(m_hWnd, SB_CTL, &si, TRUE);
}

// ---------------------------------------------------------------- drop window

CDropWnd::CDropWnd(CAdvComboBox& combo, std::vector<AdvComboItem> items, DWORD dwComboStyle)
    : m_combo(combo), m_list(std::move(items)), m_dwComboStyle(dwComboStyle) {}

// Capture is released only if this window still holds it, before the window is destroyed.
CDropWnd::~CDropWnd() {
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    if (m_hWnd)
        DestroyWindow();
}

bool CDropWnd::Open(int nSel) {
    RECT comboRect{};
    GetWindowRect(m_combo.m_hWnd, &comboRect);
    // Created at the combo's bottom-left with a placeholder height of 10; the real place and size
    // are set once the metrics are known.
    if (!CreateEx(WS_EX_TOOLWINDOW, L"", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, comboRect.left,
                  comboRect.bottom, comboRect.right - comboRect.left, 10, m_combo.m_hWnd, 0))
        return false;
    HFONT hFont = m_combo.GetComboFont();
    if (!m_list.CreateControl(L"LISTBOX", L"",
                              WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
                              RECT{0, 0, 10, 10}, this, kListId) ||
        !m_scroll.CreateControl(L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT,
                                RECT{0, 0, 10, 10}, this, kScrollId))
        return false;
    // FALSE: the font is set without redrawing the still-hidden list.
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    // The row height follows the font, the same for every row.
    {
        CClientDC dc(m_list.m_hWnd);
        CSelectObject select(dc, hFont);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // For example, a font with tmHeight 16 gives 18-pixel rows; the floor of 4 keeps the row
        // height positive.
        m_list.SendMessage(LB_SETITEMHEIGHT, 0, std::max<LONG>(tm.tmHeight + 2, 4));
    }
    m_list.Fill();

    // Placement uses the work area of the monitor nearest the combo.
    HMONITOR monitor = MonitorFromRect(&comboRect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(monitor, &mi);
    combo_rules::DropMetrics metrics;
    metrics.nItemHeight = m_list.GetItemHeight();
    metrics.nItemCount = static_cast<int>(m_list.Items().size());
    metrics.nVisibleRows = m_combo.GetVisibleRows();
    metrics.nMinRowsBelow = m_combo.GetMinRowsBelow();
    // For example, a widest text of 120 gives 124, or 138 with ACS_WIDE_ENTRIES.
    metrics.nWidestText =
        m_list.WidestText(hFont) + 4 + ((m_dwComboStyle & ACS_WIDE_ENTRIES) ? kWideEntry : 0);
    metrics.nScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    combo_rules::Box place =
        combo_rules::PlaceDropDown(ToBox(comboRect), ToBox(mi.rcWork), metrics);
    // Kept for ClampGripSize while the user resizes by the grip.
    m_sizeInitial = {place.Width(), place.Height()};
    SetWindowPos(m_hWnd, HWND_TOP, place.left, place.top, place.Width(), place.Height(),
                 SWP_NOACTIVATE);
    // A disabled or negative `nSel` leaves the list without a selection.
    if (nSel >= 0 && m_list.IsEnabled(nSel))
        SetCurSel(nSel);
    SyncScroll();
    ::ShowWindow(m_hWnd, SW_SHOWNA);
    // From here on every mouse message, even outside the window, comes to WindowProc.
    SetCapture(m_hWnd);
    return true;
}

void CDropWnd::SetCurSel(int nIndex) {
    m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nIndex));
    SyncScroll();
}

// Clamps to [0, count - rows]. For example, 20 items and 8 rows allow 0..12, so a request for 15
// becomes 12. Returns -1 when the list rejects the index, otherwise 0.
int CDropWnd::SetTopIndex(int nIndex) {
    const int last = std::max(0, static_cast<int>(m_list.Items().size()) - VisibleRows());
    nIndex = std::clamp(nIndex, 0, last);
    LRESULT r = m_list.SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex));
    SyncScroll();
    return r == LB_ERR ? -1 : 0;
}

// Client height divided by row height, at least 1. For example, 150 / 18 gives 8. It is also 1
// before the list exists.
int CDropWnd::VisibleRows() const {
    const int height = m_list.GetItemHeight();
    if (height <= 0 || !m_list.m_hWnd)
        return 1;
    return std::max<int>(1, m_list.GetClientRect().bottom / height);
}

// The grip is one scroll-bar width wide and one horizontal-scroll-bar height tall, in the
// bottom-right corner.
RECT CDropWnd::GetGripRect() const {
    RECT rc = GetClientRect();
    return {rc.right - GetSystemMetrics(SM_CXVSCROLL), rc.bottom - GetSystemMetrics(SM_CYHSCROLL),
            rc.right, rc.bottom};
}

// The list takes the full height left of the scroll bar. The bar stops one grip height above the
// bottom, leaving the corner to the grip.
void CDropWnd::OnSize(UINT, int cx, int cy) {
    const int sw = GetSystemMetrics(SM_CXVSCROLL);
    const int gh = GetSystemMetrics(SM_CYHSCROLL);
    if (m_list.m_hWnd)
        m_list.MoveWindow({0, 0, std::max(0, cx - sw), cy});
    if (m_scroll.m_hWnd)
        m_scroll.MoveWindow({std::max(0, cx - sw), 0, cx, std::max(0, cy - gh)});
    if (m_list.m_hWnd && m_scroll.m_hWnd)
        SyncScroll();
    RECT grip = GetGripRect();
    InvalidateRect(m_hWnd, &grip, TRUE);
}

// Every case goes through SetTopIndex, which clamps, so SB_BOTTOM's item count lands on the last
// full page.
void CDropWnd::OnVScroll(int code) {
    const int top = GetTopIndex();
    const int page = VisibleRows();
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_TRACKPOS;
    switch (code) {
    case SB_LINEUP:
        SetTopIndex(top - 1);
        break;
    case SB_LINEDOWN:
        SetTopIndex(top + 1);
        break;
    case SB_PAGEUP:
        SetTopIndex(top - page);
        break;
    case SB_PAGEDOWN:
        SetTopIndex(top + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        GetScrollInfo(m_scroll.m_hWnd, SB_CTL, &si);
        SetTopIndex(si.nTrackPos);
        break;
    case SB_TOP:
        SetTopIndex(0);
        break;
    case SB_BOTTOM:
        SetTopIndex(static_cast<int>(m_list.Items().size()));
        break;
    default:
        break;
    }
}

void CDropWnd::OnMouseMove(POINT pt) {
    // The new size is the size at the press plus the mouse travel in screen coordinates, clamped
    // by ClampGripSize.
    if (m_bSizing) {
        POINT now = pt;
        ClientToScreen(m_hWnd, &now);
        int cx = m_sizeStart.cx + (now.x - m_ptSizeStart.x);
        int cy = m_sizeStart.cy + (now.y - m_ptSizeStart.y);
        RECT comboRect{};
        GetWindowRect(m_combo.m_hWnd, &comboRect);
        combo_rules::ClampGripSize(cx, cy, comboRect.right - comboRect.left,
                                   GetSystemMetrics(SM_CYHSCROLL), m_sizeInitial.cx,
                                   m_sizeInitial.cy);
        SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    POINT inList = pt;
    // `pt` is in drop-window coordinates; the list needs its own.
    MapWindowPoints(m_hWnd, m_list.m_hWnd, &inList, 1);
    const int index = m_list.ItemFromPoint(inList);
    if (index >= 0 && m_list.IsEnabled(index) && index != m_list.GetCurSel())
        SetCurSel(index);
}

// Under capture, presses anywhere arrive here. One outside the window posts the close, which the
// combo handles after this handler returns.
void CDropWnd::OnLButtonDown(POINT pt) {
    RECT client = GetClientRect();
    POINT screen = pt;
    ClientToScreen(m_hWnd, &screen);
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    if (!PtInRect(&window, screen)) {
        m_combo.PostMessage(WM_DESTROY_DROPLIST);
        return;
    }
    RECT grip = GetGripRect();
    // Records the screen start point and the window size for OnMouseMove.
    if (PtInRect(&grip, pt)) {
        m_bSizing = true;
        m_ptSizeStart = screen;
        m_sizeStart = {window.right - window.left, window.bottom - window.top};
        return;
    }
    RECT scroll{};
    GetWindowRect(m_scroll.m_hWnd, &scroll);
    if (PtInRect(&scroll, screen) && PtInRect(&client, pt)) {
        // The scroll bar tracks the button itself until it is released; the
        // drop-down takes the mouse back afterwards.
        SendMessage(WM_VRC_RELEASECAPTURE);
        // The scroll bar takes the press in its own client coordinates.
        POINT inBar = screen;
        ScreenToClient(m_scroll.m_hWnd, &inBar);
        m_scroll.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inBar.x, inBar.y));
        // The forwarded press returns only after the bar's tracking ends. The mouse is taken back
        // only while the window still has a handle.
        if (m_hWnd)
            SendMessage(WM_VRC_SETCAPTURE);
    }
}

void CDropWnd::OnLButtonUp(POINT pt) {
    // The release that ends resizing selects nothing.
    if (m_bSizing) {
        m_bSizing = false;
        return;
    }
    POINT inList = pt;
    MapWindowPoints(m_hWnd, m_list.m_hWnd, &inList, 1);
    const int index = m_list.ItemFromPoint(inList);
    if (index < 0 || !m_list.IsEnabled(index))
        return;
    // The selection is posted before the close, so the combo receives the item before the
    // drop-down goes away.
    m_combo.PostMessage(WM_SELECTED_ITEM, static_cast<WPARAM>(index));
    m_combo.PostMessage(WM_DESTROY_DROPLIST);
}

void CDropWnd::PaintGrip(HDC hDC) {
    RECT grip = GetGripRect();
    // The theme handle is null when visual styles are off, which selects the classic size grip.
    CThemeData theme(m_hWnd, L"SCROLLBAR");
    if (theme) {
        FillSolidRect(hDC, grip, GetSysColor(COLOR_BTNFACE));
        CVisualStyles::Api().DrawThemeBackground(theme.Get(), hDC, SBP_SIZEBOX, SZB_RIGHTALIGN,
                                                 &grip, nullptr);
    } else {
        DrawFrameControl(hDC, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

LRESULT CDropWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Signed coordinates, meaningful only for the mouse messages below.
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_PAINT: {
        // The list and the scroll bar paint themselves; the grip is all that
        // is left, drawn off screen and copied in one block.
        PAINTSTRUCT ps;
        HDC hDC = BeginPaint(m_hWnd, &ps);
        {
            COffscreen grip(hDC, GetGripRect());
            PaintGrip(grip.Dc());
        }
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        // A click never activates the pop-up, so the combo's window keeps focus.
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
        OnMouseMove(pt);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(pt);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(pt);
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;
    case WM_ACTIVATEAPP:
        // The drop-down closes when the application loses activation.
        if (!wParam)
            m_combo.PostMessage(WM_DESTROY_DROPLIST);
        return 0;
    case WM_VRC_SETCAPTURE:
        SetCapture(m_hWnd);
        return 0;
    case WM_VRC_RELEASECAPTURE:
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        return 0;
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}
