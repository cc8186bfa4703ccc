#include "platform/error_output.h"

#include "platform/codepage.h"

#include <windows.h>

void WriteErrorLine(const std::wstring& text) {
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE console = nullptr;
    if (!out || out == INVALID_HANDLE_VALUE) {
        // A program of the window subsystem gets no console of its own; the one
        // it was started from takes the line.
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE)
            return;
        out = console;
    }
    const std::wstring line = text + L"\r\n";
    DWORD written = 0;
    const bool bConsole =
        GetFileType(out) == FILE_TYPE_CHAR &&
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (!bConsole) {
        std::string bytes;
        AppendWideAsUtf8(bytes, line);
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    if (console)
        CloseHandle(console);
}
