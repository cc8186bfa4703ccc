#pragma once
// The hand-over between copies of the program: "/download project.torvane"
// while a copy runs hands the project to that copy, which downloads it, and
// the new copy waits for that run and ends with its outcome (two copies with
// one project would each save their own statuses over the other's).
//
// The copies talk over a named pipe whose name is this program file's, for
// this account in this session. The kernel tells each side who the other
// process is, so each takes the other only when MayHandOver agrees: a
// program of another account cannot hand this copy anything, nor pose as
// the running copy. The path is checked again by the receiving copy
// (HandOverPathRefusal, a local drive, an existing file). Every answer the
// receiver owes is sent by an object: one dropped unanswered still tells the
// sender that nothing was done, and the pipe breaking when a copy ends tells
// the other side the same.
#include "platform/hand_over_rules.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The whole path of this program's file, however long; empty when the system
// cannot give it.
std::wstring ProgramPath();

// Who the process with this id is (what cannot be told stays empty).
CPeerIdentity IdentityOfProcess(DWORD processId);
// Why the project at `fullPath` cannot be handed over, or empty when it can:
// HandOverPathRefusal, then a drive of this computer and an existing file.
std::wstring HandOverFileRefusal(const std::wstring& fullPath);

// One project handed over, waiting for the receiving copy to carry it out.
class CHandOverRequest {
public:
    CHandOverRequest(HANDLE pipe, std::wstring path);
    // Not answered: the sender learns that nothing ran (Busy). Taken and no
    // outcome sent: it learns that the run did not end by itself.
    ~CHandOverRequest();
    CHandOverRequest(const CHandOverRequest&) = delete;
    CHandOverRequest& operator=(const CHandOverRequest&) = delete;

    // The full path of the project, checked when the request came in.
    const std::wstring& Path() const { return m_strPath; }
    // Nothing runs, and the sender ends with `code` after telling `reason`.
    void Refuse(EDownloadExit code, const std::wstring& reason);
    // The project is open and its run about to start. False when the sender
    // is gone: the run must then not start (nobody would hear how it ends).
    bool Accept();
    // How the run ended; the sender ends with `code`.
    void Report(EDownloadExit code, const std::wstring& reason = {});
    bool Answered() const { return m_state == State::Done; }

private:
    enum class State { Waiting, Accepted, Done };
    bool Send(std::uint32_t kind, EDownloadExit code, const std::wstring& text);
    HANDLE m_hPipe;
    std::wstring m_strPath;
    State m_state = State::Waiting;
};

// Listens for hand-overs on a thread of its own while it lives.
class CHandOverServer {
public:
    // `waiting` is called on the server's thread each time a request is
    // ready to be taken (Take); it must only wake the window's thread.
    explicit CHandOverServer(std::function<void()> waiting);
    // Stops listening; requests not taken yet are refused.
    ~CHandOverServer();
    CHandOverServer(const CHandOverServer&) = delete;
    CHandOverServer& operator=(const CHandOverServer&) = delete;

    // False when another copy of this program file listens already (or the
    // system would not tell who this process is).
    bool Listening() const { return m_thread.joinable(); }
    // The requests that came in since the last call, oldest first.
    std::vector<std::unique_ptr<CHandOverRequest>> Take();

private:
    void Listen(HANDLE first);
    // The request read from a connected pipe (which it takes over), or null:
    // a stranger, a bad or slow request, or one refused here for its path.
    std::unique_ptr<CHandOverRequest> ReadRequest(HANDLE pipe);

    std::function<void()> m_waiting;
    std::wstring m_strName;
    CPeerIdentity m_self;
    HANDLE m_hStop = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CHandOverRequest>> m_waitingRequests;
    std::thread m_thread;
};

// What came of handing a project over.
struct CHandOverOutcome {
    bool bHandedOver = false; // false: no running copy took part; run it here
    EDownloadExit code = EDownloadExit::Completed;
    std::wstring reason; // what the receiving copy or the pipe said, if anything
};

// Hands `fullPath` to the running copy of this program file, if there is
// one, and waits: for its answer at most `answerTimeout`, then for as long as
// its run goes (the receiving copy ending ends the wait).
CHandOverOutcome HandOverToRunningCopy(const std::wstring& fullPath,
                                       std::chrono::milliseconds answerTimeout =
                                           std::chrono::seconds(60));
