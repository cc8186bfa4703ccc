// The list control's in-place editors on real windows: the drop-down choice
// editor and the text editor, what they write into the cell, what the owner
// hears, and how they end when their row goes or the list goes.
#include "controls/cell_editors.h"
#include "list_fixture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The end messages the list sends to its parent, in order.
struct EndLog {
    // Each entry holds the message id and its wParam and lParam narrowed to int; for both recorded
    // messages the tests read these as row and column.
    std::vector<std::tuple<UINT, int, int>> messages;
    // Adds one for each logged entry whose message id equals msg, since the bool comparison adds
    // as 0 or 1.
    int Count(UINT msg) const {
        int n = 0;
        for (const auto& m : messages)
            n += std::get<0>(m) == msg;
        return n;
    }
};

// Subclass procedure on the host window: ref is the EndLog address given to SetWindowSubclass,
// only the two end messages are logged, and every message still goes on through DefSubclassProc so
// the host's own handling runs.
LRESULT CALLBACK RecordEnds(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR ref) {
    if (msg == WM_XLISTCTRL_COMBO_SELECTION || msg == WM_XLISTCTRL_EDIT_END)
        reinterpret_cast<EndLog*>(ref)->messages.emplace_back(msg, static_cast<int>(wParam),
                                                              static_cast<int>(lParam));
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

// The empty second entry is dropped by the editor (three items expected below), so the choices
// shown are low, mid, high and one Down from mid lands on high.
const std::vector<std::wstring> kChoices{L"low", L"", L"mid", L"high"};

class EditorTest : public ::testing::Test {
protected:
    // Subclass id 1 must match the one TearDown removes; every one of the five rows gets a
    // drop-down cell in column 2.
    void SetUp() override {
        SetWindowSubclass(fx.host.m_hWnd, &RecordEnds, 1, reinterpret_cast<DWORD_PTR>(&log));
        for (int r = 0; r < 5; ++r)
            fx.list.SetComboCell(r, 2, &kChoices, 5);
    }
    void TearDown() override { RemoveWindowSubclass(fx.host.m_hWnd, &RecordEnds, 1); }
    // The drop-down does not close inside the key message, so this pumps messages until the list
    // no longer reports an editor.
    bool ComboClosed() {
        return PumpUntil([&] { return fx.list.GetComboEditor() == nullptr; });
    }
    HWND Combo() { return fx.list.GetComboEditor() ? fx.list.GetComboEditor()->m_hWnd : nullptr; }
    int Changed(int row, int col) { return fx.list.GetCell(row, col)->bChanged; }

    ListFixture fx;
    EndLog log;
};

// Each case uses its own row, so a case never starts from an earlier case's result.
TEST_F(EditorTest, DropDownEditorAppliesTheChoice) {
    struct Case {
        const wchar_t* cellText;
        int downs;              // Down keys before Enter
        const wchar_t* atOpen;  // cell text once the editor is open
        const wchar_t* applied; // cell text afterwards
        int changed;
    } cases[] = {
        {L"mid", 1, L"mid", L"high", 1},
        {L"mid", 0, L"mid", L"mid", 0}, // the same choice again
        {L"zzz", 0, L"zzz", L"low", 0}, // no match: the first, written only when applied
        {L"", 0, L"low", L"low", 0},    // empty cell: the first at once
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell \"" << c.cellText << "\" downs " << c.downs);
        fx.list.SetCellText(row, 2, c.cellText);
        // Cleared per case so the single-message expectation below covers only this case.
        log.messages.clear();
        fx.list.StartComboEdit(row, 2);
        ASSERT_NE(Combo(), nullptr);
        // An empty cell takes the first choice as soon as the editor opens, while an unmatched
        // text such as "zzz" stays until Enter writes "low".
        EXPECT_EQ(fx.list.GetCellText(row, 2), c.atOpen);
        EXPECT_EQ(fx.list.GetComboEditor()->GetItems().size(), 3u); // the empty choice is left out
        for (int i = 0; i < c.downs; ++i)
            SendMessageW(Combo(), WM_KEYDOWN, VK_DOWN, 0);
        SendMessageW(Combo(), WM_CHAR, VK_RETURN, 0);
        ASSERT_TRUE(ComboClosed());
        EXPECT_EQ(fx.list.GetCellText(row, 2), c.applied);
        EXPECT_EQ(Changed(row, 2), c.changed);
        // Exactly one selection message carrying row and column is sent even when the choice did
        // not change.
        EXPECT_EQ(log.messages, (std::vector<std::tuple<UINT, int, int>>{
                                    {WM_XLISTCTRL_COMBO_SELECTION, row, 2}}));
        ++row;
    }
    // The first case changed its cell, so the list reports a change overall.
    EXPECT_TRUE(fx.list.AnyCellChanged());
}

// Escape after Down leaves the cell at "low" and sends nothing.
TEST_F(EditorTest, DropDownEditorCancelAndFocusLoss) {
    fx.list.SetCellText(0, 2, L"low");
    fx.list.StartComboEdit(0, 2);
    SendMessageW(Combo(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(Combo(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(ComboClosed());
    EXPECT_EQ(fx.list.GetCellText(0, 2), L"low");
    EXPECT_TRUE(log.messages.empty());

    // Losing the focus sends cancel and complete: the choice shown is kept.
    fx.list.StartComboEdit(0, 2);
    SendMessageW(Combo(), WM_KEYDOWN, VK_DOWN, 0);
    SetFocus(fx.list.m_hWnd);
    ASSERT_TRUE(ComboClosed());
    EXPECT_EQ(fx.list.GetCellText(0, 2), L"mid");
    EXPECT_EQ(log.Count(WM_XLISTCTRL_COMBO_SELECTION), 1);

    // A nonexistent cell, a narrow column and a disabled row open nothing.
    fx.list.StartComboEdit(99, 2);
    EXPECT_EQ(fx.list.GetComboEditor(), nullptr);
    fx.list.SetRowEnabled(1, 0);
    fx.list.StartComboEdit(1, 2);
    EXPECT_EQ(fx.list.GetComboEditor(), nullptr);
    // Column 2 shrunk to 4 pixels; row 0 is enabled, so only the width stops this editor.
    SendMessageW(fx.list.m_hWnd, LVM_SETCOLUMNWIDTH, 2, 4);
    fx.list.StartComboEdit(0, 2);
    EXPECT_EQ(fx.list.GetComboEditor(), nullptr);
}

// Enter leaves the apply pending; deleting the row must drop the editor at once so nothing is
// written or reported later.
TEST_F(EditorTest, AnEditorWhoseRowGoesWritesNowhere) {
    fx.list.SetCellText(2, 2, L"low");
    fx.list.StartComboEdit(2, 2);
    SendMessageW(Combo(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(Combo(), WM_CHAR, VK_RETURN, 0); // apply pending on its timer
    fx.list.DeleteRow(2);
    EXPECT_EQ(fx.list.GetComboEditor(), nullptr);
    // The predicate never holds, so this just pumps for the full 150 ms, giving any pending timer
    // the chance to fire.
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    for (int r = 0; r < fx.list.GetItemCount(); ++r)
        EXPECT_NE(fx.list.GetCellText(r, 2), L"mid") << r;
    EXPECT_TRUE(log.messages.empty());

    // A row above going moves the editor's row; the result follows it.
    fx.list.StartComboEdit(3, 2);
    const std::wstring before = fx.list.GetCellText(3, 2);
    fx.list.DeleteRow(0);
    SendMessageW(Combo(), WM_CHAR, VK_RETURN, 0);
    ASSERT_TRUE(ComboClosed());
    EXPECT_EQ(log.messages,
              (std::vector<std::tuple<UINT, int, int>>{{WM_XLISTCTRL_COMBO_SELECTION, 2, 2}}));

    // The list rebuilt under an open text editor.
    fx.list.StartTextEdit(1, 3);
    ASSERT_NE(fx.list.GetTextEditor(), nullptr);
    SetWindowTextW(fx.list.GetTextEditor()->m_hWnd, L"typed");
    fx.list.DeleteAllRows();
    // The arguments follow the fixture's call: position, text colour, background colour (0xFFFFFF,
    // white).
    fx.list.InsertRow(0, 0, 0xFFFFFF);
    fx.list.InsertRow(1, 0, 0xFFFFFF);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(fx.list.GetTextEditor(), nullptr);
    EXPECT_EQ(fx.list.GetCellText(1, 3), L"");
    EXPECT_EQ(log.Count(WM_XLISTCTRL_EDIT_END), 0);
}

// The fixture fills column 3 with "r<row>c3", so row 1 keeps "r1c3" when empty text is entered and
// row 2 keeps "r2c3" on Escape.
TEST_F(EditorTest, TextEditor) {
    struct Case {
        const wchar_t* typed;
        UINT key;
        const wchar_t* result;
        int changed, endMessages;
    } cases[] = {
        {L"new", VK_RETURN, L"new", 1, 1},
        {L"", VK_RETURN, L"r1c3", 0, 1}, // empty text keeps the old one
        {L"gone", VK_ESCAPE, L"r2c3", 0, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\"");
        log.messages.clear();
        fx.list.StartTextEdit(row, 3);
        ASSERT_NE(fx.list.GetTextEditor(), nullptr);
        HWND edit = fx.list.GetTextEditor()->m_hWnd;
        // The text editor is created with control id 99.
        EXPECT_EQ(GetDlgCtrlID(edit), 99);
        EXPECT_EQ(GetFocus(), edit);
        wchar_t shown[32] = {};
        GetWindowTextW(edit, shown, 32);
        // The editor opens showing the cell's text; 32 characters hold any "r<row>c3".
        EXPECT_EQ(fx.list.GetCellText(row, 3), shown);
        SetWindowTextW(edit, c.typed);
        SendMessageW(edit, WM_KEYDOWN, c.key, 0);
        // A single pump is enough for the text editor to be destroyed and its result written.
        Pump();
        EXPECT_EQ(fx.list.GetTextEditor(), nullptr);
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_EQ(fx.list.GetCellText(row, 3), c.result);
        EXPECT_EQ(Changed(row, 3), c.changed);
        EXPECT_EQ(log.Count(WM_XLISTCTRL_EDIT_END), c.endMessages);
        ++row;
    }
    // A column 3 pixels wide opens no text editor.
    SendMessageW(fx.list.m_hWnd, LVM_SETCOLUMNWIDTH, 3, 3);
    fx.list.StartTextEdit(0, 3);
    EXPECT_EQ(fx.list.GetTextEditor(), nullptr);
}

// Real mouse input: a click on a drop-down cell opens the editor, takes the focus and selects that
// row only.
TEST_F(EditorTest, ClicksOpenTheEditorsAndAClickBesideTheRowsClosesTheDropDown) {
    fx.list.SetEditCell(1, 3);
    ClickWithInput(fx.list.m_hWnd, fx.CellCenter(0, 2));
    ASSERT_TRUE(PumpUntil([&] { return Combo() != nullptr; }));
    EXPECT_EQ(GetFocus(), Combo());
    EXPECT_EQ(fx.SelectedRows(), std::vector<int>{0});
    RECT cell = fx.Cell(0, 2);
    // The RECT is passed as its two corner points; a null target maps them to screen coordinates,
    // the space GetComboRect is compared in, one pixel right of and one pixel above the cell.
    MapWindowPoints(fx.list.m_hWnd, nullptr, reinterpret_cast<POINT*>(&cell), 2);
    EXPECT_EQ(fx.list.GetComboRect().left, cell.left + 1);
    EXPECT_EQ(fx.list.GetComboRect().top, cell.top - 1);
    RECT client{};
    GetClientRect(fx.list.m_hWnd, &client);
    // The bottom-right corner of the client area lies below the five rows, and a click there
    // closes the drop-down without any end message.
    ClickWithInput(fx.list.m_hWnd, {client.right - 5, client.bottom - 5});
    ASSERT_TRUE(ComboClosed());
    EXPECT_TRUE(log.messages.empty());

    // Cell (1, 3) was made editable above, so clicking it opens the text editor, and Escape sent
    // as real input closes it.
    ClickWithInput(fx.list.m_hWnd, fx.CellCenter(1, 3));
    ASSERT_TRUE(PumpUntil([&] { return fx.list.GetTextEditor() != nullptr; }));
    EXPECT_EQ(GetFocus(), fx.list.GetTextEditor()->m_hWnd);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return fx.list.GetTextEditor() == nullptr; }));
}

// The fixture is on the heap so it can be destroyed mid-test: Enter leaves an apply pending, the
// list is destroyed and then the fixture, and pumping afterwards lets any leftover timer fire; the
// test fails only if that crashes.
TEST(EditorLifetime, NoTimerFiresIntoADestroyedList) {
    auto fx = std::make_unique<ListFixture>();
    fx->list.SetComboCell(0, 2, &kChoices);
    fx->list.StartComboEdit(0, 2);
    ASSERT_NE(fx->list.GetComboEditor(), nullptr);
    SendMessageW(fx->list.GetComboEditor()->m_hWnd, WM_CHAR, VK_RETURN, 0);
    fx->list.DestroyWindow();
    EXPECT_EQ(fx->list.GetComboEditor(), nullptr);
    fx.reset();
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
}

} // namespace
