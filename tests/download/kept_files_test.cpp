// Whose file is whose, and what a run that ends badly leaves on disk, with
// the WinInet transfer against the stand-in site on Wine's real file system:
// a file the list does not own is never opened, names Windows sees as one
// file give two movies two files, a failure keeps the bytes a later run
// continues, and a complete file is replaced only by a complete one; a link
// put in the output folder cannot send a write outside it.
#include "support/unix_side_win.h"

#include "download/download_run.h"
#include "download/parts.h"
#include "download/wininet_parts.h"
#include "download/wininet_transfer.h"
#include "standin/server.h"

#include "support/poll.h"
#include "support/scratch.h"
#include "support/served_body.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tb::test;

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class KeptFiles : public ::testing::Test {
protected:
    KeptFiles() {
        fs::create_directories(Out());
        transfer->SetFirstRetryWait(5ms);
        run.SetTransfer(transfer);
        run.SetOutputFolder([this] { return Out().wstring(); });
    }
    ~KeptFiles() override { run.StopDownload(); }

    fs::path Out() const { return m_scratch.Path() / "out"; }
    MoviePtr Add(const std::string& target, const std::wstring& title) {
        const std::string url = site.Root() + target;
        MoviePtr movie = movies.AddMovie(std::wstring(url.begin(), url.end()));
        movie->m_strTitle = title;
        movie->m_bChecked = 1;
        return movie;
    }
    // Downloads the checked movies and waits for the run's end.
    bool Download() {
        run.OnDownload();
        return WaitUntil([&] { return flag.load() == 0; }, 60s) &&
               WaitUntil([&] { return run.SchedulerEnded(); });
    }
    std::set<std::wstring> Names() const {
        std::set<std::wstring> names;
        for (const auto& e : fs::directory_iterator(Out()))
            names.insert(e.path().filename().wstring());
        return names;
    }
    // Downloads the checked movies from a site of their own that goes away
    // (every connection closed, nothing listening any more) once `movie` is
    // `percent` in; their video addresses then point at `site` again.
    bool DownloadFromASiteThatGoesAway(const MoviePtr& movie, std::uint64_t size,
                                       std::int32_t percent) {
        auto away = std::make_unique<standin::Server>();
        away->AddBody("/v", size, PatternFiller());
        away->SetFault("/v", FaultOf(standin::Fault::Trickle, 0, 8 * 1024, 10ms));
        movie->SetVideoUrl(away->WideRoot() + L"v");
        run.OnDownload();
        const bool partWay = WaitUntil([&] { return movie->m_nProgress.load() >= percent; }, 30s);
        away.reset();
        const bool ended = WaitUntil([&] { return flag.load() == 0; }, 60s) &&
                           WaitUntil([&] { return run.SchedulerEnded(); });
        movie->SetVideoUrl(site.WideRoot() + L"v");
        return partWay && ended;
    }
    // The requests for `target` since the last ClearRequests, by their Range.
    std::vector<std::string> RangesAsked(const std::string& target) const {
        std::vector<std::string> ranges;
        for (const auto& r : site.Requests()) {
            if (r.target == target)
                ranges.push_back(r.Header("Range"));
        }
        return ranges;
    }

    class UrlReader : public IWatchPageReader {
    public:
        std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
            title.clear();
            return url;
        }
    } reader;
    standin::Server site;
    std::shared_ptr<CWinInetTransfer> transfer = std::make_shared<CWinInetTransfer>();
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    CDownloadRun run{movies, flag};

private:
    ScratchFolder m_scratch{L"tb_kept_"};
};

// A file that was in the folder before is neither emptied, nor written, nor
// deleted, whether the site sends the video or an error: the movie takes the
// next free name. The file system decides which names are one: the same name
// in other letters of any script, or a short 8.3 alias of a long name.
TEST_F(KeptFiles, AFileTheListDoesNotOwnIsNeverTouched) {
    site.AddBody("/v", 5000, PatternFiller());
    const std::string theirs = "their own bytes";
    struct Case {
        const char* what;
        std::wstring existing; // put in the folder beforehand
        std::wstring title;    // empty: the short name of `existing`
    } cases[] = {
        {"same name", L"Holiday.flv", L"Holiday"},
        {"case pair beyond ASCII", L"\u00C9mile.flv", L"\u00E9mile"},
        {"short name", L"Holiday in the mountains.flv", L""},
    };
    for (const bool siteAnswers : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (siteAnswers ? ", site sends" : ", site fails"));
            movies.RemoveAll();
            fs::remove_all(Out());
            fs::create_directories(Out());
            WriteAll(Out() / c.existing, theirs);
            std::wstring title = c.title;
            if (title.empty()) {
                wchar_t shortPath[MAX_PATH] = {};
                ASSERT_NE(GetShortPathNameW((Out() / c.existing).c_str(), shortPath, MAX_PATH), 0u);
                title = fs::path(shortPath).stem().wstring();
                ASSERT_NE(title + L".flv", c.existing) << "no short name here";
            }
            if (siteAnswers)
                site.ClearFaults();
            else
                site.SetFault("/v", [] {
                    standin::FaultSpec f;
                    f.kind = standin::Fault::Status;
                    f.status = 500;
                    return f;
                }());
            MoviePtr movie = Add("v", title);
            ASSERT_TRUE(Download());
            EXPECT_EQ(ReadAll(Out() / c.existing), theirs);
            if (siteAnswers) {
                EXPECT_EQ(movie->m_nStatus.load(), Completed);
                EXPECT_EQ(fs::path(movie->m_strFilePath).filename().wstring(), title + L" (2).flv");
                EXPECT_EQ(ReadAll(movie->m_strFilePath), Pattern(0, 5000));
            } else {
                // Nothing of its own came: no empty file is left behind.
                EXPECT_EQ(movie->m_nStatus.load(), Failed);
                EXPECT_EQ(Names(), std::set<std::wstring>{c.existing});
            }
        }
    }
}

// Two movies of the list whose titles Windows sees as one file name (they
// differ in the case of a letter beyond ASCII) get a file each, whether they
// run at once or one after the other, and each file holds its own video.
TEST_F(KeptFiles, TitlesThatDifferOnlyInCaseBeyondAsciiGetAFileEach) {
    site.AddBody("/a", 300000, PatternFiller());
    site.AddBody("/b", 200000, PatternFiller());
    for (const int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        movies.RemoveAll();
        fs::remove_all(Out());
        fs::create_directories(Out());
        run.SetMaxWorkers(atOnce);
        MoviePtr b = Add("b", L"\u00E9mile");
        MoviePtr a = Add("a", L"\u00C9mile"); // enumerated first
        ASSERT_TRUE(Download());
        ASSERT_EQ(a->m_nStatus.load(), Completed);
        ASSERT_EQ(b->m_nStatus.load(), Completed);
        EXPECT_NE(a->m_strFilePath, b->m_strFilePath);
        EXPECT_EQ(Names().size(), 2u);
        EXPECT_EQ(fs::file_size(a->m_strFilePath), 300000u);
        EXPECT_EQ(fs::file_size(b->m_strFilePath), 200000u);
    }
}

// The site goes away part-way: the movie fails with the bytes it has on
// disk, and the next run, with the site back, asks only for the rest, over
// one connection and in parts alike.
TEST_F(KeptFiles, AFailureKeepsTheBytesAndTheNextRunContinuesThem) {
    constexpr std::uint64_t kSize = 3 * 1024 * 1024;
    site.AddBody("/v", kSize, PatternFiller());
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        movies.RemoveAll();
        fs::remove_all(Out());
        fs::create_directories(Out());
        run.SetConnectionsPerMovie(connections);
        MoviePtr movie = Add("v", L"v");
        ASSERT_TRUE(DownloadFromASiteThatGoesAway(movie, kSize, 20));
        ASSERT_EQ(movie->m_nStatus.load(), Failed);
        const fs::path file = Out() / "v.flv";
        ASSERT_TRUE(fs::exists(file));

        site.ClearRequests();
        movie->m_bChecked = 1;
        ASSERT_TRUE(Download());
        EXPECT_EQ(movie->m_nStatus.load(), Completed);
        EXPECT_TRUE(ReadAll(file) == Pattern(0, kSize));
        EXPECT_FALSE(fs::exists(PartsRecordPath(file.wstring())));
        const auto ranges = RangesAsked("/v");
        ASSERT_FALSE(ranges.empty());
        for (const std::string& range : ranges)
            EXPECT_NE(range.rfind("bytes=0-", 0), 0u) << range; // nothing from the start
    }
}

// A movie stopped in parts is continued while the site answers 503, or
// nothing listens at its address: it fails, and its file and side file stay
// byte for byte, so the run after the outage fetches only what is missing.
TEST_F(KeptFiles, ContinuingInPartsThroughAnOutageKeepsFileAndSideFile) {
    constexpr std::uint64_t kSize = 8 * 1024 * 1024;
    site.AddBody("/v", kSize, PatternFiller());
    run.SetConnectionsPerMovie(4);
    const fs::path file = Out() / "v.flv";
    const fs::path record = PartsRecordPath(file.wstring());
    const std::wstring address = std::wstring(site.WideRoot()) + L"v";
    for (const bool siteAway : {false, true}) {
        SCOPED_TRACE(siteAway ? "nothing listens" : "503");
        movies.RemoveAll();
        fs::remove_all(Out());
        fs::create_directories(Out());
        site.ClearFaults();
        site.SetFault("/v", FaultOf(standin::Fault::Trickle, 0, 64 * 1024, 10ms));
        MoviePtr movie = Add("v", L"v");
        run.OnDownload();
        ASSERT_TRUE(WaitUntil([&] { return movie->m_nProgress.load() >= 30; }, 30s));
        run.StopDownload();
        const std::string partial = ReadAll(file);
        const std::string listed = ReadAll(record);
        ASSERT_FALSE(listed.empty());

        site.ClearFaults();
        if (siteAway) {
            movie->SetVideoUrl(L"http://127.0.0.1:1/v"); // nothing listens on port 1
        } else {
            standin::FaultSpec unavailable;
            unavailable.kind = standin::Fault::Status;
            unavailable.status = 503;
            site.SetFault("/v", unavailable);
        }
        movie->m_bChecked = 1;
        ASSERT_TRUE(Download());
        EXPECT_EQ(movie->m_nStatus.load(), Failed);
        EXPECT_TRUE(ReadAll(file) == partial);
        EXPECT_EQ(ReadAll(record), listed);

        site.ClearFaults();
        site.ClearRequests();
        movie->SetVideoUrl(address);
        movie->m_bChecked = 1;
        ASSERT_TRUE(Download());
        EXPECT_EQ(movie->m_nStatus.load(), Completed);
        EXPECT_TRUE(ReadAll(file) == Pattern(0, kSize));
        for (const std::string& range : RangesAsked("/v"))
            EXPECT_NE(range.rfind("bytes=0-", 0), 0u) << range;
    }
}

// A completed movie ticked again keeps its complete file through a site that
// answers an error or goes away part-way: only a complete new copy takes its
// place, and no copy of the attempt is left in the folder.
TEST_F(KeptFiles, ACompleteFileIsReplacedOnlyByACompleteOne) {
    constexpr std::uint64_t kSize = 2 * 1024 * 1024;
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        movies.RemoveAll();
        fs::remove_all(Out());
        fs::create_directories(Out());
        run.SetConnectionsPerMovie(connections);
        site.ClearFaults();
        site.AddBody("/v", kSize, PatternFiller());
        MoviePtr movie = Add("v", L"v");
        ASSERT_TRUE(Download());
        ASSERT_EQ(movie->m_nStatus.load(), Completed);
        const fs::path file = movie->m_strFilePath;
        const std::string complete = ReadAll(file);

        standin::FaultSpec error;
        error.kind = standin::Fault::Status;
        error.status = 503;
        site.SetFault("/v", error);
        movie->m_bChecked = 1;
        ASSERT_TRUE(Download());
        EXPECT_EQ(movie->m_nStatus.load(), Failed);
        EXPECT_TRUE(ReadAll(file) == complete);
        EXPECT_EQ(Names(), std::set<std::wstring>{L"v.flv"});

        site.ClearFaults();
        movie->m_bChecked = 1;
        ASSERT_TRUE(DownloadFromASiteThatGoesAway(movie, kSize, 10));
        EXPECT_EQ(movie->m_nStatus.load(), Failed);
        EXPECT_TRUE(ReadAll(file) == complete);
        EXPECT_EQ(Names(), std::set<std::wstring>{L"v.flv"});

        // The site back with a longer video: the new copy takes the name.
        site.AddBody("/v", kSize + 4096, PatternFiller());
        movie->m_bChecked = 1;
        ASSERT_TRUE(Download());
        EXPECT_EQ(movie->m_nStatus.load(), Completed);
        EXPECT_TRUE(ReadAll(file) == Pattern(0, kSize + 4096));
        EXPECT_EQ(Names(), std::set<std::wstring>{L"v.flv"});
    }
}

// Links in the output folder, made on the Unix side of Wine (a symbolic link
// there is what Windows sees as one to a file elsewhere), cannot send a write
// outside the folder: not one at the name a movie would take, not one at the
// temporary name its side file was once written under, not one put in place
// of its own stopped file.
TEST_F(KeptFiles, ALinkInTheOutputFolderCannotSendAWriteOutsideIt) {
    unixside::Scratch helper(L"tb_kept_links");
    ASSERT_TRUE(helper.Ok());
    const fs::path outside = Out().parent_path() / "outside.flv";
    const std::string victim = "not the program's";
    const std::string out = unixside::UnixPath(Out().wstring() + L"\\");
    const std::string target = unixside::UnixPath(outside.wstring());
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(target.empty());
    const auto link = [&](const std::string& name) {
        return unixside::RunShell(helper, "ln -sf '" + target + "' '" + out + name + "'", 20s)
            .has_value();
    };
    // Windows' side does not remove a link to a file outside the folder.
    const auto startOver = [&] {
        movies.RemoveAll();
        ASSERT_TRUE(unixside::RunShell(helper, "find '" + out + "' -type l -delete", 20s));
        fs::remove_all(Out());
        fs::create_directories(Out());
    };
    constexpr std::uint64_t kSize = 4 * 1024 * 1024;
    site.AddBody("/v", kSize, PatternFiller());
    run.SetConnectionsPerMovie(4);

    // At the name the movie would take.
    WriteAll(outside, victim);
    ASSERT_TRUE(link("v.flv"));
    MoviePtr movie = Add("v", L"v");
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadAll(outside), victim);
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_EQ(fs::path(movie->m_strFilePath).filename(), "v (2).flv");

    // At the side file's old temporary name, then in place of the movie's
    // own stopped file: the movie is continued into neither.
    startOver();
    site.SetFault("/v", FaultOf(standin::Fault::Trickle, 0, 16 * 1024, 10ms));
    movie = Add("v", L"v");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return movie->m_nProgress.load() >= 20; }, 30s));
    run.StopDownload();
    site.ClearFaults();
    ASSERT_TRUE(link("v.flv.parts.tmp"));
    movie->m_bChecked = 1;
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadAll(outside), victim);
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(Out() / "v.flv") == Pattern(0, kSize));

    startOver();
    site.SetFault("/v", FaultOf(standin::Fault::Trickle, 0, 16 * 1024, 10ms));
    movie = Add("v", L"v");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return movie->m_nProgress.load() >= 20; }, 30s));
    run.StopDownload();
    site.ClearFaults();
    WriteAll(outside, ReadAll(Out() / "v.flv")); // so the link's target looks like the file
    const std::string before = ReadAll(outside);
    fs::remove(Out() / "v.flv");
    ASSERT_TRUE(link("v.flv"));
    movie->m_bChecked = 1;
    ASSERT_TRUE(Download());
    EXPECT_TRUE(ReadAll(outside) == before);
    startOver();
}

} // namespace
