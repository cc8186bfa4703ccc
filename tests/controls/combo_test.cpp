// The application-drawn combo box: its rules without a window, then real
// windows on the test display driven by messages and keys, its notifications
// in order, its hooks, and its faces read back as pixels.
#include "controls/adv_combo.h"
#include "controls/combo_rules.h"
#include "controls/drop_wnd.h"
#include "controls/visual_styles.h"
#include "support/capture_win.h"
#include "support/input_win.h"
#include "support/pump_win.h"
#include "tests/controls/combo_test_resources.h"

#include <gtest/gtest.h>
#include <vssym32.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using combo_rules::Box;

// Builds one enabled item per text in order, then sets bItemDisabled on each index listed in
// `disabled`; those indices must be below the number of texts, as they index the vector directly.
std::vector<AdvComboItem> Items(std::initializer_list<const wchar_t*> texts,
                                std::initializer_list<int> disabled = {}) {
    std::vector<AdvComboItem> out;
    for (const wchar_t* t : texts)
        out.push_back({t});
    for (int i : disabled)
        out[static_cast<std::size_t>(i)].bItemDisabled = 1;
    return out;
}

// ---------------------------------------------------------------- rules

TEST(ComboRules, KeysSkipDisabledItemsAndStopAtTheEnds) {
    // "b" at index 1 is disabled, so moves from "a" or "c" by one must jump over it; `many` gives
    // 25 items, enough for pages of ten to hit both ends.
    const auto abc = Items({L"a", L"b", L"c"}, {1});
    std::vector<AdvComboItem> many(25);
    struct Case {
        const std::vector<AdvComboItem>* items;
        int from, distance, expected;
    } cases[] = {
        {&abc, 0, 1, 2},     {&abc, 2, -1, 0},   {&abc, 2, 1, 2}, // Down/Up over "b"
        {&many, 20, 10, 24}, {&many, 3, -10, 0}, {&many, -1, 10, 9},
        {&abc, 0, 10, 2}, // a page landing on the end
    };
    // A distance of exactly one either way stands for an arrow key and goes through NextEnabled;
    // any other distance stands for a page and goes through MoveBy. Traced: from 20 a page of 10
    // would reach 30 but stops at the last index, 24; from -1, no selection, a page of 10 lands on
    // 9.
    for (const Case& c : cases) {
        int got = (c.distance == 1 || c.distance == -1)
                      ? combo_rules::NextEnabled(*c.items, c.from, c.distance)
                      : combo_rules::MoveBy(*c.items, c.from, c.distance);
        EXPECT_EQ(got, c.expected) << c.from << " by " << c.distance;
    }
    // With the only item disabled there is nothing to land on, so a page from no selection stays
    // at -1.
    EXPECT_EQ(combo_rules::MoveBy(Items({L"x"}, {0}), -1, 10), -1);
}

TEST(ComboRules, CompletionAndExactMatchAreCaseSensitive) {
    // "apple" appears twice (indices 2 and 3) so the start index of FindExact can be seen to skip
    // the first copy; "Apple" at 0 differs only in case.
    const auto items = Items({L"Apple", L"apricot", L"apple", L"apple"});
    // "ap" finds "apricot" at 1 and not "Apple" at 0, because the comparison is case-sensitive.
    EXPECT_EQ(combo_rules::FirstWithPrefix(items, L"ap"), 1);
    EXPECT_EQ(combo_rules::FirstWithPrefix(items, L"Ap"), 0);
    // An empty prefix matches nothing, rather than every item.
    EXPECT_EQ(combo_rules::FirstWithPrefix(items, L""), -1);
    EXPECT_EQ(combo_rules::FindExact(items, L"apple"), 2);
    EXPECT_EQ(combo_rules::FindExact(items, L"apple", 3), 3);
    EXPECT_EQ(combo_rules::FindExact(items, L"APPLE"), -1);
    // Two items start with "app": the two lower-case "apple" entries; "Apple" is not counted.
    EXPECT_EQ(combo_rules::WithPrefix(items, L"app").size(), 2u);
}

TEST(ComboRules, DropDownPlacement) {
    const Box work{0, 0, 1000, 800};
    combo_rules::DropMetrics m;
    m.nItemHeight = 20;
    m.nItemCount = 30;
    m.nWidestText = 50;
    m.nScrollWidth = 16;
    // Room below: all rows that fit, below the combo, the combo's width.
    Box below = combo_rules::PlaceDropDown({100, 100, 300, 120}, work, m);
    EXPECT_EQ(below.top, 120);
    EXPECT_EQ(below.Height(), 30 * 20 + 2);
    EXPECT_EQ(below.Width(), 200);
    // Fewer than 5 rows below: upwards, whole rows that fit above.
    Box up = combo_rules::PlaceDropDown({100, 700, 300, 720}, work, m);
    EXPECT_EQ(up.bottom, 700);
    EXPECT_EQ(up.Height(), 30 * 20 + 2);
    // Visible rows cap the height; a wide item widens it and the work area
    // keeps it inside.
    m.nVisibleRows = 4;
    m.nWidestText = 400;
    // The combo is only 100 wide at 800..900, so the text sets the width, 400 + 16 + 8 = 424;
    // placed at 800 it would pass 1000, so its right edge is pinned at the work area's right.
    Box wide = combo_rules::PlaceDropDown({800, 100, 900, 120}, work, m);
    EXPECT_EQ(wide.Height(), 4 * 20 + 2);
    EXPECT_EQ(wide.Width(), 400 + 16 + 8);
    EXPECT_EQ(wide.right, 1000);
    m.nWidestText = 5000;
    // A width wider than the whole work area is cut down to the work area's width, 1000.
    EXPECT_EQ(combo_rules::PlaceDropDown({800, 100, 900, 120}, work, m).Width(), 1000);

    // As the two calls show, 120 x 17 is the floor and the largest size is 200 + 100 by 100 + 25:
    // 10 x 1 rises to 120 x 17, and 900 x 900 stops at 300 x 125.
    int cx = 10, cy = 1;
    combo_rules::ClampGripSize(cx, cy, 120, 17, 200, 100);
    EXPECT_EQ(cx, 120);
    EXPECT_EQ(cy, 17);
    cx = 900, cy = 900;
    combo_rules::ClampGripSize(cx, cy, 120, 17, 200, 100);
    EXPECT_EQ(cx, 300);
    EXPECT_EQ(cy, 125);
}

TEST(VisualStyles, StyledOnlyWithVersionSixSchemeAndThemedApplication) {
    struct Case {
        DWORD major, minor;
        const wchar_t* scheme;
        bool themed, expected;
    } cases[] = {
        {6, 0, L"NormalColor", true, true},   {6, 0, L"homestead", true, true},
        {6, 0, L"Metallic", true, true},      {6, 10, L"NormalColor", true, false},
        {5, 82, L"NormalColor", true, false}, {6, 0, L"Aero", true, false},
        {6, 0, L"NormalColor", false, false},
    };
    // True only for version 6.0 with one of the three schemes NormalColor, homestead or Metallic
    // and a themed application; version 6.10, version 5.82, the Aero scheme and an unthemed
    // application each give false.
    for (const Case& c : cases)
        EXPECT_EQ(CVisualStyles::StyledFor(c.major, c.minor, c.scheme, c.themed), c.expected)
            << c.major << "." << c.minor << " " << c.scheme;
}

// ---------------------------------------------------------------- windows

using namespace tb::test;

// Records the combo notifications it receives, in order.
class Parent : public CWnd {
public:
    std::vector<int> codes;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Only commands with a nonzero lParam, that is from a child control, are recorded;
        // HIWORD(wParam) is the notification code. Every message still goes on to CWnd for its
        // usual handling.
        if (msg == WM_COMMAND && lParam)
            codes.push_back(HIWORD(wParam));
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// Counts how often the combo calls its cancel and complete hooks, so tests can check which keys
// and picks reach them.
class HookedCombo : public CAdvComboBox {
public:
    int cancels = 0, completes = 0;

protected:
    void OnComboCancel() override { ++cancels; }
    void OnComboComplete() override { ++completes; }
};

class ComboTest : public ::testing::Test {
protected:
    // A visible top-level parent, 400 x 300 at 50,50, that each test's combo is created in and
    // that receives its notifications.
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, L"Combo test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400,
                                    300, nullptr, 0));
    }
    // Runs after every test, so a test that set a face through OverrideForTesting is followed by
    // this call before the next test starts.
    void TearDown() override { CVisualStyles::OverrideForTesting(nullptr, -1); }
    // The combo is 200 x 24 at 10,10 in the parent; the pump lets the messages from creation run
    // before the test reads anything.
    void Make(DWORD style = CBS_DROPDOWNLIST, UINT id = 7) {
        ASSERT_TRUE(
            combo.Create(WS_CHILD | WS_VISIBLE | style, RECT{10, 10, 210, 34}, &parent, id));
        Pump();
    }
    // Pumps after the send so that anything the key handling posts, such as notifications or a
    // close of the drop-down, has run before the caller checks the result.
    LRESULT Key(UINT vk, UINT msg = WM_KEYDOWN) {
        LRESULT r = combo.SendMessage(msg, vk, 0);
        Pump();
        return r;
    }
    std::wstring LbText(int i) {
        // The buffer starts zeroed, so a failed read returns an empty string.
        wchar_t buffer[64] = {};
        combo.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }

    Parent parent;
    HookedCombo combo;
};

TEST_F(ComboTest, StandardMessages) {
    Make();
    for (const wchar_t* t : {L"one", L"same", L"same", L"Three"})
        combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    EXPECT_EQ(combo.SendMessage(CB_GETCOUNT), 4);
    // Adding appends without sorting: the fifth string gets index 4.
    EXPECT_EQ(combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"last")), 4);

    wchar_t buffer[16] = {};
    EXPECT_EQ(combo.SendMessage(CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 6);
    EXPECT_STREQ(buffer, L"Three");
    EXPECT_EQ(combo.SendMessage(CB_GETLBTEXTLEN, 0), 4);
    // An index past the end, and a negative one below, both give -1.
    EXPECT_EQ(combo.SendMessage(CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(buffer)), -1);
    EXPECT_EQ(combo.SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(-2)), -1);

    // The selection is read back from the text: equal texts give the first.
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 2), 2);
    EXPECT_EQ(combo.GetText(), L"same");
    // Index 2 was asked for, but the selection is found again from the shown text "same", whose
    // first match is 1.
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 1);
    // An out-of-range index fails with -1 and leaves the current selection as it was.
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 9), -1);
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 1);

    // From the start index on, case-sensitive.
    EXPECT_EQ(combo.SendMessage(CB_SELECTSTRING, 2, reinterpret_cast<LPARAM>(L"same")), 2);
    // "three" does not match "Three", as the search is case-sensitive.
    EXPECT_EQ(combo.SendMessage(CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(L"three")), -1);
    // From index 4 on only "last" is searched; the search does not wrap round to "one" at index 0.
    EXPECT_EQ(combo.SendMessage(CB_SELECTSTRING, 4, reinterpret_cast<LPARAM>(L"one")), -1);

    EXPECT_EQ(combo.SendMessage(CB_GETTOPINDEX), -1); // closed
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)), -1);
    EXPECT_EQ(combo.GetText(), L"");
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), -1);
    // A selection is set first so that the reset is seen to clear the text and m_nCurSel as well
    // as the items.
    combo.SendMessage(CB_SETCURSEL, 0);
    combo.SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(combo.SendMessage(CB_GETCOUNT), 0);
    EXPECT_EQ(combo.GetText(), L"");
    EXPECT_EQ(combo.m_nCurSel, -1);
}

TEST_F(ComboTest, ItemsComeFromTheStringNamedByTheControlId) {
    // Only the control id differs from the other tests; the three items, the inset-edit style and
    // the window class all come with creation.
    Make(CBS_DROPDOWNLIST, IDC_TEST_LOADED_COMBO);
    ASSERT_EQ(combo.SendMessage(CB_GETCOUNT), 3);
    EXPECT_EQ(LbText(0), L"alpha");
    EXPECT_EQ(LbText(2), L"gamma");
    EXPECT_TRUE(combo.m_dwComboStyle & ACS_INSET_EDIT);
    wchar_t cls[32] = {};
    GetClassNameW(combo.m_hWnd, cls, 32);
    EXPECT_STREQ(cls, L"SuperComboBox");
}

TEST_F(ComboTest, KeysWhileClosed) {
    Make();
    combo.AddItem(L"a");
    // The second argument disables "b", which the keys below must jump over.
    combo.AddItem(L"b", true);
    combo.AddItem(L"c");
    combo.SendMessage(CB_SETCURSEL, 0);
    // Cleared after setup so only the notifications of the key itself are compared.
    parent.codes.clear();
    Key(VK_DOWN);
    EXPECT_EQ(combo.m_nCurSel, 2);
    EXPECT_EQ(combo.GetText(), L"c");
    // Down from "a" skips the disabled "b" to "c" and sends the selection notifications in the
    // order shown.
    EXPECT_EQ(parent.codes, (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
    parent.codes.clear();
    Key(VK_DOWN); // at the end: nothing moves, nothing is sent
    EXPECT_TRUE(parent.codes.empty());
    // Up from "c" likewise skips "b" and lands on "a".
    Key(VK_UP);
    EXPECT_EQ(combo.m_nCurSel, 0);

    // Escape closed goes to the cancel hook once (key and character); the
    // Return character to the completion hook.
    Key(VK_ESCAPE);
    combo.SendMessage(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(combo.cancels, 2);
    EXPECT_EQ(combo.completes, 0);
    // Together the Return key and its character make one completion.
    Key(VK_RETURN);
    combo.SendMessage(WM_CHAR, VK_RETURN);
    EXPECT_EQ(combo.completes, 1);

    combo.SendMessage(CB_RESETCONTENT);
    for (int i = 0; i < 25; ++i)
        combo.AddItem(std::to_wstring(i));
    // From 20 a page down stops at the last index, 24; a page up then moves ten, to 14.
    combo.SendMessage(CB_SETCURSEL, 20);
    Key(VK_NEXT);
    EXPECT_EQ(combo.m_nCurSel, 24);
    Key(VK_PRIOR);
    EXPECT_EQ(combo.m_nCurSel, 14);
    // The wheel: 120 units a step, smaller movements add up.
    combo.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -60));
    EXPECT_EQ(combo.m_nCurSel, 14);
    combo.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -60));
    EXPECT_EQ(combo.m_nCurSel, 15);
    // +240 is two steps of 120 upwards, so the selection goes from 15 to 13.
    combo.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 240));
    EXPECT_EQ(combo.m_nCurSel, 13);
}

TEST_F(ComboTest, OpenListKeysAndNotificationOrder) {
    Make();
    for (int i = 0; i < 25; ++i)
        combo.AddItem(std::to_wstring(i), i == 3);
    combo.SetVisibleRows(5);
    combo.SendMessage(CB_SETCURSEL, 2);
    parent.codes.clear();

    Key(VK_F4);
    ASSERT_TRUE(combo.IsDropped());
    EXPECT_EQ(parent.codes, (std::vector<int>{CBN_DROPDOWN}));
    CDropWnd* drop = combo.GetDropWnd();
    // The open list starts on the combo's selection, 2, and shows the five rows asked for.
    EXPECT_EQ(drop->GetCurSel(), 2);
    EXPECT_EQ(drop->VisibleRows(), 5);
    Key(VK_DOWN); // over the disabled "3"
    EXPECT_EQ(drop->GetCurSel(), 4);
    Key(VK_NEXT); // a page of the open list
    // A page in the open list moves by its visible rows, five: from 4 to 9.
    EXPECT_EQ(drop->GetCurSel(), 9);
    combo.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
    // While open, CB_GETTOPINDEX reports the drop-down's own top row.
    EXPECT_EQ(combo.SendMessage(CB_GETTOPINDEX), drop->GetTopIndex());
    const int top = drop->GetTopIndex();
    combo.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
    // One wheel step of 120 scrolls the open list by three rows.
    EXPECT_EQ(drop->GetTopIndex(), top + 3);
    EXPECT_EQ(combo.m_nCurSel, 2); // the wheel scrolls the open list only

    // Escape while open closes without a pick; the hook is not called.
    parent.codes.clear();
    Key(VK_ESCAPE);
    EXPECT_FALSE(combo.IsDropped());
    // Closed without a pick, the combo sends the cancel of the selection and then the close-up.
    EXPECT_EQ(parent.codes, (std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(combo.cancels, 0);

    // Alt+Down opens; Enter picks the list's item, then the close completes.
    Key(VK_DOWN, WM_SYSKEYDOWN);
    ASSERT_TRUE(combo.IsDropped());
    // Down in the newly opened list goes from 2 to 4, jumping over the disabled 3.
    Key(VK_DOWN);
    parent.codes.clear();
    Key(VK_RETURN);
    EXPECT_FALSE(combo.IsDropped());
    // The selection change is sent after the close-up, not before it.
    EXPECT_EQ(parent.codes, (std::vector<int>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(combo.m_nCurSel, 4);
    EXPECT_EQ(combo.GetText(), L"4");
    EXPECT_EQ(combo.completes, 1);

    // A pick as the drop-down posts it: item, then close.
    combo.SendMessage(WM_ON_DROPDOWN_BUTTON);
    ASSERT_TRUE(combo.IsDropped());
    // Item 7 is selected in the list directly, then the two messages are posted as the drop-down
    // posts them, so they run in the pump below in that order.
    combo.GetDropWnd()->List().SendMessage(LB_SETCURSEL, 7);
    combo.PostMessage(WM_SELECTED_ITEM, 7);
    combo.PostMessage(WM_DESTROY_DROPLIST);
    ASSERT_TRUE(PumpUntil([&] { return combo.completes == 2; }));
    EXPECT_EQ(combo.m_nCurSel, 7);
}

TEST_F(ComboTest, EditChildCompletesAndFilters) {
    Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    HWND edit = combo.GetEditWnd();
    ASSERT_NE(edit, nullptr);
    // CBS_DROPDOWN gives the combo an edit child, whose control id is 108.
    EXPECT_EQ(GetDlgCtrlID(edit), 108);
    for (const wchar_t* t : {L"red", L"green", L"grey", L"blue"})
        combo.AddItem(t);
    combo.SetComboStyle(combo.GetComboStyle() | ACS_AUTOCOMPLETE);
    SetFocus(edit);
    parent.codes.clear();
    // Typing "g" fills in the first item starting with "g", "green" at index 1 before "grey", and
    // selects the added part, 1..5, so further typing replaces it.
    SendMessageW(edit, WM_CHAR, L'g', 0);
    Pump();
    wchar_t text[32] = {};
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"green");
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 1);
    // Only the presence of CBN_EDITUPDATE is checked, not its place among the codes.
    EXPECT_NE(std::find(parent.codes.begin(), parent.codes.end(), CBN_EDITUPDATE),
              parent.codes.end());
    // Right with the caret at the end accepts the completion.
    SendMessageW(edit, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);

    // Filtering: two matches drop down a list of just those.
    SetWindowTextW(edit, L"");
    // The style is replaced, not added to, so completion is off for the filtering below.
    combo.SetComboStyle(ACS_INSET_EDIT | ACS_FILTER_LIST);
    SendMessageW(edit, WM_CHAR, L'g', 0);
    Pump();
    ASSERT_TRUE(combo.IsDropped());
    EXPECT_EQ(combo.GetDropWnd()->List().Items().size(), 2u);
    Key(VK_ESCAPE);
    EXPECT_FALSE(combo.IsDropped());
}

// ---------------------------------------------------------------- real input

TEST_F(ComboTest, MouseOpensPicksSkipsDisabledAndResizesByTheGrip) {
    Make();
    combo.AddItem(L"a");
    combo.AddItem(L"b", true);
    combo.AddItem(L"c");
    // Real input goes to the foreground window, so the parent is brought forward before the
    // clicks.
    SetForegroundWindow(parent.m_hWnd);
    ClickWithInput(combo.m_hWnd, {20, 12});
    ASSERT_TRUE(PumpUntil([&] { return combo.IsDropped(); }));
    EXPECT_EQ(GetFocus(), combo.m_hWnd);
    CDropWnd* drop = combo.GetDropWnd();
    const HWND list = drop->List().m_hWnd;
    const int h = drop->List().GetItemHeight();
    RECT dropRect{};
    GetWindowRect(drop->m_hWnd, &dropRect);
    RECT comboRect{};
    GetWindowRect(combo.m_hWnd, &comboRect);
    EXPECT_EQ(dropRect.top, comboRect.bottom);
    // The list opens right below the combo with all three rows and two more pixels.
    EXPECT_EQ(dropRect.bottom - dropRect.top, 3 * h + 2);

    // The disabled "b" can be neither hovered nor picked.
    ClickWithInput(list, {10, h + h / 2});
    Pump();
    EXPECT_TRUE(combo.IsDropped());
    // The list stays open and the combo still has no selection.
    EXPECT_EQ(combo.m_nCurSel, -1);

    // The grip: dragged far, the size stops at the opening size + 100 x 25.
    const SIZE initial = drop->GetInitialSize();
    RECT grip = drop->GetGripRect();
    // Press at the grip's centre, drag 400 pixels past it both ways and release, far beyond any
    // allowed size.
    MoveMouseWithInput(drop->m_hWnd, {(grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2});
    MouseButtonWithInput(MOUSEEVENTF_LEFTDOWN);
    MoveMouseWithInput(drop->m_hWnd, {grip.right + 400, grip.bottom + 400});
    MouseButtonWithInput(MOUSEEVENTF_LEFTUP);
    GetWindowRect(drop->m_hWnd, &dropRect);
    EXPECT_EQ(dropRect.right - dropRect.left, initial.cx + 100);
    EXPECT_EQ(dropRect.bottom - dropRect.top, initial.cy + 25);

    // The wheel on the focused combo while open scrolls, not selects.
    MoveMouseWithInput(combo.m_hWnd, {20, 12});
    // The negative delta is passed as a DWORD because the input's mouse data field is unsigned; it
    // is one notch down.
    MouseButtonWithInput(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA));
    EXPECT_EQ(combo.m_nCurSel, -1);

    parent.codes.clear();
    // The middle of the third row, "c".
    ClickWithInput(list, {10, 2 * h + h / 2});
    ASSERT_TRUE(PumpUntil([&] { return !combo.IsDropped(); }));
    EXPECT_EQ(combo.GetText(), L"c");
    EXPECT_EQ(parent.codes, (std::vector<int>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(combo.completes, 1); // the close that follows a pick

    // Closed, the wheel selects: up from "c" skips "b".
    MoveMouseWithInput(combo.m_hWnd, {20, 12});
    MouseButtonWithInput(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    // Real input arrives as messages later, so the check pumps until the selection moves.
    EXPECT_TRUE(PumpUntil([&] { return combo.m_nCurSel == 0; }));

    // A press outside the open drop-down closes it without a pick.
    ClickWithInput(combo.m_hWnd, {20, 12});
    ASSERT_TRUE(PumpUntil([&] { return combo.IsDropped(); }));
    // The point 300,250 lies in the parent, clear of the combo and of its open list.
    ClickWithInput(parent.m_hWnd, {300, 250});
    EXPECT_TRUE(PumpUntil([&] { return !combo.IsDropped(); }));
    EXPECT_EQ(combo.m_nCurSel, 0);
}

// ---------------------------------------------------------------- drawing

// The combo's client drawing as WM_PRINTCLIENT gives it.
COLORREF PixelAt(HWND hWnd, int x, int y) {
    return Capture(hWnd, Capture::From::PrintClient).At(x, y);
}

// Each call asks the control to draw afresh into a new capture, so a state change shows without a
// pump in between.
int CountPixels(HWND hWnd, const RECT& area, COLORREF want) {
    return Capture(hWnd, Capture::From::PrintClient).Count(area, want);
}

TEST_F(ComboTest, ClassicFaceFrameButtonAndFocus) {
    // The classic face is forced for this test.
    CVisualStyles::OverrideForTesting(nullptr, 0);
    Make();
    const RECT button = combo.GetButtonRect();
    const int midY = (button.top + button.bottom) / 2;
    // The outer edge is the button shadow, the next one in the dark shadow, the text area at x 8
    // the window colour, and inside the button its face colour.
    EXPECT_EQ(PixelAt(combo.m_hWnd, 0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(combo.m_hWnd, 1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(PixelAt(combo.m_hWnd, 8, midY), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelAt(combo.m_hWnd, button.left + 2, button.top + 2), GetSysColor(COLOR_BTNFACE));
    // The arrow: button-text pixels in the button's middle.
    RECT middle{button.left + 2, midY - 3, button.right - 2, midY + 3};
    EXPECT_GT(CountPixels(combo.m_hWnd, middle, GetSysColor(COLOR_BTNTEXT)), 0);

    SetFocus(combo.m_hWnd);
    Pump();
    // With focus the text area takes the highlight colour; disabled, it takes the button face.
    EXPECT_EQ(PixelAt(combo.m_hWnd, 8, midY), GetSysColor(COLOR_HIGHLIGHT));
    EnableWindow(combo.m_hWnd, FALSE);
    EXPECT_EQ(PixelAt(combo.m_hWnd, 8, midY), GetSysColor(COLOR_BTNFACE));
}

// A theme that paints each drop-button state in its own colour.
COLORREF StateColour(int state) {
    // Red grows by 40 with each state number while green and blue stay fixed, so each button state
    // reads back as its own colour.
    return RGB(40 * state, 200, 10);
}
constexpr COLORREF kBorder = RGB(255, 0, 0);
constexpr COLORREF kFill = RGB(0, 0, 255);
// The open call returns a dummy handle of 1; drawing paints the drop-down button with its state's
// colour; the colour query gives kBorder for the border colour property and kFill for any other.
const ThemeFunctions kFakeTheme{
    [](HWND, LPCWSTR) { return reinterpret_cast<HTHEME>(1); },
    [](HTHEME) -> HRESULT { return S_OK; },
    [](HTHEME, HDC dc, int part, int state, LPCRECT rc, LPCRECT) -> HRESULT {
        // Any other part gets E_FAIL and nothing is drawn for it.
        if (part != CP_DROPDOWNBUTTON)
            return E_FAIL;
        HBRUSH b = CreateSolidBrush(StateColour(state));
        FillRect(dc, rc, b);
        DeleteObject(b);
        return S_OK;
    },
    [](HTHEME, int, int, int prop, COLORREF* c) -> HRESULT {
        *c = prop == TMT_BORDERCOLOR ? kBorder : kFill;
        return S_OK;
    },
    []() -> BOOL { return TRUE; },
    [](LPWSTR, int, LPWSTR, int, LPWSTR, int) -> HRESULT { return E_FAIL; },
};

// The drop-down's grip is drawn off screen and copied to the bottom-right
// corner: the window shows exactly what the classic grip draws there.
TEST_F(ComboTest, DropDownGripLandsInItsCorner) {
    CVisualStyles::OverrideForTesting(nullptr, 0);
    Make();
    combo.AddItem(L"a");
    combo.AddItem(L"b");
    SetForegroundWindow(parent.m_hWnd);
    ClickWithInput(combo.m_hWnd, {20, 12});
    ASSERT_TRUE(PumpUntil([&] { return combo.IsDropped(); }));
    const HWND drop = combo.GetDropWnd()->m_hWnd;
    // The drop-down is invalidated, erased and painted at once, so the capture holds a complete
    // frame.
    RedrawWindow(drop, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
    const RECT grip = combo.GetDropWnd()->GetGripRect();
    const int cx = grip.right - grip.left, cy = grip.bottom - grip.top;

    const Capture shown(drop);
    const CClientDC screen(nullptr);
    const CMemoryDC expected(screen);
    int differ = 0;
    {
        const CBitmapHandle bitmap(CreateCompatibleBitmap(screen, cx, cy));
        const CSelectObject select(expected, bitmap);
        RECT all{0, 0, cx, cy};
        // The magenta background shows every pixel that the grip leaves undrawn, so those must
        // match as well.
        FillSolidRect(expected, all, RGB(255, 0, 255)); // shows where nothing is drawn
        DrawFrameControl(expected, &all, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        // Each pixel of the grip area in the window is compared with the same pixel of the classic
        // grip drawn at that size; any difference adds one.
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                differ += shown.At(grip.left + x, grip.top + y) != GetPixel(expected, x, y);
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(ComboTest, ThemedFaceDrawsTheButtonStateAndBorder) {
    // The fake theme stands in for the real one, so each state's colour can be read back exactly.
    CVisualStyles::OverrideForTesting(&kFakeTheme, 1);
    Make();
    combo.AddItem(L"x");
    const RECT b = combo.GetButtonRect();
    const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    EXPECT_EQ(PixelAt(combo.m_hWnd, 0, 0), kBorder);
    EXPECT_EQ(PixelAt(combo.m_hWnd, x, y), StateColour(CBXS_NORMAL));
    // A mouse move sent over the button's centre makes it hot.
    combo.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    EXPECT_TRUE(combo.IsButtonHot());
    EXPECT_EQ(PixelAt(combo.m_hWnd, x, y), StateColour(CBXS_HOT));
    // The first F4 opens the list and the button shows pressed; the second closes it again.
    Key(VK_F4);
    EXPECT_EQ(PixelAt(combo.m_hWnd, x, y), StateColour(CBXS_PRESSED));
    Key(VK_F4);
    // The 50 ms check finds the pointer elsewhere and clears the hot state.
    SetCursorPos(0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !combo.IsButtonHot(); }));
    EnableWindow(combo.m_hWnd, FALSE);
    EXPECT_EQ(PixelAt(combo.m_hWnd, x, y), StateColour(CBXS_DISABLED));
    // The text area at x 5 shows the fill colour from the theme's colour query.
    EXPECT_EQ(PixelAt(combo.m_hWnd, 5, y), kFill);
}

} // namespace
