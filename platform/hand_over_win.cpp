#include "platform/hand_over.h"

#include <sddl.h>

#include <cstring>
#include <optional>
#include <utility>

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Marks a request ("TBho") so that no other program's bytes pass for one.
constexpr std::uint32_t kRequestMark = 0x5442686F;
enum : std::uint32_t { kAccepted = 1, kRefused = 2, kOutcome = 3 };
constexpr DWORD kPipeBufferBytes = 16 * 1024;
// A sender that has connected writes its request at once.
constexpr auto kRequestTimeout = 5s;
// Answers are a few hundred bytes and fit the pipe's buffer: a write that does
// not finish in this time has a sender that stopped reading.
constexpr auto kWriteTimeout = 5s;
// A copy that is starting or busy with another sender gets this long to
// take the connection.
constexpr auto kConnectTimeout = 10s;

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Waits for an overlapped read or write started on `h`; false when it failed,
// `stop` was set or the time ran out (the operation is cancelled first).
// `timeout` of none: until the operation ends, which the other side ending
// brings about.
bool Finish(HANDLE h, OVERLAPPED& ov, BOOL started, DWORD& bytes,
            std::optional<Clock::duration> timeout, HANDLE stop) {
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (!started) {
        const HANDLE events[2] = {ov.hEvent, stop};
        const DWORD ms =
            timeout ? static_cast<DWORD>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count())
                    : INFINITE;
        if (WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, ms) != WAIT_OBJECT_0) {
            CancelIoEx(h, &ov);
            GetOverlappedResult(h, &ov, &bytes, TRUE);
            return false;
        }
    }
    return GetOverlappedResult(h, &ov, &bytes, FALSE) != FALSE;
}

// Reads exactly `size` bytes before `deadline` (none: as long as it takes).
bool ReadExact(HANDLE h, void* buffer, std::size_t size, std::optional<Clock::time_point> deadline,
               HANDLE stop = nullptr) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event)
            return false;
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        std::optional<Clock::duration> left;
        if (deadline) {
            left = *deadline - Clock::now();
            if (*left <= Clock::duration::zero())
                return false;
        }
        DWORD got = 0;
        const BOOL started = ReadFile(h, at, static_cast<DWORD>(size), nullptr, &ov);
        if (!Finish(h, ov, started, got, left, stop) || got == 0)
            return false;
        at += got;
        size -= got;
    }
    return true;
}

bool WriteAll(HANDLE h, const std::vector<char>& bytes) {
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return false;
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD put = 0;
    const BOOL started =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov);
    return Finish(h, ov, started, put, kWriteTimeout, nullptr) && put == bytes.size();
}

void Append(std::vector<char>& bytes, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// An answer: kind, code, the reason's length in characters, the reason.
std::vector<char> Answer(std::uint32_t kind, EDownloadExit code, const std::wstring& text) {
    const std::wstring cut = text.substr(0, kMaxHandOverReasonChars);
    const std::uint32_t head[3] = {kind, static_cast<std::uint32_t>(code),
                                   static_cast<std::uint32_t>(cut.size())};
    std::vector<char> bytes;
    Append(bytes, head, sizeof head);
    Append(bytes, cut.data(), cut.size() * sizeof(wchar_t));
    return bytes;
}

struct CAnswer {
    std::uint32_t kind = 0;
    EDownloadExit code = EDownloadExit::Busy;
    std::wstring text;
};

// Reads one answer; none when the pipe ended, the time ran out or the bytes
// are no answer.
std::optional<CAnswer> ReadAnswer(HANDLE h, std::optional<Clock::time_point> deadline) {
    std::uint32_t head[3] = {};
    if (!ReadExact(h, head, sizeof head, deadline))
        return std::nullopt;
    if (head[1] > static_cast<std::uint32_t>(EDownloadExit::Busy) ||
        head[2] > kMaxHandOverReasonChars)
        return std::nullopt;
    CAnswer answer;
    answer.kind = head[0];
    answer.code = static_cast<EDownloadExit>(head[1]);
    answer.text.resize(head[2]);
    // The rest of an answer follows its head at once.
    if (head[2] && !ReadExact(h, answer.text.data(), head[2] * sizeof(wchar_t),
                              Clock::now() + kRequestTimeout))
        return std::nullopt;
    return answer;
}

// One name per program file, account and session: another installation keeps
// its own projects and settings, and another account or session is another
// person's.
std::wstring PipeName(const CPeerIdentity& self) {
    std::wstring program = ProgramPath();
    if (program.empty() || self.user.empty() || !self.session)
        return {};
    CharUpperBuffW(program.data(), static_cast<DWORD>(program.size()));
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (wchar_t c : program) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t hex[17] = {};
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[i] = L"0123456789abcdef"[hash & 0xF];
    return L"\\\\.\\pipe\\TorvaneBrenlow.HandOver." + std::to_wstring(*self.session) + L"." +
           self.user + L"." + hex;
}

HANDLE CreateInstance(const std::wstring& name, bool bFirst) {
    const DWORD open =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (bFirst ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;
    HANDLE h = CreateNamedPipeW(name.c_str(), open, mode | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0,
                                nullptr);
    // A system that does not know the remote rule refuses the flag; there
    // the pipe is local by its name's "\\.\" alone.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        h = CreateNamedPipeW(name.c_str(), open, mode, PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes,
                             kPipeBufferBytes, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

std::wstring Quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

} // namespace

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

CPeerIdentity IdentityOfProcess(DWORD processId) {
    CPeerIdentity identity;
    DWORD session = 0;
    if (ProcessIdToSessionId(processId, &session))
        identity.session = session;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token))
        return identity;
    OwnedHandle ownedToken(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 4096)
        return identity;
    std::vector<char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return identity;
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        identity.user = text;
        LocalFree(text);
    }
    return identity;
}

std::wstring HandOverFileRefusal(const std::wstring& fullPath) {
    if (std::wstring refusal = HandOverPathRefusal(fullPath); !refusal.empty())
        return refusal;
    switch (GetDriveTypeW(fullPath.substr(0, 3).c_str())) {
    case DRIVE_REMOTE:
        return L"the project is on a network drive, not on a drive of this computer";
    case DRIVE_NO_ROOT_DIR:
    case DRIVE_UNKNOWN:
        return L"the project's drive does not exist";
    default:
        break;
    }
    const DWORD attributes = GetFileAttributesW(fullPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return L"the project file does not exist";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"the project's path names a folder";
    return {};
}

// ---------------------------------------------------------------- CHandOverRequest

CHandOverRequest::CHandOverRequest(HANDLE pipe, std::wstring path)
    : m_hPipe(pipe), m_strPath(std::move(path)) {}

CHandOverRequest::~CHandOverRequest() {
    if (m_state == State::Waiting)
        Send(kRefused, EDownloadExit::Busy,
             Quoted(m_strPath) + L" was not downloaded: Torvane Brenlow closed before it "
                                 L"could take the project.");
    else if (m_state == State::Accepted)
        Send(kOutcome, EDownloadExit::Interrupted,
             Quoted(m_strPath) + L" was not downloaded to the end: its run was stopped or "
                                 L"Torvane Brenlow closed first.");
    if (m_hPipe)
        CloseHandle(m_hPipe);
}

bool CHandOverRequest::Send(std::uint32_t kind, EDownloadExit code, const std::wstring& text) {
    if (!m_hPipe || m_state == State::Done)
        return false;
    const bool bSent = WriteAll(m_hPipe, Answer(kind, code, text));
    if (bSent && kind == kAccepted) {
        m_state = State::Accepted;
        return true;
    }
    // The last answer, or a sender that is gone: either way this is the end.
    m_state = State::Done;
    CloseHandle(m_hPipe);
    m_hPipe = nullptr;
    return bSent;
}

void CHandOverRequest::Refuse(EDownloadExit code, const std::wstring& reason) {
    if (m_state == State::Waiting)
        Send(kRefused, code, reason);
}

bool CHandOverRequest::Accept() {
    return m_state == State::Waiting && Send(kAccepted, EDownloadExit::Completed, {});
}

void CHandOverRequest::Report(EDownloadExit code, const std::wstring& reason) {
    if (m_state == State::Accepted)
        Send(kOutcome, code, reason);
}

// ---------------------------------------------------------------- CHandOverServer

CHandOverServer::CHandOverServer(std::function<void()> waiting) : m_waiting(std::move(waiting)) {
    m_self = IdentityOfProcess(GetCurrentProcessId());
    m_strName = PipeName(m_self);
    if (m_strName.empty())
        return;
    HANDLE first = CreateInstance(m_strName, true);
    if (!first)
        return; // another copy of this program file listens
    m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hStop) {
        CloseHandle(first);
        return;
    }
    m_thread = std::thread([this, first] { Listen(first); });
}

CHandOverServer::~CHandOverServer() {
    if (m_thread.joinable()) {
        SetEvent(m_hStop);
        m_thread.join();
    }
    if (m_hStop)
        CloseHandle(m_hStop);
    // Requests not taken are refused as they go.
    std::lock_guard lock(m_mutex);
    m_waitingRequests.clear();
}

std::vector<std::unique_ptr<CHandOverRequest>> CHandOverServer::Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waitingRequests, {});
}

void CHandOverServer::Listen(HANDLE first) {
    OwnedHandle pipe(first);
    while (pipe) {
        OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event)
            return;
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        bool bConnected = ConnectNamedPipe(pipe.get(), &ov) != FALSE;
        if (!bConnected) {
            const DWORD error = GetLastError();
            if (error == ERROR_PIPE_CONNECTED) {
                bConnected = true;
            } else if (error == ERROR_IO_PENDING) {
                // Waits for a sender for as long as the program listens.
                const HANDLE events[2] = {m_hStop, event.get()};
                DWORD ignored = 0;
                if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                    CancelIoEx(pipe.get(), &ov);
                    GetOverlappedResult(pipe.get(), &ov, &ignored, TRUE);
                    return;
                }
                bConnected = GetOverlappedResult(pipe.get(), &ov, &ignored, FALSE) != FALSE;
            }
        }
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0)
            return;
        // The next instance is made before this one is read, so the name is
        // never free for another program to take.
        OwnedHandle next(CreateInstance(m_strName, false));
        if (bConnected) {
            if (auto request = ReadRequest(pipe.release())) {
                {
                    std::lock_guard lock(m_mutex);
                    m_waitingRequests.push_back(std::move(request));
                }
                m_waiting();
            }
        }
        pipe = std::move(next);
    }
}

std::unique_ptr<CHandOverRequest> CHandOverServer::ReadRequest(HANDLE handle) {
    OwnedHandle pipe(handle);
    ULONG process = 0;
    // A stranger learns nothing: the pipe just closes.
    if (!GetNamedPipeClientProcessId(pipe.get(), &process) ||
        !MayHandOver(m_self, IdentityOfProcess(process)))
        return nullptr;
    const auto deadline = Clock::now() + kRequestTimeout;
    std::uint32_t head[2] = {};
    if (!ReadExact(pipe.get(), head, sizeof head, deadline, m_hStop) || head[0] != kRequestMark ||
        head[1] == 0 || head[1] > kMaxHandOverPathChars)
        return nullptr;
    std::wstring path(head[1], L'\0');
    if (!ReadExact(pipe.get(), path.data(), path.size() * sizeof(wchar_t), deadline, m_hStop))
        return nullptr;
    auto request = std::make_unique<CHandOverRequest>(pipe.release(), path);
    // Checked here again: the sender's own check is the sender's.
    if (const std::wstring refusal = HandOverFileRefusal(path); !refusal.empty()) {
        request->Refuse(EDownloadExit::NotStarted,
                        Quoted(path) + L" was not downloaded: " + refusal + L".");
        return nullptr;
    }
    return request;
}

// ---------------------------------------------------------------- the sender

CHandOverOutcome HandOverToRunningCopy(const std::wstring& fullPath,
                                       std::chrono::milliseconds answerTimeout) {
    CHandOverOutcome outcome;
    const CPeerIdentity self = IdentityOfProcess(GetCurrentProcessId());
    const std::wstring name = PipeName(self);
    if (name.empty())
        return outcome;
    const auto connectBy = Clock::now() + kConnectTimeout;
    OwnedHandle pipe;
    for (;;) {
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            pipe.reset(h);
            break;
        }
        if (GetLastError() != ERROR_PIPE_BUSY)
            return outcome; // no copy listens
        outcome.bHandedOver = true;
        if (Clock::now() >= connectBy) {
            outcome.code = EDownloadExit::Busy;
            outcome.reason = Quoted(fullPath) + L" was not downloaded: Torvane Brenlow is "
                                                L"running but did not answer.";
            return outcome;
        }
        WaitNamedPipeW(name.c_str(), 1000);
    }
    // Only the running copy of this account and session gets the project: a
    // program that took the name otherwise gets nothing, and this copy runs
    // the project itself.
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) ||
        !MayHandOver(self, IdentityOfProcess(server))) {
        outcome.bHandedOver = false;
        return outcome;
    }
    outcome.bHandedOver = true;
    const std::wstring path = fullPath.substr(0, kMaxHandOverPathChars);
    std::vector<char> request;
    const std::uint32_t head[2] = {kRequestMark, static_cast<std::uint32_t>(path.size())};
    Append(request, head, sizeof head);
    Append(request, path.data(), path.size() * sizeof(wchar_t));
    const std::optional<CAnswer> answer =
        WriteAll(pipe.get(), request) ? ReadAnswer(pipe.get(), Clock::now() + answerTimeout)
                                      : std::nullopt;
    if (!answer || (answer->kind != kAccepted && answer->kind != kRefused)) {
        outcome.code = EDownloadExit::Busy;
        outcome.reason = Quoted(fullPath) + L" was not downloaded: Torvane Brenlow is running "
                                            L"but did not take the project.";
        return outcome;
    }
    if (answer->kind == kRefused) {
        outcome.code = answer->code;
        outcome.reason = answer->text;
        return outcome;
    }
    // Taken: the wait lasts as long as the run, and ends when the copy running
    // it ends.
    const std::optional<CAnswer> end = ReadAnswer(pipe.get(), std::nullopt);
    if (!end || end->kind != kOutcome) {
        outcome.code = EDownloadExit::Interrupted;
        outcome.reason = Quoted(fullPath) + L" was not downloaded to the end: the copy of "
                                            L"Torvane Brenlow that took it ended first.";
        return outcome;
    }
    outcome.code = end->code;
    outcome.reason = end->text;
    return outcome;
}
