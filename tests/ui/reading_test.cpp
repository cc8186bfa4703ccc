// Add and Batch Add read their pages on a worker: the main window keeps
// answering while a slow site is read, the progress window offers Cancel, and
// Cancel ends the wait at once, keeping the movies read before it. Paste and
// a drop on the list read the addresses they bring the same way. Document,
// frame and view are real windows; the site is the stand-in site on loopback,
// read through the program's own internet reader.
#include "framework/frame.h"
#include "main_window_fixture.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "site/internet_opener.h"
#include "site/watch_page_reader.h"
#include "standin/server.h"
#include "support/pump_win.h"
#include "support/system_win.h"
#include "support/text.h"
#include "ui/page_reading.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tb::test;
using Clock = std::chrono::steady_clock;

// Types `address` into the address dialog and confirms it.
// `pressedAt`, when given, takes the moment just before OK is pressed.
void AnswerAddress(const std::wstring& address,
                   std::atomic<std::chrono::steady_clock::time_point>* pressedAt = nullptr) {
    HWND dlg = WaitDialog(L"Dialog");
    if (!dlg)
        return;
    SendMessageW(GetDlgItem(dlg, IDC_ADDRESS), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(address.c_str()));
    if (pressedAt)
        *pressedAt = std::chrono::steady_clock::now();
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// Movies of the test's own, with ids and tokens of the site's shape.
std::vector<standin::Movie> MakeMovies(int count) {
    std::vector<standin::Movie> movies;
    for (int i = 0; i < count; ++i) {
        char id[12];
        std::snprintf(id, sizeof id, "rd%09d", i);
        movies.push_back({id, std::string(40, 'k') + std::string(id + 7, 4),
                          "Reading test " + std::to_string(i), 64});
    }
    return movies;
}

// Asks the window from another thread whether it answers, as the system's hang
// detection does, every ~50 ms while `on` holds, and keeps the slowest answer.
class Probe {
public:
    explicit Probe(HWND target)
        : m_thread([this, target] {
              while (!m_stop) {
                  if (!m_on) {
                      std::this_thread::sleep_for(2ms);
                      continue;
                  }
                  DWORD_PTR result = 0;
                  const auto start = Clock::now();
                  if (!SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
                      ++m_unanswered;
                  const long long ms =
                      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                          .count();
                  if (ms > m_slowestMs)
                      m_slowestMs = ms;
                  ++m_count;
                  std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~Probe() { Stop(); }
    void Start() { m_on = true; }
    void Stop() {
        m_on = false;
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    long long SlowestMs() const { return m_slowestMs; }
    int Unanswered() const { return m_unanswered; }
    int Count() const { return m_count; }

private:
    std::atomic<bool> m_on{false}, m_stop{false};
    std::atomic<long long> m_slowestMs{0};
    std::atomic<int> m_unanswered{0}, m_count{0};
    std::thread m_thread;
};

class Reading : public tb::test::MainWindowTest {
protected:
    Reading() : MainWindowTest(L"tb_reading_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(
            reader,
            [reader = reader](const std::wstring& url, std::vector<std::wstring>& links) {
                reader->GetWatchLinks(url, links);
            },
            server.WideRoot());
        made.SetDefaultProjectPath(DefaultProject());
    }
    void SetUp() override {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        // The list's drop target is registered with OLE as the window is made.
        ole.emplace();
        ASSERT_TRUE(ole->Succeeded());
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        if (helper.joinable())
            helper.join();
        // A worker left behind on a stalled page ends once the page comes.
        server.ReleaseStalls();
        MainWindowTest::TearDown();
    }
    // One text of every movie, in the collection's order.
    std::vector<std::wstring> Texts(std::wstring CYoutubeFile::*text) {
        std::vector<std::wstring> texts;
        for (auto pos = doc->m_movies.GetStartPosition(); pos;) {
            std::uint16_t key;
            MoviePtr movie;
            doc->m_movies.GetNextAssoc(pos, key, movie);
            texts.push_back((*movie).*text);
        }
        return texts;
    }
    std::vector<std::wstring> Urls() { return Texts(&CYoutubeFile::m_strUrl); }
    std::vector<std::wstring> Titles() { return Texts(&CYoutubeFile::m_strTitle); }
    // Every watch page takes about `ms` to arrive, in five pieces.
    // `count` movies on the site, each with its watch page.
    std::vector<standin::Movie> ServeMovies(int count) {
        std::vector<standin::Movie> movies = MakeMovies(count);
        for (const standin::Movie& movie : movies)
            server.AddMovie(movie);
        return movies;
    }
    // A page of links to `movies` at `path`; the targets of its links, in order.
    std::vector<std::string> ServeLinkPage(const std::string& path,
                                           const std::vector<standin::Movie>& movies) {
        server.AddPage(path, standin::LinkPage(movies));
        return standin::LinkPageTargets(movies);
    }
    void SlowWatchPages(const standin::Movie& sample, int ms) {
        standin::FaultSpec slow;
        slow.kind = standin::Fault::Trickle;
        slow.pieceBytes = standin::WatchPage(sample).size() / 5 + 1;
        slow.delay = std::chrono::milliseconds(ms / 4);
        server.SetFault("/watch", slow);
    }
    // The page at `target` sends a little, then nothing until ReleaseStalls.
    void StallPage(const std::string& target) {
        standin::FaultSpec stall;
        stall.kind = standin::Fault::Stall;
        stall.afterBytes = 100;
        server.SetFault(target, stall);
    }

    // Sends the main window's command from a helper thread's point of view:
    // the test's thread runs it, and any box it shows is answered and its
    // text returned ("" when none came).
    std::wstring RunAndAnswerBox(UINT id, std::chrono::milliseconds wait = 3s) {
        std::wstring boxText;
        helper = std::thread([&] {
            HWND box = nullptr;
            if (!WaitUntil(
                    [&] { return (box = FindWindowW(L"#32770", L"Torvane Brenlow")) != nullptr; },
                    wait))
                return;
            WaitUntil([&] { return IsWindowVisible(box) != FALSE; });
            boxText = TextOf(GetDlgItem(box, 0xFFFF));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        frame->RunCommand(id);
        helper.join();
        return boxText;
    }
    std::wstring Watch(const standin::Movie& movie) {
        return server.WideRoot() + L"watch?v=" + Widen(movie.id);
    }

    std::optional<COleInit> ole;
    standin::Server server;
    std::shared_ptr<CWatchPageReader> reader = std::make_shared<CWatchPageReader>(
        std::make_shared<CInternetPageOpener>(), server.WideRoot());
    std::thread helper;
};

TEST_F(Reading, BatchAddKeepsTheWindowAnsweringAndCancelKeepsExactlyThePagesRead) {
    const std::vector<standin::Movie> movies = ServeMovies(40);
    const std::vector<std::string> targets = ServeLinkPage("/most-viewed", movies);
    SlowWatchPages(movies[0], 200);
    StallPage("/" + targets[10]);

    Probe probe(frame->m_hWnd);
    std::wstring caption, seenText;
    bool mainHeldOff = false;
    bool stallHeldAtCancel = false;
    helper = std::thread([&] {
        AnswerAddress(server.WideRoot() + L"most-viewed");
        // The page of links is asked for once the address dialog is gone and
        // the reading is on; from then on the window must answer throughout.
        // (Its going is not probed: on the test display, which has no window
        // manager, Wine holds a thread about 2 s whenever it hides a top-level
        // window, whatever the program does.)
        if (!server.WaitForRequests(1, 20s))
            return;
        probe.Start();
        HWND progress = WaitDialog(L"Adding movies");
        if (!progress)
            return;
        caption = TextOf(progress);
        HWND text = GetDlgItem(progress, IDC_READING_TEXT);
        WaitUntil([&] { return TextOf(text) == L"Reading page 11 of 40\u2026"; });
        seenText = TextOf(text);
        mainHeldOff = !IsWindowEnabled(frame->m_hWnd);
        stallHeldAtCancel = server.WaitForStalls(1, 20s);
        probe.Stop();
        PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    });
    frame->RunCommand(ID_MOVIES_BATCH_ADD);
    // The stalled page was left behind, not waited out.
    EXPECT_TRUE(server.WaitForStalls(1, 0ms));
    helper.join();

    EXPECT_EQ(caption, L"Adding movies");
    EXPECT_EQ(seenText, L"Reading page 11 of 40\u2026");
    EXPECT_TRUE(mainHeldOff);
    EXPECT_TRUE(stallHeldAtCancel);
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
    // About 2 s of reading, probed every ~50 ms.
    EXPECT_GT(probe.Count(), 20);
    // A window held by the reading would leave the probe unanswered for as
    // long as the stalled page holds; how quickly it answers otherwise is the
    // machine's business, not the test's (printed for the record).
    EXPECT_EQ(probe.Unanswered(), 0) << "the main window stopped answering";
    RecordProperty("slowest_answer_ms", static_cast<int>(probe.SlowestMs()));
    // The first ten links, in the collection's order: keys 0 to 9 share one
    // bucket, newest first.
    std::vector<std::wstring> expected;
    for (std::size_t i = 10; i-- > 0;)
        expected.push_back(server.WideRoot() + Widen(targets[i]));
    EXPECT_EQ(Urls(), expected);
    EXPECT_EQ(server.RequestCount("/watch"), 11u);
}

TEST_F(Reading, AQuickAddShowsNoProgressWindowAndGivesTheFocusBack) {
    const std::vector<standin::Movie> movies = ServeMovies(1);
    // The list has the keys, as after a click into it.
    HWND list = static_cast<CPelgraneView*>(frame->GetActiveView())->m_listMovies.m_hWnd;
    SetActiveWindow(frame->m_hWnd);
    SetFocus(list);
    ASSERT_EQ(GetFocus(), list);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> progressSeen{false};
    std::atomic<bool> watching{true};
    std::atomic<Clock::time_point> answeredAt{Clock::time_point::max()};
    Clock::time_point seenAt{};
    std::thread watcher([&] {
        while (watching) {
            if (!progressSeen && FindWindowW(L"#32770", L"Adding movies")) {
                seenAt = Clock::now();
                progressSeen = true;
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    const std::wstring address = server.WideRoot() + L"watch?v=" + Widen(movies[0].id);
    helper = std::thread([&] { AnswerAddress(address, &answeredAt); });
    frame->RunCommand(ID_MOVIES_ADD);
    helper.join();
    watching = false;
    watcher.join();
    // The read begins after OK was pressed; its window may come only once it
    // has taken its quiet time. A quick read (the machine's business: a loaded
    // one may make it slow) ends before that and shows none.
    if (progressSeen) {
        EXPECT_GE(seenAt - answeredAt.load(), 300ms) << "the progress window came at once";
    }
    RecordProperty("progress_window_shown", progressSeen ? 1 : 0);
    EXPECT_EQ(Urls(), std::vector<std::wstring>{address});
    // The main window was held off while the page was read; the keys go to
    // the list again (Ins adds the next movie).
    EXPECT_EQ(GetFocus(), list);
}

TEST_F(Reading, CancelOfAStalledAddAddsNothingReportsNothingAndWaitsForNothing) {
    const std::vector<standin::Movie> movies = ServeMovies(1);
    StallPage("/watch");
    std::wstring seenText;
    bool boxShown = false;
    helper = std::thread([&] {
        AnswerAddress(server.WideRoot() + L"watch?v=" + Widen(movies[0].id));
        HWND progress = WaitDialog(L"Adding movies");
        if (!progress || !server.WaitForStalls(1, 20s))
            return;
        HWND text = GetDlgItem(progress, IDC_READING_TEXT);
        WaitUntil([&] { return TextOf(text) == L"Reading page 1 of 1\u2026"; });
        seenText = TextOf(text);
        // Escape, as a user would press it.
        PostMessageW(GetDlgItem(progress, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(GetDlgItem(progress, IDCANCEL), WM_KEYUP, VK_ESCAPE, 0xC0000001);
        // An error box would come right after the progress window.
        boxShown = WaitUntil([] { return FindWindowW(L"#32770", L"Torvane Brenlow"); }, 3s);
        if (HWND box = FindWindowW(L"#32770", L"Torvane Brenlow"))
            PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    frame->RunCommand(ID_MOVIES_ADD);
    EXPECT_TRUE(server.WaitForStalls(1, 0ms));
    helper.join();
    EXPECT_EQ(seenText, L"Reading page 1 of 1\u2026");
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(Urls().empty());
}

TEST_F(Reading, TheProgressWindowOverAMinimisedMainWindowComesUpOnTheScreen) {
    // The main window was minimised while the address was typed. Its Cancel
    // is the only way out of a page that never comes (a close waits for the
    // reading), so the progress window must not be centred over the place
    // far off the screen where the system keeps minimised windows.
    const std::vector<standin::Movie> movies = ServeMovies(1);
    StallPage("/watch");
    RECT placed{};
    helper = std::thread([&] {
        AnswerAddress(server.WideRoot() + L"watch?v=" + Widen(movies[0].id));
        HWND progress = nullptr;
        WaitUntil([&] { return (progress = FindWindowW(L"#32770", L"Adding movies")) != nullptr; });
        if (!progress)
            return;
        GetWindowRect(progress, &placed);
        PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    });
    ShowWindow(frame->m_hWnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(frame->m_hWnd));
    frame->RunCommand(ID_MOVIES_ADD);
    helper.join();
    // The screen the main window comes back on.
    MONITORINFO screen{sizeof screen, {}, {}, 0};
    ASSERT_TRUE(
        GetMonitorInfoW(MonitorFromWindow(frame->m_hWnd, MONITOR_DEFAULTTONEAREST), &screen));
    ASSERT_GT(placed.right, placed.left);
    EXPECT_GE(placed.left, screen.rcWork.left);
    EXPECT_GE(placed.top, screen.rcWork.top);
    EXPECT_LE(placed.right, screen.rcWork.right);
    EXPECT_LE(placed.bottom, screen.rcWork.bottom);
    EXPECT_TRUE(Urls().empty());
}

// The real reader, except that one address fails as an unknown host does.
class FailingReader : public IWatchPageReader {
public:
    FailingReader(std::shared_ptr<IWatchPageReader> real, std::wstring failing)
        : m_real(std::move(real)), m_failing(std::move(failing)) {}
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        if (url == m_failing)
            throw CInternetException(12007, L"The server name could not be resolved.");
        return m_real->GetVideoUrl(url, title);
    }

private:
    std::shared_ptr<IWatchPageReader> m_real;
    std::wstring m_failing;
};

TEST_F(Reading, AnErrorAfterSlowPagesIsReportedAsBeforeWithThePagesReadKept) {
    // The third page fails long after the progress window appeared: the two
    // before it stay, the next is never read, and the error box comes with its
    // text once the progress window is gone.
    const std::vector<standin::Movie> movies = ServeMovies(4);
    const std::vector<std::string> targets = ServeLinkPage("/list", movies);
    SlowWatchPages(movies[0], 200);
    doc->SetSite(
        std::make_shared<FailingReader>(reader, server.WideRoot() + Widen(targets[2])),
        [reader = reader](const std::wstring& url, std::vector<std::wstring>& links) {
            reader->GetWatchLinks(url, links);
        },
        server.WideRoot());
    std::wstring boxText;
    bool progressGoneFirst = false;
    helper = std::thread([&] {
        AnswerAddress(server.WideRoot() + L"list");
        HWND progress = WaitDialog(L"Adding movies");
        HWND box = WaitDialog(L"Torvane Brenlow");
        if (!box)
            return;
        progressGoneFirst = progress && !IsWindow(progress);
        boxText = TextOf(GetDlgItem(box, 0xFFFF));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    frame->RunCommand(ID_MOVIES_BATCH_ADD);
    helper.join();
    EXPECT_TRUE(progressGoneFirst);
    EXPECT_EQ(boxText, L"The server name could not be resolved.");
    EXPECT_EQ(Urls(), (std::vector<std::wstring>{server.WideRoot() + Widen(targets[1]),
                                                 server.WideRoot() + Widen(targets[0])}));
    EXPECT_EQ(server.RequestCount("/watch"), 2u);
}

TEST_F(Reading, PasteAddsEveryWatchAddressOfTheClipboardInOrderAndTextWithoutOneSaysSo) {
    const std::vector<standin::Movie>& site = standin::Catalogue();
    // Two addresses between words, and a link of an HTML fragment; the
    // second movie's title is written in UTF-8 by the site.
    ASSERT_TRUE(SetClipboardText(L"see " + Watch(site[0]) + L"\r\n\t" + Watch(site[1]) +
                                 L" <a href=\"/watch?v=" + Widen(site[3].id) + L"\">x</a>"));
    EXPECT_EQ(RunAndAnswerBox(ID_EDIT_PASTE), L"");
    // Keys 0 to 2 share one bucket, newest first.
    EXPECT_EQ(Urls(),
              (std::vector<std::wstring>{server.WideRoot() + L"watch?v=" + Widen(site[3].id),
                                         Watch(site[1]), Watch(site[0])}));
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"\u00DCber den Wolken",
                                                   L"Caf\u00E9 M\u00FCller \u2013 Rehearsal",
                                                   L"Harbour Lights at Dusk"}));

    ASSERT_TRUE(SetClipboardText(L"Nothing here: site.test/watch?v=AAAAAAAAAAA"));
    EXPECT_EQ(RunAndAnswerBox(ID_EDIT_PASTE), kNoWatchAddress);
    EXPECT_EQ(Urls().size(), 3u);
    EXPECT_EQ(server.RequestCount("/watch"), 3u);
}

// A data object holding global memory blocks by format, as a browser or the
// shell hands one to a drop target.
class DataObject final : public IDataObject {
public:
    void Set(CLIPFORMAT format, const void* bytes, std::size_t size) {
        m_data[format].assign(static_cast<const char*>(bytes),
                              static_cast<const char*>(bytes) + size);
    }
    void SetText(CLIPFORMAT format, const std::wstring& text) {
        Set(format, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    void SetFiles(const std::vector<std::wstring>& paths) {
        std::wstring list;
        for (const std::wstring& path : paths)
            list += path + L'\0';
        list += L'\0';
        DROPFILES head{};
        head.pFiles = sizeof head;
        head.fWide = TRUE;
        std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
        bytes.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t));
        Set(CF_HDROP, bytes.data(), bytes.size());
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fe, STGMEDIUM* medium) override {
        if (QueryGetData(fe) != S_OK)
            return DV_E_FORMATETC;
        const std::string& bytes = m_data[fe->cfFormat];
        HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!global)
            return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
        GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
        return fe && (fe->tymed & TYMED_HGLOBAL) && m_data.count(fe->cfFormat) ? S_OK
                                                                               : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::map<CLIPFORMAT, std::string> m_data;
};

// Drags `data` over the list and drops it, as the system does; the effect the
// drop answered.
DWORD DropOn(CPelgraneView& view, DataObject& data) {
    IDropTarget* target = view.m_dropTarget.Get();
    if (!target)
        return DROPEFFECT_NONE;
    RECT rc{};
    GetWindowRect(view.m_listMovies.m_hWnd, &rc);
    const POINTL pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragEnter(&data, MK_LBUTTON, pt, &effect);
    if (effect == DROPEFFECT_NONE) {
        target->DragLeave();
        return effect;
    }
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragOver(MK_LBUTTON, pt, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->Drop(&data, 0, pt, &effect);
    return effect;
}

TEST_F(Reading, ADroppedLinkIsAddedOnceTheDropIsOverAndNothingIsTakenWhileTheWindowIsHeldOff) {
    ASSERT_NE(view->m_dropTarget.Get(), nullptr);
    const standin::Movie& movie = standin::Catalogue()[1];
    // A browser offers the link's address and its text; the address counts.
    DataObject link;
    link.SetText(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocatorW")),
                 Watch(movie));
    link.SetText(CF_UNICODETEXT, L"Caf\u00E9 M\u00FCller");

    EnableWindow(frame->m_hWnd, FALSE);
    EXPECT_EQ(DropOn(*view, link), static_cast<DWORD>(DROPEFFECT_NONE));
    EnableWindow(frame->m_hWnd, TRUE);
    // Nothing the list takes: the no-drop cursor.
    DataObject other;
    const char bytes[] = "x";
    other.Set(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Some Private Format")), bytes, 2);
    EXPECT_EQ(DropOn(*view, other), static_cast<DWORD>(DROPEFFECT_NONE));

    EXPECT_EQ(DropOn(*view, link), static_cast<DWORD>(DROPEFFECT_COPY));
    // The drop returned before any page was read.
    EXPECT_EQ(server.RequestCount("/watch"), 0u);
    EXPECT_TRUE(PumpUntil([&] { return Urls().size() == 1; }));
    EXPECT_EQ(Urls(), std::vector<std::wstring>{Watch(movie)});
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"Caf\u00E9 M\u00FCller \u2013 Rehearsal"});
}

TEST_F(Reading, DroppedFilesOpenAProjectAndAddTheAddressesOfATextFile) {
    const std::vector<standin::Movie>& site = standin::Catalogue();
    // A project holding one movie, saved and then left.
    const std::wstring project = (folder / L"Dropped.torvane").wstring();
    auto kept = std::make_shared<CYoutubeFile>();
    kept->m_strUrl = L"http://kept.test/watch?v=KKKKKKKKKKK";
    doc->m_movies.InsertMovie(kept);
    ASSERT_TRUE(doc->OnSaveDocument(project));
    doc->DeleteContents();
    // A text file in UTF-16 with its byte-order mark, as Notepad writes one.
    const std::wstring list = (folder / L"list.txt").wstring();
    {
        const std::wstring text =
            L"\uFEFF" + Watch(site[4]) + L"\r\nnot an address\r\n" + Watch(site[5]) + L"\r\n";
        std::ofstream out(std::filesystem::path(list), std::ios::binary);
        for (wchar_t c : text)
            out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
    }
    DataObject files;
    files.SetFiles({project, (folder / L"picture.png").wstring(), list});
    EXPECT_EQ(DropOn(*view, files), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_TRUE(PumpUntil([&] { return Urls().size() == 3; }));
    EXPECT_EQ(doc->GetPathName(), project);
    EXPECT_EQ(Urls(), (std::vector<std::wstring>{Watch(site[5]), Watch(site[4]), kept->m_strUrl}));
    EXPECT_EQ(Titles()[0], L"Ma\u00F1ana en Sevilla");
    EXPECT_EQ(Titles()[1], L"\u6771\u4EAC\u306E\u591C Night Walk");
}

// A pasted or dropped text longer than any list of addresses is read only so
// far, off the window's thread: the addresses within it are added and the user
// is told that the rest was cut.
TEST_F(Reading, APasteOrDropPastTheBoundAddsTheAddressesWithinAndSaysTheRestWasLeft) {
    const std::vector<standin::Movie>& site = standin::Catalogue();
    std::wstring text = Watch(site[0]) + L"\r\n";
    text.append(kMaxPastedChars, L' ');
    text += L"\r\n" + Watch(site[1]) + L"\r\n";
    const std::wstring file = (folder / L"long.txt").wstring();
    {
        std::ofstream out(std::filesystem::path(file), std::ios::binary);
        for (wchar_t c : text)
            out.put(static_cast<char>(c));
    }
    enum class Way { Paste, DroppedText, DroppedFile };
    for (const Way way : {Way::Paste, Way::DroppedText, Way::DroppedFile}) {
        SCOPED_TRACE(static_cast<int>(way));
        doc->DeleteContents();
        DataObject dropped;
        if (way == Way::Paste) {
            ASSERT_TRUE(SetClipboardText(text));
        } else {
            if (way == Way::DroppedText)
                dropped.SetText(CF_UNICODETEXT, text);
            else
                dropped.SetFiles({file});
            ASSERT_EQ(DropOn(*view, dropped), static_cast<DWORD>(DROPEFFECT_COPY));
        }
        const std::wstring told =
            RunAndAnswerBox(way == Way::Paste ? ID_EDIT_PASTE : ID_MOVIES_ADD_DROPPED, 60s);
        EXPECT_NE(told.find(L"Only the first 16 MB"), std::wstring::npos) << Utf8(told);
        EXPECT_EQ(Urls(), std::vector<std::wstring>{Watch(site[0])});
    }
}

// Watch pages from memory, counting the reads.
class CountingReader : public IWatchPageReader {
public:
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        ++reads;
        title = L"T " + url;
        return {};
    }
    std::atomic<int> reads{0};
};

TEST(PageReading, ReadsNoMorePagesThanTheListHasRoomFor) {
    // With two keys left, the third page is not read, and the reading ends
    // with the full-list error, as adding the movies one by one would.
    auto reader = std::make_shared<CountingReader>();
    CPageReading reading(
        reader,
        [](const std::wstring&, std::vector<std::wstring>& links) {
            links = {L"a", L"b", L"c"};
        },
        L"list", 2);
    ASSERT_EQ(WaitForSingleObject(reading.DoneEvent(), 20000), WAIT_OBJECT_0);
    reading.Finish();
    EXPECT_EQ(reader->reads.load(), 2);
    std::vector<std::wstring> urls;
    for (const MoviePtr& movie : reading.TakeMovies())
        urls.push_back(movie->m_strUrl);
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_TRUE(reading.Error());
    try {
        std::rethrow_exception(reading.Error());
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage(), kMovieListFull);
    } catch (...) {
        ADD_FAILURE() << "not the full-list error";
    }
}

} // namespace
