/*
 * Validates http and https addresses character by character, splits the authority into host and
 * port, and classifies hosts by where they lead without a lookup. ReachOfHost reuses the strict
 * Ipv4 and Ipv6 parsers that ParseWebAddress checks hosts with, and RedirectAllowed combines both.
 */
#include "platform/web_address.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <algorithm>

namespace {

// ASCII-only: non-ASCII letters pass through unchanged.
wchar_t Lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsHex(wchar_t c) {
    return IsDigit(c) || (Lower(c) >= L'a' && Lower(c) <= L'f');
}
bool IsAlnum(wchar_t c) {
    return IsDigit(c) || (Lower(c) >= L'a' && Lower(c) <= L'z');
}

// Characters a browser's "%1" or a command line could take as the end of the
// argument, a quote or an escape.
bool IsSafeUrlChar(wchar_t c) {
    // Space and every control character sit at or below 0x20, and DEL and all non-ASCII at or
    // above 0x7F, so only printable ASCII passes.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case L'"': case L'<': case L'>': case L'\\': case L'^': case L'`':
    case L'{': case L'|': case L'}':
        return false;
    default:
        return true;
    }
}

// A host name: labels of letters, digits and hyphens, split by single dots.
bool IsHostName(std::wstring_view host) {
    // 253 is the longest host name DNS allows; 63 below is its per-label limit.
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const wchar_t c = host[i];
        if (c == L'.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (IsAlnum(c) || c == L'-' || c == L'_') {
            if (++label > 63)
                return false;
        } else {
            return false;
        }
    }
    // Accepts one trailing dot ("example.com."), since the loop reset label there; a leading dot
    // or two dots in a row were refused inside the loop. Underscores pass along with letters,
    // digits and hyphens.
    return label > 0 || host.back() == L'.';
}

// A host whose last label is a number ("2130706433", "127.1", "0x7f.1"):
// resolvers read such names as IP addresses in forms of their own.
bool LooksNumeric(std::wstring_view host) {
    // Trailing dots go first, so "1.2.3.4." is judged by its "4".
    while (!host.empty() && host.back() == L'.')
        host.remove_suffix(1);
    const std::size_t dot = host.rfind(L'.');
    std::wstring_view last = dot == std::wstring_view::npos ? host : host.substr(dot + 1);
    if (last.size() > 1 && last[0] == L'0' && Lower(last[1]) == L'x')
        return true;
    return !last.empty() && last.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

std::optional<std::array<unsigned, 4>> Ipv4(std::wstring_view host) {
    std::array<unsigned, 4> parts{};
    std::size_t part = 0, digits = 0;
    for (wchar_t c : host) {
        if (c == L'.') {
            if (digits == 0 || ++part > 3)
                return std::nullopt;
            digits = 0;
        } else if (IsDigit(c)) {
            // A leading zero reads as octal to some parsers: 0177.0.0.1 is loopback there.
            if (++digits > 3 || (digits == 2 && parts[part] == 0))
                return std::nullopt;
            // Example: "01" fails on its second digit (digits 2, part still 0), "10" passes since
            // the part is already 1, and "256" fails at its third digit.
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - L'0');
            if (parts[part] > 255)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Exactly four non-empty parts: "1.2.3." ends here with digits 0.
    if (part != 3 || digits == 0)
        return std::nullopt;
    return parts;
}

// The eight 16-bit groups of an IPv6 literal ("::" and a trailing IPv4
// part allowed), or nothing when it is not one.
std::optional<std::array<std::uint16_t, 8>> Ipv6(std::wstring_view host) {
    // Parses colon-separated hex groups into `out`; an empty text is accepted (one side of "::"),
    // and a final group holding a dot is read as IPv4 and adds two groups.
    auto groups = [](std::wstring_view text, std::vector<std::uint16_t>& out) {
        if (text.empty())
            return true;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = text.find(L':', start);
            std::wstring_view group = text.substr(start, colon == std::wstring_view::npos ? colon : colon - start);
            if (colon == std::wstring_view::npos && group.find(L'.') != std::wstring_view::npos) {
                auto v4 = Ipv4(group);
                if (!v4)
                    return false;
                out.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
                out.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
                return true;
            }
            // An empty group catches a colon at either end and ":::", whose text after "::" begins
            // with a colon; a second "::" fails the same way.
            if (group.empty() || group.size() > 4)
                return false;
            unsigned value = 0;
            for (wchar_t c : group) {
                if (!IsHex(c))
                    return false;
                value = value * 16 + static_cast<unsigned>(IsDigit(c) ? c - L'0' : Lower(c) - L'a' + 10);
            }
            out.push_back(static_cast<std::uint16_t>(value));
            if (colon == std::wstring_view::npos)
                return true;
            start = colon + 1;
        }
    };
    std::vector<std::uint16_t> head, tail;
    const std::size_t gap = host.find(L"::");
    // Without "::" exactly eight groups; with it the two sides together may hold at most seven, so
    // the gap covers at least one zero group.
    if (gap == std::wstring_view::npos) {
        if (!groups(host, head) || head.size() != 8)
            return std::nullopt;
    } else if (!groups(host.substr(0, gap), head) || !groups(host.substr(gap + 2), tail) ||
               head.size() + tail.size() > 7) {
        return std::nullopt;
    }
    // Head fills from the front, tail from the back, the groups between stay zero: "fe80::1" gives
    // fe80,0,0,0,0,0,0,1.
    std::array<std::uint16_t, 8> all{};
    std::copy(head.begin(), head.end(), all.begin());
    std::copy(tail.begin(), tail.end(), all.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return all;
}

EAddressReach ReachOfIpv4(const std::array<unsigned, 4>& a) {
    if (a[0] == 127)
        return EAddressReach::Loopback;
    if (a[0] == 169 && a[1] == 254)
        return EAddressReach::LinkLocal;
    // 0/8 and the shared range 100.64/10 (second octet 64 to 127) count as private along with the
    // usual private ranges.
    if (a[0] == 10 || a[0] == 0 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) ||
        (a[0] == 192 && a[1] == 168) || (a[0] == 100 && a[1] >= 64 && a[1] <= 127))
        return EAddressReach::Private;
    return EAddressReach::Public;
}

} // namespace

bool ParseWebAddress(std::wstring_view text, CWebAddress& parsed) {
    if (text.size() > kMaxWebAddressChars)
        return false;
    CWebAddress result;
    std::size_t at = 0;
    if (StartsWithNoCase(text, L"http://")) {
        at = 7;
    } else if (StartsWithNoCase(text, L"https://")) {
        at = 8;
        result.bSecure = true;
    } else {
        return false;
    }
    result.port = result.bSecure ? 443 : 80;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (!IsSafeUrlChar(text[i]))
            return false;
        // i + 2 must still be inside the text, so a "%" among the last two characters fails.
        if (text[i] == L'%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])))
            return false;
    }
    const std::size_t authorityEnd = std::min(text.find_first_of(L"/?#", at), text.size());
    std::wstring_view authority = text.substr(at, authorityEnd - at);
    std::wstring_view host;
    std::wstring_view port;
    if (!authority.empty() && authority.front() == L'[') {
        const std::size_t close = authority.find(L']');
        if (close == std::wstring_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        // The bracketed host must be a full IPv6 literal; a zone suffix such as "%25eth0" fails on
        // a character that is not a hex digit.
        if (!Ipv6(host))
            return false;
        std::wstring_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':')
                return false;
            port = after.substr(1);
            if (port.empty())
                return false;
        }
    } else {
        // The first colon splits host from port; a user part fails as a host character ("@"), a
        // second colon as a port character.
        const std::size_t colon = authority.find(L':');
        host = authority.substr(0, colon);
        if (colon != std::wstring_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty())
                return false;
        }
        if (!IsHostName(host) || (LooksNumeric(host) && !Ipv4(host)))
            return false;
    }
    if (!port.empty()) {
        // Five digits at most keeps `value` from overflowing; leading zeros are accepted ("00080"
        // is 80), and 0 or anything above 65535 is refused.
        if (port.size() > 5)
            return false;
        unsigned value = 0;
        for (wchar_t c : port) {
            if (!IsDigit(c))
                return false;
            value = value * 10 + static_cast<unsigned>(c - L'0');
        }
        if (value == 0 || value > 65535)
            return false;
        result.port = value;
    }
    // `parsed` is assigned only on success, so it keeps its old contents on every false return.
    result.host.reserve(host.size());
    for (wchar_t c : host)
        result.host += Lower(c);
    parsed = std::move(result);
    return true;
}

bool IsWebAddress(std::wstring_view text) {
    CWebAddress parsed;
    return ParseWebAddress(text, parsed);
}

EAddressReach ReachOfHost(std::wstring_view host) {
    std::wstring lower;
    for (wchar_t c : host)
        lower += Lower(c);
    while (!lower.empty() && lower.back() == L'.')
        lower.pop_back();
    // Trailing dots are already gone, so "LOCALHOST." and "a.localhost" are both loopback; the
    // size test needs a label before ".localhost".
    if (lower == L"localhost" ||
        (lower.size() > 10 && lower.compare(lower.size() - 10, 10, L".localhost") == 0))
        return EAddressReach::Loopback;
    if (auto v4 = Ipv4(lower))
        return ReachOfIpv4(*v4);
    if (auto v6 = Ipv6(lower)) {
        const auto& g = *v6;
        const bool zeroHead = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
        if (zeroHead && g[5] == 0xFFFF)
            return ReachOfIpv4({unsigned(g[6] >> 8), unsigned(g[6] & 0xFF), unsigned(g[7] >> 8),
                                unsigned(g[7] & 0xFF)});
        // "::" (all zero) is Private and ::1 Loopback; other zero-headed addresses fall through.
        if (zeroHead && g[5] == 0 && g[6] == 0 && g[7] <= 1)
            return g[7] == 1 ? EAddressReach::Loopback : EAddressReach::Private;
        if ((g[0] & 0xFFC0) == 0xFE80)
            return EAddressReach::LinkLocal;
        if ((g[0] & 0xFE00) == 0xFC00)
            return EAddressReach::Private;
    }
    return EAddressReach::Public;
}

bool RedirectAllowed(std::wstring_view from, std::wstring_view to) {
    CWebAddress source, target;
    if (!ParseWebAddress(to, target))
        return false;
    if (!ParseWebAddress(from, source))
        return false;
    if (source.bSecure && !target.bSecure)
        return false;
    return ReachOfHost(source.host) != EAddressReach::Public ||
           ReachOfHost(target.host) == EAddressReach::Public;
}

std::wstring TextForMessage(std::wstring_view text, std::size_t maxChars) {
    const bool cut = text.size() > maxChars;
    // The ellipsis follows the first maxChars characters; with maxChars 0 a non-empty text becomes
    // only the ellipsis.
    std::wstring shown(text.substr(0, cut ? maxChars : text.size()));
    for (wchar_t& c : shown)
        if (c < 0x20 || c == 0x7F)
            c = L' ';
    if (cut)
        shown += L"\u2026";
    return shown;
}
