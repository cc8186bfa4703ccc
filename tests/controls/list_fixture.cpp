/*
 * Builds a topmost popup host with a report-view list control filling it, then inserts the given
 * columns and rows and pumps until they are shown. The host's window procedure turns the list's
 * check box messages, context menus and forwarded notifications into Event entries in arrival
 * order, reading the header check state through m_pList, which the constructor sets before any
 * window exists. The remaining helpers ask the list for cell rectangles, selection and focus, and
 * the destructor destroys the list before its host.
 */
#include "list_fixture.h"

#include <commctrl.h>

using namespace std::chrono_literals;

int CHostWnd::Count(Event::Kind kind) const {
    int n = 0;
    for (const Event& e : m_events)
        n += e.kind == kind;
    return n;
}

LRESULT CHostWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam is the row and lParam the column; the header state is read at arrival, or -1 with no
    // list attached.
    if (msg == WM_XLISTCTRL_CHECKBOX_CLICKED) {
        const int row = static_cast<int>(wParam), column = static_cast<int>(lParam);
        m_events.push_back(
            {Event::checkboxClicked, row, column, m_pList ? m_pList->GetHeaderCheck(column) : -1});
        return 0;
    }
    if (msg == WM_XLISTCTRL_CHECKBOXES_TOGGLED) {
        // Many boxes in one message: each as its own click would be.
        for (int row : *reinterpret_cast<const std::vector<int>*>(lParam))
            m_events.push_back({Event::checkboxClicked, row, static_cast<int>(wParam),
                                m_pList ? m_pList->GetHeaderCheck(static_cast<int>(wParam)) : -1});
        // Counted apart from the events so a test can tell one batched message from one click per
        // row.
        ++m_nToggledMessages;
        return 0;
    }
    if (msg == WM_CONTEXTMENU) {
        // The coordinates go through short so negative screen positions keep their sign, e.g.
        // 0xFFF6 becomes -10.
        m_events.push_back({Event::contextMenu, static_cast<short>(LOWORD(lParam)),
                            static_cast<short>(HIWORD(lParam)), -1});
        return 0;
    }
    if (msg == WM_NOTIFY) {
        // The list's own notifications come after the list saw them reflected.
        LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only messages from the list itself are logged; those from other windows, such as the
        // header, are passed through.
        if (m_pList && hdr->hwndFrom == m_pList->m_hWnd) {
            auto* lv = reinterpret_cast<NMLISTVIEW*>(lParam);
            // Entries whose new state is zero are ignored, so only changes that set a state are
            // logged.
            if (hdr->code == LVN_ITEMCHANGED && lv->uNewState)
                m_events.push_back({Event::itemChanged, lv->iItem, 0, -1});
            else if (hdr->code == LVN_COLUMNCLICK)
                m_events.push_back(
                    {Event::columnClick, -1, lv->iSubItem, m_pList->GetHeaderCheck(lv->iSubItem)});
            else if (hdr->code == NM_RCLICK)
                m_events.push_back({Event::rightClick, -1, -1, -1});
        }
        return result;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

const std::vector<ListFixture::Column>& ListFixture::MovieColumns() {
    // Column 0 has no title and is the check box column; the others get text cells.
    static const std::vector<Column> columns = {{L"", 25, LVCFMT_CENTER},
                                                {L"URL", 150, LVCFMT_LEFT},
                                                {L"Title", 80, LVCFMT_LEFT},
                                                {L"Size", 80, LVCFMT_CENTER},
                                                {L"Status", 80, LVCFMT_CENTER}};
    return columns;
}

ListFixture::ListFixture(int rows, const std::vector<Column>& columns, DWORD exStyle) {
    // The static initializer runs InitCommonControlsEx once per process however many fixtures are
    // built.
    static bool initialized = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)initialized;
    // Set before the windows are created, so the host can read the list from the first message it
    // handles.
    host.m_pList = &list;
    host.CreateEx(WS_EX_TOPMOST, L"list host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 300, nullptr, 0);
    // The movie list's style: report view, several rows selectable, the
    // selection hidden while another window has the focus.
    list.CreateControl(WC_LISTVIEWW, L"",
                       WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_ALIGNLEFT,
                       RECT{0, 0, 640, 300}, &host, 1000);
    list.SetExtendedStyle(exStyle);
    // LVCF_SUBITEM ties column i to subitem i, matching the column numbers used in cell calls.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        col.pszText = const_cast<wchar_t*>(columns[i].text);
        col.cx = columns[i].width;
        col.fmt = columns[i].format;
        col.iSubItem = static_cast<int>(i);
        SendMessageW(list.m_hWnd, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
    }
    for (int r = 0; r < rows; ++r) {
        // The returned index is used for the cell calls; each text is built from the loop counter,
        // e.g. row 1, column 3 gives "r1c3".
        int row = list.InsertRow(0x7FFFFFFF, list.m_clrWindowText, list.m_clrWindow);
        list.SetCellCheck(row, 0, 0);
        for (int c = 1; c < static_cast<int>(columns.size()); ++c)
            list.SetCellText(row, c, L"r" + std::to_wstring(r) + L"c" + std::to_wstring(c));
    }
    // The host is brought to the foreground and the list given the focus, so the focus checks and
    // focus-loss tests start from a known state.
    SetForegroundWindow(host.m_hWnd);
    SetFocus(list.m_hWnd);
    UpdateWindow(host.m_hWnd);
    Pump();
}

// The list is a child of the host and goes first; the final pump handles the messages the
// destruction leaves queued.
ListFixture::~ListFixture() {
    list.DestroyWindow();
    host.DestroyWindow();
    Pump();
}

// Header item 0 is read first so its other format flags are kept when HDF_IMAGE is added and the
// image index set to state.
void ListFixture::UseHeaderCheck(int state) {
    HDITEMW item{};
    item.mask = HDI_IMAGE | HDI_FORMAT;
    SendMessageW(list.m_wndHeader.m_hWnd, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.fmt |= HDF_IMAGE;
    item.iImage = state;
    SendMessageW(list.m_wndHeader.m_hWnd, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Coordinates are relative to the list's client area; the rectangle stays all zero if GetCellRect
// does not fill it.
RECT ListFixture::Cell(int row, int column) const {
    RECT rc{};
    list.GetCellRect(row, column, rc);
    return rc;
}

// Integer halves, e.g. left 25 and right 105 give x 65.
POINT ListFixture::CellCenter(int row, int column) const {
    RECT rc = Cell(row, column);
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Starting at -1 searches from the first row; each call continues after the last found row until
// -1 ends the loop.
std::vector<int> ListFixture::SelectedRows() const {
    std::vector<int> rows;
    int i = -1;
    while ((i = static_cast<int>(SendMessageW(list.m_hWnd, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >=
           0)
        rows.push_back(i);
    return rows;
}

// Returns -1 when no row has the focus.
int ListFixture::FocusedRow() const {
    return static_cast<int>(SendMessageW(list.m_hWnd, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
}
