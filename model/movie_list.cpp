#include "model/movie_list.h"

#include "platform/archive.h"
#include "platform/errors.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

MoviePtr CYoutubeFileList::AddMovie(const std::wstring& url) {
    MoviePtr movie = ReadMovie(url);
    InsertMovie(movie);
    return movie;
}

MoviePtr CYoutubeFileList::ReadMovie(const std::wstring& url) const {
    if (GetCount() >= kMaxMovies)
        throw CException(kMovieListFull);
    if (!m_pReader)
        throw std::logic_error("CYoutubeFileList: no watch-page reader");
    // The page is read without the lock: the scheduler must not wait for the
    // network. A reader error leaves the collection untouched.
    return ReadMovie(*m_pReader, url);
}

MoviePtr CYoutubeFileList::ReadMovie(IWatchPageReader& reader, const std::wstring& url) {
    auto movie = std::make_shared<CYoutubeFile>();
    movie->m_strUrl = url;
    movie->m_strVideoUrl = reader.GetVideoUrl(url, movie->m_strTitle);
    return movie;
}

void CYoutubeFileList::InsertMovie(MoviePtr movie) {
    auto lock = Lock();
    // Only the user-interface thread adds, so a key found free stays free.
    const auto key = m_map.LowestFreeKey();
    if (!key)
        throw CException(kMovieListFull);
    m_map.SetAt(*key, std::move(movie));
    ++m_nMapChanges;
}

void CYoutubeFileList::RemoveByUrl(const std::wstring& url) {
    RemoveByUrls({url});
}

CYoutubeFileList::Removed CYoutubeFileList::RemoveByUrls(const std::vector<std::wstring>& urls) {
    if (urls.empty())
        return {};
    const std::unordered_set<std::wstring> gone(urls.begin(), urls.end());
    return RemoveIf([&](const CYoutubeFile& movie) { return gone.count(movie.m_strUrl) != 0; });
}

void CYoutubeFileList::Restore(const Removed& removed) {
    if (removed.empty())
        return;
    auto lock = Lock();
    if (m_map.GetCount() + removed.size() > kMaxMovies)
        throw CException(kMovieListFull);
    // Where each record is now: the one a restored record goes before may
    // itself have come back under another key.
    std::unordered_map<const CYoutubeFile*, std::uint16_t> keyOf;
    keyOf.reserve(m_map.GetCount() + removed.size());
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        m_map.GetNextAssoc(pos, key, movie);
        keyOf.emplace(movie.get(), key);
    }
    // Last first: a record's follower, when it was removed with it, is back
    // before the record itself goes in.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        if (!it->movie || keyOf.count(it->movie.get()))
            continue; // back already
        std::optional<std::uint16_t> before;
        if (it->next)
            if (auto found = keyOf.find(it->next.get()); found != keyOf.end())
                before = found->second;
        const std::size_t bucket =
            WordKeyedMap<MoviePtr>::BucketOf(before ? *before : it->key);
        std::optional<std::uint16_t> key;
        if (!m_map.Find(it->key) && WordKeyedMap<MoviePtr>::BucketOf(it->key) == bucket)
            key = it->key;
        else
            key = m_map.LowestFreeKeyIn(bucket);
        if (!key || !m_map.InsertBefore(*key, it->movie, before)) {
            // A bucket without a free key: any free key, at its chain's head.
            key = m_map.LowestFreeKey();
            if (!key)
                break; // cannot happen: room was counted above
            m_map.SetAt(*key, it->movie);
        }
        keyOf[it->movie.get()] = *key;
        ++m_nMapChanges;
    }
}

int CYoutubeFileList::CountByStatus(std::int32_t status) const {
    auto lock = Lock();
    int count = 0;
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        m_map.GetNextAssoc(pos, key, movie);
        if (movie->m_nStatus == status)
            ++count;
    }
    return count;
}

void CYoutubeFileList::MarkForDownload(bool bStart) {
    auto lock = Lock();
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        m_map.GetNextAssoc(pos, key, movie);
        if (!movie->m_bChecked)
            continue;
        const std::int32_t status = movie->m_nStatus;
        if (bStart) {
            movie->m_nPrevStatus = status;
            movie->m_nStatus = Waiting;
        } else if (status == Downloading) {
            movie->m_nStatus = Cancelled;
        } else if (status == Waiting) {
            movie->m_nStatus = movie->m_nPrevStatus;
        }
    }
}

void CYoutubeFileList::RemoveAll() {
    auto lock = Lock();
    m_map.RemoveAll();
    ++m_nMapChanges;
}

bool CYoutubeFileList::Lookup(std::uint16_t key, MoviePtr& movie) const {
    auto lock = Lock();
    if (const MoviePtr* found = m_map.Find(key)) {
        movie = *found;
        return true;
    }
    return false;
}

std::size_t CYoutubeFileList::GetCount() const {
    auto lock = Lock();
    return m_map.GetCount();
}

void CYoutubeFileList::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        return StoreEntries(ar, Snapshot());

    auto lock = Lock();
    m_map.RemoveAll();
    ++m_nMapChanges;
    std::int32_t count;
    ar >> count;
    if (count <= 0)
        return;
    // No stream we write holds more entries than there are keys; renumbering
    // more would reuse keys and silently drop movies. The loop itself needs no
    // other bound: every entry consumes bytes or ends the load.
    if (static_cast<std::uint64_t>(count) > kMaxMovies)
        throw CArchiveException(CArchiveException::endOfFile);
    std::vector<MoviePtr> loaded;
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            auto movie = std::make_shared<CYoutubeFile>();
            std::uint32_t storedKey;
            ar >> storedKey; // keys are renumbered in file order
            movie->Serialize(ar);
            loaded.push_back(std::move(movie));
        }
    } catch (...) {
        // What was read so far stays until the document discards it.
        InsertInFileOrder(loaded);
        throw;
    }
    InsertInFileOrder(loaded);
    LoadAfterList(ar, loaded);
}

void CYoutubeFileList::InsertInFileOrder(const std::vector<MoviePtr>& movies) {
    // The file holds the walk's order, so the walk must give it back: the
    // keys 0 .. n-1 are handed out in the order a walk visits them, and each
    // chain is built from its last entry to its first (a new entry goes to
    // the head), so every chain, and with it the whole walk, keeps the
    // file's order. Saving again writes the same records in the same order.
    const std::vector<std::uint16_t> keys = WordKeyedMap<MoviePtr>::KeysInWalkOrder(movies.size());
    for (std::size_t i = keys.size(); i-- > 0;)
        m_map.SetAt(keys[i], movies[i]);
}

CYoutubeFileList::Entries CYoutubeFileList::Snapshot() const {
    auto lock = Lock();
    Entries entries;
    entries.reserve(m_map.GetCount());
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        m_map.GetNextAssoc(pos, key, movie);
        entries.emplace_back(key, std::move(movie));
    }
    return entries;
}

void CYoutubeFileList::StoreEntries(CArchive& ar, const Entries& entries) {
    ar << static_cast<std::int32_t>(entries.size());
    for (const auto& [key, movie] : entries) {
        ar << static_cast<std::uint32_t>(key);
        movie->Serialize(ar);
    }
    StoreAfterList(ar, entries);
}

// What the list keeps beyond the six fields of each record follows the
// records, where a reader that knows only the records stops reading: a mark,
// then blocks of a tag, a byte length and the block's bytes. A reader skips
// the blocks it does not know; a list whose records have nothing more to say
// is stored without any of it, byte for byte as before.
namespace {

constexpr std::uint32_t kAfterListMark = 0x31584254;  // "TBX1"
constexpr std::uint32_t kFilePathsBlock = 0x48544150; // "PATH": each record's file

// A path the project may name: a file's full path, as the names give them.
constexpr std::size_t kMaxStoredPath = 32767;

} // namespace

void CYoutubeFileList::StoreAfterList(CArchive& ar, const Entries& entries) {
    std::vector<std::wstring> paths;
    paths.reserve(entries.size());
    bool any = false;
    for (const auto& entry : entries) {
        paths.push_back(entry.second->GetFilePath());
        any = any || !paths.back().empty();
    }
    if (!any)
        return;
    CMemFile block;
    {
        CArchive out(block, CArchive::store);
        out << static_cast<std::uint32_t>(paths.size());
        for (const std::wstring& path : paths)
            out.WriteString(path);
        out.Close();
    }
    ar << kAfterListMark << kFilePathsBlock << static_cast<std::uint32_t>(block.GetLength());
    ar.WriteBytes(block.Data().data(), block.Data().size());
}

void CYoutubeFileList::LoadAfterList(CArchive& ar, const std::vector<MoviePtr>& loaded) {
    // Nothing here is required: a file written before, or one whose extra
    // blocks do not read, loads its records as they are.
    std::uint32_t mark = 0;
    if (ar.RemainingBytes() < 4)
        return;
    ar >> mark;
    if (mark != kAfterListMark)
        return;
    while (ar.RemainingBytes() >= 8) {
        std::uint32_t tag = 0, length = 0;
        ar >> tag >> length;
        if (length > ar.RemainingBytes())
            return;
        std::vector<std::uint8_t> bytes(length);
        ar.ReadBytes(bytes.data(), bytes.size());
        if (tag != kFilePathsBlock)
            continue;
        try {
            CMemFile block(bytes);
            CArchive in(block, CArchive::load);
            std::uint32_t count = 0;
            in >> count;
            if (count != loaded.size())
                continue;
            std::vector<std::wstring> paths;
            paths.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                paths.push_back(in.ReadString());
                if (paths.back().size() > kMaxStoredPath)
                    paths.back().clear();
            }
            for (std::uint32_t i = 0; i < count; ++i)
                loaded[i]->m_strFilePath = std::move(paths[i]);
        } catch (const CArchiveException&) {
            // A block cut short or malformed: the files stay unknown, and a
            // download takes a name nobody has.
        }
    }
}

namespace {

// One 64-bit mixing step: every input bit moves about half of the output bits,
// so two different lists practically never give one digest.
std::uint64_t Mix(std::uint64_t h, std::uint64_t value) {
    h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

} // namespace

std::uint64_t CYoutubeFileList::StoredStateDigest() const {
    auto lock = Lock();
    std::uint64_t h = Mix(Mix(Mix(0, m_nMapChanges), VideoUrlChanges()), FilePathChanges());
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        m_map.GetNextAssoc(pos, key, movie);
        h = Mix(h, (std::uint64_t{movie->m_dwSize.load()} << 32) |
                       static_cast<std::uint32_t>(movie->m_nStatus.load()));
        h = Mix(h, (std::uint64_t{key} << 32) | static_cast<std::uint32_t>(movie->m_bChecked.load()));
    }
    return h;
}
