#pragma once
// What the program accepts as a web address wherever outside text (a project,
// a page, the clipboard, a server's redirect) could otherwise reach the shell
// or the network as something else: a program, a share, another protocol's
// handler, or extra arguments for the browser.
#include <string>
#include <string_view>

// Longest address the program keeps or follows: real watch and video
// addresses stay below 200 characters; browsers give up near 32,000.
inline constexpr std::size_t kMaxWebAddressChars = 8192;

// An http or https address taken apart.
struct CWebAddress {
    bool bSecure = false;  // https
    std::wstring host;     // lower case; an IPv6 literal without its brackets
    unsigned port = 0;     // 80 or 443 unless the address names one
};

// True, and `parsed` filled, when `text` is one http or https address and
// nothing else: "http://" or "https://" (any case), a host name or IP literal
// with no user part, an optional port, then only printable ASCII that cannot
// end or quote an argument (no space, control character, `"`, `<`, `>`,
// `\`, `^`, `` ` ``, `{`, `|`, `}`), every `%` followed by two hex digits,
// and no more than kMaxWebAddressChars characters.
bool ParseWebAddress(std::wstring_view text, CWebAddress& parsed);
bool IsWebAddress(std::wstring_view text);

// Where an address points, as far as its host says without a name lookup.
enum class EAddressReach {
    Public,    // a name or a public IP literal
    Loopback,  // localhost, 127/8, ::1
    LinkLocal, // 169.254/16, fe80::/10
    Private,   // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, 0/8, ::
};
EAddressReach ReachOfHost(std::wstring_view host);

// `text` for a message to the user: at most `maxChars` characters (an
// ellipsis marks a cut), control characters shown as spaces.
std::wstring TextForMessage(std::wstring_view text, std::size_t maxChars = 200);

// Whether a server answering `from` may send the program on to `to`: `to` is
// a web address, never from https down to http, and never from a public host
// into the user's own machine or network (loopback, link-local, private).
// Pages and videos follow the same rule.
bool RedirectAllowed(std::wstring_view from, std::wstring_view to);
