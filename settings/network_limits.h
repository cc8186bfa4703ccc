#pragma once
// The limits of network reads as the user's number settings set them.
#include "platform/read_limits.h"
#include "settings/program_key.h"

#include <string>

// A page read: its whole time.
CReadLimits ReadPageLimits(const std::wstring& keyPath = std::wstring(kSettingsKey));
// One movie's transfer: its whole time and its minimum rate.
CReadLimits ReadTransferLimits(const std::wstring& keyPath = std::wstring(kSettingsKey));
