#include "platform/power.h"

#include <windows.h>

#include <powrprof.h>

namespace {

// Holds the process token for as long as the privilege is asked for.
class CToken {
public:
    CToken() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_h))
            m_h = nullptr;
    }
    ~CToken() {
        if (m_h)
            CloseHandle(m_h);
    }
    CToken(const CToken&) = delete;
    CToken& operator=(const CToken&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h = nullptr;
};

// A shut-down is refused to a process that has not switched its privilege
// on, even for the user at the console.
bool EnableShutdownPrivilege() {
    CToken token;
    if (!token.Get())
        return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        return false;
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr))
        return false;
    return GetLastError() == ERROR_SUCCESS; // not ERROR_NOT_ALL_ASSIGNED
}

class CSystemPower : public ISystemPower {
public:
    bool Sleep() override { return SetSuspendState(FALSE, FALSE, FALSE) != FALSE; }
    bool ShutDown() override {
        if (!EnableShutdownPrivilege())
            return false;
        return ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF, SHTDN_REASON_MAJOR_APPLICATION |
                                                              SHTDN_REASON_MINOR_OTHER |
                                                              SHTDN_REASON_FLAG_PLANNED) != FALSE;
    }
};

} // namespace

std::unique_ptr<ISystemPower> CreateSystemPower() {
    return std::make_unique<CSystemPower>();
}
