// The document, frame, view and dialogs as real windows in this process, built
// through the same document template the program uses, with a fake site: the
// dialogs are found and answered from a second thread as a user would, keys
// and commands go through the frame's routing.
#include "framework/frame.h"
#include "framework/strings.h"
#include "main_window_fixture.h"
#include "res/resource.h"
#include "res/version.h"
#include "support/memory_folder.h"
#include "ui/about_dlg.h"
#include "ui/dlg_add.h"
#include "ui/maker_site.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstring>

#include "support/pump_win.h"
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kAppTitle[] = L"Torvane Brenlow";
// The root handed to the document as its site root, and the start of the video link that FakeSite
// returns for every known page.
constexpr wchar_t kRoot[] = L"http://127.0.0.1:8080/";

using namespace tb::test;

// A visible dialog of this process with this caption.
HWND WaitOwnWindow(const std::wstring& title) {
    // Callers treat a null result as no dialog seen and return their empty results, so a missing
    // dialog fails the test's checks rather than hanging it.
    return tb::test::WaitDialog(title.c_str());
}

// What an application message box showed: its message text and which of the two system icons it
// carried.
struct Box {
    std::wstring text;
    bool stopIcon = false;
    bool exclamationIcon = false;
};

// Reads the application's message box and confirms it.
Box AnswerBox() {
    Box box;
    HWND hwnd = WaitOwnWindow(kAppTitle);
    if (!hwnd)
        return box;
    box.text = TextOf(GetDlgItem(hwnd, 0xFFFF));
    // Every child is asked for its icon; children that hold none answer null and are skipped.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (!icon)
            continue;
        // The match works because LoadIconW with no instance returns the shared system icon
        // handle, the same one the box's icon control was given.
        box.stopIcon |= icon == LoadIconW(nullptr, IDI_HAND);
        box.exclamationIcon |= icon == LoadIconW(nullptr, IDI_EXCLAMATION);
    }
    // Posted rather than sent, so this helper thread never waits on the main thread's modal loop;
    // confirming ends the box and lets the command on the main thread return.
    PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    return box;
}

// The address dialog: optionally type an address, then confirm or cancel.
struct AddDialogSeen {
    std::wstring title, prompt;
    bool focusOnOk = false;
};
// With `typed` null the address field is left as the dialog filled it; IDOK with nothing typed
// presses Enter on the focused control, so the dialog's own default-button handling is what
// confirms.
AddDialogSeen AnswerAddDialog(const std::wstring* typed, int button = IDOK) {
    AddDialogSeen seen;
    HWND dlg = WaitOwnWindow(L"Dialog");
    if (!dlg)
        return seen;
    seen.title = TextOf(dlg);
    seen.prompt = TextOf(GetDlgItem(dlg, IDC_PROMPT));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    // Keyboard focus belongs to the dialog's thread, so it is read through that thread's GUI info;
    // GetFocus here would only see the helper thread's own focus.
    GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &gui);
    seen.focusOnOk = gui.hwndFocus == GetDlgItem(dlg, IDOK);
    // Sent, not posted, so the text is in the field before the confirming message below is queued.
    if (typed)
        SendMessageW(GetDlgItem(dlg, IDC_ADDRESS), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(typed->c_str()));
    if (button == IDOK && !typed) {
        // Enter right away, as the user would press it.
        PostMessageW(gui.hwndFocus ? gui.hwndFocus : dlg, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(gui.hwndFocus ? gui.hwndFocus : dlg, WM_KEYUP, VK_RETURN, 0xC0000001);
    } else {
        // Cancel, or confirming after typing, goes straight to the dialog as a command with that
        // button's id.
        PostMessageW(dlg, WM_COMMAND, button, 0);
    }
    return seen;
}

// Watch pages by address; an unknown address fails as an unknown host does.
class FakeSite : public IWatchPageReader {
public:
    // Each address is recorded before the lookup, so a failing address still shows up in m_read;
    // any known address yields the same video link under kRoot.
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        // The lock covers the whole call, so the record and the lookup of one call stay together.
        std::lock_guard lock(m_mutex);
        m_read.push_back(url);
        auto it = m_titles.find(url);
        if (it == m_titles.end())
            throw CInternetException(12007, L"The server name could not be resolved.");
        title = it->second;
        return std::wstring(kRoot) + L"get_video?video_id=x&t=y%3d";
    }
    // Page address to title; an address missing here makes GetVideoUrl throw.
    std::map<std::wstring, std::wstring> m_titles;
    // The links the document's link lister gets, whatever page address it was asked about.
    std::vector<std::wstring> m_links;
    // Every address read, in call order, failed ones included.
    std::vector<std::wstring> m_read;
    std::mutex m_mutex;
};

class Window : public tb::test::MainWindowTest {
protected:
    Window() : MainWindowTest(L"tb_ui_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        // The site serves as the page reader, the lister copies m_links into its out-parameter,
        // and kRoot is the root.
        made.SetSite(
            &site,
            [this](const std::wstring&, std::vector<std::wstring>& links) { links = site.m_links; },
            kRoot);
        made.SetDefaultProjectPath(DefaultProject());
    }
    void TearDown() override {
        // Joined here so a test that stops at a failed ASSERT before its own join does not destroy
        // a still-joinable std::thread, which would call std::terminate; for the same reason each
        // Answer must be joined before the next one assigns `helper`.
        if (helper.joinable())
            helper.join();
        MainWindowTest::TearDown();
    }
    // Runs `answer` on a second thread while this one carries out a command.
    void Answer(std::function<void()> answer) { helper = std::thread(std::move(answer)); }

    // The ribbon shows the command; its state comes from the frame's pass.
    bool MenuEnabled(UINT id) {
        // The idle pass runs first so the ribbon button reflects the document's state now, not as
        // of an earlier pass.
        frame->OnIdleUpdateCmdUI();
        CRibbonButton* button = frame->m_wndRibbonBar.FindByID(id);
        // A command the ribbon lacks counts as disabled.
        return button && button->IsEnabled();
    }
    // One "url|title" entry per movie, in the map's enumeration order.
    std::vector<std::wstring> Urls() {
        std::vector<std::wstring> urls;
        auto pos = doc->m_movies.GetStartPosition();
        while (pos) {
            std::uint16_t key;
            MoviePtr movie;
            doc->m_movies.GetNextAssoc(pos, key, movie);
            urls.push_back(movie->m_strUrl + L"|" + movie->m_strTitle);
        }
        return urls;
    }

    FakeSite site;
    std::thread helper;
};

TEST_F(Window, AddReadsThePageAndAddsOneMovieWithItsTitle) {
    site.m_titles[L"http://127.0.0.1:8080/watch?v=abc"] = L"A Title";
    const std::wstring typed = L"http://127.0.0.1:8080/watch?v=abc";
    AddDialogSeen seen;
    // The helper starts first because ID_MOVIES_ADD opens a modal dialog and RunCommand does not
    // return until it is answered.
    Answer([&] { seen = AnswerAddDialog(&typed); });
    frame->RunCommand(ID_MOVIES_ADD);
    // The helper writes `seen`, so it is joined before `seen` is read.
    helper.join();
    EXPECT_EQ(seen.title, L"Dialog");
    EXPECT_EQ(seen.prompt, L"Input an URL of Youtube Video link.\nFor example:\n\n"
                           L"http://127.0.0.1:8080/watch?v=Xk3bT9qLm2A");
    EXPECT_TRUE(seen.focusOnOk);
    EXPECT_EQ(Urls(), std::vector<std::wstring>{typed + L"|A Title"});
}

TEST_F(Window, AddWithAnUnknownHostShowsTheSystemTextWithTheStopIconAndAddsNothing) {
    const std::wstring typed = L"http://nowhere.invalid/watch?v=abc";
    Box box;
    // Two windows come in turn on one thread: the address dialog, then the error box raised by the
    // reader's exception.
    Answer([&] {
        AnswerAddDialog(&typed);
        box = AnswerBox();
    });
    frame->RunCommand(ID_MOVIES_ADD);
    helper.join();
    EXPECT_EQ(box.text, L"The server name could not be resolved.");
    EXPECT_TRUE(box.stopIcon);
    EXPECT_TRUE(Urls().empty());
}

TEST_F(Window, EnterRightAwayConfirmsAnEmptyAddressAndCancelAddsNothing) {
    // The empty address is registered, so the reader resolves it rather than throwing.
    site.m_titles[L""] = L"";
    Answer([&] { AnswerAddDialog(nullptr); });
    frame->RunCommand(ID_MOVIES_ADD);
    helper.join();
    // The empty address went to the reader as typed and gave a movie.
    EXPECT_EQ(site.m_read, std::vector<std::wstring>{L""});
    EXPECT_EQ(Urls().size(), 1u);

    // Cancel ends the command before any page is read, so m_read stays at the one earlier read.
    Answer([&] { AnswerAddDialog(nullptr, IDCANCEL); });
    frame->RunCommand(ID_MOVIES_ADD);
    helper.join();
    EXPECT_EQ(site.m_read.size(), 1u);
}

TEST_F(Window, BatchAddAddsOneMoviePerLinkInOrderAndKeepsThoseAddedBeforeAFailure) {
    // Links 1 and 2, a duplicate of 1, a page FakeSite does not know, then 3; the unknown page
    // throws, so 3 is never read.
    site.m_links = {L"http://h/watch?v=1", L"http://h/watch?v=2", L"http://h/watch?v=1",
                    L"http://h/watch?v=broken", L"http://h/watch?v=3"};
    for (const wchar_t* id : {L"1", L"2", L"3"})
        site.m_titles[std::wstring(L"http://h/watch?v=") + id] = std::wstring(L"T") + id;
    const std::wstring typed = L"http://h/list";
    AddDialogSeen seen;
    Box box;
    // Every update of the view copies the document's run flag into the view, so
    // a flag set behind the view's back shows whether the view was refreshed.
    doc->m_bDownloading = 1;
    Answer([&] {
        seen = AnswerAddDialog(&typed);
        box = AnswerBox();
    });
    frame->RunCommand(ID_MOVIES_BATCH_ADD);
    helper.join();
    EXPECT_EQ(seen.prompt, L"Input the URL contains links of Youtube Video. All videos in this "
                           L"page will be added to task.\nFor example:\n\nhttp://127.0.0.1:8080/");
    // Read in the order given, up to the failing page; the duplicate is added too.
    EXPECT_EQ(site.m_read,
              (std::vector<std::wstring>{site.m_links.begin(), site.m_links.begin() + 4}));
    EXPECT_EQ(box.text, L"The server name could not be resolved.");
    // The three movies added before the failure stay, and the view was told.
    EXPECT_EQ(Urls().size(), 3u);
    EXPECT_EQ(view->m_bRunning, 1);
    doc->m_bDownloading = 0;
}

TEST_F(Window, DownloadAndStopSwapTheirEnabledStatesAndQueueTheCheckedMovies) {
    site.m_titles[L"u"] = L"t";
    // The only movie, checked so that starting a download queues it; it is looked up below under
    // key 0.
    doc->m_movies.AddMovie(L"u")->m_bChecked = 1;
    EXPECT_TRUE(MenuEnabled(ID_DOWNLOAD_START));
    EXPECT_FALSE(MenuEnabled(ID_DOWNLOAD_STOP));
    EXPECT_TRUE(MenuEnabled(ID_MOVIES_ADD));

    frame->RunCommand(ID_DOWNLOAD_START);
    EXPECT_FALSE(MenuEnabled(ID_DOWNLOAD_START));
    EXPECT_TRUE(MenuEnabled(ID_DOWNLOAD_STOP));
    MoviePtr movie;
    ASSERT_TRUE(doc->m_movies.Lookup(0, movie));
    // Queued; a quick worker may already have taken it up.
    const int queued = movie->m_nStatus.load();
    // Both states pass because a worker may pick the movie up before this line reads its status.
    EXPECT_TRUE(queued == Waiting || queued == Downloading) << queued;

    frame->RunCommand(ID_DOWNLOAD_STOP);
    EXPECT_TRUE(MenuEnabled(ID_DOWNLOAD_START));
    EXPECT_FALSE(MenuEnabled(ID_DOWNLOAD_STOP));
    // A movie still waiting gets its status back; one begun is cancelled.
    const int stopped = movie->m_nStatus.load();
    EXPECT_TRUE(stopped == Ready || stopped == Cancelled) << stopped;
}

TEST_F(Window, FolderCommandsUseTheDocumentsFolderSystem) {
    // The memory folder records where browsing started, what was stored and which folders were
    // opened, in place of system dialogs and the shell.
    tb::test::MemoryOutputFolder folders;
    folders.choice = L"C:\\Chosen";
    doc->SetOutputFolderSystem(&folders);
    frame->RunCommand(ID_OPTIONS_OUTPUT_FOLDER);
    EXPECT_EQ(folders.browsedFrom, std::vector<std::wstring>{L"C:\\Prog\\Output\\"});
    EXPECT_EQ(folders.stored.value_or(L""), L"C:\\Chosen");
    frame->RunCommand(ID_OPTIONS_OPEN_FOLDER);
    frame->RunCommand(ID_MOVIES_OPEN_FOLDER);
    // Both open commands open the folder just chosen.
    EXPECT_EQ(folders.opened, (std::vector<std::wstring>{L"C:\\Chosen", L"C:\\Chosen"}));
    EXPECT_EQ(doc->GetOutputFolder(), L"C:\\Chosen");
    // Detached before the local `folders` goes out of scope.
    doc->SetOutputFolderSystem(nullptr);
}

TEST_F(Window, ListCoversTheViewBelowTheFindBarAndTheTimerDrivesTheClock) {
    // A fixed frame size makes the layout checks below independent of the default window size.
    SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOMOVE);
    HWND list = GetDlgItem(view->m_hWnd, IDC_MOVIE_LIST);
    ASSERT_NE(list, nullptr);
    RECT client, listRect;
    GetClientRect(view->m_hWnd, &client);
    GetWindowRect(list, &listRect);
    // The list's screen rectangle becomes view-client coordinates; the RECT is passed as its two
    // corner POINTs.
    MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&listRect), 2);
    // The find bar above it: the find box and the Show box, inside the bar.
    RECT findRect{}, showRect{};
    GetWindowRect(view->GetFindBox(), &findRect);
    GetWindowRect(view->GetShowBox(), &showRect);
    MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&findRect), 2);
    MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&showRect), 2);
    EXPECT_TRUE(IsWindowVisible(view->GetFindBox()) && IsWindowVisible(view->GetShowBox()));
    EXPECT_GT(findRect.top, client.top);
    EXPECT_LE(findRect.bottom, listRect.top);
    EXPECT_LE(findRect.right, showRect.left);
    EXPECT_LE(showRect.right, client.right);
    EXPECT_GT(listRect.top, client.top);
    // The list starts below the find bar, but less than 60 pixels down, so the bar stays a thin
    // strip.
    EXPECT_LT(listRect.top, client.top + 60);
    EXPECT_EQ(listRect.left, client.left);
    EXPECT_EQ(listRect.right, client.right);
    EXPECT_EQ(listRect.bottom, client.bottom);
    EXPECT_GT(client.right, 300);

    // Pane 2 holds the digit string until the first timer tick writes the clock; the wait allows
    // up to 20 seconds for that tick.
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_PANE2),
              L"1234567890123456789012345678901234567890");
    ASSERT_TRUE(PumpUntil(
        [&] {
            return frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_PANE2) !=
                   L"1234567890123456789012345678901234567890";
        },
        20s));
    std::wregex clock(LR"(\d\d:\d\d:\d\d [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4})");
    EXPECT_TRUE(std::regex_match(frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_PANE2), clock))
        << frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_PANE2);
}

TEST_F(Window, HighlightedMenuItemShowsItsPromptInTheStatusBar) {
    // The menu is loaded straight from the resources; popup 0 is its first submenu.
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    HMENU popup = GetSubMenu(menu, 0);
    // The popup is announced first so the frame treats it as an open menu when the highlights
    // below arrive.
    SendMessageW(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    struct Case {
        UINT id;
        const wchar_t* prompt;
    };
    for (Case c :
         {Case{ID_MOVIES_ADD, L"Add a movie."}, Case{ID_MOVIES_BATCH_ADD, L"Batch add movies."},
          Case{ID_APP_EXIT, L"Quit the application; prompts to save documents"},
          Case{ID_DOWNLOAD_START, L""}}) {
        // The command id goes in the low word with MF_HILITE in the high word; a command with no
        // prompt must leave the message text empty.
        SendMessageW(frame->m_hWnd, WM_MENUSELECT, MAKEWPARAM(c.id, MF_HILITE),
                     reinterpret_cast<LPARAM>(popup));
        EXPECT_EQ(frame->m_wndStatusBar.GetMessageText(), c.prompt) << c.id;
    }
    // The loaded menu belongs to no window, so it is destroyed here.
    DestroyMenu(menu);
}

// A save that fails after the user agreed to it shows why and leaves the
// folder exactly as it was: the file it was to replace, and no temporary.
TEST_F(Window, FailedSaveLeavesTheFolderAsItWas) {
    site.m_titles[L"u"] = L"t";
    doc->m_movies.AddMovie(L"u");
    const std::wstring target = (folder / L"Kept.torvane").wstring();
    const std::string old = "the user's old project";
    // Shared by the second case: its prepare opens the handle and its undo closes it.
    HANDLE held = INVALID_HANDLE_VALUE;
    struct Case {
        const char* name;
        std::function<void()> prepare, undo;
        std::wstring message;
    };
    // Three ways the replace can fail, each with the message the box must show, naming the target
    // path.
    const Case cases[] = {
        {"read-only file",
         [&] {
             std::ofstream(std::filesystem::path(target), std::ios::binary) << old;
             SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         [&] { SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL); },
         L"Access to " + target + L" was denied."},
        {"held open by another program",
         [&] {
             std::ofstream(std::filesystem::path(target), std::ios::binary) << old;
             // Read sharing only, so while this handle is open the save can neither write nor
             // delete the file.
             held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         },
         [&] { CloseHandle(held); },
         L"Encountered a sharing violation while accessing " + target + L"."},
        {"a directory at the path",
         [&] { std::filesystem::create_directories(std::filesystem::path(target) / L"inside"); },
         [] {}, L"Access to " + target + L" was denied."},
    };
    // Sorted path and size pairs of everything under the folder, directories counting as size 0,
    // so a leftover temporary or a changed file shows up as a difference.
    const auto listing = [&] {
        std::vector<std::pair<std::wstring, std::uintmax_t>> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            entries.emplace_back(e.path().wstring(), e.is_regular_file() ? e.file_size() : 0);
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const auto before = listing();
        Box box;
        // A failing DoSave shows a modal box, so the helper waits for it and confirms it.
        Answer([&] { box = AnswerBox(); });
        EXPECT_FALSE(doc->DoSave(target));
        helper.join();
        // Undone right after the join and before the checks, so the read-only attribute or the
        // open handle cannot stop remove_all below.
        c.undo();
        EXPECT_TRUE(box.exclamationIcon);
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(listing(), before);
        // Only the file cases are read back; in the directory case the path is no regular file.
        if (std::filesystem::is_regular_file(target)) {
            std::ifstream in(std::filesystem::path(target), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        }
        EXPECT_EQ(doc->GetPathName(), L""); // the document keeps its previous path
        // The path is cleared so the next case starts from an empty target.
        std::filesystem::remove_all(target);
    }
}

TEST_F(Window, AboutBoxShowsVersionCopyrightAndAShrunkLink) {
    CAboutDlg dlg;
    std::wstring opened;
    // The link's opener is replaced, so the click below only records the address it would open.
    dlg.m_linkHomepage.m_open = [&](const std::wstring& url) { opened = url; };
    std::wstring version, copyright, tooltip;
    RECT linkRect{};
    SIZE textSize{};
    Answer([&] {
        HWND about = WaitOwnWindow(L"About Torvane Brenlow");
        if (!about)
            return;
        version = TextOf(GetDlgItem(about, IDC_VERSION));
        copyright = TextOf(GetDlgItem(about, IDC_COPYRIGHT));
        HWND link = GetDlgItem(about, IDC_HOMEPAGE);
        GetClientRect(link, &linkRect);
        // The text is measured in the link's own font, so the client size can be compared with the
        // size of "Homepage" as drawn.
        HDC dc = GetDC(link);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc, L"Homepage", 8, &textSize);
        SelectObject(dc, old);
        ReleaseDC(link, dc);
        SendMessageW(link, BM_CLICK, 0, 0);
        PostMessageW(about, WM_COMMAND, IDOK, 0);
    });
    // DoModal runs on this thread until the helper's posted IDOK ends it.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    helper.join();
    tooltip = dlg.m_linkHomepage.GetTooltip();
    EXPECT_EQ(version, L"Version: " + std::to_wstring(TB_VERSION_MAJOR) + L"." +
                           std::to_wstring(TB_VERSION_MINOR));
    EXPECT_EQ(copyright.rfind(L"Copyright (C) 2009-", 0), 0u) << copyright;
    // The link's client area is exactly the measured text: width and height alike.
    EXPECT_EQ(linkRect.right, textSize.cx);
    EXPECT_EQ(linkRect.bottom, textSize.cy);
    EXPECT_EQ(opened, kMakerSite);
}

TEST_F(Window, ContextMenuOpensAtTheClickWithItsItemsEnabledByTheRouting) {
    struct Item {
        UINT id;
        bool enabled;
    };
    std::vector<Item> seen;
    RECT menuRect{};
    Answer([&] {
        HWND menuWnd = nullptr;
        // Polls until the popup menu window exists and is visible.
        WaitUntil([&] {
            menuWnd = FindWindowW(L"#32768", nullptr);
            return menuWnd && IsWindowVisible(menuWnd);
        });
        if (!menuWnd)
            return;
        GetWindowRect(menuWnd, &menuRect);
        // The popup menu window hands back the menu it shows.
        auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0));
        for (UINT id : {ID_MOVIES_ADD, ID_MOVIES_BATCH_ADD, ID_DOWNLOAD_START, ID_DOWNLOAD_STOP,
                        ID_FILE_SAVE}) {
            UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
            // An id the menu does not hold (the all-ones return) counts as disabled, as does a
            // disabled or grayed item.
            seen.push_back({id, state != 0xFFFFFFFF && !(state & (MF_DISABLED | MF_GRAYED))});
        }
        // Escape closes the menu, which lets the click handler on the main thread return.
        PostMessageW(menuWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    POINT click{40, 30};
    // Sent, so this call blocks until the menu closes; that is why the helper was started first.
    SendMessageW(view->m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    helper.join();
    // The menu's top-left must sit at the click point, converted from view-client to screen
    // coordinates.
    ClientToScreen(view->m_hWnd, &click);
    EXPECT_EQ(menuRect.left, click.x);
    EXPECT_EQ(menuRect.top, click.y);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_TRUE(seen[0].enabled);  // Add: the document
    EXPECT_TRUE(seen[1].enabled);  // Batch Add: the document
    EXPECT_TRUE(seen[2].enabled);  // Download: idle
    EXPECT_FALSE(seen[3].enabled); // Stop: no run known
    EXPECT_TRUE(seen[4].enabled);  // Save: the document
}

// A shell drop of one file, as Explorer hands it to a window.
HDROP MakeDrop(const std::wstring& path) {
    // Header, path characters, then two terminating nulls for the double-null list; GMEM_ZEROINIT
    // supplies both nulls, since only the characters are copied.
    SIZE_T bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    // The file list starts right after the header and holds wide characters.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    return static_cast<HDROP>(mem);
}

TEST_F(Window, FileDroppedOnTheMainWindowOrOnTheListOpensAsTheProject) {
    const std::wstring project = (folder / L"Dropped.torvane").wstring();
    const std::wstring other = (folder / L"Other.torvane").wstring();
    for (const std::wstring& path : {project, other})
        std::ofstream(std::filesystem::path(path), std::ios::binary).write("\0\0\0\0", 4);
    // Both are taken up once the drop is over, as one drop path takes them.
    SendMessageW(frame->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(project)), 0);
    // The drop is taken up once messages are pumped, not inside SendMessageW.
    EXPECT_TRUE(PumpUntil([&] { return doc->GetPathName() == project; }));
    EXPECT_EQ(doc->GetTitle(), L"Dropped.torvane");
    EXPECT_NE(TextOf(frame->m_hWnd).find(L"Dropped.torvane"), std::wstring::npos);
    SendMessageW(view->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(other)), 0);
    // Right after the second drop the earlier project is still open; the new path appears only
    // after pumping.
    EXPECT_EQ(doc->GetPathName(), project);
    EXPECT_TRUE(PumpUntil([&] { return doc->GetPathName() == other; }));
}

TEST_F(Window, EmptyProjectFileOpensAsAnEmptyList) {
    site.m_titles[L"http://127.0.0.1:8080/watch?v=old"] = L"Old";
    doc->m_movies.AddMovie(L"http://127.0.0.1:8080/watch?v=old");
    ASSERT_EQ(Urls().size(), 1u);
    const std::wstring project = (folder / L"Empty.torvane").wstring();
    // A zero-length project file.
    std::ofstream(std::filesystem::path(project), std::ios::binary).close();
    // Opened through the document template, as a File Open would.
    ASSERT_NE(App().GetDocTemplate()->OpenDocumentFile(project), nullptr);
    EXPECT_EQ(doc->GetPathName(), project);
    // The previous project's movies must not live on under the new file's name.
    EXPECT_TRUE(Urls().empty());
}

TEST(Texts, ClockAndCopyrightLine) {
    std::tm t{};
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_mday = 3;
    t.tm_mon = 2;
    // tm_year counts from 1900 and tm_mon from zero, so 2 is the third month; the weekday comes
    // from tm_wday, not from the date.
    t.tm_year = 109;
    t.tm_wday = 2;
    EXPECT_EQ(FormatClock(t), L"14:05:09 Tuesday, March 03, 2009");
    // Midnight shows its hour as two zeros; the day and month move to the last of the year.
    t.tm_hour = 0;
    t.tm_mday = 31;
    t.tm_mon = 11;
    t.tm_wday = 6;
    EXPECT_EQ(FormatClock(t), L"00:05:09 Saturday, December 31, 2009");

    struct Case {
        int year;
        const wchar_t* line;
    };
    // A year at or before the first year, or 0, gives the single-year line; a later year gives a
    // range ending at it.
    for (Case c : {Case{2009, L"Copyright (C) 2009 Velmora Software"},
                   Case{2008, L"Copyright (C) 2009 Velmora Software"},
                   Case{0, L"Copyright (C) 2009 Velmora Software"},
                   Case{2012, L"Copyright (C) 2009-2012 Velmora Software"}})
        EXPECT_EQ(CopyrightLine(c.year), c.line) << c.year;
}

} // namespace
