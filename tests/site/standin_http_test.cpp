// The stand-in site's HTTP rules without a socket: a request head as it
// reads, and the answer planned for it (status, the part of the body sent,
// the header text) under the site's range setting and a fault's framing.
#include "standin/http.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using standin::AnswerPlan;
using standin::Framing;
using standin::PlanAnswer;
using standin::Request;
using standin::Resource;

// Builds a request head for the target /v?x=1 with a Host header, adds a Range line only when
// range is non-empty, and parses it. A head that fails to parse records a failure in the calling
// test, but the request is still returned. The head has no closing blank line, the same form the
// parser is shown to accept below.
Request Get(const std::string& range, const std::string& method = "GET",
            const std::string& version = "HTTP/1.1") {
    Request request;
    std::string head = method + " /v?x=1 " + version + "\r\nHost: site";
    if (!range.empty())
        head += "\r\nRange: " + range;
    EXPECT_TRUE(standin::ParseRequestHead(head, request));
    return request;
}

// The content type is always video/x-flv and location is left empty, so only size and status vary
// between calls.
Resource Body(std::uint64_t size, int status = 200) {
    Resource r;
    r.status = status;
    r.contentType = "video/x-flv";
    r.size = size;
    return r;
}

TEST(StandinHttp, RequestHeadGivesMethodTargetPathAndHeadersInOrder) {
    Request r;
    ASSERT_TRUE(standin::ParseRequestHead(
        "HEAD /watch?v=a%3d HTTP/1.1\r\nHost: 127.0.0.1\r\nrange:\t bytes=5-\r\nno colon\r\n"
        "Empty:",
        r));
    EXPECT_EQ(r.line, "HEAD /watch?v=a%3d HTTP/1.1");
    EXPECT_EQ(r.method, "HEAD");
    EXPECT_EQ(r.target, "/watch?v=a%3d");
    EXPECT_EQ(r.path, "/watch");
    // Host, range and Empty are kept. The line without a colon is skipped rather than failing the
    // whole head.
    ASSERT_EQ(r.headers.size(), 3u);
    EXPECT_EQ(r.Header("RANGE"), "bytes=5-"); // any case, blanks after the colon dropped
    EXPECT_TRUE(r.HasHeader("empty"));
    EXPECT_EQ(r.Header("empty"), "");
    EXPECT_FALSE(r.HasHeader("no colon"));

    // Rejected heads: empty text, a method alone, a method and target with no version, and a first
    // line of only GET. In the last one, the later " /y" on another line does not count as the
    // target.
    for (const char* bad : {"", "GET", "GET /x", "GET\r\nHost: x /y"}) {
        Request none;
        EXPECT_FALSE(standin::ParseRequestHead(bad, none)) << bad;
    }
}

TEST(StandinHttp, RangesChooseStatusAndTheBytesSent) {
    struct Case {
        const char* range;
        std::uint64_t size;
        int status;
        std::uint64_t offset, length;
        const char* contentRange; // "" when none is sent
    } cases[] = {
        {"", 1000, 200, 0, 1000, ""},
        {"bytes=10-19", 1000, 206, 10, 10, "bytes 10-19/1000"},
        {"bytes=0-0", 1000, 206, 0, 1, "bytes 0-0/1000"},
        {"bytes=400-", 1000, 206, 400, 600, "bytes 400-999/1000"},
        {"bytes=990-5000", 1000, 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=999-", 1000, 206, 999, 1, "bytes 999-999/1000"},
        {"bytes=1000-", 1000, 416, 0, 0, "bytes */1000"},
        {"bytes=0-", 0, 416, 0, 0, "bytes */0"},
        // Forms the site does not serve: the whole body.
        {"bytes=-5", 1000, 200, 0, 1000, ""},
        {"bytes=20-10", 1000, 200, 0, 1000, ""},
        {"bytes=1-2,5-6", 1000, 200, 0, 1000, ""},
        {"bytes=5", 1000, 200, 0, 1000, ""},
        {"bytes=x-", 1000, 200, 0, 1000, ""},
        {"items=1-2", 1000, 200, 0, 1000, ""},
        {"bytes=1-2 ", 1000, 200, 0, 1000, ""},
    };
    // Each row checks status, offset and length. For bytes=990-5000 the end is clipped to size - 1
    // = 999, so offset is 990 and length is 999 - 990 + 1 = 10.
    for (const Case& c : cases) {
        const AnswerPlan plan = PlanAnswer(Get(c.range), Body(c.size), Framing{});
        EXPECT_EQ(plan.status, c.status) << c.range;
        EXPECT_EQ(plan.offset, c.offset) << c.range;
        EXPECT_EQ(plan.length, c.length) << c.range;
        // The expected Content-Range line exists only when the row names one. For rows without
        // one, finding the empty string always succeeds, so the check above that Content-Range is
        // absent is what covers those rows.
        const std::string contentRange =
            *c.contentRange ? std::string("Content-Range: ") + c.contentRange + "\r\n" : "";
        EXPECT_EQ(contentRange.empty(), plan.header.find("Content-Range") == std::string::npos)
            << c.range;
        EXPECT_NE(plan.header.find(contentRange), std::string::npos) << c.range;
        // Content-Length always equals the planned length, including 0 for a 416.
        EXPECT_NE(plan.header.find("Content-Length: " + std::to_string(c.length) + "\r\n"),
                  std::string::npos)
            << c.range;
    }
}

TEST(StandinHttp, HeaderTextOfAWholeBodyARangeAndAnUnsatisfiableOne) {
    EXPECT_EQ(PlanAnswer(Get(""), Body(1000), Framing{}).header,
              "HTTP/1.1 200 OK\r\nServer: standin-site\r\nContent-Type: video/x-flv\r\n"
              "Accept-Ranges: bytes\r\nContent-Length: 1000\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(
        PlanAnswer(Get("bytes=400-"), Body(1000), Framing{}).header,
        "HTTP/1.1 206 Partial Content\r\nServer: standin-site\r\nContent-Type: video/x-flv\r\n"
        "Accept-Ranges: bytes\r\nContent-Range: bytes 400-999/1000\r\n"
        "Content-Length: 600\r\nConnection: keep-alive\r\n\r\n");
    // The 416 is a page of its own: no range support announced, an empty body.
    EXPECT_EQ(PlanAnswer(Get("bytes=1000-"), Body(1000), Framing{}).header,
              "HTTP/1.1 416 Range Not Satisfiable\r\nServer: standin-site\r\n"
              "Content-Type: text/html; charset=utf-8\r\nContent-Range: bytes */1000\r\n"
              "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    // A 302 resource asked for bytes=0- keeps its status and gets no Accept-Ranges, because only a
    // 200 is cut into a range.
    Resource moved = Body(30, 302);
    moved.location = "http://127.0.0.1:1/x";
    const AnswerPlan redirect = PlanAnswer(Get("bytes=0-"), moved, Framing{});
    EXPECT_EQ(redirect.status, 302); // only a 200 body is cut into a range
    EXPECT_NE(redirect.header.find("HTTP/1.1 302 Found\r\n"), std::string::npos);
    EXPECT_NE(redirect.header.find("Location: http://127.0.0.1:1/x\r\n"), std::string::npos);
    EXPECT_EQ(redirect.header.find("Accept-Ranges"), std::string::npos);
}

TEST(StandinHttp, HeadAndConnectionEndAsTheRequestAndTheFramingSay) {
    // A HEAD plans the same status, offset and length as a GET. Only the head flag tells the
    // sender to leave the body out.
    const AnswerPlan head = PlanAnswer(Get("bytes=10-19", "HEAD"), Body(1000), Framing{});
    EXPECT_TRUE(head.head);
    EXPECT_EQ(head.status, 206); // the same header a GET gets
    EXPECT_EQ(head.length, 10u);
    EXPECT_FALSE(PlanAnswer(Get(""), Body(1), Framing{}).head);

    // The Connection header is added straight to the parsed list, with a lower-case name and the
    // value Close, and that alone ends keep-alive.
    Request close = Get("");
    close.headers.emplace_back("connection", "Close");
    EXPECT_FALSE(PlanAnswer(close, Body(1), Framing{}).keepAlive);
    // An HTTP/1.0 request with no Connection header is not kept alive.
    EXPECT_FALSE(PlanAnswer(Get("", "GET", "HTTP/1.0"), Body(1), Framing{}).keepAlive);
    Framing closing;
    // A fault that closes the connection overrides a keep-alive request and says so in the last
    // header line.
    closing.close = true;
    const AnswerPlan closed = PlanAnswer(Get(""), Body(1), closing);
    EXPECT_FALSE(closed.keepAlive);
    EXPECT_NE(closed.header.find("Connection: close\r\n\r\n"), std::string::npos);
}

TEST(StandinHttp, FramingOfFaultsAndTheRangeSetting) {
    Framing off;
    // With range support off, a satisfiable range is answered as a plain 200 whole body, and the
    // header announces no range support.
    off.rangeSupport = false;
    const AnswerPlan whole = PlanAnswer(Get("bytes=400-"), Body(1000), off);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.length, 1000u);
    EXPECT_EQ(whole.header.find("Accept-Ranges"), std::string::npos);

    // Chunks and a body without length are never cut into a range.
    Framing chunked;
    // Chunked framing drops Content-Length. The connection stays kept alive, since the chunks end
    // the body themselves.
    chunked.chunked = true;
    const AnswerPlan chunks = PlanAnswer(Get("bytes=400-"), Body(1000), chunked);
    EXPECT_EQ(chunks.status, 200);
    EXPECT_NE(chunks.header.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(chunks.header.find("Content-Length"), std::string::npos);
    EXPECT_TRUE(chunks.keepAlive);
    Framing noLength;
    // Without a length, closing the connection is the only end of the body the client can see, so
    // keep-alive is off.
    noLength.noLength = true;
    const AnswerPlan unsized = PlanAnswer(Get("bytes=400-"), Body(1000), noLength);
    EXPECT_EQ(unsized.status, 200);
    EXPECT_EQ(unsized.header.find("Content-Length"), std::string::npos);
    EXPECT_FALSE(unsized.keepAlive);

    // A range of the server's own choosing, whatever start was asked.
    Framing own;
    // The start 512 replaces the asked start, and the body runs to the end: 1000 - 512 = 488
    // bytes.
    own.rangeStart = 512;
    const AnswerPlan chosen = PlanAnswer(Get("bytes=100-"), Body(1000), own);
    EXPECT_EQ(chosen.status, 206);
    EXPECT_EQ(chosen.offset, 512u);
    EXPECT_EQ(chosen.length, 488u);
    EXPECT_NE(chosen.header.find("Content-Range: bytes 512-999/1000\r\n"), std::string::npos);
    // An asked end is ignored as well: bytes=0-99 still gets 512-999, not 100 bytes.
    const AnswerPlan pastAsked = PlanAnswer(Get("bytes=0-99"), Body(1000), own);
    EXPECT_EQ(pastAsked.offset, 512u);
    EXPECT_EQ(pastAsked.length, 488u);
    // A start at the size is unsatisfiable, the same as asking for bytes=1000- yourself.
    own.rangeStart = 1000;
    EXPECT_EQ(PlanAnswer(Get("bytes=100-"), Body(1000), own).status, 416);
    EXPECT_EQ(PlanAnswer(Get(""), Body(1000), own).status, 200); // only a range is moved
}

} // namespace
