/*
 * Resolves the site root from a registry value, falling back to a caller-given default and making
 * sure the result ends in a slash.
 */
#include "settings/site_root.h"

#include "platform/registry.h"
#include "settings/program_key.h"

std::wstring ConfiguredSiteRoot(const std::wstring& defaultRoot) {
    return SiteRootFromKey(std::wstring(kSettingsKey), defaultRoot);
}

std::wstring SiteRootFromKey(const std::wstring& subKey, const std::wstring& defaultRoot) {
    CRegKey key;
    std::wstring value;
    // A missing key, a missing value or an empty string all return defaultRoot as given, without
    // adding a slash.
    if (!key.Open(subKey) || !key.QueryString(L"SiteRoot", value) || value.empty())
        return defaultRoot;
    // A value such as "abc" becomes "abc/"; one already ending in '/' is kept unchanged.
    if (value.back() != L'/')
        value += L'/';
    return value;
}
