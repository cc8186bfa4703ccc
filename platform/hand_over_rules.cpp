/*
 * Decides who may hand a project over and whether a path's form allows it, with no system calls.
 * HandOverPathRefusal tests its rules in a fixed order, so the first rule that fails names the
 * reason.
 */
#include "platform/hand_over_rules.h"

#include <cwctype>

// Both sides need a session and this copy a user; a sender whose user is empty then fails the
// comparison.
bool MayHandOver(const CPeerIdentity& self, const CPeerIdentity& sender) {
    return !self.user.empty() && self.session.has_value() && sender.session.has_value() &&
           self.user == sender.user && *self.session == *sender.session;
}

namespace {

// Compares the tail of `text` with `end` one character at a time after towlower, so ".TORVANE"
// matches ".torvane".
bool EndsWithNoCase(std::wstring_view text, std::wstring_view end) {
    if (text.size() < end.size())
        return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(end[i]))
            return false;
    return true;
}

} // namespace

std::wstring HandOverPathRefusal(std::wstring_view path) {
    if (path.empty())
        return L"no project was named";
    // The length counts UTF-16 units, not characters.
    if (path.size() > kMaxHandOverPathChars)
        return L"the project's path is too long";
    for (wchar_t c : path)
        if (c < 0x20 || c == 0x7F)
            return L"the project's path holds a control character";
    // "\\server\share\..." sends the user's sign-in to that server when it is
    // opened; "\\?\" and "\\.\" reach devices and shares by other names.
    if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
        (path[1] == L'\\' || path[1] == L'/'))
        return L"the project is on a network share or a device, not on a drive of this computer";
    // Only a "X:\" start passes; "C:file" and "C:/x" are refused here.
    const bool bDrive = path.size() >= 3 &&
                        ((path[0] >= L'A' && path[0] <= L'Z') ||
                         (path[0] >= L'a' && path[0] <= L'z')) &&
                        path[1] == L':' && path[2] == L'\\';
    if (!bDrive)
        return L"the project's path is not a full path on a drive";
    // A second colon names a stream of a file, not a file.
    if (path.find(L':', 2) != std::wstring_view::npos || path.find(L'/') != std::wstring_view::npos)
        return L"the project's path is not a plain file path";
    // A path that got this far holds a backslash at index 2, so `slash` is never npos and `name`
    // is what follows the last one.
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring_view name = path.substr(slash + 1);
    constexpr std::wstring_view kExtension = L".torvane";
    // A bare extension is refused: "C:\.torvane" fails, "C:\dir\a.Torvane" passes.
    if (!EndsWithNoCase(name, kExtension) || name.size() == kExtension.size())
        return L"only a project file (.torvane) can be downloaded";
    return {};
}
