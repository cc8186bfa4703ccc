#pragma once
// The page opener over the internet layer: each address is opened in an
// internet session of its own (agent "Brenlow"), closed with its stream.
#include "platform/web_address.h"
#include "site/page_reader.h"

#include <chrono>
#include <functional>

#include <memory>
#include <string>

// Whether a read may follow a redirect from one address to another.
using RedirectRule = std::function<bool(std::wstring_view from, std::wstring_view to)>;

// The whole time a page read may take unless the user's setting says
// otherwise: a site that sends a byte now and then cannot hold the read.
inline constexpr std::chrono::milliseconds kPageReadTime{60 * 1000};

// Both openers follow a redirect only where `rule` allows it (the program's
// own RedirectAllowed unless a test gives another), at most kMaxRedirects
// times; another ends the read with an error naming both addresses.
// A read (its opening, redirects and body) that has not ended `whole` after
// it began ends with an error naming the address and the time; a site that
// goes silent is given up by the system within the same time.
class CInternetPageOpener : public IPageOpener {
public:
    explicit CInternetPageOpener(RedirectRule rule = RedirectAllowed,
                                 std::chrono::milliseconds whole = kPageReadTime)
        : m_rule(std::move(rule)), m_whole(whole) {}
    std::unique_ptr<IPageStream> Open(const std::wstring& url) override;

private:
    RedirectRule m_rule;
    std::chrono::milliseconds m_whole;
};

// The same opener for a page read that another thread may have to end (a
// download run reading a watch page when it is stopped): Cancel closes the
// internet handles of the page being opened or read, so a blocked open or
// read fails with the system's "operation cancelled" error, and every Open
// after it fails so at once. For one read at a time; Cancel from any thread.
class CCancellablePageOpener : public IPageOpener {
public:
    explicit CCancellablePageOpener(RedirectRule rule = RedirectAllowed,
                                    std::chrono::milliseconds whole = kPageReadTime);
    ~CCancellablePageOpener() override;
    CCancellablePageOpener(const CCancellablePageOpener&) = delete;
    CCancellablePageOpener& operator=(const CCancellablePageOpener&) = delete;

    std::unique_ptr<IPageStream> Open(const std::wstring& url) override;
    void Cancel();

    // The internet handles of the read, shared with the stream it opened.
    struct Handles;

private:
    std::shared_ptr<Handles> m_handles;
    RedirectRule m_rule;
    std::chrono::milliseconds m_whole;
};

inline constexpr wchar_t kPageAgent[] = L"Brenlow";
