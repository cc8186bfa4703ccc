#pragma once
// Whole-number choices the user makes once and keeps (how many movies
// download at the same time, ...): each is a REG_DWORD value under the
// program's key (program_key.h), with its range and the value used while
// none is stored. A stored value outside the range is taken at the nearest
// end of it; one of another type counts as none.
#include "settings/program_key.h"

#include <algorithm>
#include <cstdint>
#include <string>

struct CNumberSetting {
    const wchar_t* name;
    std::int32_t min, max, defaultValue;

    std::int32_t Clamp(std::int64_t value) const {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, min, max));
    }
};

// Movies downloaded at the same time ("At once" on the ribbon).
inline constexpr CNumberSetting kSimultaneousDownloads{L"SimultaneousDownloads", 1, 16, 1};
// Connections over which one movie is fetched ("Connections" on the ribbon).
inline constexpr CNumberSetting kConnectionsPerMovie{L"ConnectionsPerMovie", 1, 8, 1};
// The whole run's speed limit in bytes per second, 0 for none ("Speed limit").
inline constexpr CNumberSetting kSpeedLimit{L"SpeedLimit", 0, 0x7FFFFFFF, 0};

// Under `keyPath` below HKEY_CURRENT_USER (tests give a key of their own).
std::int32_t ReadNumberSetting(const CNumberSetting& setting,
                               const std::wstring& keyPath = std::wstring(kSettingsKey));
// Stores the value (clamped to the range); false when it could not be written.
bool WriteNumberSetting(const CNumberSetting& setting, std::int32_t value,
                        const std::wstring& keyPath = std::wstring(kSettingsKey));

// How long a network read may take and how slowly it may go (see
// platform/read_limits.h): a page read as a whole, in seconds; one movie's
// transfer as a whole, in seconds; and the lowest rate in bytes per second
// (0: any) that a transfer may keep up for the span after it before its
// connection counts as dropped.
inline constexpr CNumberSetting kPageReadSeconds{L"PageReadSeconds", 1, 3600, 60};
inline constexpr CNumberSetting kTransferSeconds{L"TransferSeconds", 1, 7 * 24 * 3600, 12 * 3600};
inline constexpr CNumberSetting kMinTransferRate{L"MinTransferRate", 0, 0x7FFFFFFF, 1024};
inline constexpr CNumberSetting kSlowTransferSeconds{L"SlowTransferSeconds", 1, 3600, 60};
