// The stand-in video site over raw sockets: its pages satisfy the page rules,
// video bodies are exact, and each fault looks on the wire as it should.
#include "site/extract.h"
#include "standin/server.h"
#include "standin/socket.h"
#include "support/poll.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using standin::Fault;
using standin::FaultSpec;
using tb::test::Widen;

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // Set when Receive returns -2. A return of 0 is the orderly close.
    bool reset = false; // the connection ended in an error, not an orderly close
};

// Each char is cast to unsigned char because std::tolower on a negative char value is undefined.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Sends one request with "Connection: close" and reads to the end of the
// connection (or the deadline).
Reply Get(std::uint16_t port, const std::string& target, const std::string& extra = "",
          const std::string& method = "GET") {
    namespace net = standin::net;
    // Kept for the whole exchange, since the socket below is used until the reply is read.
    standin::net::Startup startup;
    net::Socket s = net::ConnectLoopback(port);
    EXPECT_TRUE(s.Valid());
    const std::string request = method + " " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " + "raw-test\r\n" +
                                extra + "Connection: close\r\n\r\n";
    // A Send result of -2 gives up on the rest of the request. Any other non-positive result waits
    // up to 100 ms for the socket to become writable, then retries from the same offset.
    for (std::size_t at = 0; at < request.size();) {
        const long n = net::Send(s, request.data() + at, request.size() - at);
        if (n == -2)
            break;
        if (n > 0)
            at += static_cast<std::size_t>(n);
        else
            net::WaitWritable(s, 100);
    }
    Reply reply;
    std::string raw;
    // Reading ends on an orderly close (0), on -2 (marked as a reset), or at the 60 s deadline. A
    // wait that does not report ready just loops, so a server that never closes costs the full
    // minute.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (net::WaitReadable(s, 100) != net::Ready::Yes)
            continue;
        char buffer[65536];
        const long n = net::Receive(s, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n == -2) {
            reply.reset = true;
            break;
        }
        if (n > 0)
            raw.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = raw.find("\r\n\r\n");
    // With no blank line received, the reply keeps status 0 and has no headers or body.
    if (end == std::string::npos)
        return reply;
    // The number after the first space of the status line: "HTTP/1.1 206 Partial Content" gives
    // 206.
    reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    // Walks the header lines between the status line and the blank line. Each value starts two
    // characters past the colon, which assumes the ": " separator the site writes. A repeated name
    // keeps its last value.
    for (std::size_t at = raw.find("\r\n") + 2; at < end;) {
        const std::size_t eol = raw.find("\r\n", at);
        const std::string line = raw.substr(at, eol - at);
        const std::size_t colon = line.find(':');
        reply.headers[Lower(line.substr(0, colon))] = line.substr(colon + 2);
        at = eol + 2;
    }
    // With Connection: close, everything after the blank line up to the close is the body.
    reply.body = raw.substr(end + 4);
    if (reply.headers["transfer-encoding"] == "chunked") {
        std::string body, rest = reply.body;
        // Each chunk is a hex size line, that many bytes, then CRLF. Decoding stops at a zero size
        // or when no line end is left. For example, "5\r\nhello\r\n0\r\n\r\n" decodes to "hello".
        for (;;) {
            const std::size_t eol = rest.find("\r\n");
            const std::size_t size = std::strtoul(rest.substr(0, eol).c_str(), nullptr, 16);
            if (eol == std::string::npos || size == 0)
                break;
            body += rest.substr(eol + 2, size);
            rest = rest.substr(eol + 2 + size + 2);
        }
        reply.body = body;
    }
    return reply;
}

TEST(StandinSite, WatchPagesSatisfyThePageRules) {
    standin::Server site;
    for (const standin::Movie& m : standin::Catalogue()) {
        // The extra &feature=related parameter shows that other query parameters still get the
        // watch page.
        const Reply r = Get(site.Port(), "/watch?v=" + m.id + "&feature=related");
        ASSERT_EQ(r.status, 200) << m.id;
        std::wstring title;
        EXPECT_EQ(VideoUrlFromPage(Widen(r.body), site.WideRoot(), title),
                  site.WideRoot() + Widen(standin::VideoTarget(m)));
        EXPECT_EQ(title, Widen(m.title)); // UTF-8 bytes, one character each
    }
    EXPECT_EQ(Get(site.Port(), "/watch?v=unknownid00").status, 404);
}

TEST(StandinSite, LinkPageHarvestsToItsTargets) {
    standin::Server site;
    const Reply r = Get(site.Port(), "/links");
    std::vector<std::wstring> links;
    // The links are harvested under the prefix R/ in page order. They must match LinkPageTargets
    // in order and give exactly one link per catalogue movie.
    WatchLinksFromPage(Widen(r.body), L"R/", links);
    std::vector<std::wstring> expected;
    for (const std::string& t : standin::LinkPageTargets(standin::Catalogue()))
        expected.push_back(L"R/" + Widen(t));
    EXPECT_EQ(links, expected);
    EXPECT_EQ(links.size(), standin::Catalogue().size());
}

TEST(StandinSite, ShowcaseMoviesAreListedAfterTheCatalogueAndServedLikeThem) {
    standin::Server site;
    // Adding the showcase must append its movies to the link page after the catalogue, which is
    // why all is built in that order.
    standin::AddShowcase(site);
    std::vector<standin::Movie> all = standin::Catalogue();
    for (const standin::Movie& m : standin::ShowcaseMovies()) {
        all.push_back(m);
        const Reply page = Get(site.Port(), "/watch?v=" + m.id);
        std::wstring title;
        EXPECT_EQ(VideoUrlFromPage(Widen(page.body), site.WideRoot(), title),
                  site.WideRoot() + Widen(standin::VideoTarget(m)));
        EXPECT_EQ(title, Widen(m.title));
        // Large enough to take seconds at the capped rate; the head only.
        Reply head = Get(site.Port(), "/" + standin::VideoTarget(m), "", "HEAD");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.headers["content-length"], std::to_string(m.size));
        // The size must exceed eight seconds of data at the capped rate: pieceBytes per piece
        // times 1000 / delay.count() pieces each second. This reads the delay's count as
        // milliseconds.
        EXPECT_GT(m.size, 8 * standin::ShowcaseRate().pieceBytes *
                              (1000 / standin::ShowcaseRate().delay.count()));
    }
    std::vector<std::wstring> links;
    WatchLinksFromPage(Widen(Get(site.Port(), "/links").body), L"R/", links);
    std::vector<std::wstring> expected;
    for (const std::string& t : standin::LinkPageTargets(all))
        expected.push_back(L"R/" + Widen(t));
    EXPECT_EQ(links, expected);
}

TEST(StandinSite, VideoBodiesAreExact) {
    standin::Server site;
    // Video bytes are a function of the movie id and the size only, so the test rebuilds them with
    // VideoBytes instead of storing a copy.
    const standin::Movie& m = standin::Catalogue()[1];
    Reply r = Get(site.Port(), "/" + standin::VideoTarget(m));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-length"], std::to_string(m.size));
    EXPECT_EQ(r.body, standin::VideoBytes(m.id, m.size));
    // The body starts with the FLV signature: the letters FLV and version byte 1.
    EXPECT_EQ(r.body.substr(0, 4), "FLV\x01");
    // Any piece of the file is the same bytes as the whole file there.
    char piece[100];
    // Filling from offset 5 yields the same 100 bytes as the whole body at 5..104. A byte depends
    // only on the id and its position.
    standin::FillVideoBytes(m.id, 5, piece, sizeof piece);
    EXPECT_EQ(std::string(piece, sizeof piece), r.body.substr(5, 100));
    // The right id with a wrong token is a 404.
    EXPECT_EQ(Get(site.Port(), "/get_video?video_id=" + m.id + "&t=wrong%3d").status, 404);
}

TEST(StandinSite, ByteRangesAsAFileServerAnswersThemAndSwitchedOff) {
    standin::Server site;
    const std::string body = standin::VideoBytes("ranges", 1000);
    site.AddPage("/v", body, "video/x-flv");
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::string body;
    } cases[] = {
        {"bytes=400-", 206, "bytes 400-999/1000", body.substr(400)},
        {"bytes=10-19", 206, "bytes 10-19/1000", body.substr(10, 10)},
        {"bytes=990-5000", 206, "bytes 990-999/1000", body.substr(990)},
        {"bytes=1000-", 416, "bytes */1000", ""},
        {"bytes=-5", 200, "", body}, // forms the site does not serve: the whole body
        {"items=1-2", 200, "", body},
    };
    for (const Case& c : cases) {
        // The same range rules as the socket-free tests, now checked on the wire: status,
        // Content-Range, Content-Length and the exact bytes.
        Reply r = Get(site.Port(), "/v", "Range: " + c.range + "\r\n");
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.headers["content-range"], c.contentRange) << c.range;
        EXPECT_EQ(r.headers["content-length"], std::to_string(c.body.size())) << c.range;
        EXPECT_EQ(r.body, c.body) << c.range;
    }
    // A fault counts from the range's first byte.
    FaultSpec reset;
    reset.kind = Fault::Reset;
    reset.afterBytes = 100;
    reset.times = 1;
    site.SetFault("/v", reset);
    Reply cut = Get(site.Port(), "/v", "Range: bytes=500-\r\n");
    EXPECT_EQ(cut.status, 206);
    EXPECT_EQ(cut.body, body.substr(500, 100));
    site.SetRangeSupport(false);
    Reply whole = Get(site.Port(), "/v", "Range: bytes=400-\r\n");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.count("accept-ranges"), 0u);
    EXPECT_EQ(whole.body, body);
}

TEST(StandinSite, RegisteredPagesAndTheRequestLog) {
    standin::Server site;
    // The body has a NUL in the middle and still arrives as three bytes, so bodies are sent by
    // length, not as C strings.
    site.AddPage("/mine", std::string("a\0b", 3), "text/plain");
    site.AddPage("/mine?x=1", "exact target wins");
    // No page is registered for /mine?y=2, so it falls back to the page for the path /mine. The
    // exact target /mine?x=1 takes its own page.
    EXPECT_EQ(Get(site.Port(), "/mine?y=2").body, std::string("a\0b", 3));
    EXPECT_EQ(Get(site.Port(), "/mine?x=1").body, "exact target wins");
    // Waits until the log holds both requests before reading it.
    ASSERT_TRUE(site.WaitForRequests(2, 10s));
    const std::vector<standin::Request> log = site.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].line, "GET /mine?y=2 HTTP/1.1");
    EXPECT_EQ(log[0].path, "/mine");
    EXPECT_EQ(log[0].Header("user-agent"), "raw-test");
    EXPECT_FALSE(log[0].HasHeader("Cookie"));
    // Both targets share the path /mine, so the count by path is 2.
    EXPECT_EQ(site.RequestCount("/mine"), 2u);
    site.ClearRequests();
    EXPECT_EQ(site.RequestCount(), 0u);
}

TEST(StandinSite, TheLogsKeepOnlyTheirNewestEntries) {
    standin::Server site;
    // The request log keeps 3 entries and the send log keeps 4 marks. Each 64 KiB block sent adds
    // one mark, so a body of ten blocks leaves ten.
    site.SetLogLimits(3, 4);
    const std::uint64_t size = 10 * 64 * 1024; // ten blocks, a mark each
    site.AddBody("/big", size, [](std::uint64_t, char* out, std::size_t n) {
        std::fill(out, out + n, 'v');
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Get(site.Port(), "/big?i=" + std::to_string(i)).body.size(), size);
    ASSERT_TRUE(site.WaitForRequests(5, 10s));
    // The total count is not limited by the log size: 5 requests counted, while only the newest 3
    // are kept.
    EXPECT_EQ(site.RequestCount(), 5u);
    const std::vector<standin::Request> log = site.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.front().target, "/big?i=2");
    EXPECT_EQ(log.back().target, "/big?i=4");
    const std::vector<standin::SentMark> marks = site.SendLog("/big");
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks.back().bytes, size);
    // The newest four marks all belong to the last request, at 7, 8, 9 and 10 blocks. The oldest
    // is therefore size - 3 * 64 KiB.
    EXPECT_EQ(marks.front().bytes, size - 3 * 64 * 1024);
}

TEST(StandinSite, FaultsOnTheWire) {
    standin::Server site;
    // A second server on its own port, so the redirect target is a different site.
    standin::Server other;
    other.AddPage("/there", "second server");
    const std::string body = standin::VideoBytes("fault", 200000);
    site.AddPage("/b", body);

    site.AddRedirect("/moved", other.Root() + "there");
    Reply r = Get(site.Port(), "/moved");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.headers["location"], other.Root() + "there");

    struct Case {
        Fault kind;
        int status;
        bool contentLength;
        std::size_t bodyBytes;
    };
    // afterBytes of 1000 cuts only EarlyClose short. Trickle sends 50000-byte pieces with a 1 ms
    // pause and still delivers the whole body with its length. NoContentLength and Chunked drop
    // Content-Length. For NotFound only the status and header are checked.
    const Case cases[] = {
        {Fault::NotFound, 404, true, 0},
        {Fault::NoContentLength, 200, false, body.size()},
        {Fault::Chunked, 200, false, body.size()},
        {Fault::Trickle, 200, true, body.size()},
        {Fault::EarlyClose, 200, true, 1000},
    };
    for (const Case& c : cases) {
        FaultSpec f;
        f.kind = c.kind;
        f.afterBytes = 1000;
        f.pieceBytes = 50000;
        f.delay = 1ms;
        site.SetFault("/b", f);
        r = Get(site.Port(), "/b");
        EXPECT_EQ(r.status, c.status) << int(c.kind);
        EXPECT_EQ(r.headers.count("content-length") == 1, c.contentLength) << int(c.kind);
        if (c.kind != Fault::NotFound) {
            EXPECT_EQ(r.body, body.substr(0, c.bodyBytes)) << int(c.kind);
            // Where Content-Length is sent, it gives the full size, even for EarlyClose, so the
            // client sees a body shorter than announced.
            if (c.contentLength) {
                EXPECT_EQ(r.headers["content-length"], std::to_string(body.size()));
            }
        }
    }
    // The brace form sets kind first. The other values follow FaultSpec's field order. A reset
    // must leave the client with less than the whole body.
    site.SetFault("/b", {Fault::Reset, "", 302, 1000});
    r = Get(site.Port(), "/b");
    EXPECT_LT(r.body.size(), body.size());

    // A fault for a number of requests only.
    FaultSpec once;
    once.kind = Fault::NotFound;
    // After one faulted request the fault lapses: the next request gets the whole body.
    once.times = 1;
    site.SetFault("/b", once);
    EXPECT_EQ(Get(site.Port(), "/b").status, 404);
    EXPECT_EQ(Get(site.Port(), "/b").body, body);
}

TEST(StandinSite, StallWaitsForRelease) {
    standin::Server site;
    site.AddPage("/s", std::string(5000, 's'));
    // The stalled response holds until ReleaseStalls. WaitForStalls confirms that it has started,
    // and done shows the client is still waiting.
    site.SetFault("/s", {Fault::Stall, "", 302, 100});
    std::atomic<bool> done{false};
    Reply r;
    std::thread client([&] {
        r = Get(site.Port(), "/s");
        done = true;
    });
    ASSERT_TRUE(site.WaitForStalls(1, 10s));
    EXPECT_FALSE(done.load());
    site.ReleaseStalls();
    client.join();
    EXPECT_EQ(r.body, std::string(5000, 's'));
}

TEST(StandinSite, StopEndsAStalledResponse) {
    // Held by a pointer so the server can be destroyed while the client thread is still reading.
    auto site = std::make_unique<standin::Server>();
    site->AddPage("/s", std::string(5000, 's'));
    site->SetFault("/s", {Fault::Stall, "", 302, 100});
    Reply r;
    std::thread client([&] { r = Get(site->Port(), "/s"); });
    ASSERT_TRUE(site->WaitForStalls(1, 10s));
    // Destroying the server ends the stalled response. The client keeps the 100 bytes sent before
    // the stall.
    site.reset();
    client.join();
    EXPECT_EQ(r.body, std::string(100, 's'));
}

TEST(StandinSite, LargeBodiesStream) {
    standin::Server site;
    // A 256 MiB body (256 << 20 = 268435456 bytes), streamed without holding it in the test.
    standin::Movie big{"BigMovie001", std::string(44, 'B'), "Big", 256ull << 20};
    site.AddMovie(big);
    namespace net = standin::net;
    net::Startup startup;
    net::Socket s = net::ConnectLoopback(site.Port());
    // The request has no Connection: close, so the end cannot be found by a close. The test counts
    // bytes against the header length plus the body size instead.
    const std::string request =
        "GET /" + standin::VideoTarget(big) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // The whole request must go out in one Send.
    ASSERT_EQ(net::Send(s, request.data(), request.size()), long(request.size()));
    std::uint64_t received = 0;
    std::string head;
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (net::WaitReadable(s, 100) != net::Ready::Yes)
            continue;
        const long n = net::Receive(s, buffer.data(), buffer.size());
        // -1 counts as nothing read yet and the loop goes on. Zero or any other negative result
        // ends reading.
        if (n <= 0 && n != -1)
            break;
        if (n > 0) {
            received += static_cast<std::uint64_t>(n);
            // Up to 200 bytes are kept from each read while the kept text is under 200 bytes, so
            // the header must end within what is kept.
            if (head.size() < 200)
                head.append(buffer.data(), static_cast<std::size_t>(std::min<long>(n, 200)));
            const std::size_t end = head.find("\r\n\r\n");
            // Set only once, when the blank line is first seen: header length + 4 + body size.
            if (end != std::string::npos && total == 0)
                total = end + 4 + big.size;
            if (total && received >= total)
                break;
        }
    }
    EXPECT_NE(head.find("Content-Length: 268435456"), std::string::npos);
    EXPECT_EQ(received, total);
}

} // namespace

namespace {

// The video address a watch page of the site hands out now, site-relative.
std::string PageVideoTarget(const standin::Server& site, const standin::Movie& m) {
    // Fetches the watch page and resolves its video address against the site root.
    const Reply page = Get(site.Port(), "/watch?v=" + m.id);
    std::wstring title;
    const std::wstring url = VideoUrlFromPage(Widen(page.body), site.WideRoot(), title);
    const std::wstring root = site.WideRoot();
    std::string target = "/";
    // Drops the root and narrows each remaining wide character to one byte. The leading slash
    // makes the result comparable with "/" + VideoTarget.
    for (std::size_t i = root.size(); i < url.size(); ++i)
        target += static_cast<char>(url[i]);
    return target;
}

// Tokens run out after a number of video requests or after a time; the watch
// page then hands out the next one; in the stale mode every token it hands
// out has run out already. A refused token gets the refusal chosen, the page
// of it whole even for a range; unknown tokens stay 404.
TEST(StandinSite, DownloadTokensRunOutAndTheWatchPageHandsOutTheNext) {
    standin::Server site;
    const standin::Movie& m = standin::Catalogue()[0];
    const std::string first = "/" + standin::VideoTarget(m);
    standin::TokenExpiry uses;
    // Two video requests use up the token: one whole and one ranged. The third is refused with 403
    // and an HTML page.
    uses.uses = 2;
    site.SetTokenExpiry(uses);
    EXPECT_EQ(PageVideoTarget(site, m), first); // not run out yet: the same token
    EXPECT_EQ(Get(site.Port(), first).status, 200);
    EXPECT_EQ(Get(site.Port(), first, "Range: bytes=10-\r\n").status, 206);
    Reply refused = Get(site.Port(), first);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers["content-type"].rfind("text/html", 0), 0u);
    const std::string second = PageVideoTarget(site, m);
    // The next token is issued with number 1 and is 44 characters long. Like the catalogue's, it
    // is followed by %3d in the address.
    EXPECT_EQ(second, "/get_video?video_id=" + m.id + "&t=" + standin::IssuedToken(m, 1) + "%3d");
    EXPECT_NE(standin::IssuedToken(m, 1), m.token);
    EXPECT_EQ(standin::IssuedToken(m, 1).size(), 44u);
    EXPECT_EQ(PageVideoTarget(site, m), second); // handed out again until it runs out
    const Reply body = Get(site.Port(), second);
    EXPECT_EQ(body.status, 200);
    EXPECT_TRUE(body.body == standin::VideoBytes(m.id, m.size));
    EXPECT_EQ(Get(site.Port(), first).status, 403); // the old one stays refused
    // A well-formed token that was never issued is a 404, not a refusal.
    EXPECT_EQ(Get(site.Port(), "/get_video?video_id=" + m.id + "&t=" + std::string(44, 'A') + "%3d")
                  .status,
              404);

    for (const int refusal : {410, 200}) {
        SCOPED_TRACE(refusal);
        standin::TokenExpiry stale;
        // In the stale mode every token the page hands out is already run out. The catalogue's own
        // token still serves, and the refusal status is chosen per pass.
        stale.pageGivesExpired = true;
        stale.lifetime = 1h;
        stale.refusal = refusal;
        site.SetTokenExpiry(stale);
        EXPECT_EQ(Get(site.Port(), first).status, 200); // the catalogue's own, fresh
        const std::string handed = PageVideoTarget(site, m);
        EXPECT_NE(handed, first);
        // Even for a range, the refusal is the whole page with the chosen status, and its body
        // mentions the expiry.
        const Reply r = Get(site.Port(), handed, "Range: bytes=10-\r\n");
        EXPECT_EQ(r.status, refusal);
        EXPECT_NE(r.body.find("expired"), std::string::npos);
        EXPECT_NE(PageVideoTarget(site, m), handed); // a new one, run out as well
    }

    // Long enough that a request on a loaded machine still finds a token fresh,
    // short enough that the wait for it to run out stays brief.
    standin::TokenExpiry time;
    // The token runs out 1.5 s after it is first used. WaitUntil polls until a request is refused.
    time.lifetime = 1500ms;
    site.SetTokenExpiry(time);
    EXPECT_EQ(Get(site.Port(), first).status, 200);
    EXPECT_TRUE(tb::test::WaitUntil([&] { return Get(site.Port(), first).status == 403; }));
    const std::string next = PageVideoTarget(site, m);
    EXPECT_NE(next, first);
    EXPECT_EQ(Get(site.Port(), next).status, 200);

    // Empty settings turn expiry off. The catalogue token serves again, and the issued token
    // becomes unknown, so it gets 404.
    site.SetTokenExpiry({}); // off: only the catalogue's own token again
    EXPECT_EQ(PageVideoTarget(site, m), first);
    EXPECT_EQ(Get(site.Port(), first).status, 200);
    EXPECT_EQ(Get(site.Port(), next).status, 404);
}

} // namespace
