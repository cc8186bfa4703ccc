/*
 * Edits the speed limit in whole KB/s. OnInitDialog shows the current limit, rounded up, with the
 * text selected. OnOK parses the text with ParseKiBPerSecond, then either warns and keeps the
 * dialog open or stores bytes per second and ends with IDOK.
 */
#include "ui/speed_limit_dlg.h"

#include "framework/app.h"
#include "res/resource.h"

CSpeedLimitDlg::CSpeedLimitDlg(std::uint32_t bytesPerSecond, CWnd* pParent)
    : CDialog(IDD_SPEED_LIMIT, pParent), m_nBytesPerSecond(bytesPerSecond) {}

std::optional<std::uint32_t> CSpeedLimitDlg::ParseKiBPerSecond(const std::wstring& text) {
    // Only spaces are trimmed: a tab or sign fails, and empty or all-space text gives none.
    std::size_t first = text.find_first_not_of(L' ');
    std::size_t last = text.find_last_not_of(L' ');
    if (first == std::wstring::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        // Checking after each digit stops long input early, and the product by 1024 then stays
        // within 0x7FFFFFFF.
        if (value > kMaxKiBPerSecond)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value * 1024);
}

bool CSpeedLimitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Rounded up: 1500 bytes/s shows 2, 1024 shows 1, and 0 shows 0.
    const std::wstring shown = std::to_wstring((m_nBytesPerSecond + 1023) / 1024);
    HWND edit = GetDlgItem(IDC_SPEED_LIMIT);
    ::SetWindowTextW(edit, shown.c_str());
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
    return false;
}

void CSpeedLimitDlg::OnOK() {
    wchar_t text[32] = {};
    ::GetWindowTextW(GetDlgItem(IDC_SPEED_LIMIT), text, 32);
    const auto limit = ParseKiBPerSecond(text);
    if (!limit) {
        AppMessageBox(L"Type a speed from 1 to " + std::to_wstring(kMaxKiBPerSecond) +
                          L" KB/s, or 0 for no limit.",
                      MB_OK | MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(IDC_SPEED_LIMIT));
        return;
    }
    m_nBytesPerSecond = *limit;
    EndDialog(IDOK);
}
