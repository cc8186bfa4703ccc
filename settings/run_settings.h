#pragma once
// The user's choices a run takes (how many movies at once, over how many
// connections each, the speed limit, and the limits of a transfer's reads),
// read together: at the first question and again at the start of every run,
// since the user may have changed them elsewhere meanwhile.
#include "platform/read_limits.h"
#include "settings/program_key.h"

#include <cstdint>
#include <string>

struct CRunSettings {
    std::int32_t simultaneousDownloads = 1;
    std::int32_t connectionsPerMovie = 1;
    std::uint32_t speedLimit = 0; // bytes per second, 0 for none
    CReadLimits transferLimits;
};

// Under `keyPath` below HKEY_CURRENT_USER (tests give a key of their own).
CRunSettings ReadRunSettings(const std::wstring& keyPath = std::wstring(kSettingsKey));
