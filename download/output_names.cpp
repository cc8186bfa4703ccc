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

bool HoldsItsFile(const CYoutubeFile& movie) {
    switch (movie.m_nStatus.load()) {
    case Downloading:
    case Completed:
    case Cancelled:
        return true;
    case Waiting:
        // Queued again after a stop: the partial file is what it continues.
        return movie.m_nPrevStatus == Cancelled;
    default:
        return false;
    }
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
    // An owner that has since taken another path, failed (its file deleted)
    // or left the list no longer has a file here.
    return owner && owner.get() != &movie && HoldsItsFile(*owner) &&
           Folded(owner->m_strFilePath) == found->first;
}

std::wstring COutputNames::Claim(const MoviePtr& movie, const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::wstring& title = movie->m_strTitle;
    std::wstring path = movie->m_strFilePath;
    if (path.empty() || !IsNameOf(path, folder, title) || TakenByOther(path, *movie)) {
        // Each name taken belongs to a different owner, so this ends within
        // one step more than there are owners.
        path = OutputFilePath(folder, title);
        for (unsigned n = 2; TakenByOther(path, *movie); ++n)
            path = OutputFilePath(folder, title, n);
    }
    // Written under the lock: other workers read it here.
    movie->m_strFolder = folder;
    movie->m_strFilePath = path;
    m_owners[Folded(path)] = movie;
    return path;
}
