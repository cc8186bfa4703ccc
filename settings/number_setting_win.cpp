/*
 * Reads and writes CNumberSetting values as REG_DWORD under a key of HKEY_CURRENT_USER, clamping
 * to the range both ways.
 */
#include "settings/number_setting.h"

#include "platform/registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

std::int32_t ReadNumberSetting(const CNumberSetting& setting, const std::wstring& keyPath) {
    CRegKey key;
    unsigned long type = 0;
    std::vector<unsigned char> data;
    // Anything but a four-byte REG_DWORD, or a key that cannot be opened, gives the default rather
    // than a clamped value.
    if (!key.Open(keyPath) || !key.QueryValue(setting.name, type, data, sizeof(DWORD)) ||
        type != REG_DWORD || data.size() != sizeof(DWORD))
        return setting.defaultValue;
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    // A DWORD is unsigned: a huge one is a large number, not a negative one.
    return setting.Clamp(static_cast<std::int64_t>(value));
}

bool WriteNumberSetting(const CNumberSetting& setting, std::int32_t value,
                        const std::wstring& keyPath) {
    CRegKey key;
    // Example: writing 20 for kSimultaneousDownloads stores 16.
    const DWORD stored = static_cast<DWORD>(setting.Clamp(value));
    return key.Create(keyPath) && key.SetValue(setting.name, REG_DWORD, &stored, sizeof stored);
}
