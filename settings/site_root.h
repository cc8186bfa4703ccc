#pragma once
// The video site's web root as the user set it: the string "SiteRoot" under the
// program's key (program_key.h) when present and not empty, otherwise
// `defaultRoot`. A closing slash is added when the value lacks one, since
// addresses are built by appending to the root.
#include <string>

std::wstring ConfiguredSiteRoot(const std::wstring& defaultRoot);
// The same rule for the value "SiteRoot" of any key under HKEY_CURRENT_USER
// (tests use a key of their own).
std::wstring SiteRootFromKey(const std::wstring& subKey, const std::wstring& defaultRoot);
