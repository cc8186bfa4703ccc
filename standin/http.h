#pragma once
// The stand-in site's HTTP rules, apart from any socket: reading a request's
// head, reading its Range header, and planning the answer (status, the part
// of the body sent, the header text). The server carries the plan out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// One request as it arrived.
struct Request {
    std::string line;                                         // "GET /watch?v=... HTTP/1.1"
    std::string method;                                       // "GET"
    std::string target;                                       // "/watch?v=..."
    std::string path;                                         // "/watch"
    std::vector<std::pair<std::string, std::string>> headers; // in order, as sent
    // The value of the first header of this name (any case); empty if absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// Reads a request's head (the request line and header lines up to, not
// including, the blank line). False when the request line has no method and
// target; header lines without a colon are skipped.
bool ParseRequestHead(std::string_view head, Request& request);

// "bytes=<first>-" or "bytes=<first>-<last>" (one range, last >= first):
// true, with `last` lowered to <last> when that is smaller. False for
// anything else, which is then served whole.
bool ParseRange(std::string_view value, std::uint64_t& first, std::uint64_t& last);

// What the site has to answer before any range is applied.
struct Resource {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string location;
    std::uint64_t size = 0;
};

// How the answer is framed: the site's range setting and what a fault asks of
// the framing.
struct Framing {
    bool rangeSupport = true;
    bool chunked = false;                    // Transfer-Encoding: chunked
    bool noLength = false;                   // neither length nor chunks; closes after the body
    bool close = false;                      // the connection closes after this answer
    std::optional<std::uint64_t> rangeStart; // a range answered from here, whatever was asked
    bool ignoreRange = false;                // a range answered with the whole body
    bool rangeToEnd = false;                 // a range answered on to the body's end
};

// The answer to send.
struct AnswerPlan {
    int status = 200;
    // The part of the resource's body sent: `length` bytes from `offset`. A
    // 416 sends no body at all.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool head = false;     // HEAD: the header only
    bool keepAlive = true; // the connection serves another request afterwards
    std::string header;    // the status line and headers, blank line included
};

AnswerPlan PlanAnswer(const Request& request, const Resource& resource, const Framing& framing);

// The reason phrase the site sends with `status`.
const char* Reason(int status);

} // namespace standin
