#pragma once
// The movies of one project: a map from a 16-bit key to a record, whose
// enumeration order is the order of the list's rows, of the project file and
// of the scheduler's search.
//
// Threads: only the user-interface thread changes the collection; the
// scheduler thread walks it. One lock serialises changes and walks: every
// change takes it, and a walk from another thread holds `Lock()` for its whole
// length, so no walk ever reads a freed entry.
#include "model/movie.h"
#include "model/word_map.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CArchive;

// Reads one watch page: returns the video address and delivers the title.
// The real reader fetches the page over the network; tests give a fake.
class IWatchPageReader {
public:
    virtual ~IWatchPageReader() = default;
    virtual std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) = 0;
};

class CYoutubeFileList {
public:
    using POSITION = WordKeyedMap<MoviePtr>::POSITION;
    static constexpr std::size_t kMaxMovies = 65536;

    CYoutubeFileList() = default;
    explicit CYoutubeFileList(IWatchPageReader* reader) : m_pReader(reader) {}
    CYoutubeFileList(const CYoutubeFileList&) = delete;
    CYoutubeFileList& operator=(const CYoutubeFileList&) = delete;

    void SetPageReader(IWatchPageReader* reader) { m_pReader = reader; }

    // Reads the watch page, then inserts a new Ready record at the lowest free
    // key. A reader error propagates and nothing is inserted; a full list
    // raises a CException with the user's text and reads nothing.
    MoviePtr AddMovie(const std::wstring& url);
    // AddMovie in two halves, so that a page can be read away from the thread
    // that changes the collection. ReadMovie checks for room and reads the page
    // into a new Ready record, inserting nothing (the full list raises before
    // anything is read); InsertMovie stores a record read so at the lowest free
    // key, or raises the full-list CException.
    MoviePtr ReadMovie(const std::wstring& url) const;
    void InsertMovie(MoviePtr movie);
    // The reading half on its own: needs nothing of any collection.
    static MoviePtr ReadMovie(IWatchPageReader& reader, const std::wstring& url);
    // What one removal took out: each record with its key and its place, in
    // enumeration order, so that Restore can put it back where it was.
    struct RemovedMovie {
        std::uint16_t key = 0;
        MoviePtr movie;
        // The record that followed it in its bucket's chain (null: the last).
        MoviePtr next;
    };
    using Removed = std::vector<RemovedMovie>;

    // Removes (and releases) every record whose address equals `url` exactly.
    void RemoveByUrl(const std::wstring& url);
    // RemoveByUrl for each of `urls`, in one walk of the collection.
    Removed RemoveByUrls(const std::vector<std::wstring>& urls);
    // Removes every record for which `gone(movie)` holds, in one walk.
    template <class Pred> Removed RemoveIf(Pred&& gone) {
        auto lock = Lock();
        Removed removed;
        for (POSITION pos = m_map.GetStartPosition(); pos;) {
            std::uint16_t key;
            MoviePtr movie;
            m_map.GetNextAssoc(pos, key, movie);
            if (!gone(*movie))
                continue;
            MoviePtr next;
            if (const auto nextKey = m_map.NextInChain(key))
                next = *m_map.Find(*nextKey);
            m_map.RemoveKey(key);
            ++m_nMapChanges;
            removed.push_back({key, std::move(movie), std::move(next)});
        }
        return removed;
    }
    // Puts removed records back, each right before the record that followed
    // it then (so, with nothing changed since, the list and its file are as
    // they were), under its old key when no movie has taken it since, else
    // under a free key of the same bucket. All or nothing: when the list has
    // no room for all of them it raises the full-list CException and changes
    // nothing. The caller undoes removals newest first.
    void Restore(const Removed& removed);
    int CountByStatus(std::int32_t status) const;
    // true: queue every checked record (Waiting, former status saved);
    // false: un-queue them after a stop (Downloading -> Cancelled, Waiting -> saved).
    void MarkForDownload(bool bStart);
    // Drops every entry; records still held by rows or a worker live on.
    void RemoveAll();

    bool Lookup(std::uint16_t key, MoviePtr& movie) const;
    std::size_t GetCount() const;
    POSITION GetStartPosition() const { return m_map.GetStartPosition(); }
    void GetNextAssoc(POSITION& pos, std::uint16_t& key, MoviePtr& movie) const {
        m_map.GetNextAssoc(pos, key, movie);
    }

    // Stores every record in enumeration order, or replaces the contents with
    // the records of a stream, which the walk then gives in the stream's
    // order: keys are renumbered 0, 1, 2 ... (handed out in walk order past
    // 272 records). An open and a save thus write the file's records back in
    // its order, and byte for byte the same file once it was written by a
    // save after an open (a list built by adds stores the keys the adds gave).
    void Serialize(CArchive& ar);

    // The records with their keys in enumeration order, taken under the lock
    // in one short walk: what a save stores, held so that it can be stored
    // later on another thread (a record's texts never change once it is in a
    // collection, its numbers are atomic and its video address is read under
    // its own lock).
    using Entries = std::vector<std::pair<std::uint16_t, MoviePtr>>;
    Entries Snapshot() const;
    // Stores `entries` exactly as Serialize stores the collection they came from.
    static void StoreEntries(CArchive& ar, const Entries& entries);
    // A value that changes whenever what Serialize would store changes
    // (records added, removed or reordered, a status, check mark, size or
    // video address changed), cheap enough to take twice a second of a full
    // list: a save compares it with the one it last wrote.
    std::uint64_t StoredStateDigest() const;

    // Held by a walk on another thread for the walk's whole length.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }
    // A walk in enumeration order under the lock: `visit(movie)` for every
    // record until it returns false. Safe from any thread.
    template <class Visit> void Walk(Visit&& visit) const {
        auto lock = Lock();
        for (auto pos = GetStartPosition(); pos;) {
            std::uint16_t key = 0;
            MoviePtr movie;
            GetNextAssoc(pos, key, movie);
            if (movie && !visit(movie))
                return;
        }
    }

private:
    // The movies' files, after the records (see the .cpp for the layout).
    static void StoreAfterList(CArchive& ar, const Entries& entries);
    // `loaded`: the records just read, in the file's order.
    void LoadAfterList(CArchive& ar, const std::vector<MoviePtr>& loaded);
    // Inserts records read from a file so that the walk gives them in the
    // file's order.
    void InsertInFileOrder(const std::vector<MoviePtr>& movies);

    WordKeyedMap<MoviePtr> m_map;
    // Counts the changes of which records the map holds (under the lock).
    std::uint64_t m_nMapChanges = 0;
    IWatchPageReader* m_pReader = nullptr;
    mutable std::recursive_mutex m_mutex;
};

// What the user reads when the list has no free key left.
inline constexpr wchar_t kMovieListFull[] =
    L"The movie list is full: one project holds at most 65,536 movies. "
    L"Remove some movies before adding more.";
