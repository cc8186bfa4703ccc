/*
 * Decides whether a path is a video the shell may open: a full drive or share path to a name with
 * the video extension, lying directly in the output folder. IsVideoInFolder normalises both paths,
 * matches the folder prefix and passes the rest to IsVideoName.
 */
#include "download/video_file.h"

#include "download/safe_name.h"

#include <cwchar>

namespace {

// Only ASCII A–Z fold, so other letters must match exactly.
wchar_t FoldAscii(wchar_t c) {
    if (c == L'/')
        return L'\\';
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsFullPath(const std::wstring& path) {
    const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // "C:\x" passes, while the drive-relative "C:x" does not.
    if (path.size() >= 3 && letter(path[0]) && path[1] == L':' && slash(path[2]))
        return true;
    // A share, not a device or long-path form ("\\?\", "\\.\").
    return path.size() > 2 && slash(path[0]) && slash(path[1]) && path[2] != L'?' &&
           path[2] != L'.' && !slash(path[2]);
}

bool EndsWithVideoExtension(const std::wstring& name) {
    const std::size_t n = std::wcslen(kVideoExtension);
    if (name.size() < n)
        return false;
    // Folded characters are compared to kVideoExtension as it is, so an extension holding
    // upper-case letters would never match.
    for (std::size_t i = 0; i < n; ++i)
        if (FoldAscii(name[name.size() - n + i]) != kVideoExtension[i])
            return false;
    return true;
}

// Letters folded, one kind of separator, a run of separators as one (Windows
// reads C:\Out\\a.flv as C:\Out\a.flv), except the two that open a share.
std::wstring Normalised(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = FoldAscii(path[i]);
        // The i >= 2 test keeps the two separators that open a share, while "c:\\\\a" still
        // becomes "c:\\a".
        if (c == L'\\' && i >= 2 && !out.empty() && out.back() == L'\\')
            continue;
        out += c;
    }
    return out;
}

} // namespace

std::wstring MovieVideoPath(const CYoutubeFile& movie, const std::wstring& folder) {
    std::wstring path = movie.GetFilePath();
    // With no stored file, the name is derived from the title within folder.
    return path.empty() ? OutputFilePath(folder, movie.m_strTitle) : path;
}

bool IsVideoInFolder(const std::wstring& path, const std::wstring& folder) {
    if (!IsFullPath(folder) || !IsFullPath(path))
        return false;
    std::wstring prefix = Normalised(folder);
    // Without the separator, folder "c:\out" would accept "c:\outer\a.flv".
    if (prefix.back() != L'\\')
        prefix += L'\\';
    const std::wstring full = Normalised(path);
    // At least one character must follow the prefix, and IsVideoName rejects any further
    // separator, so only direct children pass.
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
        return false;
    return IsVideoName(full.substr(prefix.size()));
}

bool IsVideoName(const std::wstring& name) {
    if (name == L"." || name == L"..")
        return false;
    for (wchar_t c : name)
        if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c))
            return false;
    return EndsWithVideoExtension(name);
}
