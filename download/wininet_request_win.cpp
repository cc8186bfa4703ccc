/*
 * Sends one GET and follows its redirects by hand. Each hop splits the address, reuses the open
 * connection only when host, port and scheme match the last one, and opens a new request through
 * net.Keep, so a stop in between closes it. It bounds that request's waits by the clock and
 * returns Sent once the answer names no redirect location.
 */
#include "download/wininet_request.h"

#include "platform/internet.h"

SendResult SendFollowing(CInternetHandles& net, CUrlParts& connected, const std::wstring& url,
                         const std::wstring& headers, DWORD flags,
                         const std::function<bool(std::wstring_view, std::wstring_view)>& rule,
                         const CReadClock& clock) {
    const wchar_t* acceptTypes[] = {L"*/*", nullptr};
    std::wstring at = url;
    for (DWORD hop = 0;; ++hop) {
        CUrlParts parts;
        if (!SplitUrl(at, parts))
            return SendResult::Failed;
        // A stop may have cleared the connection, so a matching server alone does not mean it is
        // still open.
        if (!net.Connection() || parts.host != connected.host || parts.port != connected.port ||
            parts.scheme != connected.scheme) {
            net.CloseConnection();
            if (!net.Keep(net.m_hConnection,
                          InternetConnectW(net.Internet(), parts.host.c_str(), parts.port, nullptr,
                                           nullptr, INTERNET_SERVICE_HTTP, 0, 0)))
                return SendResult::Failed;
            connected = parts;
        }
        // The last hop's request goes; its connection stays for reuse.
        net.CloseRequest();
        // An https address goes over TLS with the system's certificate
        // checks; a plain request to port 443 would only fail.
        const DWORD requestFlags =
            flags | (parts.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
        if (!net.Keep(net.m_hRequest,
                      HttpOpenRequestW(net.Connection(), nullptr, parts.object.c_str(), nullptr,
                                       nullptr, acceptTypes, requestFlags, 0)))
            return SendResult::Failed;
        // Read again under the lock: a stop just after Keep leaves it null.
        const HINTERNET request = net.Request();
        if (!request)
            return SendResult::Failed;
        BoundWaits(request, clock);
        if (!HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(),
                              static_cast<DWORD>(headers.size()), nullptr, 0))
            return SendResult::Failed;
        std::wstring next = RedirectLocation(request, at);
        if (next.empty())
            return SendResult::Sent;
        // hop counts the redirects already followed: with kMaxRedirects of 3, hops 0 to 2 follow
        // three and the fourth is refused.
        if (hop == kMaxRedirects || !rule(at, next))
            return SendResult::Refused;
        at = std::move(next);
    }
}
