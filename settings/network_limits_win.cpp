/*
 * Builds CReadLimits from the stored number settings; ReadPageLimits sets only the whole time,
 * leaving the other fields at their CReadLimits defaults.
 */
#include "settings/network_limits.h"

#include "settings/number_setting.h"

#include <chrono>

CReadLimits ReadPageLimits(const std::wstring& keyPath) {
    CReadLimits limits;
    limits.whole = std::chrono::seconds(ReadNumberSetting(kPageReadSeconds, keyPath));
    return limits;
}

CReadLimits ReadTransferLimits(const std::wstring& keyPath) {
    CReadLimits limits;
    limits.whole = std::chrono::seconds(ReadNumberSetting(kTransferSeconds, keyPath));
    // The range starts at 0, so the cast to unsigned never wraps.
    limits.minBytesPerSecond = static_cast<std::uint32_t>(ReadNumberSetting(kMinTransferRate, keyPath));
    limits.slowFor = std::chrono::seconds(ReadNumberSetting(kSlowTransferSeconds, keyPath));
    return limits;
}
