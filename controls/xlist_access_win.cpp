// What screen readers get of CXListCtrl (its rows as a tree, accessible.h).
// A list may hold tens of thousands of rows: every answer is computed for the
// one node asked about, from the row's records, and nothing is kept per row.
#include "controls/xlist_ctrl.h"

#include <oleacc.h>

#include <algorithm>

namespace {

// A row's node block is kAccRowStride wide and its first slot is the row node itself, so only the
// remaining slots can name cells.
constexpr int kMaxAccCells = CXListCtrl::kAccRowStride - 1;

// MapWindowPoints treats the RECT as two POINTs, top-left and bottom-right, so one call converts
// both corners from client to screen coordinates.
RECT ToScreen(HWND hwnd, RECT rc) {
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

// Columns past the node block get no cell node: with 70 columns, clamp(70, 0, 63) exposes cells 0
// to 62 only.
int CXListCtrl::AccCellCount() const {
    return std::clamp(GetColumnCount(), 0, kMaxAccCells);
}

// The header and column nodes decode to none unless both windows exist and the list's style shows
// column headers.
bool CXListCtrl::AccHasHeader() const {
    return m_hWnd && m_wndHeader.m_hWnd &&
           !(GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_NOCOLUMNHEADER);
}

// Worked example: node 1155 gives 1155 - 1024 = 131, so row 131 / 64 = 2 and part 131 % 64 = 3,
// which is the cell in row 2, column 2. Node 1088 gives row 1, part 0, the row node. Anything
// unmatched stays kind none.
CXListCtrl::AccPlace CXListCtrl::AccDecode(int node) const {
    AccPlace place;
    if (!m_hWnd || node < 0)
        return place;
    if (node == 0) {
        place.kind = AccPlace::list;
    } else if (node == kAccHeader) {
        if (AccHasHeader())
            place.kind = AccPlace::header;
    } else if (node < kAccRowBase) {
        // Node 2 is column 0. The column is checked against the full column count, not
        // AccCellCount, so header items past the cell limit still decode.
        const int column = node - kAccColumnBase;
        if (AccHasHeader() && column >= 0 && column < GetColumnCount())
            place = {AccPlace::column, -1, column};
    } else {
        const int row = (node - kAccRowBase) / kAccRowStride;
        const int part = (node - kAccRowBase) % kAccRowStride;
        // A node of a row that has since been deleted decodes to none instead of naming another
        // row's records.
        if (row >= GetItemCount())
            return place;
        if (part == 0)
            place = {AccPlace::row, row, -1};
        else if (part - 1 < AccCellCount())
            place = {AccPlace::cell, row, part - 1};
    }
    return place;
}

// Child counts: the list has its rows plus the header when there is one, the header has every
// column, and a row has its clamped cells. Columns and cells are leaves.
int CXListCtrl::AccChildCount(int node) const {
    const AccPlace place = AccDecode(node);
    switch (place.kind) {
    case AccPlace::list:
        return (AccHasHeader() ? 1 : 0) + GetItemCount();
    case AccPlace::header:
        return GetColumnCount();
    case AccPlace::row:
        return AccCellCount();
    default:
        return 0;
    }
}

int CXListCtrl::AccChild(int node, int index) const {
    // The index is validated once against AccChildCount, so the cases below can assume it is in
    // range.
    if (index < 0 || index >= AccChildCount(node))
        return -1;
    const AccPlace place = AccDecode(node);
    switch (place.kind) {
    // With 3 rows and a header, indexes 0 to 2 give the row nodes and index 3 gives kAccHeader.
    case AccPlace::list:
        // Rows first: child i + 1 is row i, as the list view names its rows
        // in the events it raises itself.
        return index < GetItemCount() ? AccRowNode(index) : kAccHeader;
    case AccPlace::header: {
        // The header's own reading order (display order) of its items.
        const int item = m_wndHeader.AccChild(0, index);
        return item > 0 ? kAccColumnBase + item - 1 : -1;
    }
    case AccPlace::row:
        return AccCellNode(place.nRow, index);
    default:
        return -1;
    }
}

// Each child goes through AccChild, which decodes the node again. For the list node the vector
// holds one entry per row.
std::vector<int> CXListCtrl::AccChildren(int node) const {
    std::vector<int> kids;
    const int count = AccChildCount(node);
    kids.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        kids.push_back(AccChild(node, i));
    return kids;
}

int CXListCtrl::AccIndexOf(int parent, int node) const {
    const AccPlace place = AccDecode(node);
    // The parent is checked first, so asking with the wrong parent gives -1 even for a valid node.
    if (AccParent(node) != parent)
        return -1;
    switch (place.kind) {
    case AccPlace::header:
        // The header follows every row among the list's children, so its index equals the row
        // count.
        return GetItemCount();
    case AccPlace::row:
        return place.nRow;
    case AccPlace::cell:
        return place.nColumn;
    case AccPlace::column:
        // A column's index is its place in the header's display order, not its column number.
        return m_wndHeader.AccIndexOf(0, place.nColumn + 1);
    default:
        return -1;
    }
}

std::vector<int> CXListCtrl::AccSelection(int node) const {
    std::vector<int> rows;
    // Only the list node has a selection. Its rows come ascending and are turned into row nodes in
    // place.
    if (AccDecode(node).kind != AccPlace::list)
        return rows;
    rows = GetSelectedRows();
    for (int& row : rows)
        row = AccRowNode(row);
    return rows;
}

void CXListCtrl::NotifySelection(int nItem, bool selected) {
    // A negative row reports a broad change on the list itself. A row that became the only
    // selected one gets SELECTION, and any other newly selected row gets SELECTIONADD. The
    // selected count is read from the list view after the change.
    if (nItem < 0)
        m_access.Notify(m_hWnd, EVENT_OBJECT_SELECTIONWITHIN, 0);
    else if (!selected)
        m_access.Notify(m_hWnd, EVENT_OBJECT_SELECTIONREMOVE, AccRowNode(nItem));
    else if (::SendMessageW(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0) == 1)
        m_access.Notify(m_hWnd, EVENT_OBJECT_SELECTION, AccRowNode(nItem));
    else
        m_access.Notify(m_hWnd, EVENT_OBJECT_SELECTIONADD, AccRowNode(nItem));
}

int CXListCtrl::AccParent(int node) const {
    const AccPlace place = AccDecode(node);
    // The list node and undecodable nodes have no parent (-1).
    switch (place.kind) {
    case AccPlace::header:
    case AccPlace::row:
        return 0;
    case AccPlace::column:
        return kAccHeader;
    case AccPlace::cell:
        return AccRowNode(place.nRow);
    default:
        return -1;
    }
}

int CXListCtrl::AccHitTest(POINT screen) const {
    if (!m_hWnd)
        return -1;
    // The header window lies over the list's client area, so it is tested first.
    if (AccHasHeader()) {
        RECT header{};
        GetWindowRect(m_wndHeader.m_hWnd, &header);
        if (IsWindowVisible(m_wndHeader.m_hWnd) && PtInRect(&header, screen)) {
            HDHITTESTINFO hit{};
            hit.pt = screen;
            ScreenToClient(m_wndHeader.m_hWnd, &hit.pt);
            const int item = static_cast<int>(
                m_wndHeader.SendPastHook(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // HDM_HITTEST gives a zero-based item, so item i maps to kAccColumnBase + i. A point
            // on the header but on no item gives the header node.
            return item >= 0 ? kAccColumnBase + item : kAccHeader;
        }
    }
    POINT client = screen;
    ScreenToClient(m_hWnd, &client);
    const RECT rc = GetClientRect();
    if (!PtInRect(&rc, client))
        return -1;
    const LVHITTESTINFO ht = View().SubItemHitTest(client);
    // A point inside the client area but on no row answers with the list node.
    if (ht.iItem < 0 || ht.iItem >= GetItemCount())
        return 0;
    if (ht.iSubItem >= 0 && ht.iSubItem < AccCellCount() && (ht.flags & LVHT_ONITEM)) {
        // The list reports column 0 for the whole row: the cell is found by its bounds.
        for (int c = 0; c < AccCellCount(); ++c) {
            RECT cell;
            if (GetCellRect(ht.iItem, c, cell) && PtInRect(&cell, client))
                return AccCellNode(ht.iItem, c);
        }
    }
    return AccRowNode(ht.iItem);
}

int CXListCtrl::AccFocus() const {
    // Without keyboard focus on the list, no node is focused. With focus but no focused row, the
    // list itself is focused.
    if (!m_hWnd || ::GetFocus() != m_hWnd)
        return -1;
    const int focused = GetFocusedRow();
    return focused >= 0 && focused < GetItemCount() ? AccRowNode(focused) : 0;
}

// Example: a progress cell with text "Downloading" and nPercent 142 is formatted at 100. Without
// text, only the percentage is read.
std::wstring CXListCtrl::CellAccValue(int nItem, int nSubItem) const {
    std::wstring text = GetCellText(nItem, nSubItem);
    const XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell || !cell->bProgress)
        return text;
    // What the bar shows, after what the cell says while it shows the bar.
    const std::wstring percent =
        FormatProgressText(cell->strProgressFormat.view(), std::clamp(cell->nPercent, 0, 100));
    return text.empty() ? percent : text + L" " + percent;
}

std::wstring CXListCtrl::RowAccName(int nItem) const {
    // When naming columns are given and all are empty, the name stays empty. The fallback to the
    // first non-empty cell applies only when no naming columns are given.
    for (int column : m_accNameColumns)
        if (std::wstring text = GetCellText(nItem, column); !text.empty())
            return text;
    if (!m_accNameColumns.empty())
        return {};
    for (int c = 0; c < GetColumnCount(); ++c)
        if (std::wstring text = GetCellText(nItem, c); !text.empty())
            return text;
    return {};
}

int CXListCtrl::CheckColumnOf(int nItem) const {
    // A cell has a check box when nCheck >= 0. A negative value means it has none.
    for (int c = 0; c < GetColumnCount(); ++c)
        if (const XListCell* cell = GetCell(nItem, c); cell && cell->nCheck >= 0)
            return c;
    return -1;
}

bool CXListCtrl::AccProps(int node, CAccProps& props) const {
    const AccPlace place = AccDecode(node);
    switch (place.kind) {
    case AccPlace::none:
        return false;
    // List, header and column nodes are answered here. Rows and cells share the bounds and state
    // code below.
    case AccPlace::list: {
        props.role = ROLE_SYSTEM_LIST;
        props.name = m_strAccName;
        props.state = STATE_SYSTEM_FOCUSABLE;
        if (::GetFocus() == m_hWnd)
            props.state |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowVisible(m_hWnd))
            props.state |= STATE_SYSTEM_INVISIBLE;
        props.screen = ToScreen(m_hWnd, GetClientRect());
        return true;
    }
    case AccPlace::header:
        return m_wndHeader.AccProps(0, props);
    case AccPlace::column:
        return m_wndHeader.AccProps(place.nColumn + 1, props);
    default:
        break;
    }

    const int row = place.nRow;
    const bool enabled = IsRowEnabled(row) != 0;
    RECT bounds{};
    const bool located = place.kind == AccPlace::row ? View().GetItemRect(row, bounds)
                                                     : GetCellRect(row, place.nColumn, bounds) != 0;
    RECT client = GetClientRect(), shown{};
    // props.screen is left untouched when the bounds can't be read, and such a node is reported
    // offscreen.
    if (located)
        props.screen = ToScreen(m_hWnd, bounds);
    if (!located || !IntersectRect(&shown, &bounds, &client) || !IsWindowVisible(m_hWnd))
        props.state |= STATE_SYSTEM_OFFSCREEN;
    if (!enabled)
        props.state |= STATE_SYSTEM_UNAVAILABLE;

    if (place.kind == AccPlace::row) {
        props.role = ROLE_SYSTEM_LISTITEM;
        props.name = RowAccName(row);
        props.state |= STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        if (!(GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_SINGLESEL))
            props.state |= STATE_SYSTEM_MULTISELECTABLE;
        if (IsRowSelected(row))
            props.state |= STATE_SYSTEM_SELECTED;
        if (GetFocusedRow() == row && ::GetFocus() == m_hWnd)
            props.state |= STATE_SYSTEM_FOCUSED;
        // A row's checked state and its Check or Uncheck action come from its first check-box
        // column. A disabled row gets no default action.
        if (const int column = CheckColumnOf(row); column >= 0) {
            const bool checked = GetCellCheck(row, column) == 1;
            if (checked)
                props.state |= STATE_SYSTEM_CHECKED;
            if (enabled)
                props.defaultAction = checked ? L"Uncheck" : L"Check";
        }
        // The other cells in a line, each after its column's title, as a
        // reader says a row before it goes into its cells.
        std::wstring described;
        // Example: with cells "a.txt" under "Name" and "3 KB" under "Size", and the name "a.txt",
        // the description is "Size: 3 KB". Text equal to the name is skipped, and an untitled
        // column adds its value alone.
        for (int c = 0; c < GetColumnCount(); ++c) {
            const std::wstring value = CellAccValue(row, c);
            if (value.empty() || value == props.name)
                continue;
            CAccProps column;
            const bool titled = AccHasHeader() && m_wndHeader.AccProps(c + 1, column) &&
                                column.role == ROLE_SYSTEM_COLUMNHEADER && !column.name.empty();
            if (!described.empty())
                described += L", ";
            described += titled ? column.name + L": " + value : value;
        }
        props.description = described;
        return true;
    }

    const XListCell* cell = GetCell(row, place.nColumn);
    CAccProps column;
    // A cell is named by its column's title when the header reports a column header for it.
    if (AccHasHeader() && m_wndHeader.AccProps(place.nColumn + 1, column) &&
        column.role == ROLE_SYSTEM_COLUMNHEADER)
        props.name = column.name;
    props.value = CellAccValue(row, place.nColumn);
    if (cell && cell->nCheck >= 0) {
        props.role = ROLE_SYSTEM_CHECKBUTTON;
        // A box in a column without a title is the row's own box.
        if (props.name.empty())
            props.name = RowAccName(row);
        if (cell->nCheck == 1)
            props.state |= STATE_SYSTEM_CHECKED;
        if (enabled)
            props.defaultAction = cell->nCheck == 1 ? L"Uncheck" : L"Check";
    } else {
        props.role = ROLE_SYSTEM_CELL;
        props.state |= STATE_SYSTEM_READONLY;
    }
    return true;
}

bool CXListCtrl::AccDoDefault(int node) {
    const AccPlace place = AccDecode(node);
    if (place.kind == AccPlace::column)
        return m_wndHeader.AccDoDefault(place.nColumn + 1);
    if (place.kind != AccPlace::row && place.kind != AccPlace::cell)
        return false;
    // A row toggles its first check-box column. With none, column -1 finds no record and the call
    // returns false.
    const int column = place.kind == AccPlace::row ? CheckColumnOf(place.nRow) : place.nColumn;
    const XListCell* cell = GetCell(place.nRow, column);
    // Only a row whose enabled state is exactly 1 can be toggled, so the -1 returned for an
    // out-of-range row is refused.
    if (!cell || cell->nCheck < 0 || IsRowEnabled(place.nRow) != 1)
        return false;
    UserSetCheck(place.nRow, column, cell->nCheck == 1 ? 0 : 1, true);
    // After the toggle, the column's check-all state is synchronized again from the cells' new
    // states.
    SyncHeaderCheck(column);
    return true;
}
