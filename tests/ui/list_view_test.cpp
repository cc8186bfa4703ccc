// The movie list view as a real window in this process, built through the
// program's document template: rows from the records and back, check marks
// by posted clicks, Del through the accelerators, Open URL through the view's
// shell seam, command states of the two menus, and download runs against the
// stand-in site through real WinInet, watched tick by tick.
#include "framework/accel.h"
#include "framework/frame.h"
#include "main_window_fixture.h"
#include "res/resource.h"
#include "standin/server.h"
#include "support/capture_win.h"
#include "support/input_win.h"
#include "support/pump_win.h"
#include "support/text.h"
#include "ui/maker_site.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using namespace tb::test;

class ListView : public tb::test::MainWindowTest {
protected:
    ListView() : MainWindowTest(L"tb_list_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, site.WideRoot());
        made.SetDefaultProjectPath(DefaultProject());
        UseScratchOutput(made);
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        list = &view->m_listMovies;
        view->m_shellOpen = [this](const std::wstring& target) { opened.push_back(target); };
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE);
        frame->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (doc)
            doc->StopDownload();
        MainWindowTest::TearDown();
    }

    // Adds movies by address (titles "T<address>") and shows them.
    std::vector<MoviePtr> AddMovies(const std::vector<std::wstring>& urls) {
        std::vector<MoviePtr> added;
        for (const std::wstring& url : urls) {
            if (!reader.m_pages.count(url))
                reader.m_pages[url] = {L"T" + url, L""};
            added.push_back(doc->m_movies.AddMovie(url));
        }
        doc->UpdateAllViews(nullptr);
        return added;
    }
    // A movie whose video is `movie` on the stand-in site (a wrong token: 404).
    MoviePtr AddSiteMovie(const standin::Movie& movie, bool badToken = false) {
        const std::wstring url = site.WideRoot() + L"watch?v=" + Widen(movie.id);
        std::wstring video = site.WideRoot() + Widen(standin::VideoTarget(movie));
        if (badToken)
            video.replace(video.find(L"&t=") + 3, 1, L"#");
        reader.m_pages[url] = {Widen(movie.title), video};
        return doc->m_movies.AddMovie(url);
    }

    std::wstring Text(int row, int column) const { return list->GetCellText(row, column); }
    std::vector<std::wstring> Column(int column) const {
        std::vector<std::wstring> texts;
        for (int row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(Text(row, column));
        return texts;
    }
    void Select(const std::vector<int>& rows) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(list->m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&none));
        for (int row : rows) {
            LVITEMW item{};
            item.stateMask = item.state = LVIS_SELECTED;
            SendMessageW(list->m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        }
    }
    // A posted left click at the centre of a cell, as the mouse gives it.
    void PostCellClick(int row, int column) {
        RECT rc{};
        ASSERT_TRUE(list->GetCellRect(row, column, rc));
        PostClick(list->m_hWnd, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        App().PumpWaitingMessages();
    }
    void PostHeaderClick(int column) {
        HWND header = reinterpret_cast<HWND>(SendMessageW(list->m_hWnd, LVM_GETHEADER, 0, 0));
        RECT rc{};
        Header_GetItemRect(header, column, &rc);
        PostClick(header, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        App().PumpWaitingMessages();
    }
    void PressKey(UINT vk) {
        SetFocus(list->m_hWnd);
        PostMessageW(list->m_hWnd, WM_KEYDOWN, vk, 1);
        PostMessageW(list->m_hWnd, WM_KEYUP, vk, 0xC0000001);
        App().PumpWaitingMessages();
    }
    bool Enabled(HMENU popup, UINT id) {
        frame->UpdateMenuStates(popup);
        const UINT state = GetMenuState(popup, id, MF_BYCOMMAND);
        return state != 0xFFFFFFFF && !(state & (MF_DISABLED | MF_GRAYED));
    }

    void DoubleClickRow(int row) {
        NMITEMACTIVATE dbl{};
        dbl.hdr = {list->m_hWnd, IDC_MOVIE_LIST, static_cast<UINT>(NM_DBLCLK)};
        dbl.iItem = row;
        SendMessageW(view->m_hWnd, WM_NOTIFY, IDC_MOVIE_LIST, reinterpret_cast<LPARAM>(&dbl));
    }
    // The texts of a message box's labels, one after the other.
    static std::wstring StaticTexts(HWND box) {
        std::wstring texts;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM data) {
                wchar_t cls[16] = {};
                GetClassNameW(child, cls, 16);
                if (_wcsicmp(cls, L"Static") == 0)
                    *reinterpret_cast<std::wstring*>(data) += TextOf(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&texts));
        return texts;
    }

    standin::Server site;
    tb::test::PageMapReader reader;
    CXListCtrl* list = nullptr;
    std::vector<std::wstring> opened;
    std::thread helper;
};

TEST_F(ListView, FiveColumnsWithTheirHeaderImagesAndTheyStayAfterNewAndOpen) {
    auto checkColumns = [&] {
        HWND header = reinterpret_cast<HWND>(SendMessageW(list->m_hWnd, LVM_GETHEADER, 0, 0));
        ASSERT_EQ(Header_GetItemCount(header), 5);
        struct Want {
            const wchar_t* text;
            int width, format, image;
        };
        // The address and title columns share the room the others leave
        // (their defaults, 150 and 80, are their least).
        const Want want[] = {{L"", 25, HDF_CENTER, 1},
                             {L"URL", -150, HDF_LEFT, 0},
                             {L"Title", -80, HDF_LEFT, 0},
                             {L"Size", 80, HDF_CENTER, 0},
                             {L"Status", 80, HDF_CENTER, 0}};
        int total = 0;
        for (int i = 0; i < 5; ++i) {
            wchar_t text[32] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_IMAGE;
            item.pszText = text;
            item.cchTextMax = 32;
            Header_GetItem(header, i, &item);
            EXPECT_STREQ(text, want[i].text) << i;
            if (want[i].width > 0) {
                EXPECT_EQ(item.cxy, want[i].width) << i;
            } else {
                EXPECT_GT(item.cxy, -want[i].width) << i;
            }
            total += item.cxy;
            EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, want[i].format) << i;
            EXPECT_TRUE(item.fmt & HDF_IMAGE) << i;
            EXPECT_EQ(item.iImage, want[i].image) << i;
        }
        EXPECT_NE(Header_GetImageList(header), nullptr);
        // No part of the list is left empty, only room for a scroll bar.
        RECT client{};
        GetClientRect(list->m_hWnd, &client);
        EXPECT_EQ(total + GetSystemMetrics(SM_CXVSCROLL), client.right);
    };
    checkColumns();

    // A saved project of two movies; then a new one with two others. Opening
    // the file must show its movies although the counts agree.
    AddMovies({L"a", L"b"});
    const std::wstring project = (folder / L"Two.torvane").wstring();
    ASSERT_TRUE(doc->DoSave(project));
    App().OnFileNew();
    EXPECT_EQ(list->GetItemCount(), 0);
    checkColumns();
    AddMovies({L"c", L"d"});
    ASSERT_NE(App().GetDocTemplate()->OpenDocumentFile(project), nullptr);
    // Shown in the file's order, as they were when saved.
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b", L"a"}));
    checkColumns();
}

// The address and title columns grow and shrink with the window until the
// user gives a width; from then on the user's widths stay, and only they are
// stored for the next start.
TEST_F(ListView, ColumnsFillTheWindowUntilTheUserGivesAWidth) {
    auto width = [&](int c) { return ListView_GetColumnWidth(list->m_hWnd, c); };
    auto resize = [&](int cx) {
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, cx, 600, SWP_NOZORDER | SWP_NOMOVE);
        App().PumpWaitingMessages();
    };
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\ListViewColumns";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    view->SetColumnStore(key, L"Widths");
    // The columns fill the list, leaving room for a scroll bar only.
    auto fills = [&] {
        RECT client{};
        GetClientRect(list->m_hWnd, &client);
        int total = GetSystemMetrics(SM_CXVSCROLL);
        for (int c = 0; c < 5; ++c)
            total += width(c);
        return total == client.right;
    };
    const int url = width(1), title = width(2);
    resize(1300);
    EXPECT_GT(width(1), url);
    EXPECT_GT(width(2), title);
    EXPECT_EQ(width(3), 80);
    EXPECT_TRUE(fills());
    EXPECT_FALSE(view->SaveColumnWidths()); // fitted widths are not the user's
    resize(500);                            // the address keeps its least width, the title the rest
    EXPECT_EQ(width(1), 150);
    EXPECT_GE(width(2), 80);
    EXPECT_TRUE(fills());

    resize(1300);
    ListView_SetColumnWidth(list->m_hWnd, 2, 120); // the user drags a divider
    resize(900);
    EXPECT_EQ(width(2), 120);
    const int userUrl = width(1);
    resize(1400);
    EXPECT_EQ(width(1), userUrl);
    EXPECT_TRUE(view->SaveColumnWidths());
    view->SetColumnStore(L"", L"");
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// A row holds the whole height of its text: at 96 and 144 DPI an address of
// underscores (an address's "_" is what vanished) shows them, their lowest
// pixels inside the row and above its grid line, and the row is at least as
// high as the font's full height.
TEST_F(ListView, RowsHoldTheTextsFullHeightAtEveryDpi) {
    const std::wstring underscores = L"__________";
    AddMovies({underscores});
    for (int dpi : {144, 96}) {
        SCOPED_TRACE(dpi);
        view->OnDpiChanged(dpi);
        RedrawWindow(list->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT cell{};
        ASSERT_TRUE(list->GetCellRect(0, 1, cell));
        TEXTMETRICW tm{};
        SIZE extent{};
        {
            HDC dc = GetDC(list->m_hWnd);
            HGDIOBJ old = SelectObject(
                dc, reinterpret_cast<HFONT>(SendMessageW(list->m_hWnd, WM_GETFONT, 0, 0)));
            GetTextMetricsW(dc, &tm);
            GetTextExtentPoint32W(dc, underscores.c_str(), static_cast<int>(underscores.size()),
                                  &extent);
            SelectObject(dc, old);
            ReleaseDC(list->m_hWnd, dc);
        }
        EXPECT_GE(cell.bottom - cell.top, tm.tmHeight + tm.tmExternalLeading + 2);
        const tb::test::Capture shot(list->m_hWnd, tb::test::Capture::From::PrintWindow);
        // The dark pixels of the address's text: the underscores' lowest
        // row lies inside the cell, above the line at its bottom.
        int lowest = -1, dark = 0;
        for (int y = cell.top; y < cell.bottom + 4; ++y)
            for (int x = cell.left + 2; x < cell.right - 2; ++x) {
                const COLORREF c = shot.At(x, y);
                if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 90) {
                    ++dark;
                    lowest = std::max(lowest, y);
                }
            }
        EXPECT_GT(dark, 20);
        EXPECT_LT(lowest, cell.bottom - 1);
        // That lowest row is the underscores' line, drawn along most of the
        // text's width, not a cut-off remnant.
        int bottomRow = 0;
        for (int x = cell.left + 2; x < cell.right - 2; ++x) {
            const COLORREF c = shot.At(x, lowest);
            bottomRow += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 90;
        }
        EXPECT_GT(bottomRow, extent.cx / 2) << lowest;
    }
}

TEST_F(ListView, RowsShowTheRecordsInEnumerationOrderAndFollowTheirChanges) {
    auto movies = AddMovies({L"u0", L"u1", L"u2"});
    movies[0]->m_dwSize = 1048577;
    movies[0]->m_nStatus = Completed;
    movies[1]->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    // Newest first within the key group.
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"u2", L"u1", L"u0"}));
    EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"Tu2", L"Tu1", L"Tu0"}));
    EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"", L"", L" 1.00MB"}));
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"Ready", L"Ready", L"Completed"}));
    EXPECT_EQ(Text(0, 0), L"");
    for (int row = 0; row < 3; ++row) {
        const XListCell* url = list->GetCell(row, 1);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->strTip, L"T" + Text(row, 1));
        EXPECT_EQ(list->GetCell(row, 2)->strTip, Text(row, 1));
        EXPECT_EQ(list->GetCell(row, 3)->strTip, Text(row, 2));
        EXPECT_EQ(list->GetCellCheck(row, 0), row == 1 ? 1 : 0);
        EXPECT_EQ(view->GetRowMovie(row), movies[2 - row].get());
        EXPECT_EQ(list->GetRowAppData(row),
                  reinterpret_cast<std::uintptr_t>(movies[2 - row].get()));
    }
    // Records to list on the next update: same rows, new values.
    movies[2]->m_bChecked = 1;
    movies[2]->m_nStatus = Failed;
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(list->GetCellCheck(0, 0), 1);
    EXPECT_EQ(Text(0, 4), L"Failed");
}

TEST_F(ListView, CheckMarksGoFromClicksAndTheHeaderIntoTheRecords) {
    auto movies = AddMovies({L"u0", L"u1", L"u2"}); // rows: u2, u1, u0
    PostCellClick(1, 0);
    EXPECT_EQ(movies[1]->m_bChecked.load(), 1);
    EXPECT_EQ(list->GetCellCheck(1, 0), 1);
    // Already selected and focused: a second click still toggles both.
    PostCellClick(1, 0);
    EXPECT_EQ(movies[1]->m_bChecked.load(), 0);
    // A click elsewhere in the row selects it and leaves the mark.
    PostCellClick(2, 2);
    EXPECT_EQ(movies[0]->m_bChecked.load(), 0);

    PostHeaderClick(0);
    EXPECT_EQ(list->GetHeaderCheck(0), 2);
    for (const MoviePtr& m : movies)
        EXPECT_EQ(m->m_bChecked.load(), 1);
    PostHeaderClick(0);
    for (const MoviePtr& m : movies)
        EXPECT_EQ(m->m_bChecked.load(), 0);
    // Columns without a check-all box sort the rows and change no mark.
    movies[0]->m_bChecked = 1;
    PostHeaderClick(2);
    EXPECT_EQ(view->GetRowMovie(0), movies[0].get());
    for (std::size_t i = 0; i < movies.size(); ++i)
        EXPECT_EQ(movies[i]->m_bChecked.load(), i == 0 ? 1 : 0);
    PostHeaderClick(2);
    PostHeaderClick(2); // the list's own order again
    EXPECT_EQ(view->GetRowMovie(0), movies[2].get());

    // A row that becomes selected hands its box's state to its record.
    Select({});
    list->SetCellCheck(0, 0, 1);
    Select({0});
    EXPECT_EQ(movies[2]->m_bChecked.load(), 1);
}

TEST_F(ListView, DelRemovesTheSelectedRowsAndTheirMoviesAndNothingElse) {
    auto movies = AddMovies({L"a", L"b", L"c", L"d", L"e"}); // rows: e d c b a
    movies[0]->m_bChecked = 1;                               // a
    movies[3]->m_bChecked = 1;                               // d
    doc->UpdateAllViews(nullptr);
    Select({});
    PressKey(VK_DELETE);
    EXPECT_EQ(list->GetItemCount(), 5);

    Select({1, 3}); // d and b
    PressKey(VK_DELETE);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"e", L"c", L"a"}));
    EXPECT_EQ(doc->m_movies.GetCount(), 3u);
    EXPECT_EQ(list->GetCellCheck(2, 0), 1); // a keeps its mark
    EXPECT_EQ(list->GetCellCheck(0, 0), 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view->GetRowMovie(row)->GetUrl(), Text(row, 1));
}

TEST_F(ListView, DeletingOneOfTwoRowsWithTheSameAddressDropsBothRows) {
    auto movies = AddMovies({L"same", L"other", L"same"}); // rows: same other same
    std::weak_ptr<CYoutubeFile> first = movies[0], last = movies[2];
    movies.clear();
    Select({0});
    frame->RunCommand(ID_MOVIES_DELETE);
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"other"});
    EXPECT_EQ(doc->m_movies.GetCount(), 1u);
    // No row holds the removed records any more: only the Delete's step,
    // kept for Undo, and once the list goes, that goes too.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(last.use_count(), 1);
    doc->DeleteContents();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(last.expired());
}

TEST_F(ListView, DelOfManyRowsLeavesWhatRowByRowLeavesAndAddsJoinInTheirPlaces) {
    // Thousands of movies, every address three times, a few checked.
    std::vector<std::wstring> urls;
    for (int i = 0; i < 3000; ++i)
        urls.push_back(L"u" + std::to_wstring(i % 1000));
    auto movies = AddMovies(urls);
    for (std::size_t i = 0; i < movies.size(); i += 7)
        movies[i]->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    movies.clear();
    ASSERT_EQ(list->GetItemCount(), 3000);

    // Every fifth row and the last one: the addresses on them leave, with
    // every other row of the same address; what stays keeps its order.
    std::vector<int> picked;
    for (int row = 0; row < 3000; row += 5)
        picked.push_back(row);
    picked.push_back(2999);
    Select(picked);
    std::set<std::wstring> gone;
    for (int row : picked)
        gone.insert(Text(row, 1));
    std::vector<std::wstring> kept;
    for (const std::wstring& url : Column(1))
        if (!gone.count(url))
            kept.push_back(url);
    PressKey(VK_DELETE);
    EXPECT_EQ(Column(1), kept);
    EXPECT_EQ(doc->m_movies.GetCount(), kept.size());
    EXPECT_TRUE(list->GetSelectedRows().empty());
    auto expectRowsAreTheCollection = [&] {
        std::vector<std::wstring> walked;
        doc->m_movies.Walk([&](const MoviePtr& m) {
            walked.push_back(m->GetUrl());
            return true;
        });
        EXPECT_EQ(Column(1), walked);
        for (int row = 0; row < list->GetItemCount(); ++row) {
            ASSERT_EQ(view->GetRowMovie(row)->GetUrl(), Text(row, 1));
            EXPECT_EQ(list->GetCellCheck(row, 0), view->GetRowMovie(row)->m_bChecked.load());
        }
    };
    expectRowsAreTheCollection();

    // Movies added into the long list take the freed keys at the heads of
    // their chains: their rows join where the collection has them, and a
    // selected row stays selected on its movie.
    const int marked = 10;
    const std::wstring markedUrl = Text(marked, 1);
    Select({marked});
    AddMovies({L"new 1", L"new 2", L"new 3"});
    expectRowsAreTheCollection();
    const std::vector<int> selected = list->GetSelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(Text(selected.front(), 1), markedUrl);
}

TEST_F(ListView, OpenUrlOpensOnlyTheTopmostSelectedRowThroughTheShell) {
    const std::wstring a = L"http://a.example/watch?v=a", b = L"https://b.example/watch?v=b",
                       c = L"HTTP://c.example:8080/watch?v=c&x=%3D", d = L"http://[::1]/d";
    AddMovies({a, b, c, d}); // rows: d c b a
    frame->RunCommand(ID_MOVIES_OPEN_URL);
    EXPECT_TRUE(opened.empty());
    Select({3, 1, 2});
    frame->RunCommand(ID_MOVIES_OPEN_URL);
    EXPECT_EQ(opened, std::vector<std::wstring>{c});
    // A double click on a row is Open URL too.
    Select({0});
    DoubleClickRow(0);
    EXPECT_EQ(opened, (std::vector<std::wstring>{c, d}));
}

TEST_F(ListView, AnAddressThatIsNotAWebAddressNeverReachesTheShellAndIsNamed) {
    // What a shared project can hold as a movie's address.
    const std::wstring hostile[] = {
        L"C:\\Windows\\System32\\calc.exe",
        L"\\\\host\\share\\x.exe",
        L"http://a.example/watch?v=a\" --load-extension=\\\\host\\x",
        L"ms-settings:privacy",
        L"file:///C:/Windows/System32/calc.exe",
    };
    for (const std::wstring& address : hostile) {
        AddMovies({address});
        int row = 0;
        while (row < list->GetItemCount() && Text(row, 1) != address)
            ++row;
        ASSERT_LT(row, list->GetItemCount());
        Select({row});
        std::wstring message;
        helper = std::thread([&] {
            WaitUntil([&] { return FindWindowW(L"#32770", L"Torvane Brenlow") != nullptr; });
            if (HWND box = FindWindowW(L"#32770", L"Torvane Brenlow")) {
                message = StaticTexts(box);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        });
        DoubleClickRow(row);
        helper.join();
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_NE(message.find(L"\"" + address + L"\" is not a web address"), std::wstring::npos)
            << message;
    }
}

TEST_F(ListView, WebLinksOpenTheMakersPagesThroughTheShell) {
    for (UINT id : {ID_LINK_HOME, ID_LINK_PRODUCT, ID_LINK_CONTACT})
        frame->RunCommand(id);
    EXPECT_EQ(opened,
              (std::vector<std::wstring>{kMakerSite, kMakerProductPage, kMakerContactPage}));
}

TEST_F(ListView, ASystemColourChangeReachesTheListAndItsHeader) {
    // The system tells only top-level windows; the list and its header sit
    // below the frame and the view, and must still take the new colours.
    constexpr COLORREF kStale = RGB(1, 2, 3);
    list->m_clrWindow = list->m_clrHighlight = list->m_clrGrayText = kStale;
    list->m_wndHeader.m_clrBtnFace = kStale;
    SendMessageW(frame->m_hWnd, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(list->m_clrWindow, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(list->m_clrHighlight, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(list->m_clrGrayText, GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(list->m_wndHeader.m_clrBtnFace, GetSysColor(COLOR_BTNFACE));
}

TEST_F(ListView, DeleteAndOpenUrlAreEnabledInBothMenusWithOrWithoutASelection) {
    // The main window shows its commands on the ribbon; menu 128 is still the
    // program's menu resource, enabled by the same routing.
    HMENU mainMenu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    HMENU context = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_EDIT));
    HMENU menus[] = {GetSubMenu(mainMenu, 0), GetSubMenu(context, 0)};
    auto ribbonEnabled = [&](UINT id) {
        frame->OnIdleUpdateCmdUI();
        CRibbonButton* button = frame->m_wndRibbonBar.FindByID(id);
        return button && button->IsEnabled();
    };
    AddMovies({L"a", L"b"});
    for (bool selected : {false, true}) {
        Select(selected ? std::initializer_list<int>{1} : std::initializer_list<int>{});
        for (HMENU menu : menus) {
            EXPECT_TRUE(Enabled(menu, ID_MOVIES_DELETE)) << selected;
            if (menu == menus[1]) {
                EXPECT_TRUE(Enabled(menu, ID_MOVIES_OPEN_URL)) << selected;
            }
        }
        EXPECT_TRUE(ribbonEnabled(ID_MOVIES_DELETE)) << selected;
    }
    // During a run too.
    frame->RunCommand(ID_DOWNLOAD_START);
    EXPECT_TRUE(Enabled(menus[0], ID_MOVIES_DELETE));
    EXPECT_TRUE(Enabled(menus[1], ID_MOVIES_DELETE));
    EXPECT_FALSE(Enabled(menus[1], ID_DOWNLOAD_START));
    EXPECT_TRUE(ribbonEnabled(ID_MOVIES_DELETE));
    DestroyMenu(context);
    DestroyMenu(mainMenu);
}

// A movie of the test's own, served `pieceBytes` every `delay`.
standin::Movie SlowMovie(standin::Server& site, const char* id, std::uint64_t size,
                         std::size_t pieceBytes, std::chrono::milliseconds delay) {
    standin::Movie movie{id, "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                         std::string("Slow ") + id, size};
    site.AddMovie(movie);
    standin::FaultSpec rate;
    rate.kind = standin::Fault::Trickle;
    rate.pieceBytes = pieceBytes;
    rate.delay = delay;
    site.SetFault("/" + standin::VideoTarget(movie), rate);
    return movie;
}

TEST_F(ListView, RunTicksShowWaitingThenTheBarThenCompletedOrFailed) {
    // Rows in enumeration order: slow (key 1) first, then the broken one (key 0).
    MoviePtr broken = AddSiteMovie(standin::Catalogue()[0], true);
    const standin::Movie slowMovie = SlowMovie(site, "slowslow001", 3 * 1048576 + 17, 65536, 40ms);
    MoviePtr slow = AddSiteMovie(slowMovie);
    slow->m_bChecked = broken->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    ASSERT_EQ(view->GetRowMovie(0), slow.get());

    frame->RunCommand(ID_DOWNLOAD_START);
    // The queued statuses show at a tick; then the bar with the size text
    // while the other movie waits.
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }));
    EXPECT_EQ(Text(0, 3), FormatMovieSize(static_cast<std::uint32_t>(slowMovie.size)));
    EXPECT_EQ(Text(1, 4), L"Waiting");
    ASSERT_TRUE(PumpUntil([&] {
        const XListCell* cell = list->GetCell(0, 4);
        return cell && cell->nPercent > 0 && cell->nPercent < 100;
    }));
    EXPECT_EQ(list->GetCell(0, 4)->strProgressFormat, L"%d %%");

    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    EXPECT_FALSE(list->IsCellProgressShown(0, 4));
    EXPECT_EQ(Text(0, 4), L"Completed");
    EXPECT_EQ(list->GetCellCheck(0, 0), 0);
    EXPECT_FALSE(list->IsCellProgressShown(1, 4));
    EXPECT_EQ(Text(1, 4), L"Failed");
    EXPECT_EQ(list->GetCellCheck(1, 0), 1);
    EXPECT_TRUE(frame->IsCommandEnabled(ID_DOWNLOAD_START));
}

TEST_F(ListView, StopShowsCancelledAndTheRestoredStatusesAtOnce) {
    MoviePtr waiting = AddSiteMovie(standin::Catalogue()[1]);
    MoviePtr slow = AddSiteMovie(SlowMovie(site, "slowslow002", 8 * 1048576, 4096, 50ms));
    waiting->m_nStatus = Failed;
    slow->m_bChecked = waiting->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }));
    EXPECT_EQ(Text(1, 4), L"Waiting");

    frame->RunCommand(ID_DOWNLOAD_STOP);
    // No tick in between: the stop itself updated the rows.
    EXPECT_FALSE(list->IsCellProgressShown(0, 4));
    EXPECT_EQ(Text(0, 4), L"Cancelled");
    EXPECT_EQ(Text(1, 4), L"Failed");
    EXPECT_TRUE(frame->IsCommandEnabled(ID_DOWNLOAD_START));
}

TEST_F(ListView, DeletingTheDownloadingMovieDropsItsRowAtOnceAndTheRunGoesOn) {
    MoviePtr next = AddSiteMovie(standin::Catalogue()[4]);
    MoviePtr slow = AddSiteMovie(SlowMovie(site, "slowslow003", 2 * 1048576, 65536, 40ms));
    slow->m_bChecked = next->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    std::weak_ptr<CYoutubeFile> deleted = slow;
    slow.reset();
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }));

    Select({0});
    PressKey(VK_DELETE);
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(view->GetRowMovie(0), next.get());
    // The worker still holds its record, so nothing it writes lands in freed
    // memory; it lets go of it, and only the Delete's step (kept for Undo)
    // holds it afterwards.
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    EXPECT_EQ(deleted.use_count(), 1);
    EXPECT_EQ(Text(0, 4), L"Completed");
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Four at once from a throttled site: four rows show bars at the same tick,
// every bar moves, the fifth movie starts in a slot freed, and each file is
// the site's video byte for byte.
TEST_F(ListView, FourAtOnceEachRowShowsItsOwnMovingBarAndEachFileIsWhole) {
    doc->SetSettingsKey(L"Software\\TorvaneBrenlowTests\\ListView");
    doc->SetSimultaneousDownloads(4);
    std::vector<standin::Movie> served;
    std::vector<MoviePtr> movies;
    for (int i = 0; i < 5; ++i) {
        const std::string id = "atonce00" + std::to_string(i);
        served.push_back(SlowMovie(site, id.c_str(), 1048576 + 7 * i, 32768, 40ms));
        movies.push_back(AddSiteMovie(served.back()));
        movies.back()->m_bChecked = 1;
    }
    doc->UpdateAllViews(nullptr);
    frame->RunCommand(ID_DOWNLOAD_START);
    std::vector<int> barRows;
    ASSERT_TRUE(PumpUntil([&] {
        barRows.clear();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->IsCellProgressShown(row, 4) == 1)
                barRows.push_back(row);
        }
        return barRows.size() == 4;
    }));
    std::vector<int> first;
    for (int row : barRows)
        first.push_back(list->GetCell(row, 4)->nPercent);
    ASSERT_TRUE(PumpUntil([&] {
        for (std::size_t i = 0; i < barRows.size(); ++i) {
            const XListCell* cell = list->GetCell(barRows[i], 4);
            if (list->IsCellProgressShown(barRows[i], 4) == 1 && cell->nPercent <= first[i])
                return false;
        }
        return true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    for (std::size_t i = 0; i < movies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(movies[i]->m_nStatus.load(), Completed);
        EXPECT_TRUE(FileBytes(movies[i]->m_strFilePath) ==
                    standin::VideoBytes(served[i].id, served[i].size));
    }
}

TEST_F(ListView, TwoMoviesWithTheSameTitleGiveTwoFiles) {
    standin::Movie a = standin::Catalogue()[0], b = standin::Catalogue()[2];
    b.title = a.title;
    MoviePtr first = AddSiteMovie(a), second = AddSiteMovie(b);
    first->m_bChecked = second->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    const std::filesystem::path out = folder / L"Output";
    const std::wstring title = Widen(a.title);
    // Enumeration order is newest first: the second movie came first.
    EXPECT_EQ(second->m_strFilePath, (out / (title + L".flv")).wstring());
    EXPECT_EQ(first->m_strFilePath, (out / (title + L" (2).flv")).wstring());
    EXPECT_TRUE(FileBytes(first->m_strFilePath) == standin::VideoBytes(a.id, a.size));
    EXPECT_TRUE(FileBytes(second->m_strFilePath) == standin::VideoBytes(b.id, b.size));
}

// A worker cleared a completed movie's mark; its row still shows the box
// checked until the next refresh. Selecting the row then must not put the
// mark back, or the next Download would fetch the movie again.
TEST_F(ListView, SelectingARowWithAStaleCheckKeepsAFinishedMovieFinished) {
    std::vector<MoviePtr> added = AddMovies({L"done", L"other"});
    MoviePtr done = added[0];
    done->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    const int row = view->GetRowMovie(0) == done.get() ? 0 : 1;
    ASSERT_EQ(list->GetCellCheck(row, 0), 1);
    done->m_nStatus = Completed;
    done->m_bChecked = 0;
    Select({row});
    EXPECT_EQ(done->m_bChecked.load(), 0);
    // A click on the box is the user's word and still reaches the record.
    PostCellClick(row, 0);
    EXPECT_EQ(list->GetCellCheck(row, 0), 0);
    EXPECT_EQ(done->m_bChecked.load(), 0);
    PostCellClick(row, 0);
    EXPECT_EQ(done->m_bChecked.load(), 1);
}

// ---- The view over the list: find, show by status, sort ----

std::vector<std::wstring> Urls(const std::vector<MoviePtr>& movies) {
    std::vector<std::wstring> urls;
    for (const MoviePtr& movie : movies)
        urls.push_back(movie->m_strUrl);
    return urls;
}

// Ctrl+F reaches the find box; each typed character filters the rows at
// once, by title or address, whatever the case, accents as typed; the status
// bar counts what is shown; keys that edit the text stay in the box; Esc
// empties it and every row comes back in its place.
TEST_F(ListView, TypedFindShowsOnlyMatchingRowsAndEscBringsAllBack) {
    AddMovies({L"alpha", L"Beta", L"gamma", L"b\u00E9tail"}); // rows: bétail gamma Beta alpha
    const std::vector<std::wstring> all = Column(1);
    ASSERT_EQ(all.size(), 4u);
    Select({1});
    SetForegroundWindow(frame->m_hWnd);
    // Ctrl+F is the window's key for the find command, which puts the focus
    // in the box.
    EXPECT_EQ(FindAccelCommand(frame->GetAccelerators().Entries(), true, 'F', false, true, false),
              static_cast<unsigned>(ID_MOVIES_FIND));
    frame->RunCommand(ID_MOVIES_FIND);
    ASSERT_EQ(GetFocus(), view->GetFindBox());

    HWND box = view->GetFindBox();
    auto type = [&](wchar_t c) {
        PostMessageW(box, WM_CHAR, c, 1);
        App().PumpWaitingMessages();
    };
    type(L'B');
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b\u00E9tail", L"Beta"}));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SHOWN), L"2 of 4 shown");
    type(L'E');
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Beta"})); // "bé" is not "be"
    EXPECT_EQ(Urls(view->GetShownMovies()), (std::vector<std::wstring>{L"Beta"}));
    // The title is searched too ("T" + address), and a longer text after a
    // narrower one widens again.
    view->SetFindText(L"B\u00C9T");
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b\u00E9tail"}));
    view->SetFindText(L"tGA");
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"gamma"}));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SHOWN), L"1 of 4 shown");

    // Del and Ctrl+V in the box edit its text: no movie goes.
    SendMessageW(box, EM_SETSEL, 0, -1);
    PostMessageW(box, WM_KEYDOWN, VK_DELETE, 1);
    App().PumpWaitingMessages();
    EXPECT_EQ(view->GetFindText(), L"");
    EXPECT_EQ(doc->m_movies.GetCount(), 4u);
    EXPECT_EQ(Column(1), all);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SHOWN), L"");

    view->SetFindText(L"zzz");
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SHOWN), L"0 of 4 shown");
    PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1);
    App().PumpWaitingMessages();
    EXPECT_EQ(view->GetFindText(), L"");
    EXPECT_EQ(Column(1), all);
    // Esc in the empty box goes back to the list.
    PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1);
    App().PumpWaitingMessages();
    EXPECT_EQ(GetFocus(), list->m_hWnd);
}

// A movie that stops matching while selected leaves the selection with its
// row: commands take only what is shown. Rows leaving above the focused row
// do not move it on the screen.
TEST_F(ListView, RowsLeavingAboveTheFocusedRowLeaveItWhereItIs) {
    std::vector<std::wstring> urls;
    for (int i = 0; i < 120; ++i)
        urls.push_back(L"m" + std::to_wstring(1000 + i));
    std::vector<MoviePtr> movies = AddMovies(urls);
    view->SetShow(MovieShow::Ready);
    ASSERT_EQ(list->GetItemCount(), 120);
    // Scroll to the middle and focus a row there.
    SendMessageW(list->m_hWnd, LVM_ENSUREVISIBLE, 100, FALSE);
    const int top = static_cast<int>(SendMessageW(list->m_hWnd, LVM_GETTOPINDEX, 0, 0));
    ASSERT_GT(top, 10);
    const int focused = top + 3;
    CYoutubeFile* watched = view->GetRowMovie(focused);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list->m_hWnd, LVM_SETITEMSTATE, focused, reinterpret_cast<LPARAM>(&item));
    RECT before{};
    ASSERT_TRUE(list->GetCellRect(focused, 1, before));

    // Ten rows above it and one below complete: they leave the view.
    for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 8, top + 1, focused + 2})
        view->GetShownMovies()[static_cast<std::size_t>(row)]->m_nStatus = Completed;
    view->m_bRunning = 1;
    view->RefreshRunRows();
    view->m_bRunning = 0;
    ASSERT_EQ(list->GetItemCount(), 109);
    const int now = list->GetFocusedRow();
    ASSERT_GE(now, 0);
    EXPECT_EQ(view->GetRowMovie(now), watched);
    EXPECT_TRUE(list->IsRowSelected(now));
    RECT after{};
    ASSERT_TRUE(list->GetCellRect(now, 1, after));
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SHOWN), L"109 of 120 shown");
    // Back to All: every row, in the collection's order, the watched one still focused.
    view->SetShow(MovieShow::All);
    EXPECT_EQ(list->GetItemCount(), 120);
    EXPECT_EQ(view->GetRowMovie(list->GetFocusedRow()), watched);
    for (int row = 0; row < 120; ++row)
        ASSERT_EQ(view->GetRowMovie(row),
                  view->GetShownMovies()[static_cast<std::size_t>(row)].get());
}

// "Completed" chosen in the Show box during a run: the rows come as their
// movies complete, each showing its final status; "Active" shows the one
// downloading and lets it go when done.
TEST_F(ListView, ShowByStatusFollowsTheRunTickByTick) {
    MoviePtr quick = AddSiteMovie(standin::Catalogue()[2]);
    MoviePtr slow = AddSiteMovie(SlowMovie(site, "slowslow007", 2 * 1048576, 65536, 40ms));
    MoviePtr idle = AddSiteMovie(standin::Catalogue()[3]);
    slow->m_bChecked = quick->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    // A mouse user's choice: the Show box's selection.
    HWND show = view->GetShowBox();
    SendMessageW(show, CB_SETCURSEL, 1, 0); // Active
    SendMessageW(view->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SHOW_STATUS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(show));
    EXPECT_EQ(view->GetShow(), MovieShow::Active);
    EXPECT_EQ(list->GetItemCount(), 0);
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }));
    EXPECT_EQ(view->GetRowMovie(0), slow.get());
    view->SetShow(MovieShow::Completed);
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{L"Completed", L"Completed"}));
    EXPECT_FALSE(list->IsCellProgressShown(0, 4) || list->IsCellProgressShown(1, 4));
    view->SetShow(MovieShow::Ready);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(view->GetRowMovie(0), idle.get());
}

// A click on a header sorts by its column, the next the other way, the
// third gives the list's own order back; the arrow shows which way; the
// check-all box keeps checking; the collection and the saved file keep
// their order.
TEST_F(ListView, HeaderClicksSortWithTheArrowAndTheProjectKeepsItsOrder) {
    std::vector<MoviePtr> movies = AddMovies({L"s1", L"s2", L"s3", L"s4"});
    const std::uint64_t sizes[] = {9500000, 10000000, 0, 5ull << 30};
    for (std::size_t i = 0; i < movies.size(); ++i)
        movies[i]->SetSize(sizes[i]);
    doc->UpdateAllViews(nullptr);
    const std::vector<std::wstring> own = Column(1);
    const std::filesystem::path before = folder / L"before.torvane",
                                after = folder / L"after.torvane";
    ASSERT_TRUE(doc->OnSaveDocument(before.wstring()));

    HWND header = reinterpret_cast<HWND>(SendMessageW(list->m_hWnd, LVM_GETHEADER, 0, 0));
    auto format = [&](int column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    };
    // Pixels of the arrow's widest and narrowest rows in the Size header.
    auto arrowRows = [&](int& wide, int& point) {
        UpdateWindow(header);
        RECT rc{};
        Header_GetItemRect(header, 3, &rc);
        rc.left += list->m_wndHeader.GetSpacing();
        rc.right -= list->m_wndHeader.GetSpacing();
        const RECT arrow = CXHeaderCtrl::SortArrowRect(rc);
        Capture shot(header);
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        wide = shot.Count({arrow.left, arrow.bottom - 1, arrow.right, arrow.bottom}, ink);
        point = shot.Count({arrow.left, arrow.top, arrow.right, arrow.top + 1}, ink);
    };
    int wide = 0, point = 0;
    PostHeaderClick(3);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"s3", L"s1", L"s2", L"s4"}));
    EXPECT_EQ(format(3), HDF_SORTUP);
    arrowRows(wide, point);
    EXPECT_EQ(wide, CXHeaderCtrl::kSortArrowWidth); // up: the base at the bottom
    EXPECT_EQ(point, CXHeaderCtrl::kSortArrowWidth - 2 * (CXHeaderCtrl::kSortArrowHeight - 1));
    PostHeaderClick(3);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"s4", L"s2", L"s1", L"s3"}));
    EXPECT_EQ(format(3), HDF_SORTDOWN);
    arrowRows(wide, point);
    EXPECT_EQ(point, CXHeaderCtrl::kSortArrowWidth); // down: the base at the top
    EXPECT_EQ(wide, CXHeaderCtrl::kSortArrowWidth - 2 * (CXHeaderCtrl::kSortArrowHeight - 1));

    // The check-all box checks the rows and leaves the order.
    PostHeaderClick(0);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"s4", L"s2", L"s1", L"s3"}));
    for (const MoviePtr& movie : movies)
        EXPECT_EQ(movie->m_bChecked.load(), 1);
    EXPECT_EQ(format(0), 0);
    // Sorting by status and then by title moves the arrow.
    movies[0]->m_nStatus = Failed;
    doc->UpdateAllViews(nullptr);
    PostHeaderClick(4);
    EXPECT_EQ(format(3), 0);
    EXPECT_EQ(format(4), HDF_SORTUP);
    EXPECT_EQ(Column(4).back(), L"Ready");
    EXPECT_EQ(Column(4).front(), L"Failed");

    std::vector<std::wstring> walked;
    doc->m_movies.Walk([&](const MoviePtr& movie) {
        walked.push_back(movie->m_strUrl);
        return true;
    });
    EXPECT_EQ(walked, own);
    movies[0]->m_nStatus = Ready;
    for (const MoviePtr& movie : movies)
        movie->m_bChecked = 0;
    ASSERT_TRUE(doc->OnSaveDocument(after.wstring()));
    EXPECT_TRUE(FileBytes(before) == FileBytes(after));
    PostHeaderClick(4);
    PostHeaderClick(4);
    EXPECT_EQ(format(4), 0);
    EXPECT_EQ(Column(1), own);
}

} // namespace
