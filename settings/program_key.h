#pragma once
// The program's own key under HKEY_CURRENT_USER: every per-user setting the
// program stores (output folder, site root, window placement) lives below it.
#include <iterator>
#include <string_view>

inline constexpr std::wstring_view kSettingsKey = L"Software\\TorvanePelgrane";
// The key's name without "Software\", as the application's profile takes it.
inline constexpr std::wstring_view kProgramKeyName =
    kSettingsKey.substr(std::size(L"Software\\") - 1);
