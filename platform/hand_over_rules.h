#pragma once
// The rules of the hand-over between copies of the program ("/download
// project.torvane" while a copy runs), apart from the pipe that carries it:
// who may send one, which project may be handed over, and the exit codes a
// "/download" copy ends with. Portable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a "/download" copy ends, whether it ran the project itself or handed it
// to a running copy and waited for that run.
enum class EDownloadExit : int {
    Completed = 0,   // the run ended by itself and every movie of it completed
    SomeFailed = 1,  // the run ended by itself; a movie of it failed
    Interrupted = 2, // the run did not end by itself: stopped, the program closed,
                     // Windows ended the session, the copy running it ended
    NotStarted = 3,  // nothing ran: no project named, or the project is not an
                     // existing .torvane file, or it could not be read
    Busy = 4,        // nothing ran: the running copy was busy or did not answer
};

// Who a process is, as far as the hand-over cares: the account it runs as (a
// security identifier in its text form) and the Windows session it runs in.
// Empty or none: it could not be told.
struct CPeerIdentity {
    std::wstring user;
    std::optional<std::uint32_t> session;
};

// A request is taken only from a process of the same account in the same
// session as this copy: another account's program started on the same desktop
// (or in another session) cannot make this copy open, save or download
// anything. What cannot be told is refused.
bool MayHandOver(const CPeerIdentity& self, const CPeerIdentity& sender);

// Why `path` cannot be handed over to another copy, or empty when it can by
// its form: a full path on a drive letter (no share, no device, no
// relative path, no stream), ending in ".torvane". Whether the file exists
// and the drive is local are the system's to say.
std::wstring HandOverPathRefusal(std::wstring_view path);

// Longest project path a request carries (the system's own limit).
inline constexpr std::size_t kMaxHandOverPathChars = 32767;
// Longest reason a copy sends back.
inline constexpr std::size_t kMaxHandOverReasonChars = 4096;
