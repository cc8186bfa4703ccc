#include "model/movie_list.h"

#include "fake_reader.h"
#include "platform/archive.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each entry in enumeration order, as `pick(key, movie)` sees it.
template <typename Pick> auto Walk(const CYoutubeFileList& list, Pick pick) {
    std::vector<decltype(pick(std::uint16_t{}, MoviePtr{}))> seen;
    for (auto pos = list.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        list.GetNextAssoc(pos, key, movie);
        seen.push_back(pick(key, movie));
    }
    return seen;
}

std::vector<std::uint16_t> Keys(const CYoutubeFileList& list) {
    return Walk(list, [](std::uint16_t key, const MoviePtr&) { return key; });
}

std::vector<std::wstring> Urls(const CYoutubeFileList& list) {
    return Walk(list, [](std::uint16_t, const MoviePtr& movie) { return movie->m_strUrl; });
}

std::wstring Url(int i) {
    return L"u" + std::to_wstring(i);
}

struct MovieListTest : ::testing::Test {
    FakeReader reader;
    CYoutubeFileList list{&reader};

    void AddNumbered(int n) {
        for (int i = 0; i < n; ++i)
            list.AddMovie(Url(i));
    }
};

} // namespace

TEST_F(MovieListTest, EnumerationOrderFollowsBucketsAndNewestFirst) {
    AddNumbered(20);
    EXPECT_EQ(Keys(list), (std::vector<std::uint16_t>{15, 14, 13, 12, 11, 10, 9,  8,  7,  6,
                                                      5,  4,  3,  2,  1,  0,  19, 18, 17, 16}));

    // Removing key 3 frees it; the next add takes it and is enumerated first.
    list.RemoveByUrl(Url(3));
    list.AddMovie(L"again");
    auto keys = Keys(list);
    EXPECT_EQ(keys.front(), 3);
    EXPECT_EQ(keys[1], 15);
}

TEST(WordKeyedMap, KeysSeventeenBucketsApartShareABucket) {
    WordKeyedMap<int> map;
    for (std::uint16_t k = 0; k < 16; ++k)
        map.SetAt(k, k);
    map.SetAt(272, 272);
    std::vector<std::uint16_t> keys;
    for (auto pos = map.GetStartPosition(); pos;) {
        std::uint16_t key;
        int value;
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{272, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                                1, 0}));
    // The lowest free key skips the full first group and stops at the gap.
    EXPECT_EQ(map.LowestFreeKey(), 16);
    map.RemoveKey(5);
    EXPECT_EQ(map.LowestFreeKey(), 5);
}

TEST_F(MovieListTest, AddUsesLowestFreeKeyAndStoresWhatTheReaderGave) {
    auto first = list.AddMovie(L"http://x/watch?v=1");
    MoviePtr found;
    ASSERT_TRUE(list.Lookup(0, found));
    EXPECT_EQ(found, first);
    EXPECT_EQ(first->m_strTitle, L"Title of http://x/watch?v=1");
    EXPECT_EQ(first->m_strVideoUrl, L"http://video.example/get_video?video_id=http://x/watch?v=1");
    EXPECT_EQ(first->m_nStatus, Ready);

    list.AddMovie(L"b");
    list.AddMovie(L"c");
    list.AddMovie(L"d"); // keys 0..3
    list.RemoveByUrl(L"c");
    list.AddMovie(L"e");
    ASSERT_TRUE(list.Lookup(2, found));
    EXPECT_EQ(found->m_strUrl, L"e");
}

TEST_F(MovieListTest, ReaderErrorInsertsNothing) {
    const std::runtime_error error("no route");
    reader.failWith = &error;
    EXPECT_THROW(list.AddMovie(L"a"), std::runtime_error);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetStartPosition(), nullptr);
}

TEST_F(MovieListTest, FullListRaisesTheUsersErrorWithoutReading) {
    AddNumbered(65536);
    const int calls = reader.calls;
    try {
        list.AddMovie(L"one too many");
        FAIL() << "no error";
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage(), kMovieListFull);
    }
    // The two halves of an add refuse the same way.
    EXPECT_THROW(list.ReadMovie(L"read"), CException);
    EXPECT_EQ(reader.calls, calls);
    EXPECT_THROW(list.InsertMovie(CYoutubeFileList::ReadMovie(reader, L"read elsewhere")),
                 CException);
    EXPECT_EQ(list.GetCount(), 65536u);
}

TEST_F(MovieListTest, ReadingChangesNothingUntilTheRecordIsInserted) {
    list.AddMovie(L"a");
    list.AddMovie(L"b");
    list.RemoveByUrl(L"a"); // key 0 free again
    MoviePtr read = list.ReadMovie(L"http://x/watch?v=2");
    EXPECT_EQ(read->m_strTitle, L"Title of http://x/watch?v=2");
    EXPECT_EQ(read->m_nStatus, Ready);
    EXPECT_EQ(list.GetCount(), 1u);
    // Inserted later, it takes the lowest key free at that moment.
    list.InsertMovie(read);
    MoviePtr found;
    ASSERT_TRUE(list.Lookup(0, found));
    EXPECT_EQ(found, read);
}

TEST_F(MovieListTest, RemoveByUrlTakesEveryExactMatchOnly) {
    list.AddMovie(L"http://a/");
    list.AddMovie(L"http://A/");
    list.AddMovie(L"http://a");
    list.AddMovie(L"http://a/");
    list.RemoveByUrl(L"http://a/");
    EXPECT_EQ(Urls(list), (std::vector<std::wstring>{L"http://a", L"http://A/"}));
    list.RemoveByUrl(L"nothing");
    EXPECT_EQ(list.GetCount(), 2u);

    CYoutubeFileList empty{&reader};
    empty.RemoveByUrl(L"x");
    EXPECT_EQ(empty.CountByStatus(Ready), 0);
}

TEST_F(MovieListTest, RemovingManyAddressesAtOnceLeavesWhatOneByOneLeaves) {
    // Duplicates, an address asked for twice, one no record has, and the
    // order of what stays (the walk's, untouched) against a list emptied
    // address by address.
    CYoutubeFileList oneByOne{&reader};
    for (CYoutubeFileList* l : {&list, &oneByOne})
        for (int i = 0; i < 40; ++i)
            l->AddMovie(Url(i % 25));
    const std::vector<std::wstring> gone = {Url(3), Url(24), Url(3), L"none", Url(0), Url(17)};
    list.RemoveByUrls(gone);
    for (const std::wstring& url : gone)
        oneByOne.RemoveByUrl(url);
    EXPECT_EQ(Urls(list), Urls(oneByOne));
    EXPECT_EQ(Keys(list), Keys(oneByOne));
    EXPECT_EQ(list.GetCount(), 34u);
    list.RemoveByUrls({});
    EXPECT_EQ(list.GetCount(), 34u);
}

TEST_F(MovieListTest, RecordsLiveExactlyAsLongAsSomethingHoldsThem) {
    std::weak_ptr<CYoutubeFile> removed = list.AddMovie(L"gone");
    MoviePtr heldByRow = list.AddMovie(L"row");
    std::weak_ptr<CYoutubeFile> dropped = list.AddMovie(L"dropped");

    list.RemoveByUrl(L"gone");
    EXPECT_TRUE(removed.expired());

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(heldByRow->m_strUrl, L"row"); // still valid for the row that holds it
}

TEST_F(MovieListTest, RemovingTheEntryJustReturnedKeepsTheWalk) {
    AddNumbered(40);
    std::vector<std::uint16_t> visited;
    for (auto pos = list.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        list.GetNextAssoc(pos, key, movie);
        visited.push_back(key);
        list.RemoveByUrl(movie->m_strUrl);
    }
    EXPECT_EQ(visited.size(), 40u);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(MovieListTest, QueueAndUnqueue) {
    // status before queuing, checked -> status after queuing, after un-queuing
    const struct {
        std::int32_t status;
        bool checked;
        std::int32_t queued;
        std::int32_t unqueued;
    } cases[] = {
        {Ready, true, Waiting, Ready},
        {Completed, true, Waiting, Completed},
        {Failed, true, Waiting, Failed},
        {Cancelled, true, Waiting, Cancelled},
        {Completed, false, Completed, Completed},
        {Downloading, false, Downloading, Downloading},
    };
    std::vector<MoviePtr> movies;
    for (const auto& c : cases) {
        auto m = list.AddMovie(L"m");
        m->m_nStatus = c.status;
        m->m_bChecked = c.checked;
        movies.push_back(m);
    }
    list.MarkForDownload(true);
    for (std::size_t i = 0; i < movies.size(); ++i)
        EXPECT_EQ(movies[i]->m_nStatus, cases[i].queued) << i;
    EXPECT_EQ(list.CountByStatus(Waiting), 4);
    list.MarkForDownload(false);
    for (std::size_t i = 0; i < movies.size(); ++i)
        EXPECT_EQ(movies[i]->m_nStatus, cases[i].unqueued) << i;

    // A checked record that is Downloading when the run stops is Cancelled; a
    // loaded Waiting record never queued returns to Ready.
    movies[0]->m_nStatus = Downloading;
    movies[1]->m_nStatus = Waiting;
    movies[1]->m_nPrevStatus = Ready;
    list.MarkForDownload(false);
    EXPECT_EQ(movies[0]->m_nStatus, Cancelled);
    EXPECT_EQ(movies[1]->m_nStatus, Ready);
}

namespace {

std::vector<std::uint8_t> StoredList(CYoutubeFileList& list) {
    CMemFile file;
    CArchive ar(file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
    return file.Data();
}

void LoadList(CYoutubeFileList& list, const std::vector<std::uint8_t>& bytes) {
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    list.Serialize(ar);
}

} // namespace

// An open shows the movies in the order of the file, whatever their number
// (past 272 the groups of sixteen keys share buckets), and a save writes
// them back in that order: after one open, save and open again are a fixed
// point byte for byte. Each movie keeps its own file across the round.
TEST_F(MovieListTest, AnOpenKeepsTheFilesOrderAndSaveOpenSaveIsAFixedPoint) {
    for (int count : {1, 20, 272, 273, 1000, 65536}) {
        SCOPED_TRACE(count);
        CYoutubeFileList built{&reader};
        for (int i = 0; i < count; ++i)
            built.AddMovie(Url(i));
        // Holes and a movie re-added in one of them, as a user's list has.
        if (count > 3) {
            built.RemoveByUrls({Url(1), Url(count - 1)});
            built.AddMovie(L"again");
        }
        int n = 0;
        built.Walk([&](const MoviePtr& movie) {
            if (n++ % 7 == 0)
                movie->SetFilePath(L"C:\\Out\\" + movie->m_strUrl + L".flv");
            return true;
        });
        const auto paths = [](const CYoutubeFileList& l) {
            return Walk(l, [](std::uint16_t, const MoviePtr& m) { return m->GetFilePath(); });
        };
        const auto first = StoredList(built);

        CYoutubeFileList opened{&reader};
        LoadList(opened, first);
        ASSERT_EQ(Urls(opened), Urls(built));
        EXPECT_EQ(paths(opened), paths(built));
        auto keys = Keys(opened);
        if (count <= 272) {
            // Small lists keep the keys 0, 1, 2 ... in file order.
            for (std::size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(keys[i], i);
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(keys[i], i);

        const auto second = StoredList(opened);
        CYoutubeFileList again{&reader};
        LoadList(again, second);
        EXPECT_EQ(Urls(again), Urls(built));
        EXPECT_TRUE(StoredList(again) == second);
    }
}

// New movies still take the lowest free key at the head of its chain: after
// an open of twenty, the next add (key 20) comes before the movies of keys
// 16..19, and a save and an open keep it there.
TEST_F(MovieListTest, AMovieAddedAfterAnOpenTakesItsPlaceAndKeepsIt) {
    AddNumbered(20);
    CYoutubeFileList opened{&reader};
    LoadList(opened, StoredList(list));
    opened.AddMovie(L"new");
    auto expected = Urls(list);
    expected.insert(expected.begin() + 16, L"new");
    EXPECT_EQ(Urls(opened), expected);
    CYoutubeFileList again{&reader};
    LoadList(again, StoredList(opened));
    EXPECT_EQ(Urls(again), expected);
}

TEST_F(MovieListTest, WalksFromAnotherThreadSeeOnlyLiveEntries) {
    AddNumbered(200);
    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        while (!done) {
            auto lock = list.Lock();
            for (auto pos = list.GetStartPosition(); pos;) {
                std::uint16_t key;
                MoviePtr movie;
                list.GetNextAssoc(pos, key, movie);
                ASSERT_FALSE(movie->m_strUrl.empty());
            }
            (void)list.CountByStatus(Waiting);
        }
    });
    for (int round = 0; round < 200; ++round) {
        list.RemoveByUrl(Url(round));
        list.AddMovie(Url(round));
        if (round % 50 == 0) {
            list.RemoveAll();
            AddNumbered(200);
        }
    }
    done = true;
    scheduler.join();
    EXPECT_EQ(list.GetCount(), 200u);
}

namespace {

std::vector<std::uint8_t> Stored(const std::function<void(CArchive&)>& store) {
    CMemFile file;
    CArchive ar(file, CArchive::store);
    store(ar);
    ar.Close();
    return file.Data();
}

} // namespace

// The background save's cue: the digest moves with every change a save would
// write, and stays for what it would not (progress, the saved status); a
// snapshot stores what the collection stores, and keeps the state it was
// taken in when the collection then changes.
TEST_F(MovieListTest, DigestMovesWithEveryStoredChangeAndTheSnapshotStoresTheSameBytes) {
    AddNumbered(20);
    MoviePtr first;
    ASSERT_TRUE(list.Lookup(0, first));
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool stored;
    };
    const Change changes[] = {
        {"add", [&] { list.AddMovie(Url(99)); }, true},
        {"remove", [&] { list.RemoveByUrl(Url(99)); }, true},
        {"status", [&] { first->m_nStatus = Downloading; }, true},
        {"check mark", [&] { first->m_bChecked = 1; }, true},
        {"size", [&] { first->m_dwSize = 123456; }, true},
        {"video address", [&] { first->SetVideoUrl(L"fresh"); }, true},
        {"file", [&] { first->SetFilePath(L"C:\\Out\\u0.flv"); }, true},
        {"progress", [&] { first->m_nProgress = 40; }, false},
        {"saved status", [&] { first->m_nPrevStatus = Failed; }, false},
        {"emptied", [&] { list.RemoveAll(); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::uint64_t before = list.StoredStateDigest();
        EXPECT_EQ(list.StoredStateDigest(), before);
        const auto entries = list.Snapshot();
        const auto bytes = Stored([&](CArchive& ar) { list.Serialize(ar); });
        EXPECT_EQ(Stored([&](CArchive& ar) { CYoutubeFileList::StoreEntries(ar, entries); }),
                  bytes);
        change.apply();
        EXPECT_EQ(list.StoredStateDigest() != before, change.stored);
        if (change.name == std::string("add") || change.name == std::string("emptied")) {
            // The snapshot keeps the records it was taken with.
            EXPECT_EQ(Stored([&](CArchive& ar) { CYoutubeFileList::StoreEntries(ar, entries); }),
                      bytes);
        }
    }
}

// A removal put back restores every record at its place: with nothing changed
// in between, the walk, the keys and the stored bytes are what they were, for
// removals of a few, of whole buckets' worth and of everything, and for two
// removals put back newest first.
TEST_F(MovieListTest, RestoringRemovedMoviesGivesBackTheListByteForByte) {
    struct Case {
        const char* name;
        int count;
        std::function<bool(int)> first, second; // by the number in the address
    };
    const Case cases[] = {
        {"rows 1 and 3 of five", 5, [](int i) { return i == 1 || i == 3; }, nullptr},
        {"every third of 700", 700, [](int i) { return i % 3 == 0; }, nullptr},
        {"all of 700", 700, [](int) { return true; }, nullptr},
        {"two removals", 700, [](int i) { return i % 5 == 0; },
         [](int i) { return i % 5 == 1 || i > 600; }},
        {"all of 65,536", 65536, [](int) { return true; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CYoutubeFileList movies{&reader};
        for (int i = 0; i < c.count; ++i)
            movies.AddMovie(Url(i));
        movies.RemoveByUrl(Url(2)); // a hole, re-filled below
        movies.AddMovie(Url(2));
        const auto before = StoredList(movies);
        const auto keysBefore = Keys(movies);
        const auto number = [](const CYoutubeFile& m) { return std::stoi(m.m_strUrl.substr(1)); };
        const auto first = movies.RemoveIf([&](const CYoutubeFile& m) { return c.first(number(m)); });
        CYoutubeFileList::Removed second;
        if (c.second)
            second = movies.RemoveIf([&](const CYoutubeFile& m) { return c.second(number(m)); });
        EXPECT_LT(movies.GetCount(), static_cast<std::size_t>(c.count));
        movies.Restore(second);
        movies.Restore(first);
        EXPECT_EQ(Keys(movies), keysBefore);
        EXPECT_TRUE(StoredList(movies) == before);
    }
}

// Movies added after a removal may take the removed movies' keys: the removed
// ones still come back between the same neighbours, every movie added stays,
// and a list without room for them all changes nothing and says it is full.
TEST_F(MovieListTest, RestoringAfterAddsKeepsTheOrderOfTheMoviesThatWereThere) {
    AddNumbered(600);
    const auto order = Urls(list);
    const auto removed =
        list.RemoveIf([](const CYoutubeFile& m) { return std::stoi(m.m_strUrl.substr(1)) % 4 != 3; });
    for (int i = 0; i < 300; ++i)
        list.AddMovie(L"n" + std::to_wstring(i)); // takes freed keys, at chain heads
    list.Restore(removed);
    EXPECT_EQ(list.GetCount(), 900u);
    std::vector<std::wstring> originals;
    for (const auto& url : Urls(list))
        if (url[0] == L'u')
            originals.push_back(url);
    EXPECT_EQ(originals, order);

    CYoutubeFileList full{&reader};
    for (int i = 0; i < 65536; ++i)
        full.AddMovie(Url(i));
    const auto out = full.RemoveIf([](const CYoutubeFile& m) { return m.m_strUrl == L"u7"; });
    full.AddMovie(L"taker");
    const auto bytes = StoredList(full);
    try {
        full.Restore(out);
        ADD_FAILURE() << "a full list took the movie back";
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage(), kMovieListFull);
    }
    EXPECT_TRUE(StoredList(full) == bytes);
}
