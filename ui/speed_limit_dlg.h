#pragma once
// The speed limit typed in, for a limit that is not among the ribbon's steps:
// a number of KB/s (1 KB = 1024 bytes, as the status bar counts), 0 for none.
#include "framework/dialog.h"

#include <cstdint>
#include <optional>
#include <string>

class CSpeedLimitDlg : public CDialog {
public:
    // The largest limit that can be typed: what the setting can hold.
    static constexpr std::uint32_t kMaxKiBPerSecond = 0x7FFFFFFF / 1024;

    explicit CSpeedLimitDlg(std::uint32_t bytesPerSecond, CWnd* pParent = nullptr);
    // The limit confirmed, in bytes per second.
    std::uint32_t BytesPerSecond() const { return m_nBytesPerSecond; }

    // The limit in bytes per second that `text` (KB/s) gives, or none when it
    // is not a whole number from 0 to kMaxKiBPerSecond.
    static std::optional<std::uint32_t> ParseKiBPerSecond(const std::wstring& text);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::uint32_t m_nBytesPerSecond;
};
