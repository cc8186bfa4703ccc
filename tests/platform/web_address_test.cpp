/*
 * Checks the address rules used before text goes to a browser or a redirect is followed.
 * IsWebAddress decides whether text is one plain http or https address, ParseWebAddress splits
 * such an address into scheme, host and port, ReachOfHost sorts a host by how far away it lies,
 * and RedirectAllowed judges a redirect from two addresses. Each test runs a table through one
 * function and streams the input into the failure message, so a broken case names itself.
 */
#include "platform/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Refused hosts include a bare integer, shortened, hexadecimal or leading-zero IPv4 forms, an
// unclosed bracket, nine IPv6 groups, a user part, an empty name part, and a port that is 0, above
// 65535 or empty.
TEST(WebAddress, OnlyOneHttpOrHttpsAddressAndNothingElseIsAWebAddress) {
    struct Case {
        const wchar_t* text;
        bool bWeb;
    } cases[] = {
        {L"http://www.youtube.com/watch?v=abcdefghijk", true},
        {L"HTTPS://Example.COM:8443/a/b?c=d&e=%3D#f", true},
        {L"http://127.0.0.1:5000/watch?v=x", true},
        {L"http://[::1]:80/", true},
        {L"https://example.com", true},
        // A program, a share, a file and other protocols' handlers.
        {L"C:\\Windows\\System32\\calc.exe", false},
        {L"\\\\host\\share\\x.exe", false},
        {L"file:///C:/Windows/System32/calc.exe", false},
        {L"ms-settings:privacy", false},
        {L"javascript:alert(1)", false},
        {L"calc", false},
        {L"", false},
        // Extra arguments for a browser registered as "%1", or a split.
        {L"http://example.com/\" --user-data-dir=\\\\host\\x", false},
        {L"http://example.com/a b", false},
        {L"http://example.com/a\tb", false},
        {L"http://example.com/a\nb", false},
        {L"http://example.com/a^b|c", false},
        {L"http://example.com/\u00e9", false},
        {L"http://example.com/%zz", false},
        {L"http://example.com/%2", false},
        // Hosts that are not plainly one host.
        {L"http://", false},
        {L"http:///path", false},
        {L"http://user@example.com/", false},
        {L"http://example.com:0/", false},
        {L"http://example.com:65536/", false},
        {L"http://example.com:/", false},
        {L"http://exa..mple.com/", false},
        {L"http://2130706433/", false},
        {L"http://127.1/", false},
        {L"http://0x7f.0.0.1/", false},
        {L"http://0177.0.0.1/", false},
        {L"http://[::1/", false},
        {L"http://[1:2:3:4:5:6:7:8:9]/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.text), c.bWeb) << c.text;

    const std::wstring longest = L"http://a.example/" + std::wstring(kMaxWebAddressChars - 17, L'a');
    EXPECT_TRUE(IsWebAddress(longest));
    EXPECT_FALSE(IsWebAddress(longest + L"a"));
}

TEST(WebAddress, ParsingGivesSchemeHostAndPort) {
    CWebAddress a;
    // The scheme is read in any case, the host comes back lowercased, and https with no port gets
    // 443.
    ASSERT_TRUE(ParseWebAddress(L"HTTPS://Example.COM/x", a));
    EXPECT_TRUE(a.bSecure);
    EXPECT_EQ(a.host, L"example.com");
    EXPECT_EQ(a.port, 443u);
    // The brackets of an IPv6 host are dropped, and a query may follow the port with no path
    // between.
    ASSERT_TRUE(ParseWebAddress(L"http://[FE80::1]:8080?q", a));
    EXPECT_FALSE(a.bSecure);
    EXPECT_EQ(a.host, L"fe80::1");
    EXPECT_EQ(a.port, 8080u);
}

TEST(WebAddress, TheReachOfAHostIsReadFromItsNameOrNumber) {
    struct Case {
        const wchar_t* host;
        EAddressReach reach;
    } cases[] = {
        {L"www.youtube.com", EAddressReach::Public},
        {L"8.8.8.8", EAddressReach::Public},
        {L"172.32.0.1", EAddressReach::Public},
        {L"2001:db8::1", EAddressReach::Public},
        {L"localhost", EAddressReach::Loopback},
        {L"LocalHost.", EAddressReach::Loopback},
        {L"a.localhost", EAddressReach::Loopback},
        {L"127.0.0.1", EAddressReach::Loopback},
        {L"127.255.1.2", EAddressReach::Loopback},
        {L"::1", EAddressReach::Loopback},
        {L"0:0:0:0:0:0:0:1", EAddressReach::Loopback},
        {L"::ffff:127.0.0.1", EAddressReach::Loopback},
        {L"169.254.169.254", EAddressReach::LinkLocal},
        {L"fe80::1", EAddressReach::LinkLocal},
        {L"10.1.2.3", EAddressReach::Private},
        {L"172.16.0.1", EAddressReach::Private},
        {L"172.31.255.255", EAddressReach::Private},
        {L"192.168.0.1", EAddressReach::Private},
        {L"100.64.0.1", EAddressReach::Private},
        {L"0.0.0.0", EAddressReach::Private},
        {L"::", EAddressReach::Private},
        {L"fd00::5", EAddressReach::Private},
        {L"::ffff:10.0.0.1", EAddressReach::Private},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReachOfHost(c.host), c.reach) << c.host;
}

// Refused: https to http, even between loopback addresses; a public host to a loopback, link-local
// or private one; and anything that is not a web address. Private to loopback and loopback to
// public are allowed.
TEST(WebAddress, ARedirectNeverGoesDownToHttpNorFromAPublicHostInward) {
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        bool bAllowed;
    } cases[] = {
        // Allowed kinds.
        {L"http://site.example/a", L"http://cdn.example/b", true},
        {L"http://site.example/a", L"https://site.example/a", true},
        {L"https://site.example/a", L"https://cdn.example/b", true},
        {L"http://127.0.0.1:5000/a", L"http://127.0.0.1:5001/b", true},
        {L"http://192.168.1.2/a", L"http://localhost/b", true},
        {L"http://localhost/a", L"http://site.example/b", true},
        // Refused kinds.
        {L"https://site.example/a", L"http://site.example/a", false},
        {L"https://127.0.0.1:5000/a", L"http://127.0.0.1:5000/a", false},
        {L"http://site.example/a", L"http://127.0.0.1/admin", false},
        {L"http://site.example/a", L"http://localhost:8080/", false},
        {L"http://site.example/a", L"http://[::1]/", false},
        {L"http://site.example/a", L"http://169.254.169.254/latest/", false},
        {L"http://site.example/a", L"http://[fe80::1]/", false},
        {L"http://site.example/a", L"http://192.168.0.1/", false},
        {L"http://site.example/a", L"http://10.0.0.1/", false},
        {L"http://8.8.8.8/a", L"http://172.20.0.1/", false},
        {L"http://site.example/a", L"file:///C:/x", false},
        {L"http://site.example/a", L"http://2130706433/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedirectAllowed(c.from, c.to), c.bAllowed) << c.from << L" -> " << c.to;
}

TEST(WebAddress, AMessageShowsAnAddressCutAndWithoutControlCharacters) {
    // The carriage return and the line feed each become their own space, so two spaces stand
    // between "a" and "b".
    EXPECT_EQ(TextForMessage(L"a\r\nb"), L"a  b");
    // Cut to the given 50 characters, then one ellipsis character marks that text was dropped.
    const std::wstring shown = TextForMessage(std::wstring(100000, L'x'), 50);
    EXPECT_EQ(shown, std::wstring(50, L'x') + L"\u2026");
}

} // namespace
