#include "site/internet_opener.h"

#include "platform/internet.h"
#include "site/watch_page_reader.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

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

std::uint64_t ContentLength(HINTERNET request) {
    DWORD length = 0;
    DWORD size = sizeof length;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                        nullptr))
        return 0;
    return length;
}

class CInternetPageStream : public IPageStream {
public:
    CInternetPageStream(std::unique_ptr<CInternetSession> session,
                        std::unique_ptr<CInternetFile> file)
        : m_session(std::move(session)), m_file(std::move(file)) {}
    // The file is closed before the session that opened it.
    ~CInternetPageStream() override {
        m_file.reset();
        m_session.reset();
    }
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min<std::size_t>(size, std::numeric_limits<DWORD>::max());
        return m_file->Read(buffer, static_cast<std::uint32_t>(count));
    }
    std::uint64_t AnnouncedBytes() const override { return ContentLength(m_file->Handle()); }

private:
    std::unique_ptr<CInternetSession> m_session;
    std::unique_ptr<CInternetFile> m_file;
};

} // namespace

std::unique_ptr<IPageStream> CInternetPageOpener::Open(const std::wstring& url) {
    auto session = std::make_unique<CInternetSession>(kPageAgent);
    std::unique_ptr<CInternetFile> file;
    const HINTERNET page = OpenFollowing(url, m_rule, [&](const std::wstring& at) {
        file = session->OpenURL(at, 1, kPageFlags);
        return file ? file->Handle() : nullptr;
    });
    if (!page)
        return nullptr;
    return std::make_unique<CInternetPageStream>(std::move(session), std::move(file));
}

// The session and the page of one cancellable read. Calls on a handle are
// made outside the lock (they block); a handle taken just before a cancel
// fails its next call, as closed handles do.
struct CCancellablePageOpener::Handles {
    std::mutex mutex;
    HINTERNET session = nullptr;
    HINTERNET page = nullptr;
    bool cancelled = false;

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
    // The page before the session that opened it.
    void CloseLocked() {
        for (HINTERNET* h : {&page, &session}) {
            if (*h)
                InternetCloseHandle(std::exchange(*h, nullptr));
        }
    }
    // The error of a failed call: "cancelled" once Cancel has run, whatever
    // the closed handle made the call report.
    [[noreturn]] void Fail(DWORD code) {
        ThrowInternetException(Cancelled() ? ERROR_INTERNET_OPERATION_CANCELLED : code);
    }
};

namespace {

class CCancellablePageStream : public IPageStream {
public:
    explicit CCancellablePageStream(std::shared_ptr<CCancellablePageOpener::Handles> handles)
        : m_handles(std::move(handles)) {}
    ~CCancellablePageStream() override { m_handles->CloseAll(); }
    std::size_t Read(char* buffer, std::size_t size) override {
        const HINTERNET page = m_handles->Page();
        if (!page)
            m_handles->Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        DWORD read = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
        if (!InternetReadFile(page, buffer, count, &read))
            m_handles->Fail(GetLastError());
        return read;
    }
    std::uint64_t AnnouncedBytes() const override { return ContentLength(m_handles->Page()); }

private:
    std::shared_ptr<CCancellablePageOpener::Handles> m_handles;
};

} // namespace

CCancellablePageOpener::CCancellablePageOpener(RedirectRule rule)
    : m_handles(std::make_shared<Handles>()), m_rule(std::move(rule)) {}

CCancellablePageOpener::~CCancellablePageOpener() = default;

void CCancellablePageOpener::Cancel() {
    m_handles->Cancel();
}

std::unique_ptr<IPageStream> CCancellablePageOpener::Open(const std::wstring& url) {
    Handles& h = *m_handles;
    h.CloseAll(); // what an earlier read left open
    HINTERNET session =
        InternetOpenW(kPageAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        h.Fail(GetLastError());
    if (!h.Keep(h.session, session))
        h.Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    const HINTERNET page = OpenFollowing(url, m_rule, [&](const std::wstring& at) -> HINTERNET {
        if (HINTERNET last = h.Page()) {
            // The redirect's own answer is done with; a cancel meanwhile
            // finds the handle gone or the next one kept.
            std::lock_guard<std::mutex> lock(h.mutex);
            if (h.page == last)
                InternetCloseHandle(std::exchange(h.page, nullptr));
        }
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
    });
    if (!page) {
        h.CloseAll();
        return nullptr;
    }
    return std::make_unique<CCancellablePageStream>(m_handles);
}
