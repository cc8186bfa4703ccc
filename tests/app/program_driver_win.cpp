/*
 * Implements the driver. Starting the program, by CreateProcessW or through the shell, first lets
 * go of the process followed before and then keeps the new one's handle and id in m_pi, so that
 * Running, Kill, WaitExit and every window lookup refer to the last program started. Windows are
 * found by walking all top-level windows and keeping those of that process id. The waits poll
 * until a deadline, and the window waits also stop as soon as the process has ended. Modifier keys
 * for posted keys are set through a keyboard state shared by attaching to the program's input
 * thread.
 */
#include "program_driver.h"

#include "support/poll.h"
#include "support/system_win.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace tb_test {

using tb::test::ModuleFolder;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return tb::test::WaitUntil(done, timeout, std::chrono::milliseconds(20));
}

// A missing or unreadable file gives an empty vector: on a stream that failed to open, the begin
// iterator already equals the end.
std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Anything with attributes counts, a folder as well as a file.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Carries the search into FindProc through the LPARAM and brings the match back out; found stays
// null when no window matches.
struct FindState {
    DWORD pid;
    std::wstring title; // empty: any captioned window that is not a dialog
    HWND found;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM lParam) {
    auto* state = reinterpret_cast<FindState*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != state->pid || !IsWindowVisible(hwnd))
        return TRUE;
    std::wstring text = ProgramDriver::TextOf(hwnd);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    // With an empty title, the main window is the first visible one that has a caption style and
    // text and is neither a dialog (#32770) nor a tooltip. Otherwise the caption must equal the
    // title exactly. Returning FALSE ends the walk at the first match.
    bool match =
        state->title.empty()
            ? (std::wstring(cls) != L"#32770" && std::wstring(cls) != L"tooltips_class32" &&
               !text.empty() && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
            : text == state->title;
    if (match) {
        state->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// m_scratch is emplaced inside m_folder's initializer, which relies on m_scratch being declared
// before m_folder.
ProgramDriver::ProgramDriver() : m_folder(m_scratch.emplace(L"tb_app_").Prefix()) {
    // The program sits beside the test programs' tree: <build>/app.
    std::wstring source = ModuleFolder() + L"..\\..\\app\\TorvaneBrenlow.exe";
    CopyFileW(source.c_str(), PathIn(L"TorvaneBrenlow.exe").c_str(), FALSE);
}

ProgramDriver::ProgramDriver(std::wstring folder) : m_folder(std::move(folder)) {}

ProgramDriver::~ProgramDriver() {
    // A program still running is ended with exit code 99 and given up to ten seconds to go before
    // its handles are closed.
    if (m_pi.hProcess && Running()) {
        TerminateProcess(m_pi.hProcess, 99);
        WaitForSingleObject(m_pi.hProcess, 10000);
    }
    Forget();
}

// The handles are kept after the kill, so WaitExit then reports 99 and Running reports false.
bool ProgramDriver::Kill() {
    if (!m_pi.hProcess)
        return false;
    TerminateProcess(m_pi.hProcess, 99);
    return WaitForSingleObject(m_pi.hProcess, 10000) == WAIT_OBJECT_0;
}

// Zeroing m_pi makes Running, Kill and WaitExit see no process until the next start.
void ProgramDriver::Forget() {
    if (m_pi.hProcess)
        CloseHandle(m_pi.hProcess);
    if (m_pi.hThread)
        CloseHandle(m_pi.hThread);
    m_pi = {};
}

bool ProgramDriver::RunShellVerb(const std::wstring& file, const wchar_t* verb) {
    Forget();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpDirectory = m_folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    // SEE_MASK_NOCLOSEPROCESS makes the shell hand back the process handle; it stays null when no
    // new process was started, and then this returns false. m_pi.hThread stays null on this path.
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return false;
    m_pi.hProcess = info.hProcess;
    m_pi.dwProcessId = GetProcessId(info.hProcess);
    return true;
}

bool ProgramDriver::Start(const std::wstring& args, bool bCaptureErrors) {
    Forget();
    std::wstring exe = PathIn(L"TorvaneBrenlow.exe");
    // The executable is quoted so that a folder with spaces still parses; args go in as given, so
    // callers quote their own paths.
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    m_strErrors.clear();
    HANDLE errors = nullptr;
    std::vector<char> attributes;
    if (bCaptureErrors) {
        static int started = 0;
        // The static counter gives each captured start in this test process a file of its own, so
        // earlier output is not overwritten.
        m_strErrors = PathIn(L"errors " + std::to_wstring(++started) + L".txt");
        // The handle must be inheritable and bInheritHandles TRUE for the child to receive it; the
        // handle-list attribute below then narrows inheritance to this single handle.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        errors = CreateFileW(m_strErrors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
        if (errors == INVALID_HANDLE_VALUE)
            return false;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdError = errors;
        // Only this handle goes to the program, not the test's sockets.
        SIZE_T size = 0;
        // This first call, with no list, only reports the size the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) ||
            !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       &errors, sizeof errors, nullptr, nullptr)) {
            CloseHandle(errors);
            return false;
        }
    }
    const bool bStarted =
        CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, bCaptureErrors ? TRUE : FALSE,
                       bCaptureErrors ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                       m_folder.c_str(), &si.StartupInfo, &m_pi) != FALSE;
    // The child now holds its own copy of the handle, so the parent's closes here. The attribute
    // list is deleted while its buffer in `attributes` is still alive.
    if (bCaptureErrors) {
        DeleteProcThreadAttributeList(si.lpAttributeList);
        CloseHandle(errors);
    }
    return bStarted;
}

std::wstring ProgramDriver::ErrorOutput() const {
    if (m_strErrors.empty())
        return {};
    const std::vector<std::uint8_t> bytes = ReadBytes(m_strErrors);
    // The output is read as UTF-8. The first call measures and the second fills; empty or
    // undecodable bytes give n of 0 and so an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

bool ProgramDriver::Running() const {
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

HWND ProgramDriver::FindWindowTitled(const std::wstring& title) const {
    FindState state{m_pi.dwProcessId, title, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

// Null comes back after twenty seconds, or at once if the process exits without showing a main
// window.
HWND ProgramDriver::WaitMainWindow() {
    HWND found = nullptr;
    WaitFor([&] {
        found = FindWindowTitled(L"");
        return found != nullptr || !Running();
    });
    return found;
}

HWND ProgramDriver::WaitWindowTitled(const std::wstring& title, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            found = FindWindowTitled(title);
            return found != nullptr || !Running();
        },
        timeout);
    return found;
}

// No process, or one still running at the deadline, gives -1. A large exit code such as a crash
// status comes out negative through the cast.
int ProgramDriver::WaitExit(std::chrono::milliseconds timeout) {
    if (!m_pi.hProcess ||
        WaitForSingleObject(m_pi.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return static_cast<int>(code);
}

void ProgramDriver::PostKey(HWND target, UINT vk, bool shift, bool control) {
    // Posted key messages carry no modifier state; the program reads it from its
    // thread's keyboard state, which an attached thread shares and may set.
    if (shift || control) {
        DWORD thread = GetWindowThreadProcessId(target, nullptr);
        AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
        BYTE state[256] = {};
        if (shift)
            state[VK_SHIFT] = 0x80;
        if (control)
            state[VK_CONTROL] = 0x80;
        SetKeyboardState(state);
        s_attachedThread = thread;
    }
    // An lParam of 1 is a repeat count of one. 0xC0000001 adds the previous-state and transition
    // bits that a real key-up carries.
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
}

void ProgramDriver::ReleaseModifiers() {
    if (!s_attachedThread)
        return;
    BYTE state[256] = {};
    SetKeyboardState(state);
    AttachThreadInput(GetCurrentThreadId(), s_attachedThread, FALSE);
    s_attachedThread = 0;
}

std::wstring ProgramDriver::TextOf(HWND hwnd) {
    wchar_t text[1024] = {};
    // WM_GETTEXT with a timeout: a hung program must not hang the test.
    DWORD_PTR result = 0;
    // On timeout or a hung window the buffer stays zeroed, giving an empty string; captions longer
    // than the buffer are cut.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &result);
    return text;
}

std::wstring ProgramDriver::MessageBoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? TextOf(text) : std::wstring();
}

} // namespace tb_test
