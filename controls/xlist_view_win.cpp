/*
 * Each method fills the list-view or header structure its message needs, sends it, and turns the
 * raw LRESULT into a bool, int, handle or structure. Queries and writes the control keeps in step
 * go through SendPastHook on the list or header; the rest go by SendMessageW to the window handle,
 * directly or through List(), so the subclass procedures see them. The class keeps no state beyond
 * its two window references, so the calls may come in any order.
 */
#include "controls/xlist_view.h"

int XListView::ItemCount() const {
    return static_cast<int>(m_list.SendPastHook(LVM_GETITEMCOUNT, 0, 0));
}

HWND XListView::Header() const {
    return reinterpret_cast<HWND>(m_list.SendPastHook(LVM_GETHEADER, 0, 0));
}

DWORD XListView::ExtendedStyle() const {
    return static_cast<DWORD>(m_list.SendPastHook(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

bool XListView::GetItemData(int nItem, LPARAM& data) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // With only LVIF_PARAM in the mask, the list fills just lParam; a zero result (for example an
    // index past the end) leaves `data` as the caller had it.
    if (!m_list.SendPastHook(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    data = item.lParam;
    return true;
}

int XListView::InsertItem(const LVITEMW& item) const {
    return static_cast<int>(
        m_list.SendPastHook(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// LVM_SETITEMTEXTW takes the item index in wParam and reads only iSubItem and pszText, so the mask
// stays zero; the const_cast only fits LVITEMW's non-const field, as this message reads the text.
bool XListView::SetItemText(int nItem, int nSubItem, const wchar_t* pszText) const {
    LVITEMW item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<wchar_t*>(pszText);
    return m_list.SendPastHook(LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)) != 0;
}

int XListView::GetItemText(int nItem, int nSubItem, wchar_t* buffer, int cchBuffer) const {
    LVITEMW item{};
    item.iSubItem = nSubItem;
    item.pszText = buffer;
    item.cchTextMax = cchBuffer;
    return static_cast<int>(
        m_list.SendPastHook(LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

bool XListView::GetItemRect(int nItem, RECT& rect, int part) const {
    // The list reads which part of the item to report from the rectangle.
    rect.left = part;
    return m_list.SendPastHook(LVM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(&rect)) != 0;
}

bool XListView::GetSubItemRect(int nItem, int nSubItem, RECT& rect) const {
    // For LVM_GETSUBITEMRECT the part goes in left and the subitem in top; subitem 0 with
    // LVIR_BOUNDS reports the whole row.
    rect = {LVIR_BOUNDS, nSubItem, 0, 0};
    return m_list.SendPastHook(LVM_GETSUBITEMRECT, nItem, reinterpret_cast<LPARAM>(&rect)) != 0;
}

int XListView::ColumnWidth(int nColumn) const {
    return static_cast<int>(m_list.SendPastHook(LVM_GETCOLUMNWIDTH, nColumn, 0));
}

int XListView::TopIndex() const {
    return static_cast<int>(m_list.SendPastHook(LVM_GETTOPINDEX, 0, 0));
}

int XListView::CountPerPage() const {
    return static_cast<int>(m_list.SendPastHook(LVM_GETCOUNTPERPAGE, 0, 0));
}

bool XListView::IsSelected(int nItem) const {
    // The state mask goes in lParam, and the result is masked again so that only the selected bit
    // counts.
    return (m_list.SendPastHook(LVM_GETITEMSTATE, nItem, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int XListView::FirstSelected() const {
    // Starting from -1 makes item 0 a candidate too.
    return NextItem(-1, LVNI_SELECTED);
}

int XListView::NextItem(int nItem, UINT flags) const {
    return static_cast<int>(
        m_list.SendPastHook(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(flags, 0)));
}

void XListView::SetItemCount(int count, bool bInvalidate) const {
    // For example, bInvalidate false sends LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL; true sends
    // LVSICF_NOSCROLL alone.
    m_list.SendPastHook(LVM_SETITEMCOUNT, static_cast<WPARAM>(count),
                        LVSICF_NOSCROLL | (bInvalidate ? 0 : LVSICF_NOINVALIDATEALL));
}

LVHITTESTINFO XListView::SubItemHitTest(POINT point) const {
    LVHITTESTINFO ht{};
    ht.pt = point;
    // The return value is not used: the caller reads iItem, iSubItem and flags from the filled
    // structure, and iItem is -1 when no item is under the point.
    m_list.SendPastHook(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht));
    return ht;
}

HIMAGELIST XListView::SmallImages() const {
    return reinterpret_cast<HIMAGELIST>(m_list.SendPastHook(LVM_GETIMAGELIST, LVSIL_SMALL, 0));
}

// The member pointer lets one routine read either iImage or fmt, but `mask` must name the same
// field; otherwise `value` gets the zero from the initialised structure.
bool XListView::GetHeaderItem(int nColumn, UINT mask, int HDITEMW::*field, int& value) const {
    HDITEMW item{};
    item.mask = mask;
    if (!m_header.SendPastHook(HDM_GETITEMW, nColumn, reinterpret_cast<LPARAM>(&item)))
        return false;
    value = item.*field;
    return true;
}

bool XListView::HeaderItemImage(int nColumn, int& image) const {
    return GetHeaderItem(nColumn, HDI_IMAGE, &HDITEMW::iImage, image);
}

bool XListView::HeaderItemFormat(int nColumn, int& format) const {
    return GetHeaderItem(nColumn, HDI_FORMAT, &HDITEMW::fmt, format);
}

void XListView::SetExtendedStyle(DWORD dwStyle) const {
    // wParam 0 means the mask covers every extended style, so any style missing from dwStyle is
    // cleared, not kept.
    List(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwStyle);
}

bool XListView::DeleteItem(int nItem) const {
    return List(LVM_DELETEITEM, static_cast<WPARAM>(nItem), 0) != 0;
}

bool XListView::DeleteAllItems() const {
    return List(LVM_DELETEALLITEMS, 0, 0) != 0;
}

void XListView::ClearItemData(int nItem) const {
    LVITEMW item{};
    // The structure is zero-initialised, so lParam is 0 and the item's data is set to zero.
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    List(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void XListView::SetItemState(int nItem, UINT state, UINT mask) const {
    LVITEMW item{};
    // Only the bits in stateMask change; index -1 applies the state to every item.
    item.stateMask = mask;
    item.state = state;
    List(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

bool XListView::EnsureVisible(int nItem, bool bPartialOk) const {
    return List(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOk ? TRUE : FALSE) != 0;
}

void XListView::Scroll(int dx, int dy) const {
    List(LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
}

int XListView::ColumnFormat(int nColumn) const {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT;
    // The result is not checked, so a column that cannot be read reports fmt 0, LVCFMT_LEFT.
    List(LVM_GETCOLUMNW, static_cast<WPARAM>(nColumn), reinterpret_cast<LPARAM>(&column));
    return column.fmt;
}

void XListView::SetHeaderItemImage(int nColumn, int image) const {
    HDITEMW item{};
    item.mask = HDI_IMAGE;
    // HDI_IMAGE alone in the mask changes only the image, leaving text, width and format as they
    // are.
    item.iImage = image;
    ::SendMessageW(m_header.m_hWnd, HDM_SETITEMW, static_cast<WPARAM>(nColumn),
                   reinterpret_cast<LPARAM>(&item));
}

void XListView::SendHeaderSysColorChange(WPARAM wParam, LPARAM lParam) const {
    ::SendMessageW(m_header.m_hWnd, WM_SYSCOLORCHANGE, wParam, lParam);
}
