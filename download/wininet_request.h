#pragma once
// What the WinInet transfers share (Windows only): the output file, the
// internet handles that a stop closes from another thread, and the pieces
// of a request (the address split, header queries).
#include "platform/read_limits.h"
#include "download/decimal.h"
#include "download/transfer_rules.h"
#include "platform/disk_file.h"
#include "platform/internet.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Redirects are the transfer's to follow (SendFollowing), as a page read's.
inline constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                       INTERNET_FLAG_KEEP_CONNECTION |
                                       INTERNET_FLAG_NO_AUTO_REDIRECT;

// The open file is an ordinary file with this one name: not a link, not a
// folder, no other hard link to it.
inline bool IsPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           info.nNumberOfLinks <= 1;
}

// The path the system gives an open file or folder (links resolved); empty
// when it gives none.
inline std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED);
    }
    path.resize(n < path.size() ? n : 0);
    return path;
}

// The open file at `path` really lies in the folder `path` names, not where
// a link at its name (or a link the system followed though asked not to)
// points. Where the system cannot say, the file's own checks decide.
inline bool LiesInItsFolder(HANDLE file, const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return true;
    const std::wstring folder = path.substr(0, slash + 1);
    HANDLE dir = CreateFileW(LongPathForm(folder).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return true;
    std::wstring inFolder = FinalPathOf(dir);
    CloseHandle(dir);
    const std::wstring final = FinalPathOf(file);
    if (inFolder.empty() || final.empty())
        return true;
    if (inFolder.back() != L'\\')
        inFolder += L'\\';
    const std::size_t last = final.find_last_of(L'\\');
    return last + 1 == inFolder.size() &&
           CompareStringOrdinal(final.c_str(), static_cast<int>(last + 1), inFolder.c_str(),
                                static_cast<int>(inFolder.size()), TRUE) == CSTR_EQUAL;
}

class COutputFile {
public:
    // Created or emptied (or, with `keep`, opened with its bytes kept and
    // written after them), write only; others may read it but not write it.
    //
    // A new file is not emptied on creation: under Wine on ext4, a file
    // emptied when opened has all of its bytes sent to the disk when it is
    // closed, which held the end of a 256 MiB download up by 10-55 ms here.
    // Only a file that has bytes is emptied (a download replacing an old one).
    //
    // A link cannot send the bytes elsewhere: the name is opened itself, not
    // what a symbolic link or junction there points to, and a name that is
    // such a link, a folder, or a file with other names (a hard link into
    // another folder) is refused.
    COutputFile(const std::wstring& path, bool keep)
        : m_hFile(CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {
        if (!IsOpen())
            return;
        if (!IsPlainFile(m_hFile) || !LiesInItsFolder(m_hFile, path)) {
            Close();
            return;
        }
        LARGE_INTEGER zero{};
        if (keep)
            SetFilePointerEx(m_hFile, zero, nullptr, FILE_END);
        else if (Size() > 0 && !Truncate())
            Close(); // an old file that cannot be emptied cannot take the download
    }
    ~COutputFile() { Close(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Open, and not let go by a stop (Close may come from another thread).
    bool IsOpen() const { return m_hFile.load() != INVALID_HANDLE_VALUE; }
    bool Write(const char* data, DWORD size) {
        // Pieces of 1 MiB copy into the file cache faster here than whole
        // 4 MiB blocks (quiet rounds here: 1.9-2.4 against 1.6-1.8 GB/s).
        constexpr DWORD kPiece = 1024 * 1024;
        while (size > 0) {
            DWORD written = 0;
            if (!WriteFile(m_hFile, data, size < kPiece ? size : kPiece, &written, nullptr) ||
                written == 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }
    // At `offset`, whatever the file pointer says: the connections of a
    // movie fetched in parts write their bytes through one handle, each at
    // its own place.
    bool WriteAt(std::uint64_t offset, const char* data, DWORD size) {
        constexpr DWORD kPiece = 1024 * 1024;
        while (size > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD written = 0;
            if (!WriteFile(m_hFile, data, size < kPiece ? size : kPiece, &written, &at) ||
                written == 0)
                return false;
            data += written;
            size -= written;
            offset += written;
        }
        return true;
    }
    std::uint64_t Size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_hFile, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    // Waits until what was written has reached the disk itself (`flush`
    // stands in for the system's call).
    bool Flush(const FlushStep& flush = {}) {
        return flush ? flush(m_hFile) : FlushFileBuffers(m_hFile) != FALSE;
    }
    // Empties the file for a download that starts over.
    bool Truncate() {
        LARGE_INTEGER zero{};
        return SetFilePointerEx(m_hFile, zero, nullptr, FILE_BEGIN) && SetEndOfFile(m_hFile);
    }
    // Also from another thread: the handle is closed exactly once.
    bool Close() {
        const HANDLE h = m_hFile.exchange(INVALID_HANDLE_VALUE);
        return h == INVALID_HANDLE_VALUE || CloseHandle(h) != FALSE;
    }

private:
    std::atomic<HANDLE> m_hFile;
};

// The transfer's three internet handles. A stop closes them from another
// thread (which makes a blocked call on them return); the transfer's own
// close at the end closes what is left, request first, internet handle last.
class CInternetHandles {
public:
    ~CInternetHandles() { CloseAll(); }

    // Stores a handle just opened; false (and the handle closed) when the
    // transfer has been aborted meanwhile.
    bool Keep(HINTERNET& slot, HINTERNET handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bAborted) {
            if (handle)
                InternetCloseHandle(handle);
            return false;
        }
        slot = handle;
        return handle != nullptr;
    }
    void Abort() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAborted = true;
        // WinInet reads the rest of an answer closed early before it lets
        // its connection go, as slowly as the server sends it: a receive
        // timeout of a millisecond makes it give up at once instead (the
        // connection is not used again).
        if (m_hRequest) {
            DWORD timeout = 1;
            InternetSetOptionW(m_hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout,
                               sizeof(timeout));
        }
        CloseLocked();
    }
    void CloseAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseLocked();
    }
    // The request is too slow, or its answer is not one to read: it is
    // dropped like a broken connection, without reading the rest of its
    // answer (which WinInet would otherwise read at the server's pace), and
    // the transfer may ask again on the same connection.
    void CutRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hRequest)
            return;
        DWORD timeout = 1;
        InternetSetOptionW(m_hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
        InternetCloseHandle(m_hRequest);
        m_hRequest = nullptr;
    }
    // Before the next request on the same connection.
    void CloseRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hRequest)
            InternetCloseHandle(m_hRequest);
        m_hRequest = nullptr;
    }
    // Before a connection to another server.
    void CloseConnection() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (HINTERNET* h : {&m_hRequest, &m_hConnection}) {
            if (*h)
                InternetCloseHandle(std::exchange(*h, nullptr));
        }
    }

    // A stop may close and clear them at any moment, so they are read under
    // the lock; a handle read just before the stop then fails its next call.
    HINTERNET Internet() { return Get(m_hInternet); }
    HINTERNET Connection() { return Get(m_hConnection); }
    HINTERNET Request() { return Get(m_hRequest); }

    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;

private:
    HINTERNET Get(HINTERNET& slot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return slot;
    }
    void CloseLocked() {
        for (HINTERNET* h : {&m_hRequest, &m_hConnection, &m_hInternet}) {
            if (*h) {
                InternetCloseHandle(*h);
                *h = nullptr;
            }
        }
    }
    std::mutex m_mutex;
    bool m_bAborted = false;
};

// No single wait of the system on `request` outlasts what `clock` allows: a
// server that goes silent is given up after the span a transfer may stay
// slow, or when the whole time is up.
inline void BoundWaits(HINTERNET request, const CReadClock& clock) {
    using std::chrono::milliseconds;
    const CReadLimits& limits = clock.Limits();
    milliseconds wait = milliseconds::max();
    if (limits.minBytesPerSecond > 0 && limits.slowFor.count() > 0)
        wait = limits.slowFor;
    if (limits.whole.count() > 0)
        wait = std::min(wait, std::chrono::duration_cast<milliseconds>(clock.Left()) +
                                  milliseconds(1));
    if (wait == milliseconds::max())
        return;
    DWORD ms = static_cast<DWORD>(std::clamp<milliseconds::rep>(wait.count(), 1, 0x7FFFFFFF));
    for (DWORD option : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_CONNECT_TIMEOUT})
        InternetSetOptionW(request, option, &ms, sizeof ms);
}

enum class SendResult {
    Sent,    // an answer that is no redirect is open on net.Request()
    Failed,  // no answer (the connection failed, was cut or aborted)
    Refused, // a redirect the rule does not allow, or one too many
};

// Sends a GET of `url` with `headers` on `net` (its internet handle open),
// following each redirect that `rule` allows, at most kMaxRedirects, on a
// connection of its own when it names another server. `connected` is the
// server net's connection is open to (kept between calls, so a request to
// the same server reuses it); `flags` are the request's, INTERNET_FLAG_SECURE
// added for https. The waits of each request are bounded by `clock`.
SendResult SendFollowing(CInternetHandles& net, CUrlParts& connected, const std::wstring& url,
                         const std::wstring& headers, DWORD flags,
                         const std::function<bool(std::wstring_view, std::wstring_view)>& rule,
                         const CReadClock& clock);

// A header query into a 16-character buffer; false when the header is
// missing or its text does not fit.
template <std::size_t N = 16> inline bool QueryHeader(HINTERNET request, DWORD what, std::wstring& text) {
    wchar_t buffer[N] = {};
    DWORD bytes = sizeof(buffer);
    if (!HttpQueryInfoW(request, what, buffer, &bytes, nullptr))
        return false;
    text.assign(buffer, bytes / sizeof(wchar_t));
    return true;
}

// An answer of HTML text: a page of the site (one that says the address
// has expired), never the video.
inline bool IsPageAnswer(HINTERNET request) {
    std::wstring type;
    if (!QueryHeader<128>(request, HTTP_QUERY_CONTENT_TYPE, type))
        return false;
    constexpr std::wstring_view kHtml = L"text/html";
    if (type.size() < kHtml.size())
        return false;
    for (std::size_t i = 0; i < kHtml.size(); ++i) {
        const wchar_t c = type[i];
        if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != kHtml[i])
            return false;
    }
    return true;
}

// The head of the answer to `request`; false when not even its status can be
// read.
inline bool ReadAnswerHead(HINTERNET request, CAnswerHead& head) {
    std::wstring text;
    if (!QueryHeader(request, HTTP_QUERY_STATUS_CODE, text))
        return false;
    head.status = ParseDecimal32(text);
    head.page = IsPageAnswer(request);
    // Room for any 64-bit length; a longer text is no length of ours.
    if (QueryHeader<32>(request, HTTP_QUERY_CONTENT_LENGTH, text))
        head.contentLength = text;
    if (QueryHeader<128>(request, HTTP_QUERY_CONTENT_RANGE, text))
        head.contentRange = text;
    return true;
}
