#include "download/output_names.h"

#include "download/safe_name.h"

#include <string_view>

namespace {

std::wstring Folded(std::wstring path) {
    for (wchar_t& c : path) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return path;
}

// Whether `path` is one of the names `folder` and `title` give: the first
// one, or "<name> (n).flv" for the n written in it.
bool IsNameOf(const std::wstring& path, const std::wstring& folder, const std::wstring& title) {
    const std::wstring folded = Folded(path);
    if (folded == Folded(OutputFilePath(folder, title)))
        return true;
    const std::wstring_view tail = std::wstring_view(L").flv");
    if (path.size() <= tail.size() + 2)
        return false;
    const std::size_t close = path.size() - tail.size();
    const std::size_t open = path.rfind(L" (", close);
    if (open == std::wstring::npos || close - open < 3 || close - open > 2 + 9)
        return false;
    unsigned number = 0;
    for (std::size_t i = open + 2; i < close; ++i) {
        if (path[i] < L'0' || path[i] > L'9')
            return false;
        number = number * 10 + static_cast<unsigned>(path[i] - L'0');
    }
    return number > 1 && folded == Folded(OutputFilePath(folder, title, number));
}

} // namespace

void COutputNames::Keep(const MoviePtr& movie) {
    if (movie->m_strFilePath.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owners[Folded(movie->m_strFilePath)] = movie;
}

bool COutputNames::TakenByOther(const std::wstring& path, const CYoutubeFile& movie) const {
    const auto found = m_owners.find(Folded(path));
    if (found == m_owners.end())
        return false;
    const MoviePtr owner = found->second.lock();
    // An owner that has since taken another path, given its file up or left
    // the list for good no longer has a file here. Whatever its status, a
    // movie keeps its file: its bytes are what a later run continues.
    return owner && owner.get() != &movie && Folded(owner->m_strFilePath) == found->first;
}

std::wstring COutputNames::Claim(const MoviePtr& movie, const std::wstring& folder,
                                 const std::wstring& title, const std::wstring& kept,
                                 const CreateNewFile& create) {
    // Held while files are made: two workers never race for one name. Only
    // workers wait on it, never the window.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::wstring path;
    if (!kept.empty() && IsNameOf(kept, folder, title) && !TakenByOther(kept, *movie)) {
        // Its own file, continued or replaced; made again when it has gone.
        if (create(kept) == FileCreation::Failed)
            return {};
        path = kept;
    } else {
        for (unsigned n = 1; path.empty(); ++n) {
            if (n > kMaxNames)
                return {};
            const std::wstring name =
                n == 1 ? OutputFilePath(folder, title) : OutputFilePath(folder, title, n);
            if (TakenByOther(name, *movie))
                continue;
            switch (create(name)) {
            case FileCreation::Created:
                path = name;
                break;
            case FileCreation::Exists:
                break; // not the list's to write: the next name
            case FileCreation::Failed:
                return {};
            }
        }
    }
    // Held from now on: until Take stores it, the file itself (made anew)
    // keeps every other movie off the name.
    m_owners[Folded(path)] = movie;
    return path;
}

void COutputNames::Take(const MoviePtr& movie, const std::wstring& folder, const std::wstring& path) {
    // Written under the lock: other workers read it here.
    std::lock_guard<std::mutex> lock(m_mutex);
    movie->m_strFolder = folder;
    movie->SetFilePath(path);
}

void COutputNames::Release(const MoviePtr& movie) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_owners.find(Folded(movie->m_strFilePath));
    if (found != m_owners.end() && found->second.lock() == movie)
        m_owners.erase(found);
    movie->SetFilePath({});
}
