// The real program reading pages of the stand-in site on its worker while it is
// closed: a close asked for during the reading waits for the pages and saves
// them; a program whose reading was cancelled on a page that never comes ends
// at once all the same.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "program_driver.h"
#include "res/resource.h"
#include "settings/program_key.h"
#include "standin/server.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace tb_test;
using namespace std::chrono_literals;

namespace {

using tb::test::Widen;

// The program reads the site of this test for as long as the object lives.
class SiteRoot {
public:
    explicit SiteRoot(const std::wstring& root) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot", REG_SZ, root.c_str(),
                        static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
    }
    ~SiteRoot() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot"); }
};

// The addresses of a saved project as it enumerates after loading: a list
// saved and loaded once comes back in the order of its adds.
// The addresses of the project at `path` in the order the file keeps them,
// which is the order the list shows them.
std::vector<std::wstring> SavedUrls(const std::wstring& path) {
    CYoutubeFileList saved;
    LoadFromFile(path, [&](CArchive& ar) { saved.Serialize(ar); });
    std::vector<std::wstring> urls;
    for (auto pos = saved.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        saved.GetNextAssoc(pos, key, movie);
        urls.push_back(movie->m_strUrl);
    }
    return urls;
}

// The list shows the movie added last first (each of these few takes the
// head of a bucket of its own), and the file keeps the list's order.
std::vector<std::wstring> NewestFirst(std::vector<std::wstring> added) {
    std::reverse(added.begin(), added.end());
    return added;
}

class Reading : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<standin::Movie>& catalogue = standin::Catalogue();
        movies.assign(catalogue.begin(), catalogue.begin() + 3);
        site.AddPage("/three", standin::LinkPage(movies));
        for (const std::string& target : standin::LinkPageTargets(movies))
            links.push_back(site.WideRoot() + Widen(target));
        // The last page sends a little, then nothing until released.
        standin::FaultSpec stall;
        stall.kind = standin::Fault::Stall;
        stall.afterBytes = 100;
        site.SetFault("/" + standin::LinkPageTargets(movies)[2], stall);
    }

    // Starts a Batch Add of the three links; the progress window once the
    // third page is held, or null.
    HWND StartBatchAdd() {
        if (!program.Start())
            return nullptr;
        main = program.WaitMainWindow();
        if (!main)
            return nullptr;
        PostMessageW(main, WM_COMMAND, ID_MOVIES_BATCH_ADD, 0);
        HWND add = program.WaitWindowTitled(L"Dialog");
        if (!add)
            return nullptr;
        const std::wstring address = site.WideRoot() + L"three";
        SetDlgItemTextW(add, IDC_ADDRESS, address.c_str());
        PostMessageW(add, WM_COMMAND, IDOK, 0);
        if (!site.WaitForStalls(1, 20s))
            return nullptr;
        return program.WaitWindowTitled(L"Adding movies");
    }

    standin::Server site;
    SiteRoot root{site.WideRoot()};
    std::vector<standin::Movie> movies;
    std::vector<std::wstring> links;
    ProgramDriver program;
    HWND main = nullptr;
};

TEST_F(Reading, CloseDuringTheReadingWaitsForThePagesAndSavesThem) {
    HWND progress = StartBatchAdd();
    ASSERT_NE(progress, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    // Still reading: the program and its progress window stay.
    EXPECT_EQ(program.WaitExit(1s), -1);
    EXPECT_TRUE(IsWindowVisible(progress));
    site.ReleaseStalls();
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(SavedUrls(program.DefaultProject()), NewestFirst(links));
}

TEST_F(Reading, ACommandPostedDuringTheReadingRunsAfterItAndACloseKeepsEveryMovie) {
    HWND progress = StartBatchAdd();
    ASSERT_NE(progress, nullptr);
    // The next Add comes while the third page is held, as a user's quick
    // commands (or a script's) do. It waits: its dialog inside this read
    // would add its movie ahead of the pages still coming, and a close after
    // it would save without them.
    PostMessageW(main, WM_COMMAND, ID_MOVIES_ADD, 0);
    EXPECT_EQ(program.WaitWindowTitled(L"Dialog", 1500ms), nullptr);
    EXPECT_TRUE(IsWindowVisible(progress));
    site.ReleaseStalls();
    HWND add = program.WaitWindowTitled(L"Dialog");
    ASSERT_NE(add, nullptr);
    const standin::Movie& fourth = standin::Catalogue()[3];
    const std::wstring address = site.WideRoot() + L"watch?v=" + Widen(fourth.id);
    SetDlgItemTextW(add, IDC_ADDRESS, address.c_str());
    PostMessageW(add, WM_COMMAND, IDOK, 0);
    // The close comes at once, while that page is read or right after.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(add); }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.WaitExit(), 0);
    std::vector<std::wstring> expected = links;
    expected.push_back(address);
    EXPECT_EQ(SavedUrls(program.DefaultProject()), NewestFirst(expected));
}

TEST_F(Reading, ProgramEndsAtOnceAfterACancelLeftAStalledReadBehind) {
    HWND progress = StartBatchAdd();
    ASSERT_NE(progress, nullptr);
    PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(progress); }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    // The stalled page is never released: a program that waited for it
    // would not end.
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(SavedUrls(program.DefaultProject()), NewestFirst({links[0], links[1]}));
}

} // namespace
