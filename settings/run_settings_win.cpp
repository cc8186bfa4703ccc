/*
 * Gathers a run's settings; each is read, clamped or defaulted on its own, and the speed limit's
 * range starting at 0 keeps the unsigned cast from wrapping.
 */
#include "settings/run_settings.h"

#include "settings/network_limits.h"
#include "settings/number_setting.h"

CRunSettings ReadRunSettings(const std::wstring& keyPath) {
    CRunSettings settings;
    settings.simultaneousDownloads = ReadNumberSetting(kSimultaneousDownloads, keyPath);
    settings.connectionsPerMovie = ReadNumberSetting(kConnectionsPerMovie, keyPath);
    settings.speedLimit = static_cast<std::uint32_t>(ReadNumberSetting(kSpeedLimit, keyPath));
    settings.transferLimits = ReadTransferLimits(keyPath);
    return settings;
}
