/*
 * Turns WinInet error codes into text and exceptions, opens the session handle, opens an address
 * on it, reads the opened body, reads a redirect's target and splits an address into the parts a
 * request needs. The session's constructor opens the internet handle that OpenURL then opens
 * addresses on; the request handle becomes a CInternetFile only when it is an HTTP request, and
 * its reader calls Read until it returns 0. Each failure that raises goes through
 * ThrowInternetException, which takes its text from InternetErrorText. Every handle sits in a
 * CInternetHandle, so an early return or a throw closes it.
 */
#include "platform/internet.h"

#include "platform/web_address.h"

#include <string>
#include <vector>

// The buffer comes from FORMAT_MESSAGE_ALLOCATE_BUFFER, so the system allocates it and it must go
// back through LocalFree; n counts characters without the terminator. A code neither table knows,
// say N, gives "Internet error N.".
std::wstring InternetErrorText(DWORD code) {
    // WinInet's codes live in its own message table; other codes (a socket
    // error passed through) come from the system's.
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    DWORD n = 0;
    // GetModuleHandleW does not load the library: when wininet.dll is not in the process, only the
    // system's table is tried.
    if (HMODULE wininet = GetModuleHandleW(L"wininet.dll"))
        n = FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, wininet, code, 0,
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0)
        n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (n != 0 && text)
        result.assign(text, n);
    if (text)
        LocalFree(text);
    // Message-table texts end in a line break, and trailing spaces are trimmed with it, so the
    // text can sit inside a longer sentence.
    while (!result.empty() &&
           (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    if (result.empty())
        result = L"Internet error " + std::to_wstring(code) + L".";
    return result;
}

void ThrowInternetException(DWORD code) {
    throw CInternetException(code, InternetErrorText(code));
}

// InternetReadFile succeeding with 0 bytes read is the end of the body; a failure raises with
// GetLastError's code.
std::uint32_t CInternetFile::Read(void* buffer, std::uint32_t count) {
    DWORD read = 0;
    if (!InternetReadFile(m_handle.Get(), buffer, count, &read))
        ThrowInternetException(GetLastError());
    return read;
}

CInternetSession::CInternetSession(const wchar_t* agent, DWORD_PTR context, DWORD accessType,
                                   DWORD flags)
    : m_handle(InternetOpenW(agent, accessType, nullptr, nullptr, flags)) {
    // A failed InternetOpenW leaves the owned handle null, and the error code is read before any
    // other call can change it.
    if (!m_handle)
        ThrowInternetException(GetLastError());
    (void)context;
}

// No extra headers are sent. When the type query fails or the handle is not an HTTP request
// (another scheme), `file` closes the handle on return and the caller gets null.
std::unique_ptr<CInternetFile> CInternetSession::OpenURL(const std::wstring& url, DWORD_PTR context,
                                                         DWORD flags) {
    CInternetHandle file(InternetOpenUrlW(m_handle.Get(), url.c_str(), nullptr, 0, flags, context));
    if (!file)
        ThrowInternetException(GetLastError());
    DWORD type = 0;
    DWORD size = sizeof type;
    if (!InternetQueryOptionW(file.Get(), INTERNET_OPTION_HANDLE_TYPE, &type, &size) ||
        type != INTERNET_HANDLE_TYPE_HTTP_REQUEST)
        return nullptr;
    return std::make_unique<CInternetFile>(std::move(file));
}

// Any status other than the five listed, or a failed status query, yields an empty result: no
// redirect.
std::wstring RedirectLocation(HINTERNET request, const std::wstring& from) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr))
        return {};
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return {};
    // A location longer than any address the program follows is no address.
    std::wstring location(kMaxWebAddressChars + 1, L'\0');
    size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    // A Location too long for the buffer still reports a redirect, as "?", while any other failed
    // query reports none.
    if (!HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr))
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? std::wstring(L"?") : std::wstring();
    // On success HttpQueryInfoW sets size to the bytes written without the terminator; the query
    // takes bytes, the combine below takes characters.
    location.resize(size / sizeof(wchar_t));
    std::wstring absolute(kMaxWebAddressChars + 1, L'\0');
    DWORD length = static_cast<DWORD>(absolute.size());
    if (!InternetCombineUrlW(from.c_str(), location.c_str(), absolute.data(), &length,
                             ICU_NO_ENCODE))
        return location;
    absolute.resize(length);
    return absolute;
}

void ThrowRedirectRefused(const std::wstring& from, const std::wstring& to) {
    throw CException(L"The site at \"" + TextForMessage(from) + L"\" sent the read on to \"" +
                     TextForMessage(to) +
                     L"\", which the program does not follow: a redirect never leads from "
                     L"https to http, nor from a site on the internet into this computer or "
                     L"its network, and at most " + std::to_wstring(kMaxRedirects) +
                     L" are followed.");
}

bool SplitUrl(const std::wstring& url, CUrlParts& parts) {
    if (url.empty())
        return false;
    std::vector<wchar_t> host(INTERNET_MAX_HOST_NAME_LENGTH + 1);
    std::vector<wchar_t> path(url.size() + 2);
    std::vector<wchar_t> extra(url.size() + 2);
    URL_COMPONENTSW c{};
    c.dwStructSize = sizeof(c);
    c.lpszHostName = host.data();
    c.dwHostNameLength = static_cast<DWORD>(host.size());
    c.lpszUrlPath = path.data();
    c.dwUrlPathLength = static_cast<DWORD>(path.size());
    c.lpszExtraInfo = extra.data();
    c.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &c))
        return false;
    if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    parts.scheme = c.nScheme;
    parts.host.assign(host.data(), c.dwHostNameLength);
    parts.object.assign(path.data(), c.dwUrlPathLength);
    parts.object.append(extra.data(), c.dwExtraInfoLength);
    if (parts.object.empty() || parts.object[0] != L'/')
        parts.object.insert(parts.object.begin(), L'/');
    // An address without a port gives the scheme's default port.
    parts.port = c.nPort;
    // The parts are written before this check, so a false result for an address with an empty host
    // still leaves them changed.
    return !parts.host.empty();
}
