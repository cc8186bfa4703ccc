#pragma once
// The list-view and header messages CXListCtrl sends, one typed call each.
// Each call decides once which way its message goes: queries, and writes the
// control keeps in step itself, go past the header's subclass hook
// (SendPastHook), as every message through the hook costs a round trip to the
// window server under Wine; a message the control's own WindowProc must see
// (items deleted, item data dropped) or whose effect the header must count
// (its item images) goes the usual way.
#include "framework/wnd.h"

#include <windows.h>

#include <commctrl.h>

class XListView {
public:
    XListView(const CWnd& list, const CWnd& header) : m_list(list), m_header(header) {}

    // ---- Past the hook ----
    int ItemCount() const;
    HWND Header() const;
    DWORD ExtendedStyle() const;
    // The item's data; false when the item cannot be read.
    bool GetItemData(int nItem, LPARAM& data) const;
    // Inserts `item`; the new item's index or the list's failure value.
    int InsertItem(const LVITEMW& item) const;
    bool SetItemText(int nItem, int nSubItem, const wchar_t* pszText) const;
    // Copies at most `cchBuffer` characters, terminator included; the list's
    // count of characters copied.
    int GetItemText(int nItem, int nSubItem, wchar_t* buffer, int cchBuffer) const;
    // `part` is LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL or LVIR_SELECTBOUNDS.
    bool GetItemRect(int nItem, RECT& rect, int part = LVIR_BOUNDS) const;
    bool GetSubItemRect(int nItem, int nSubItem, RECT& rect) const;
    int ColumnWidth(int nColumn) const;
    int TopIndex() const;
    int CountPerPage() const;
    bool IsSelected(int nItem) const;
    int FirstSelected() const; // -1 when none is
    // The next item after `nItem` (-1: from the start) with the LVNI_* state
    // `flags`; -1 when there is none.
    int NextItem(int nItem, UINT flags) const;
    // An owner-data list's number of items; the rows shown stay where they are.
    // `bInvalidate` false: the caller repaints what it must itself.
    void SetItemCount(int count, bool bInvalidate = true) const;
    LVHITTESTINFO SubItemHitTest(POINT point) const;
    HIMAGELIST SmallImages() const;
    bool HeaderItemImage(int nColumn, int& image) const;
    bool HeaderItemFormat(int nColumn, int& format) const;

    // ---- The usual way ----
    void SetExtendedStyle(DWORD dwStyle) const;
    // Through the control's WindowProc, which keeps its rows with the items.
    bool DeleteItem(int nItem) const;
    bool DeleteAllItems() const;
    void ClearItemData(int nItem) const;
    void SetItemState(int nItem, UINT state, UINT mask) const;
    bool EnsureVisible(int nItem, bool bPartialOk) const;
    // By pixels; a report view scrolls rows whole.
    void Scroll(int dx, int dy = 0) const;
    int ColumnFormat(int nColumn) const; // LVCFMT_*
    // Through the header's hook, which counts the change of its items.
    void SetHeaderItemImage(int nColumn, int image) const;
    void SendHeaderSysColorChange(WPARAM wParam, LPARAM lParam) const;

private:
    // One field of a header item; false when the item cannot be read.
    bool GetHeaderItem(int nColumn, UINT mask, int HDITEMW::*field, int& value) const;
    LRESULT List(UINT msg, WPARAM wParam, LPARAM lParam) const {
        return ::SendMessageW(m_list.m_hWnd, msg, wParam, lParam);
    }

    const CWnd& m_list;
    const CWnd& m_header;
};
