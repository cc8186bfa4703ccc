// The list control's row bookkeeping without a window: records following
// inserts, deletes and reorders of the items, the checked counts and the
// check-all state they give, the text mirror and the header states read.
#include "controls/xlist_rows.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

constexpr XListColor kText = 0x000000, kBack = 0xFFFFFF;

// Appends a row the way the control inserts one: records prepared, then taken
// by the item the list made. Column 0 gets a check box in state `check`.
XListRow* AddRow(XListRows& rows, int check, std::size_t columns = 3) {
    XListRow* row = rows.PrepareRow(columns, XListCell(kText, kBack), 0x0000FF, 0x00FF00);
    rows.InsertPending(static_cast<int>(rows.Count()));
    rows.SetCheck(*row, 0, check);
    return row;
}

XListRows RowsWithChecks(std::initializer_list<int> checks) {
    XListRows rows;
    for (int check : checks)
        AddRow(rows, check);
    return rows;
}

TEST(ListRows, CheckedCountFollowsEveryTransition) {
    struct Case {
        int from, to, counted;
    };
    // Beside a row checked already: a row set twice counts once, and a box
    // that goes takes its check with it.
    for (Case c : {Case{-1, 1, 2}, Case{0, 1, 2}, Case{1, 1, 2}, Case{1, 0, 1}, Case{1, -1, 1},
                   Case{0, -1, 1}, Case{-1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        XListRows rows = RowsWithChecks({1});
        XListRow* row = AddRow(rows, c.from);
        rows.SetCheck(*row, 0, c.to);
        EXPECT_EQ(row->cells[0].nCheck, c.to);
        EXPECT_EQ(rows.CountChecked(0), c.counted);
        EXPECT_EQ(rows.CountChecked(1), 0); // other columns keep their own count
    }
    XListRows none;
    EXPECT_EQ(none.CountChecked(-1), 0);
    EXPECT_EQ(none.CountChecked(7), 0);
}

TEST(ListRows, CheckAllStateIsCheckedOnlyWhenEveryRowIs) {
    struct Case {
        std::initializer_list<int> checks;
        int state;
    };
    // A row without a box is not checked; a list without rows has every row checked.
    for (const Case& c :
         {Case{{1, 1, 1}, 2}, Case{{1, 0, 1}, 1}, Case{{1, -1}, 1}, Case{{0, 0}, 1}, Case{{}, 2}}) {
        XListRows rows = RowsWithChecks(c.checks);
        SCOPED_TRACE(testing::Message() << rows.Count() << " rows");
        EXPECT_EQ(rows.HeaderStateFor(0), c.state);
    }
}

TEST(ListRows, DeletesAndReordersKeepCountsAndRecordsInStep) {
    XListRows rows = RowsWithChecks({1, 0, 1, 1});
    const XListRow* first = rows.Get(0);
    const XListRow* third = rows.Get(2);
    ASSERT_EQ(rows.CountChecked(0), 3);

    ASSERT_TRUE(rows.Erase(1)); // the only unchecked row goes
    EXPECT_EQ(rows.CountChecked(0), 3);
    EXPECT_EQ(rows.HeaderStateFor(0), 2);
    EXPECT_EQ(rows.Find(third), 1);
    EXPECT_FALSE(rows.Erase(3));
    EXPECT_FALSE(rows.Erase(-1));
    ASSERT_TRUE(rows.Erase(2)); // a checked one
    EXPECT_EQ(rows.CountChecked(0), 2);

    // A sort: the items now carry [third, foreign data, first, unreadable];
    // the records no item carries leave the count.
    rows.InsertBare(1);
    AddRow(rows, 1);
    ASSERT_EQ(rows.CountChecked(0), 3);
    rows.Resync({reinterpret_cast<std::uintptr_t>(third), 0x1234,
                 reinterpret_cast<std::uintptr_t>(first), 0});
    ASSERT_EQ(rows.Count(), 4u);
    EXPECT_EQ(rows.Get(0), third);
    EXPECT_EQ(rows.Get(1), nullptr);
    EXPECT_EQ(rows.Get(2), first);
    EXPECT_EQ(rows.Get(3), nullptr);
    EXPECT_EQ(rows.CountChecked(0), 2);
    EXPECT_EQ(rows.HeaderStateFor(0), 1); // two items carry no records, hence no check

    rows.ReleaseRecords(); // the items stay, their records go
    EXPECT_EQ(rows.Count(), 4u);
    EXPECT_EQ(rows.Find(first), -1);
    EXPECT_EQ(rows.CountChecked(0), 0);
    rows.Clear();
    EXPECT_TRUE(rows.Empty());
}

TEST(ListRows, PreparedRowIsTakenOnlyByAnInsertInRange) {
    XListRows rows = RowsWithChecks({0, 0});
    XListRow* pending = rows.PrepareRow(3, XListCell(kText, kBack), 0x0000FF, 0x00FF00);
    ASSERT_EQ(pending->cells.size(), 3u);
    ASSERT_EQ(pending->texts.size(), 3u);
    // Only column 0 takes the row's colours.
    EXPECT_EQ(pending->cells[0].clrText, 0x0000FFu);
    EXPECT_EQ(pending->cells[0].clrBack, 0x00FF00u);
    EXPECT_EQ(pending->cells[2].clrText, kText);
    EXPECT_EQ(pending->cells[2].clrBack, kBack);

    for (int outside : {-1, 3}) {
        rows.InsertPending(outside);
        EXPECT_EQ(rows.Count(), 2u);
        EXPECT_TRUE(rows.HasPendingRow());
    }
    rows.InsertPending(1);
    EXPECT_FALSE(rows.HasPendingRow());
    EXPECT_EQ(rows.Get(1), pending);
    EXPECT_EQ(rows.Find(pending), 1);

    // An insert with nothing prepared makes an item without records, as
    // does one from outside; a prepared row never inserted is dropped.
    rows.InsertPending(0);
    rows.InsertBare(0);
    EXPECT_EQ(rows.Get(0), nullptr);
    EXPECT_EQ(rows.Get(1), nullptr);
    EXPECT_EQ(rows.Find(pending), 3);
    rows.PrepareRow(3, XListCell(), 0, 0);
    rows.DropPending();
    EXPECT_FALSE(rows.HasPendingRow());
    EXPECT_EQ(rows.Count(), 5u);
}

TEST(ListRows, RowsGoInAndOutManyAtATimeInOnePass) {
    // Rows known by their records; checks on rows 1 and 3.
    XListRows rows = RowsWithChecks({0, 1, 0, 1});
    std::vector<const XListRow*> old;
    for (int i = 0; i < 4; ++i)
        old.push_back(rows.Get(i));

    // New rows at the top, between two old ones, and at the very end;
    // a repeat and a place leaving a gap are not taken.
    const std::vector<int> taken =
        rows.InsertRows({0, 2, 2, 6, 9}, 3, XListCell(kText, kBack), 0x0000FF, 0x00FF00);
    EXPECT_EQ(taken, (std::vector<int>{0, 2, 6}));
    ASSERT_EQ(rows.Count(), 7u);
    const std::vector<int> oldPlaces = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.Get(oldPlaces[i]), old[i]) << i;
        EXPECT_EQ(XListRows::IndexAfterInsert(taken, i), oldPlaces[i]) << i;
    }
    for (int i : taken) {
        ASSERT_NE(rows.Get(i), nullptr);
        EXPECT_EQ(rows.Get(i)->cells.size(), 3u);
        EXPECT_EQ(rows.Get(i)->cells[0].clrText, 0x0000FFu);
        EXPECT_EQ(rows.Get(i)->cells[0].nCheck, -1);
    }
    EXPECT_EQ(rows.CountChecked(0), 2);

    // Out again in any order, with repeats and rows that are not there:
    // the checked old row 1 (now 3) goes with its check.
    const std::vector<int> erased = rows.EraseRows({7, 3, 0, 3, -1, 12});
    EXPECT_EQ(erased, (std::vector<int>{0, 3}));
    EXPECT_EQ(rows.Count(), 5u);
    EXPECT_EQ(rows.CountChecked(0), 1);
    const std::vector<int> after = {-1, 0, 1, -1, 2, 3, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(XListRows::IndexAfterErase(erased, i), after[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(rows.Get(0), old[0]);
    EXPECT_EQ(rows.Get(2), old[2]);
    EXPECT_EQ(rows.Get(3), old[3]);
    EXPECT_EQ(rows.Find(old[1]), -1);
    EXPECT_TRUE(rows.EraseRows({}).empty());
}

TEST(ListRows, CheckAllSetsEveryBoxOfTheColumnAndMarksItChanged) {
    XListRows rows = RowsWithChecks({0, -1, 1, 0});
    rows.InsertBare(1);
    EXPECT_FALSE(rows.AnyChanged());
    std::vector<int> told;
    rows.CheckColumn(0, 1, [&](int row) { told.push_back(row); });
    EXPECT_EQ(told, (std::vector<int>{0, 3, 4})); // not the bare item nor the row without box
    EXPECT_EQ(rows.CountChecked(0), 3);
    EXPECT_EQ(rows.Get(2)->cells[0].nCheck, -1);
    EXPECT_EQ(rows.Get(2)->cells[0].bChanged, 0);
    EXPECT_EQ(rows.Get(4)->cells[0].bChanged, 1);
    EXPECT_TRUE(rows.AnyChanged());

    rows.CheckColumn(0, 0, [](int) {});
    EXPECT_EQ(rows.CountChecked(0), 0);
    told.clear();
    rows.CheckColumn(5, 1, [&](int row) { told.push_back(row); }); // no such column
    EXPECT_TRUE(told.empty());
}

TEST(ListRows, TextMirrorCoversRecordedCellsUntilStopped) {
    XListRows rows = RowsWithChecks({0});
    rows.InsertBare(1);
    ASSERT_NE(rows.MirroredText(0, 2), nullptr);
    *rows.MirroredText(0, 2) = L"title";
    EXPECT_EQ(*static_cast<const XListRows&>(rows).MirroredText(0, 2), L"title");
    struct Case {
        int row, column;
    };
    for (Case c : {Case{1, 0}, Case{2, 0}, Case{-1, 0}, Case{0, 3}, Case{0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(rows.MirroredText(c.row, c.column), nullptr);
    }
    rows.StopMirroring();
    EXPECT_FALSE(rows.TextsMirrored());
    EXPECT_EQ(rows.MirroredText(0, 2), nullptr);
    rows.Reset(2); // a list taken over anew: items without records, texts mirrored
    EXPECT_TRUE(rows.TextsMirrored());
    EXPECT_EQ(rows.Count(), 2u);
    EXPECT_EQ(rows.Get(0), nullptr);
}

TEST(ListRows, HeaderStatesHoldWhileTheHeaderVersionStays) {
    const XListRows rows{};
    EXPECT_EQ(rows.CachedHeaderCheck(1, 5, 3), -2);
    rows.RememberHeaderCheck(1, 2);
    EXPECT_EQ(rows.CachedHeaderCheck(1, 5, 3), 2);
    EXPECT_EQ(rows.CachedHeaderCheck(0, 5, 3), -2);
    EXPECT_EQ(rows.CachedHeaderCheck(6, 5, 3), -2); // a column past those counted
    rows.RememberHeaderCheck(6, 1);
    EXPECT_EQ(rows.CachedHeaderCheck(6, 5, 3), 1);
    // The header's items changed: everything read before is read again.
    EXPECT_EQ(rows.CachedHeaderCheck(1, 6, 3), -2);
    EXPECT_EQ(rows.CachedHeaderCheck(6, 6, 3), -2);
}

// The progress text: the cell's format with its percentage, nothing read
// from a format beyond "%d" and "%%".
TEST(ListRows, ArrangeShowsChosenRowsKeepsOthersAsideAndDropsTheRest) {
    XListRows rows = RowsWithChecks({1, 0, 1, 1, 0});
    std::vector<XListRow*> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(rows.Get(i));
    // Rows 3 and 1 shown in that order (3 twice: taken once); 0 and 4 aside; 2 goes.
    const std::vector<int> moved = rows.Arrange({r[3], r[1], r[3]}, {r[0], r[4]});
    EXPECT_EQ(moved, (std::vector<int>{-1, 1, -1, 0, -1}));
    ASSERT_EQ(rows.Count(), 2u);
    EXPECT_EQ(rows.Get(0), r[3]);
    EXPECT_EQ(rows.Get(1), r[1]);
    EXPECT_EQ(rows.AsideCount(), 2u);
    // The check-all box speaks for the rows shown: one of two is checked.
    EXPECT_EQ(rows.CountChecked(0), 1);
    EXPECT_EQ(rows.HeaderStateFor(0), 1);
    // Rows aside come back with their records as they were; an id of a row
    // gone finds nothing.
    r[0]->cells[1].nPercent = 42;
    rows.Arrange({r[0], r[4], r[3]}, {});
    ASSERT_EQ(rows.Count(), 3u);
    EXPECT_EQ(rows.Get(0), r[0]);
    EXPECT_EQ(rows.Get(0)->cells[1].nPercent, 42);
    EXPECT_EQ(rows.Get(1), r[4]);
    EXPECT_EQ(rows.CountChecked(0), 2);
    EXPECT_EQ(rows.AsideCount(), 0u);
    // Inserting and erasing shown rows leaves the rows aside alone.
    rows.Arrange({r[0]}, {r[4], r[3]});
    AddRow(rows, 1);
    EXPECT_TRUE(rows.Erase(0));
    EXPECT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows.AsideCount(), 2u);
    EXPECT_EQ(rows.HeaderStateFor(0), 2);
    rows.Clear();
    EXPECT_EQ(rows.AsideCount(), 0u);
}

TEST(ProgressLook, TextFollowsTheFormat) {
    EXPECT_EQ(FormatProgressText(L"", 42), L"42%");
    EXPECT_EQ(FormatProgressText(L"%d %%", 42), L"42 %");
    EXPECT_EQ(FormatProgressText(L"%s%n%d%", 7), L"%s%n7%");
}

// The fixed grey stays while the cell's text reads well on it; a light text
// (a dark scheme) or high contrast takes the window's colours.
TEST(ProgressLook, ColoursFollowTheSystemWhenTheFixedOnesCannotBeRead) {
    const XListSystemColors dark{0x202020, 0xF0F0F0, 0xA05A00, 0xFFFFFF};
    const XListProgressColors fixedBlack{kProgressBackColor, 0x000000, 0xA05A00, 0xFFFFFF};
    const XListProgressColors fixedRed{kProgressBackColor, 0x0000C8, 0xA05A00, 0xFFFFFF};
    const XListProgressColors system{0x202020, 0xF0F0F0, 0xA05A00, 0xFFFFFF};
    struct Case {
        const char* name;
        bool highContrast;
        XListColor text;
        XListProgressColors expected;
    };
    const Case cases[] = {
        {"black text", false, 0x000000, fixedBlack},
        {"an owner's dark red", false, 0x0000C8, fixedRed},
        {"white text", false, 0xFFFFFF, system},
        {"light grey text", false, 0xC8C8C8, system},
        {"high contrast", true, 0x000000, system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ChooseProgressColors(c.highContrast, c.text, dark) == c.expected);
    }
    EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x808080, 0x808080), 1.0, 1e-9);
}

} // namespace
