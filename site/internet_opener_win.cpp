#include "site/internet_opener.h"

#include "platform/internet.h"
#include "platform/read_limits.h"
#include "site/watch_page_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A watch page carries a download token that soon runs out: a page is read
// from the site every time, and neither it nor its token is written to the
// cache on disk.
// Redirects are the program's to follow (OpenFollowing).
constexpr DWORD kPageFlags = INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_RELOAD |
                             INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                             INTERNET_FLAG_NO_AUTO_REDIRECT;

// Opens `url` with `open` (the request's handle, or null for an answer that
// is no HTTP page) and every address it is redirected to that `rule` allows.
template <class Open>
HINTERNET OpenFollowing(const std::wstring& url, const RedirectRule& rule, Open open) {
    std::wstring at = url;
    for (DWORD hop = 0;; ++hop) {
        HINTERNET request = open(at);
        if (!request)
            return nullptr;
        std::wstring next = RedirectLocation(request, at);
        if (next.empty())
            return request;
        if (hop == kMaxRedirects || !rule(at, next))
            ThrowRedirectRefused(at, next);
        at = std::move(next);
    }
}

// The whole time of one page read, from its first request on.
class CPageTime {
public:
    CPageTime(std::wstring url, std::chrono::milliseconds whole)
        : m_url(std::move(url)), m_whole(whole), m_clock(CReadLimits{whole}) {}
    bool Expired() const { return m_clock.Expired(); }
    void Check() const {
        if (Expired())
            ThrowLate();
    }
    [[noreturn]] void ThrowLate() const {
        const auto seconds = std::max<std::chrono::seconds::rep>(
            1, std::chrono::duration_cast<std::chrono::seconds>(m_whole).count());
        throw CInternetException(ERROR_INTERNET_TIMEOUT,
                                 L"The site at \"" + TextForMessage(m_url) +
                                     L"\" did not send the page within " +
                                     std::to_wstring(seconds) +
                                     (seconds == 1 ? L" second" : L" seconds") +
                                     L", so the read was ended.");
    }
    // The error of a failed call: the late read's own once its time is up.
    [[noreturn]] void Fail(DWORD code) const {
        // The system's waits on the read end at its time.
        if (Expired() || code == ERROR_INTERNET_TIMEOUT)
            ThrowLate();
        ThrowInternetException(code);
    }
    // No single wait of the system on `handle` outlasts the read.
    void Bound(HINTERNET handle) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Left());
        DWORD ms = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
            left.count(), 1, std::numeric_limits<DWORD>::max() / 2));
        for (DWORD option : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_CONNECT_TIMEOUT})
            InternetSetOptionW(handle, option, &ms, sizeof ms);
    }
    std::chrono::milliseconds Tick() const { return CReadWatch::TickFor(CReadLimits{m_whole}); }

private:
    std::wstring m_url;
    std::chrono::milliseconds m_whole;
    CReadClock m_clock;
};

// A read blocked on a site that sends a byte now and then gives up at the
// next byte: its wait for more becomes a millisecond.
void CutShort(HINTERNET handle) {
    DWORD ms = 1;
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
}

// One read of the body: what has arrived when the site sends little (so a
// slow site never holds a read that waits for a full buffer), a whole block
// while data flows. False with the error when the call fails.
bool ReadBody(HINTERNET page, char* buffer, std::size_t size, std::size_t& read, DWORD& error) {
    constexpr DWORD kFlowing = 8 * 1024; // the connection's buffer is full
    DWORD available = 0;
    if (!InternetQueryDataAvailable(page, &available, 0, 0)) {
        error = GetLastError();
        return false;
    }
    DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (available > 0 && available < kFlowing)
        count = std::min(count, available);
    DWORD got = 0;
    if (!InternetReadFile(page, buffer, count, &got)) {
        error = GetLastError();
        return false;
    }
    read = got;
    return true;
}

std::uint64_t ContentLength(HINTERNET request) {
    DWORD length = 0;
    DWORD size = sizeof length;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                        nullptr))
        return 0;
    return length;
}

} // namespace

// The session and the page of one cancellable read. Calls on a handle are
// made outside the lock (they block); a handle taken just before a cancel
// fails its next call, as closed handles do.
struct CCancellablePageOpener::Handles {
    std::mutex mutex;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET page = nullptr;
    bool cancelled = false;
    std::shared_ptr<const CPageTime> time; // of the read under way

    ~Handles() { CloseAll(); }
    // Keeps a handle just opened; false (the handle closed) when cancelled.
    bool Keep(HINTERNET& slot, HINTERNET handle) {
        std::lock_guard<std::mutex> lock(mutex);
        if (cancelled) {
            InternetCloseHandle(handle);
            return false;
        }
        slot = handle;
        return true;
    }
    HINTERNET Page() {
        std::lock_guard<std::mutex> lock(mutex);
        return page;
    }
    bool Cancelled() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        CloseLocked();
    }
    void CloseAll() {
        std::lock_guard<std::mutex> lock(mutex);
        CloseLocked();
    }
    // The system would otherwise read the rest of an unread body before it
    // lets the page go, as slowly as the site sends it.
    void CutShortAndCloseAll() {
        std::lock_guard<std::mutex> lock(mutex);
        if (page)
            CutShort(page);
        CloseLocked();
    }
    // The page before the connection and the session that opened it.
    void CloseLocked() {
        for (HINTERNET* h : {&page, &connection, &session}) {
            if (*h)
                InternetCloseHandle(std::exchange(*h, nullptr));
        }
    }
    std::shared_ptr<const CPageTime> Time() {
        std::lock_guard<std::mutex> lock(mutex);
        return time;
    }
    // The read's time is up: a read blocked on the page gives up soon.
    void CutShortIfLate() {
        std::lock_guard<std::mutex> lock(mutex);
        if (page && time && time->Expired())
            CutShort(page);
    }
    // The error of a failed call: "cancelled" once Cancel has run, whatever
    // the closed handle made the call report; the late read's own once its
    // time is up.
    [[noreturn]] void Fail(DWORD code) {
        if (Cancelled())
            ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
        if (const auto t = Time())
            t->Fail(code);
        ThrowInternetException(code);
    }
};

namespace {

class CCancellablePageStream : public IPageStream {
public:
    explicit CCancellablePageStream(std::shared_ptr<CCancellablePageOpener::Handles> handles)
        : m_handles(std::move(handles)),
          m_watch(std::make_unique<CReadWatch>(m_handles->Time()->Tick(),
                                               [h = m_handles] { h->CutShortIfLate(); })) {}
    ~CCancellablePageStream() override {
        m_watch.reset();
        m_handles->CutShortAndCloseAll();
    }
    std::size_t Read(char* buffer, std::size_t size) override {
        const HINTERNET page = m_handles->Page();
        if (!page)
            m_handles->Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        if (m_handles->Time()->Expired())
            m_handles->Fail(ERROR_INTERNET_TIMEOUT);
        std::size_t read = 0;
        DWORD error = 0;
        if (!ReadBody(page, buffer, size, read, error))
            m_handles->Fail(error);
        return read;
    }
    std::uint64_t AnnouncedBytes() const override { return ContentLength(m_handles->Page()); }

private:
    std::shared_ptr<CCancellablePageOpener::Handles> m_handles;
    std::unique_ptr<CReadWatch> m_watch;
};

} // namespace

CCancellablePageOpener::CCancellablePageOpener(RedirectRule rule, std::chrono::milliseconds whole)
    : m_handles(std::make_shared<Handles>()), m_rule(std::move(rule)), m_whole(whole) {}

CCancellablePageOpener::~CCancellablePageOpener() = default;

void CCancellablePageOpener::Cancel() {
    m_handles->Cancel();
}

namespace {

using Handles = CCancellablePageOpener::Handles;

// Opens one address of the read on `session`: an http or https address as a
// request of the read's own, whose waits are bounded before it is sent (so
// a site that falls silent is given up by the system within the read's
// time); any other through the system's opener, which gives no page.
HINTERNET OpenAddress(Handles& h, HINTERNET session, const std::wstring& at,
                      const CPageTime& time) {
    {
        // The answer before (a redirect's) is done with; a cancel meanwhile
        // finds the handles gone or the next ones kept.
        std::lock_guard<std::mutex> lock(h.mutex);
        for (HINTERNET* handle : {&h.page, &h.connection}) {
            if (*handle)
                InternetCloseHandle(std::exchange(*handle, nullptr));
        }
    }
    CUrlParts url;
    const bool web = SplitUrl(at, url);
    if (!web) {
        HINTERNET opened = InternetOpenUrlW(session, at.c_str(), nullptr, 0, kPageFlags, 1);
        if (!opened)
            h.Fail(GetLastError());
        if (!h.Keep(h.page, opened))
            h.Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        // As the internet layer's opener: only an HTTP answer is a page.
        DWORD type = 0;
        DWORD bytes = sizeof type;
        if (!InternetQueryOptionW(opened, INTERNET_OPTION_HANDLE_TYPE, &type, &bytes) ||
            type != INTERNET_HANDLE_TYPE_HTTP_REQUEST)
            return nullptr;
        return opened;
    }
    HINTERNET connection = InternetConnectW(session, url.host.c_str(), url.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 1);
    if (!connection)
        h.Fail(GetLastError());
    if (!h.Keep(h.connection, connection))
        h.Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    const wchar_t* acceptTypes[] = {L"*/*", nullptr};
    const DWORD flags = kPageFlags | (url.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    HINTERNET request = HttpOpenRequestW(connection, L"GET", url.object.c_str(), nullptr, nullptr,
                                         acceptTypes, flags, 1);
    if (!request)
        h.Fail(GetLastError());
    if (!h.Keep(h.page, request))
        h.Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    time.Bound(request);
    if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0))
        h.Fail(GetLastError());
    return request;
}

// The read of `url` on the handles `handles` keep.
std::unique_ptr<IPageStream> OpenPage(const std::shared_ptr<Handles>& handles,
                                      const std::wstring& url, const RedirectRule& rule,
                                      std::chrono::milliseconds whole) {
    Handles& h = *handles;
    h.CloseAll(); // what an earlier read left open
    const auto time = std::make_shared<const CPageTime>(url, whole);
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.time = time;
    }
    HINTERNET session =
        InternetOpenW(kPageAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        h.Fail(GetLastError());
    if (!h.Keep(h.session, session))
        h.Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    time->Bound(session);
    const HINTERNET page = OpenFollowing(url, rule, [&](const std::wstring& at) -> HINTERNET {
        if (time->Expired())
            h.Fail(ERROR_INTERNET_TIMEOUT);
        return OpenAddress(h, session, at, *time);
    });
    if (!page) {
        h.CloseAll();
        return nullptr;
    }
    return std::make_unique<CCancellablePageStream>(handles);
}

} // namespace

std::unique_ptr<IPageStream> CInternetPageOpener::Open(const std::wstring& url) {
    return OpenPage(std::make_shared<CCancellablePageOpener::Handles>(), url, m_rule, m_whole);
}

std::unique_ptr<IPageStream> CCancellablePageOpener::Open(const std::wstring& url) {
    return OpenPage(m_handles, url, m_rule, m_whole);
}
