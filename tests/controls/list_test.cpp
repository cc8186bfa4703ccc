// The list control's operations, and its answers to real mouse and keyboard
// input, in a real window.
#include "list_fixture.h"
#include "support/accessible_win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

using Event = CHostWnd::Event;

int ForeignRow(CXListCtrl& list, LPARAM data) {
    // A row inserted past the control, with an item data of its own.
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0x7FFFFFFF;
    item.pszText = const_cast<wchar_t*>(L"foreign");
    item.lParam = data;
    return static_cast<int>(
        SendMessageW(list.m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

TEST(ListOperations, InsertRowAppendsAndRefusesNegativeRows) {
    ListFixture f(2);
    EXPECT_EQ(f.list.InsertRow(-1, 0, 0), -1);
    EXPECT_EQ(f.list.GetItemCount(), 2);
    EXPECT_EQ(f.list.InsertRow(0x7FFFFFFF, RGB(1, 2, 3), RGB(4, 5, 6)), 2);
    EXPECT_EQ(f.list.InsertRow(0, RGB(7, 8, 9), 0), 0);
    ASSERT_EQ(f.list.GetItemCount(), 4);
    // One default record per column; only column 0 takes the given colours.
    const XListCell* first = f.list.GetCell(3, 0);
    const XListCell* other = f.list.GetCell(3, 4);
    ASSERT_TRUE(first && other);
    EXPECT_EQ(first->clrText, RGB(1, 2, 3));
    EXPECT_EQ(first->clrBack, RGB(4, 5, 6));
    EXPECT_EQ(other->clrText, f.list.m_clrWindowText);
    EXPECT_EQ(other->nCheck, -1);
    EXPECT_EQ(other->nComboRows, 10);
    EXPECT_EQ(f.list.GetCellText(3, 2), L"");
    EXPECT_EQ(f.list.GetCell(3, 5), nullptr);
}

TEST(ListOperations, OutOfRangeCellsChangeNothing) {
    ListFixture f(3);
    const int n = f.list.GetItemCount();
    struct Case {
        int row, column;
    };
    for (Case c : {Case{n, 0}, Case{-1, 0}, Case{0, 5}, Case{0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(f.list.GetCellCheck(c.row, c.column), -1);
        EXPECT_EQ(f.list.SetCellCheck(c.row, c.column, 1), 0);
        EXPECT_EQ(f.list.IsCellProgressShown(c.row, c.column), 0);
        EXPECT_EQ(f.list.ShowCellProgress(c.row, c.column), 0);
        EXPECT_EQ(f.list.SetCellText(c.row, c.column, L"x"), 0);
        EXPECT_EQ(f.list.SetCellTip(c.row, c.column, L"x"), 0);
        RECT rc;
        EXPECT_EQ(f.list.GetCellRect(c.row, c.column, rc), 0);
    }
    EXPECT_EQ(f.list.GetRowAppData(n), 0u);
    EXPECT_EQ(f.list.SetRowAppData(n, 7), 0);
    EXPECT_EQ(f.list.GetHeaderCheck(5), -1);
    EXPECT_EQ(f.list.SetHeaderCheck(-1, 1), 0);
    EXPECT_EQ(f.list.CountCheckedRows(5), 0);
    EXPECT_EQ(f.list.DeleteRow(n), 0);
    EXPECT_EQ(f.list.GetItemCount(), n);
}

TEST(ListOperations, ProgressCellLifecycle) {
    ListFixture f(2);
    f.list.SetCellText(1, 4, L"Waiting");
    EXPECT_EQ(f.list.ShowCellProgress(1, 4), 1);
    const XListCell* cell = f.list.GetCell(1, 4);
    EXPECT_EQ(f.list.IsCellProgressShown(1, 4), 1);
    EXPECT_EQ(cell->strProgressFormat, L"%d %%");
    f.list.SetCellProgress(1, 4, 42);
    EXPECT_EQ(cell->nPercent, 42);
    f.list.HideCellProgress(1, 4);
    EXPECT_EQ(f.list.IsCellProgressShown(1, 4), 0);
    EXPECT_EQ(cell->nPercent, 0);
    EXPECT_EQ(cell->strProgressFormat, L"%d %%");
    EXPECT_EQ(f.list.GetCellText(1, 4), L"Waiting");
    f.list.SetCellProgress(1, 4, 70);
    f.list.ShowCellProgress(1, 4);
    EXPECT_EQ(cell->nPercent, 0);
}

TEST(ListOperations, AppDataAndTextsStayWithTheirRows) {
    ListFixture f(3);
    for (int r = 0; r < 3; ++r)
        f.list.SetRowAppData(r, 100 + static_cast<std::uintptr_t>(r));
    EXPECT_EQ(f.list.DeleteRow(1), 1);
    EXPECT_EQ(f.list.GetRowAppData(0), 100u);
    EXPECT_EQ(f.list.GetRowAppData(1), 102u);
    EXPECT_EQ(f.list.GetCellText(1, 1), L"r2c1");
    // A sort by the list view itself carries the records along with the items.
    SendMessageW(f.list.m_hWnd, LVM_SORTITEMSEX, 0,
                 reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int {
                     return static_cast<int>(b - a); // reverse order of index
                 }));
    EXPECT_EQ(f.list.GetRowAppData(0), 102u);
    EXPECT_EQ(f.list.GetCellText(0, 1), L"r2c1");
    wchar_t listed[16] = {};
    LVITEMW read{};
    read.iSubItem = 1;
    read.pszText = listed;
    read.cchTextMax = 16;
    SendMessageW(f.list.m_hWnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_STREQ(listed, L"r2c1");
    f.list.DeleteAllRows();
    EXPECT_EQ(f.list.GetItemCount(), 0);
}

TEST(ListOperations, HeaderCheckFollowsSetCellCheckAndDeletedRows) {
    ListFixture f(3);
    f.UseHeaderCheck(1);
    for (int r = 0; r < 3; ++r)
        f.list.SetCellCheck(r, 0, 1);
    EXPECT_EQ(f.list.CountCheckedRows(0), 3);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    EXPECT_EQ(f.list.GetCell(0, 0)->bChanged, 0); // only the user changes cells
    f.list.SetCellCheck(1, 0, 0);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    // Deleting the only unchecked row leaves every row checked: the header
    // says so and shows its box ticked. The count and the header follow rows
    // deleted in any way, including straight through the list view.
    f.list.DeleteRow(1);
    EXPECT_EQ(f.list.CountCheckedRows(0), 2);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    HWND header = f.list.m_wndHeader.m_hWnd;
    RECT item0{};
    Header_GetItemRect(header, 0, &item0);
    EXPECT_TRUE(PumpUntil([&] { return Capture(header).Count(item0, CXHeaderCtrl::kTick) > 0; }));
    f.list.SetCellCheck(0, 0, 0);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    SendMessageW(f.list.m_hWnd, LVM_DELETEITEM, 0, 0);
    EXPECT_EQ(f.list.CountCheckedRows(0), 1);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    SendMessageW(f.list.m_hWnd, LVM_DELETEITEM, 0, 0);
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);
    f.list.InsertRow(0, 0, 0);
    f.list.SetCellCheck(0, 0, 1);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    f.list.DeleteAllRows();
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);
    // A column without a check-all box keeps its image.
    f.list.InsertRow(0, 0, 0);
    f.list.SetCellCheck(0, 2, 1);
    EXPECT_EQ(f.list.GetHeaderCheck(2), 0);
}

TEST(ListOperations, HeaderKeepsItsStateAndLookAcrossHeldDrawing) {
    // While the owner holds the list's drawing the header's hook is lifted:
    // its state must still follow the rows, what is changed in it from
    // outside meanwhile must not be hidden by what the control read before,
    // and it must show its own look once drawing is back.
    ListFixture f(3);
    f.UseHeaderCheck(1);
    HWND header = f.list.m_wndHeader.m_hWnd;
    SendMessageW(f.list.m_hWnd, WM_SETREDRAW, FALSE, 0);
    for (int r = 0; r < 3; ++r)
        f.list.SetCellCheck(r, 0, 1);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    f.UseHeaderCheck(1);
    SendMessageW(f.list.m_hWnd, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    f.list.SetCellCheck(0, 0, 1);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    RECT item0{};
    Header_GetItemRect(header, 0, &item0);
    EXPECT_TRUE(PumpUntil([&] { return Capture(header).Count(item0, CXHeaderCtrl::kTick) > 0; }));
    // The hook is back: a double click on the header counts as a click.
    const POINT box{(item0.left + item0.right) / 2, (item0.top + item0.bottom) / 2};
    DoubleClickWithInput(header, box);
    EXPECT_TRUE(PumpUntil([&] { return f.host.Count(CHostWnd::Event::columnClick) == 2; }));
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
}

TEST(ListOperations, ColumnZeroEndsAtTheNextColumnWithWidth) {
    ListFixture f(1);
    RECT c0 = f.Cell(0, 0), c1 = f.Cell(0, 1), c2 = f.Cell(0, 2);
    EXPECT_EQ(c0.right, c1.left);
    EXPECT_EQ(c0.right - c0.left, 25);
    SendMessageW(f.list.m_hWnd, LVM_SETCOLUMNWIDTH, 1, 0);
    c0 = f.Cell(0, 0);
    c2 = f.Cell(0, 2);
    EXPECT_EQ(c0.right, c2.left);
}

TEST(ListOperations, ItemDataFromOutsideIsNeverTakenForRecords) {
    ListFixture f(1);
    int row = ForeignRow(f.list, 0x1234);
    ASSERT_EQ(row, 1);
    EXPECT_EQ(f.list.GetRowAppData(row), 0u);
    EXPECT_EQ(f.list.SetCellCheck(row, 0, 1), 0);
    EXPECT_EQ(f.list.GetCellCheck(row, 0), -1);
    // Text operations need no records.
    EXPECT_NE(f.list.SetCellText(row, 1, L"plain"), 0);
    EXPECT_EQ(f.list.GetCellText(row, 1), L"plain");
}

TEST(ListOperations, TextsSetPastTheControlAreTheCellsTexts) {
    ListFixture f(2);
    LVITEMA ansi{};
    ansi.iSubItem = 2;
    ansi.pszText = const_cast<char*>("caf\xe9");
    SendMessageW(f.list.m_hWnd, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&ansi));
    EXPECT_EQ(f.list.GetCellText(1, 2), L"caf\u00e9");
    LVITEMW wide{};
    wide.mask = LVIF_TEXT;
    wide.iItem = 0;
    wide.iSubItem = 3;
    wide.pszText = const_cast<wchar_t*>(L"set as an item");
    SendMessageW(f.list.m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&wide));
    EXPECT_EQ(f.list.GetCellText(0, 3), L"set as an item");
    // Writing the text the cell already has changes nothing and succeeds.
    EXPECT_EQ(f.list.SetCellText(0, 3, L"set as an item"), 1);
    EXPECT_EQ(f.list.SetCellText(0, 3, L"new"), 1);
    wchar_t buffer[32] = {};
    LVITEMW read{};
    read.iSubItem = 3;
    read.pszText = buffer;
    read.cchTextMax = 32;
    SendMessageW(f.list.m_hWnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_STREQ(buffer, L"new");
}

// ---------------------------------------------------------------- real input

TEST(ListInput, ClickAnywhereInACheckBoxCellTogglesItBeforeTheSelection) {
    ListFixture f(3);
    RECT cell = f.Cell(1, 0);
    ClickWithInput(f.list.m_hWnd, {cell.left + 2, cell.top + 2}); // beside the box
    EXPECT_EQ(f.list.GetCellCheck(1, 0), 1);
    EXPECT_EQ(f.list.GetCell(1, 0)->bChanged, 1);
    EXPECT_TRUE(f.list.AnyCellChanged());
    EXPECT_EQ(f.SelectedRows(), std::vector<int>{1});
    ASSERT_GE(f.host.m_events.size(), 2u);
    EXPECT_EQ(f.host.m_events[0].kind, Event::checkboxClicked);
    EXPECT_EQ(f.host.m_events[0].row, 1);
    EXPECT_EQ(f.host.m_events[0].column, 0);
    EXPECT_EQ(f.host.m_events[1].kind, Event::itemChanged);

    // Again on the row already selected and focused: toggles back.
    ClickWithInput(f.list.m_hWnd, f.CellCenter(1, 0));
    EXPECT_EQ(f.list.GetCellCheck(1, 0), 0);
    EXPECT_EQ(f.host.Count(Event::checkboxClicked), 2);

    // Another cell of a row selects it and leaves its box alone.
    ClickWithInput(f.list.m_hWnd, f.CellCenter(2, 2));
    EXPECT_EQ(f.list.GetCellCheck(2, 0), 0);
    EXPECT_EQ(f.SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(f.host.Count(Event::checkboxClicked), 2);
}

TEST(ListInput, ClicksOnEveryBoxCheckTheHeaderAndOneUncheckClearsIt) {
    ListFixture f(3);
    f.UseHeaderCheck(1);
    for (int r = 0; r < 3; ++r)
        ClickWithInput(f.list.m_hWnd, f.CellCenter(r, 0));
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(1, 0));
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
}

TEST(ListInput, HeaderCheckBoxChecksAndUnchecksEveryRow) {
    ListFixture f(4);
    f.UseHeaderCheck(1);
    f.list.SetCellCheck(2, 0, 1);
    HWND header = f.list.m_wndHeader.m_hWnd;
    RECT item;
    SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT box{(item.left + item.right) / 2, (item.top + item.bottom) / 2};

    ClickWithInput(header, box);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(f.list.GetCellCheck(r, 0), 1) << r;
        EXPECT_EQ(f.list.GetCell(r, 0)->bChanged, 1) << r;
    }
    // The parent sees the column click with the new header state.
    ASSERT_EQ(f.host.Count(Event::columnClick), 1);
    EXPECT_EQ(f.host.m_events.back().headerCheck, 2);

    ClickWithInput(header, box);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);

    // Two fast clicks are two clicks, though the system reports a double click.
    DoubleClickWithInput(header, box);
    EXPECT_EQ(f.host.Count(Event::columnClick), 4);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);

    // A column without a check-all box changes nothing.
    SendMessageW(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    ClickWithInput(header, {(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    EXPECT_EQ(f.list.GetHeaderCheck(2), 0);
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);
    EXPECT_EQ(f.host.Count(Event::columnClick), 5);
}

TEST(ListInput, RowsWithoutRecordsOrDisabledSwallowClicks) {
    ListFixture f(3);
    int foreign = ForeignRow(f.list, 0);
    f.list.SetRowEnabled(1, 0);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(0, 1));
    ASSERT_EQ(f.SelectedRows(), std::vector<int>{0});

    for (int row : {foreign, 1}) {
        SCOPED_TRACE(row);
        ClickWithInput(f.list.m_hWnd, f.CellCenter(row, 0));
        EXPECT_EQ(f.SelectedRows(), std::vector<int>{0});
        ClickWithInput(f.list.m_hWnd, f.CellCenter(row, 2), true);
        EXPECT_EQ(f.host.Count(Event::rightClick), 0);
    }
    EXPECT_EQ(f.list.GetCellCheck(1, 0), 0);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(2, 2), true);
    EXPECT_EQ(f.host.Count(Event::rightClick), 1);
}

TEST(ListInput, KeysLandOnEnabledRows) {
    struct Case {
        const char* name;
        std::vector<int> disabled;
        int start;
        WORD key;
        int expected;
    };
    const Case cases[] = {
        {"down", {}, 1, VK_DOWN, 2},
        {"down skips a disabled row", {2}, 1, VK_DOWN, 3},
        {"down past the end turns back up", {3, 4}, 2, VK_DOWN, 2},
        {"up skips a disabled row", {1}, 2, VK_UP, 0},
        {"up past row 0 turns down", {0}, 1, VK_UP, 1},
        {"home on a disabled row stays", {0}, 2, VK_HOME, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(5);
        for (int r : c.disabled)
            f.list.SetRowEnabled(r, 0);
        ClickWithInput(f.list.m_hWnd, f.CellCenter(c.start, 2));
        ASSERT_EQ(f.SelectedRows(), std::vector<int>{c.start});
        PressKey(c.key);
        EXPECT_EQ(f.SelectedRows(), std::vector<int>{c.expected});
        EXPECT_EQ(f.FocusedRow(), c.expected);
        EXPECT_EQ(f.list.CountCheckedRows(0), 0);
    }
}

TEST(ListInput, ShiftArrowsExtendTheSelectionWithTheFocusAtItsMovingEnd) {
    ListFixture f(8);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(2, 2));
    for (int i = 0; i < 3; ++i)
        PressKeys({VK_SHIFT, VK_DOWN});
    EXPECT_EQ(f.SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(f.FocusedRow(), 5);
    PressKeys({VK_SHIFT, VK_UP});
    EXPECT_EQ(f.SelectedRows(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(f.FocusedRow(), 4);
    // A plain arrow starts again from the focused row.
    PressKey(VK_DOWN);
    EXPECT_EQ(f.SelectedRows(), std::vector<int>{5});
    EXPECT_EQ(f.FocusedRow(), 5);
}

TEST(ListInput, SpaceTogglesTheSelectedRowsBoxesAsClicksDo) {
    ListFixture f(5);
    f.UseHeaderCheck();
    f.list.SetCellCheck(3, 0, 1);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(1, 2));
    PressKeys({VK_SHIFT, VK_DOWN});
    PressKeys({VK_SHIFT, VK_DOWN}); // rows 1 to 3, the focus on 3 (checked)
    ASSERT_EQ(f.SelectedRows(), (std::vector<int>{1, 2, 3}));
    f.host.m_events.clear();

    // Every box takes the state opposite to the focused row's.
    PressKey(VK_SPACE);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(f.list.GetCellCheck(row, 0), 0) << row;
    EXPECT_EQ(f.SelectedRows(), (std::vector<int>{1, 2, 3})); // the selection stays
    // Only the box that changed is reported, as its click would be.
    ASSERT_EQ(f.host.Count(Event::checkboxClicked), 1);
    EXPECT_EQ(f.host.m_events.front().row, 3);
    EXPECT_EQ(f.list.GetCell(3, 0)->bChanged, 1);
    EXPECT_EQ(f.list.GetCell(1, 0)->bChanged, 0);

    PressKey(VK_SPACE);
    EXPECT_EQ(f.list.CountCheckedRows(0), 3);
    EXPECT_EQ(f.host.Count(Event::checkboxClicked), 4);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    EXPECT_EQ(f.list.GetCell(1, 0)->bChanged, 1);

    // Ctrl+Space is a click on the check-all box: every row, and the parent
    // hears the column click with the new state.
    PressKeys({VK_CONTROL, VK_SPACE});
    EXPECT_EQ(f.list.CountCheckedRows(0), 5);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    ASSERT_EQ(f.host.Count(Event::columnClick), 1);
    EXPECT_EQ(f.host.m_events.back().headerCheck, 2);
    PressKeys({VK_CONTROL, VK_SPACE});
    EXPECT_EQ(f.list.CountCheckedRows(0), 0);
    EXPECT_EQ(f.SelectedRows(), (std::vector<int>{1, 2, 3}));

    // Ctrl+A selects every row; a disabled row's box stays as it is.
    f.list.SetRowEnabled(4, 0);
    PressKeys({VK_CONTROL, 'A'});
    EXPECT_EQ(f.SelectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    PressKey(VK_SPACE);
    EXPECT_EQ(f.list.CountCheckedRows(0), 4);
    EXPECT_EQ(f.list.GetCellCheck(4, 0), 0);
}

TEST(ListInput, SpaceOnManyRowsTellsTheParentOnceWithEveryRowChanged) {
    ListFixture f(100);
    f.list.SetCellCheck(7, 0, 1);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(0, 2));
    PressKeys({VK_CONTROL, 'A'});
    f.host.m_events.clear();
    PressKey(VK_SPACE);
    EXPECT_EQ(f.list.CountCheckedRows(0), 100);
    EXPECT_EQ(f.host.m_nToggledMessages, 1);
    // Each row that changed, once; row 7 was checked already.
    ASSERT_EQ(f.host.Count(Event::checkboxClicked), 99);
    for (std::size_t i = 0; i < f.host.m_events.size(); ++i)
        EXPECT_EQ(f.host.m_events[i].row, static_cast<int>(i < 7 ? i : i + 1));
}

TEST(ListInput, ShiftF10AndTheMenuKeyAskTheParentForItsContextMenu) {
    ListFixture f(3);
    ClickWithInput(f.list.m_hWnd, f.CellCenter(1, 2));
    f.host.m_events.clear();
    PressKeys({VK_SHIFT, VK_F10});
    PressKey(VK_APPS);
    ASSERT_EQ(f.host.Count(Event::contextMenu), 2);
    for (const Event& e : f.host.m_events) {
        EXPECT_EQ(e.kind, Event::contextMenu);
        EXPECT_EQ(e.row, -1); // the point a key asks for
        EXPECT_EQ(e.column, -1);
    }
    EXPECT_EQ(f.SelectedRows(), std::vector<int>{1});
}

TEST(ListInput, TooltipTextOfTheCellUnderTheCursor) {
    ListFixture f(2);
    const std::wstring longTip(100, L'\u00e9'); // one byte each in code page 1252
    f.list.SetCellTip(1, 2, longTip);
    f.list.SetCellTip(1, 1, L"title");
    f.list.EnableToolTips();

    POINT pt = f.CellCenter(1, 2);
    EXPECT_EQ(f.list.OnToolHitTest(pt, nullptr), 1 * 1000 + 2 + 1);
    EXPECT_EQ(f.list.OnToolHitTest({600, 280}, nullptr), -1);

    // The request is answered for the point of the current message.
    POINT screen = pt;
    ClientToScreen(f.list.m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageW(f.host.m_hWnd, WM_NULL, 0, 0);
    Pump();

    NMTTDISPINFOW w{};
    w.hdr = {nullptr, 1002 + 1, TTN_NEEDTEXTW};
    SendMessageW(f.list.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    EXPECT_EQ(std::wstring(w.lpszText ? w.lpszText : L""), longTip.substr(0, 79));

    NMTTDISPINFOA a{};
    a.hdr = {nullptr, 1002 + 1, TTN_NEEDTEXTA};
    SendMessageW(f.list.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&a));
    ASSERT_NE(a.lpszText, nullptr);
    EXPECT_EQ(std::string(a.lpszText), std::string(79, '\xe9'));

    NMTTDISPINFOW zero{};
    zero.hdr = {nullptr, 0, TTN_NEEDTEXTW};
    SendMessageW(f.list.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&zero));
    EXPECT_EQ(zero.lpszText, nullptr);
    EXPECT_EQ(zero.szText[0], L'\0');
}

TEST(ListInput, TooltipOfTheCellUnderARealHover) {
    ListFixture f(3);
    f.list.SetCellTip(1, 2, L"tip of row 1");
    f.list.SetCellTip(2, 3, L"tip of row 2");
    f.list.EnableToolTips();
    HWND tip = f.list.GetToolTipWindow();
    ASSERT_NE(tip, nullptr);
    auto shown = [&](const std::wstring& text) {
        return WaitUntil([&] {
            Pump();
            wchar_t buffer[128] = {};
            GetWindowTextW(tip, buffer, 128);
            return IsWindowVisible(tip) && buffer == text;
        });
    };
    // The mouse rests on a cell: the tooltip's own timer shows it, asking
    // the list for the text of the cell under the cursor.
    MoveMouseWithInput(f.list.m_hWnd, f.CellCenter(1, 2));
    EXPECT_TRUE(shown(L"tip of row 1"));
    // Moved to another cell: another tool, another text.
    MoveMouseWithInput(f.list.m_hWnd, f.CellCenter(2, 3));
    MoveMouseWithInput(f.list.m_hWnd, f.CellCenter(2, 3));
    EXPECT_TRUE(shown(L"tip of row 2"));
    // Off the cells: no tool, the tooltip goes.
    MoveMouseWithInput(f.list.m_hWnd, {600, 280});
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return !IsWindowVisible(tip);
    }));
}

} // namespace

// ---- A list whose rows are kept by the control alone (owner data) ----

namespace {

// The messages the list window receives, seen by a procedure put in front of
// its class's before the control takes the window over, so every message the
// control sends it, past the control's own hook or not, passes here.
struct MessageSpy {
    struct Message {
        UINT msg;
        WPARAM wParam;
    };
    std::vector<Message> seen;
    bool recording = false;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
        auto* spy = reinterpret_cast<MessageSpy*>(data);
        if (spy->recording)
            spy->seen.push_back({msg, wParam});
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    // The row indexes of the messages that ask about or change one row.
    std::vector<int> RowsAskedFor() const {
        std::vector<int> rows;
        for (const Message& m : seen)
            if (m.msg == LVM_GETITEMRECT || m.msg == LVM_GETSUBITEMRECT ||
                m.msg == LVM_GETITEMSTATE || m.msg == LVM_GETITEMTEXTW ||
                m.msg == LVM_SETITEMSTATE || m.msg == LVM_REDRAWITEMS || m.msg == LVM_UPDATE ||
                m.msg == LVM_ENSUREVISIBLE)
                rows.push_back(static_cast<int>(m.wParam));
        return rows;
    }
};

struct OwnerDataList {
    static constexpr int kRows = 4000;
    OwnerDataList() {
        host.CreateEx(WS_EX_TOPMOST, L"owner-data host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 300,
                      nullptr, 0);
        HWND hwnd = CreateWindowExW(
            0, WC_LISTVIEWW, L"",
            WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_ALIGNLEFT | LVS_OWNERDATA, 0, 0,
            640, 300, host.m_hWnd, reinterpret_cast<HMENU>(1000), nullptr, nullptr);
        SetWindowSubclass(hwnd, MessageSpy::Proc, 1, reinterpret_cast<DWORD_PTR>(&spy));
        list.SubclassWindow(hwnd);
        host.m_pList = &list;
        list.SetExtendedStyle(ListFixture::kMovieListStyle);
        int i = 0;
        for (const ListFixture::Column& c : ListFixture::MovieColumns()) {
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            col.pszText = const_cast<wchar_t*>(c.text);
            col.cx = c.width;
            col.fmt = c.format;
            col.iSubItem = i;
            SendMessageW(hwnd, LVM_INSERTCOLUMNW, i++, reinterpret_cast<LPARAM>(&col));
        }
        std::vector<int> rows(kRows);
        for (int r = 0; r < kRows; ++r)
            rows[static_cast<std::size_t>(r)] = r;
        list.InsertRows(rows, list.m_clrWindowText, list.m_clrWindow);
        for (int r = 0; r < kRows; ++r) {
            list.SetCellCheck(r, 0, 0);
            list.SetCellText(r, 1, L"row " + std::to_wstring(r));
        }
        UpdateWindow(host.m_hWnd);
        Pump();
    }
    ~OwnerDataList() {
        list.DestroyWindow();
        host.DestroyWindow();
    }
    int Top() const { return static_cast<int>(SendMessageW(list.m_hWnd, LVM_GETTOPINDEX, 0, 0)); }
    int PerPage() const {
        return static_cast<int>(SendMessageW(list.m_hWnd, LVM_GETCOUNTPERPAGE, 0, 0));
    }
    // Whether the check box of the row shows its tick on the screen.
    bool TickShown(int row) {
        RECT rc{};
        list.GetCellRect(row, 0, rc);
        const RECT box{rc.left, rc.top, rc.right, rc.bottom};
        return Capture(list.m_hWnd).Count(box, CXHeaderCtrl::kTick) > 0;
    }

    MessageSpy spy;
    CHostWnd host;
    CXListCtrl list;
};

} // namespace

TEST(ListOwnerData, ChangesToRowsOffTheScreenAskTheListNothing) {
    OwnerDataList f;
    ASSERT_TRUE(f.list.IsOwnerData());
    ASSERT_EQ(f.list.GetItemCount(), OwnerDataList::kRows);
    const int offScreen = 3000;
    ASSERT_GT(offScreen, f.Top() + f.PerPage());

    // One change alone, and a tick's worth held and painted together: the
    // row off the screen costs no message; the row shown is painted.
    f.spy.recording = true;
    f.list.SetCellText(offScreen, 4, L"Waiting");
    f.list.SetCellCheck(offScreen, 0, 1);
    EXPECT_TRUE(f.spy.seen.empty())
        << f.spy.seen.size() << " messages, the first " << f.spy.seen.front().msg;
    f.list.HoldCellPaints();
    f.list.ShowCellProgress(offScreen, 4);
    f.list.SetCellProgress(offScreen, 4, 40);
    f.list.SetCellCheck(2, 0, 1);
    f.list.ReleaseCellPaints();
    f.spy.recording = false;
    for (int row : f.spy.RowsAskedFor()) {
        EXPECT_GE(row, f.Top());
        EXPECT_LE(row, f.Top() + f.PerPage());
    }
    EXPECT_TRUE(f.TickShown(2));
    EXPECT_EQ(f.list.GetCellText(offScreen, 4), L"Waiting");
    EXPECT_EQ(f.list.CountCheckedRows(0), 2);

    // Brought into view and changed before the list painted: the change is
    // not lost, the scroll left the row to be painted.
    SendMessageW(f.list.m_hWnd, LVM_ENSUREVISIBLE, offScreen + 5, FALSE);
    f.list.SetCellCheck(offScreen + 5, 0, 1);
    UpdateWindow(f.list.m_hWnd);
    EXPECT_TRUE(f.TickShown(offScreen + 5));
    EXPECT_TRUE(f.TickShown(offScreen));

    // The list asks the control for what it shows: the texts are the rows'.
    wchar_t text[32] = {};
    LVITEMW read{};
    read.iSubItem = 1;
    read.pszText = text;
    read.cchTextMax = 32;
    SendMessageW(f.list.m_hWnd, LVM_GETITEMTEXTW, offScreen, reinterpret_cast<LPARAM>(&read));
    EXPECT_STREQ(text, L"row 3000");
}

TEST(ListOwnerData, RowsInAndOutManyAtATimeKeepTheirSelectionAndHeader) {
    OwnerDataList f;
    for (int row : {1, 5, 9}) {
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED;
        SendMessageW(f.list.m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    f.list.SetRowAppData(5, 55);
    f.list.SetRowAppData(9, 99);
    // Two new rows above row 5 and one between 5 and 9.
    EXPECT_EQ(f.list.InsertRows({0, 3, 8}, 0, 0xFFFFFF), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(f.list.GetItemCount(), OwnerDataList::kRows + 3);
    EXPECT_EQ(SendMessageW(f.list.m_hWnd, LVM_GETITEMCOUNT, 0, 0), OwnerDataList::kRows + 3);
    EXPECT_EQ(f.list.GetSelectedRows(), (std::vector<int>{2, 7, 12}));
    EXPECT_EQ(f.list.GetRowAppData(7), 55u);
    EXPECT_EQ(f.list.GetRowAppData(12), 99u);

    // Every row checked but the new ones, which go (with the first selected
    // row) in one call: the header then shows every row checked.
    for (int r = 0; r < f.list.GetItemCount(); ++r)
        if (r != 0 && r != 3 && r != 8)
            f.list.SetCellCheck(r, 0, 1);
    HDITEMW head{};
    head.mask = HDI_IMAGE;
    head.iImage = 1;
    SendMessageW(f.list.m_wndHeader.m_hWnd, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&head));
    f.list.SetCellCheck(1, 0, 1);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 1);
    EXPECT_EQ(f.list.DeleteRows({8, 0, 2, 3, 8}), 4);
    EXPECT_EQ(f.list.GetItemCount(), OwnerDataList::kRows - 1);
    EXPECT_EQ(f.list.GetSelectedRows(), (std::vector<int>{4, 8}));
    EXPECT_EQ(f.list.GetRowAppData(4), 55u);
    EXPECT_EQ(f.list.GetRowAppData(8), 99u);
    EXPECT_EQ(f.list.GetHeaderCheck(0), 2);
    EXPECT_EQ(f.list.DeleteRows({-1, OwnerDataList::kRows + 5}), 0);
}

namespace {

// A screen reader asks about one row of thousands: the answer costs messages
// about that row and its neighbour only, not one per row.
TEST(ListOwnerData, AReaderAsksAboutOneRowAndTheListIsAskedAboutThatRowAlone) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        OwnerDataList f;
        f.list.SetCellCheck(3000, 0, 1);
        f.spy.recording = true;
        AccPtr root = AccessibleOf(f.list.m_hWnd);
        ASSERT_TRUE(root);
        long count = 0;
        ASSERT_EQ(root->get_accChildCount(&count), S_OK);
        EXPECT_EQ(count, OwnerDataList::kRows + 1); // the rows, then the header
        AccPtr row =
            AccChildObject(root.get(), CAccessibleHost::kNodeIdBase + CXListCtrl::AccRowNode(3000));
        ASSERT_TRUE(row);
        const AccPart part = ReadAccPart(row.get());
        EXPECT_EQ(part.name, L"row 3000");
        EXPECT_EQ(part.role, ROLE_SYSTEM_LISTITEM);
        EXPECT_TRUE(part.state & STATE_SYSTEM_CHECKED);
        EXPECT_TRUE(part.state & STATE_SYSTEM_OFFSCREEN);
        // By the usual child ids too: child 3001 is row 3000, the last child
        // the header.
        EXPECT_EQ(ReadAccText(root.get(), &IAccessible::get_accName, 3001), L"row 3000");
        EXPECT_EQ(ReadAccText(root.get(), &IAccessible::get_accName, OwnerDataList::kRows + 1),
                  L"Header");
        VARIANT self{}, next{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        ASSERT_EQ(row->accNavigate(NAVDIR_NEXT, self, &next), S_OK);
        ASSERT_EQ(next.vt, VT_DISPATCH);
        AccPtr after = TakeAccObject(next);
        ASSERT_TRUE(after);
        EXPECT_EQ(ReadAccPart(after.get()).name, L"row 3001");
        f.spy.recording = false;
        for (int asked : f.spy.RowsAskedFor())
            EXPECT_TRUE(asked == 3000 || asked == 3001) << asked;
    }
    CoUninitialize();
}

} // namespace
