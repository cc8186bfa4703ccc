/*
 * Turns request text into a Request, and a Request plus a Resource and a Framing into an
 * AnswerPlan, with no socket involved, so the server only has to send what the plan says.
 * ParseRequestHead splits the head into line, method, target, path and headers. PlanAnswer reads
 * the Range header through ParseRange and narrows the body to a 206 or 416 when the framing
 * allows. It also decides whether the connection stays open and writes the status line and headers
 * with Reason's phrase. Header names compare without regard to ASCII case.
 */
#include "standin/http.h"

#include <algorithm>

namespace standin {

namespace {

// Folds only the ASCII letters A to Z; every other byte must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

// Only the first header of that name is seen, so a repeated header's later values are ignored. An
// absent header and an empty one both give an empty string; HasHeader tells them apart.
std::string Request::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name))
            return value;
    return {};
}

bool Request::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return EqualNoCase(h.first, name); });
}

// Example: "GET /watch?v=x HTTP/1.1" gives sp1 = 3 and sp2 = 14, so target is "/watch?v=x" and
// path is "/watch". Whatever follows the second space is kept only in line.
bool ParseRequestHead(std::string_view head, Request& request) {
    std::size_t lineEnd = head.find("\r\n");
    request.line = std::string(head.substr(0, lineEnd));
    const std::size_t sp1 = request.line.find(' ');
    // When there is no first space, searching from npos finds nothing, so both tests below fail
    // together.
    const std::size_t sp2 = request.line.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    request.method = request.line.substr(0, sp1);
    request.target = request.line.substr(sp1 + 1, sp2 - sp1 - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    // Each pass takes the text from just after one CRLF up to the next. The head holds no final
    // CRLF, so the last header line runs to the end of the text.
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Leading spaces and tabs of the value are skipped; trailing ones and any spacing in the
        // name are kept.
        std::size_t v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
            ++v;
        request.headers.emplace_back(line.substr(0, colon), line.substr(v));
    }
    return true;
}

// Examples with last = 999: "bytes=100-199" gives 100 and 199; "bytes=100-" gives 100 and leaves
// 999. "bytes=200-100", "bytes=-500" and "bytes=0-1,5-9" all give false.
bool ParseRange(std::string_view value, std::uint64_t& first, std::uint64_t& last) {
    constexpr std::string_view prefix = "bytes=";
    if (value.substr(0, prefix.size()) != prefix)
        return false;
    std::size_t at = prefix.size();
    auto number = [&](std::uint64_t& n) {
        const std::size_t start = at;
        n = 0;
        // At most 18 digits are read, so the value cannot overflow. A 19th digit is left in place,
        // and the '-' test or the end test then fails.
        while (at < value.size() && value[at] >= '0' && value[at] <= '9' && at - start < 18)
            n = n * 10 + static_cast<std::uint64_t>(value[at++] - '0');
        return at > start;
    };
    if (!number(first) || at >= value.size() || value[at++] != '-')
        return false;
    if (at == value.size())
        return true;
    std::uint64_t end = 0;
    if (!number(end) || at != value.size() || end < first)
        return false;
    last = std::min(last, end);
    return true;
}

AnswerPlan PlanAnswer(const Request& request, const Resource& resource, const Framing& framing) {
    Resource r = resource;
    AnswerPlan plan;
    plan.length = r.size;

    // A byte range of a whole body: 206 and the bytes from `first`.
    std::uint64_t first = 0;
    // For an empty body last is 0 as well, so any range starts at or past the end and gets 416.
    std::uint64_t last = r.size ? r.size - 1 : 0;
    std::string contentRange;
    // Ranges apply only to a 200 body with a length, so chunked, unlengthed, error and redirect
    // answers are always sent whole.
    if (framing.rangeSupport && !framing.ignoreRange && r.status == 200 && !framing.chunked &&
        !framing.noLength && ParseRange(request.Header("Range"), first, last)) {
        // A server that answers with a range of its own choosing (say, rounded
        // to its blocks): a well-formed 206 for bytes the client did not ask for.
        if (framing.rangeStart) {
            first = *framing.rangeStart;
            // Past the end asked for, the chosen range runs to the body's end
            // (never a range that ends before it starts).
            if (first > last)
                last = r.size ? r.size - 1 : 0;
        }
        // A server that answers every range with the rest of the body, as
        // though the range had no end.
        if (framing.rangeToEnd && r.size > 0)
            last = r.size - 1;
        if (first >= r.size) {
            contentRange = "bytes */" + std::to_string(r.size);
            r = Resource();
            r.status = 416;
            plan.length = 0;
        } else {
            // With bytes=4000-5000 of a 4096-byte body, last drops to 4095, and the plan sends 96
            // bytes from offset 4000.
            last = std::min(last, r.size - 1);
            contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                           std::to_string(r.size);
            r.status = 206;
            plan.offset = first;
            plan.length = last - first + 1;
        }
    }
    plan.status = r.status;
    plan.head = request.method == "HEAD";
    // Kept alive unless the client asked to close, spoke HTTP/1.0, or the framing ends the body by
    // closing.
    plan.keepAlive = !EqualNoCase(request.Header("Connection"), "close") &&
                     request.line.find("HTTP/1.0") == std::string::npos && !framing.close &&
                     !framing.noLength;

    std::string& header = plan.header;
    // The resource's own status, or 206 or 416 after a range.
    header = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
    header += "Server: standin-site\r\nContent-Type: " + r.contentType + "\r\n";
    if (!r.location.empty())
        header += "Location: " + r.location + "\r\n";
    if (framing.rangeSupport && (r.status == 200 || r.status == 206))
        header += "Accept-Ranges: bytes\r\n";
    if (!contentRange.empty())
        header += "Content-Range: " + contentRange + "\r\n";
    // Chunked answers carry no length, and noLength answers carry neither length nor chunks. A
    // HEAD answer still gets the Content-Length of the body it leaves out.
    if (framing.chunked)
        header += "Transfer-Encoding: chunked\r\n";
    else if (!framing.noLength)
        header += "Content-Length: " + std::to_string(plan.length) + "\r\n";
    header += plan.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return plan;
}

// A status without a case here still gets the phrase "Status", so the status line keeps its form.
const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace standin
