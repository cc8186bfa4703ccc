// The stand-in site's HTTP/1.1 server: one thread accepts, one thread per
// connection answers its requests in turn (keep-alive).
#include "standin/server.h"

#include "standin/http.h"
#include "standin/socket.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace standin {

namespace {

// Caps both the request head awaited and any request body drained; going past it closes the
// connection.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Bodies are filled and sent in blocks of this size, and each block sent adds one send-log mark.
constexpr std::size_t kBlock = 64 * 1024;
// No wait lasts longer than this before the stop flag and the peer's state are checked again.
constexpr int kPollMs = 50;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only '%' followed by two hex digits is decoded, so "%3d" becomes '=' while "%zz" and a trailing
// "%3" stay as written; '+' is not turned into a space.
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The decoded value of the first query parameter `name`; empty if absent.
std::string QueryValue(std::string_view target, std::string_view name) {
    const std::size_t q = target.find('?');
    if (q == std::string_view::npos)
        return {};
    std::string_view query = target.substr(q + 1);
    // Example: for "/get_video?video_id=abc&t=XYZ%3d" and name "t", the pairs are tried in order
    // and the result is "XYZ=". A parameter given without '=' yields an empty string, the same as
    // an absent one.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

const std::string kExpiredPage =
    "<!DOCTYPE html>\r\n<html><head><title>Standin - Link expired</title></head>\r\n"
    "<body><h1>This video link has expired</h1><p>Open the watch page again for a new "
    "one.</p></body></html>\r\n";

const std::string kNotFoundPage =
    "<!DOCTYPE html>\r\n<html><head><title>Not Found</title></head>\r\n"
    "<body><h1>Not Found</h1><p>The requested address was not found on this server.</p>"
    "</body></html>\r\n";

// The text is held by a shared pointer, so every copy of the filler keeps it alive: in routes, in
// responses and inside offset wrappers. Callers must keep offset + count within the text's size;
// SendBody does, because it fills only below the planned size.
BodyFiller StringFiller(std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    return [shared](std::uint64_t offset, char* out, std::size_t count) {
        std::memcpy(out, shared->data() + offset, count);
    };
}

// What a request is answered with, its body made on demand.
struct Response : Resource {
    // Called once per block with an offset counted from the start of the body being sent.
    BodyFiller fill;
    bool ranges = true; // false: sent whole whatever range was asked
};

// A response whose whole body is `body`, with the default HTML content type.
Response Page(std::string body, int status = 200) {
    Response r;
    r.status = status;
    r.size = body.size();
    r.fill = StringFiller(std::move(body));
    return r;
}

// Appends what a readable socket holds; false when the peer closed the
// connection or it failed.
bool ReceiveArrived(const net::Socket& s, std::string& pending) {
    char buffer[4096];
    const long n = net::Receive(s, buffer, sizeof buffer);
    // Receive returns 0 when the peer has closed and -2 on failure. Any other negative result
    // keeps the connection with nothing appended.
    if (n == 0 || n == -2)
        return false;
    if (n > 0)
        pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Waits one poll for bytes and appends what arrives; false when the peer
// closed the connection or it failed.
bool ReceiveMore(const net::Socket& s, std::string& pending) {
    const net::Ready ready = net::WaitReadable(s, kPollMs);
    if (ready == net::Ready::Error)
        return false;
    // A timeout counts as an open connection with nothing new, so callers loop and recheck their
    // own limits.
    return ready == net::Ready::Timeout || ReceiveArrived(s, pending);
}

} // namespace

// The accept thread, the connection threads and the public methods all share the state guarded by
// `mutex`. `changed` is notified when a request is logged, a connection ends, the stall count
// rises, stalls are released or the server stops, and every waiter rechecks its own condition.
struct Server::Impl {
    struct Route {
        int status;
        std::string contentType;
        std::uint64_t size;
        BodyFiller fill;
    };
    struct Connection {
        std::thread thread;
        // The connection's thread sets this as its last act, so the accept loop can join it
        // without blocking.
        std::shared_ptr<std::atomic<bool>> done;
    };

    net::Startup startup;
    net::Socket listener;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Route> routes;
    std::map<std::string, FaultSpec> faults;
    // Starts as the built-in catalogue; AddMovie appends to it.
    std::vector<Movie> movies = Catalogue();
    // Both logs are bounded: a site that runs for days, or a client that
    // sends without end, makes them drop their oldest entries.
    std::size_t maxRequests = kMaxLoggedRequests;
    std::size_t maxMarks = kMaxSentMarks;
    std::deque<Request> log;     // the newest requests
    // Counts every request, even once the log has dropped it; WaitForRequests compares against
    // this count.
    std::uint64_t requestsSeen = 0; // every request since the last clear
    // The transparent comparator lets SendLog look up a string_view path without building a
    // string.
    std::map<std::string, std::deque<SentMark>, std::less<>> sendLog;
    bool stallsReleased = false;
    bool rangeSupport = true;
    // Token expiry: the tokens each movie's watch page handed out, by id, in
    // the order handed out (the first is the catalogue's own).
    struct Issued {
        std::string token;
        std::chrono::steady_clock::time_point at;
        int uses = 0;
        bool expired = false; // handed out already run out
    };
    TokenExpiry expiry;
    std::chrono::steady_clock::time_point expirySince;
    std::map<std::string, std::vector<Issued>> issued;
    // 0 means no limit.
    std::size_t connectionLimit = 0;
    // The connections currently inside Stall, counted for WaitForStalls.
    std::size_t stalled = 0;
    std::size_t openConnections = 0;

    std::thread acceptThread;
    std::list<Connection> connections;

    void AcceptLoop();
    void Serve(net::Socket socket);
    bool ReadRequest(const net::Socket& s, std::string& pending, Request& request);
    bool Answer(net::Socket& s, const Request& request, std::string& pending);
    Response Resolve(const Request& request);
    // Under `mutex`: the tokens handed out for `movie` so far (at least its own).
    std::vector<Issued>& IssuedFor(const Movie& movie);
    bool RunOut(const Issued& token, std::chrono::steady_clock::time_point now) const;
    // The token the watch page of `movie` hands out now.
    std::string PageToken(const Movie& movie);
    // Whether the video of `movie` is served for token `t` (counted as a use
    // when it is); `refused` is set when `t` was handed out but has run out.
    bool VideoToken(const Movie& movie, const std::string& t, bool& refused);
    FaultSpec TakeFault(const Request& request);
    bool SendAll(const net::Socket& s, const char* data, std::size_t size);
    bool SendBody(const net::Socket& s, const Response& r, std::uint64_t from, std::uint64_t to,
                  bool chunked, const std::string& path);
    // Waits for ReleaseStalls, a stop or the peer's close; false unless released.
    bool Stall(const net::Socket& s, std::string& pending);
    bool Pause(std::chrono::milliseconds delay);
};

// Each pass first joins and removes connections whose threads have finished, so the list holds
// only live ones. The poll wait lets a stop be noticed within kPollMs.
void Server::Impl::AcceptLoop() {
    while (!stopping) {
        for (auto it = connections.begin(); it != connections.end();) {
            if (*it->done) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        if (net::WaitReadable(listener, kPollMs) != net::Ready::Yes)
            continue;
        net::Socket s = net::Accept(listener);
        if (!s.Valid())
            continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(mutex);
            // Counted before the thread starts, so this connection already counts itself when its
            // first request is answered.
            ++openConnections;
        }
        // The socket moves into the thread, which owns it until Serve returns. The count drops and
        // waiters are woken before done is set, so a connection that has been reaped is never
        // still counted.
        connections.push_back({std::thread([this, done, sock = std::move(s)]() mutable {
                                   Serve(std::move(sock));
                                   {
                                       std::lock_guard lock(mutex);
                                       --openConnections;
                                   }
                                   changed.notify_all();
                                   *done = true;
                               }),
                               done});
    }
    // Each connection thread notices the stop through the checks in Serve, ReadRequest, SendAll,
    // Pause and Stall.
    for (Connection& c : connections)
        c.thread.join();
    connections.clear();
}

// Requests on one connection are answered strictly in turn; `pending` carries bytes that arrived
// past one request into the next read.
void Server::Impl::Serve(net::Socket socket) {
    std::string pending;
    while (!stopping && socket.Valid()) {
        Request request;
        if (!ReadRequest(socket, pending, request))
            return;
        {
            std::lock_guard lock(mutex);
            // Logged before the answer, so WaitForRequests sees a request even while its answer is
            // delayed or stalled. Past maxRequests, the oldest entries are dropped.
            log.push_back(request);
            ++requestsSeen;
            while (log.size() > maxRequests)
                log.pop_front();
        }
        changed.notify_all();
        if (!Answer(socket, request, pending))
            return;
    }
}

// With two pipelined requests in pending, the first one is parsed and the second one's bytes stay
// for the next call.
bool Server::Impl::ReadRequest(const net::Socket& s, std::string& pending, Request& request) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        // A head past kMaxHeaderBytes without its blank line, a stop or a closed peer all end the
        // connection.
        if (pending.size() > kMaxHeaderBytes || stopping || !ReceiveMore(s, pending))
            return false;
    }
    const std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);

    if (!ParseRequestHead(head, request))
        return false;
    // A request body (none is expected) is read and dropped, within reason.
    const std::string length = request.Header("Content-Length");
    if (!length.empty()) {
        // A value that is not a number reads as 0 and drains nothing. A value over kMaxHeaderBytes
        // closes the connection instead of buffering the body.
        const unsigned long long want = std::strtoull(length.c_str(), nullptr, 10);
        if (want > kMaxHeaderBytes)
            return false;
        while (pending.size() < want) {
            if (stopping || !ReceiveMore(s, pending))
                return false;
        }
        // Only the body's bytes are removed; anything after them belongs to the next request.
        pending.erase(0, static_cast<std::size_t>(want));
    }
    return true;
}

namespace {
// What is registered for the exact target wins over what is registered for its path.
template <typename Map> auto FindForRequest(Map& map, const Request& request) {
    // Example: an entry for "/get_video?video_id=abc&t=X%3d" matches only that exact target. An
    // entry for "/get_video" matches every target with that path that has no entry of its own.
    auto it = map.find(request.target);
    return it != map.end() ? it : map.find(request.path);
}
} // namespace

// A count of 0 means used up, and a positive count drops by one for each request the fault is
// applied to. A negative count is never lowered, so that fault applies to every request.
FaultSpec Server::Impl::TakeFault(const Request& request) {
    std::lock_guard lock(mutex);
    auto it = FindForRequest(faults, request);
    if (it == faults.end() || it->second.times == 0)
        return {};
    FaultSpec fault = it->second;
    if (it->second.times > 0)
        --it->second.times;
    return fault;
}

// Registered routes win over the built-in pages, so AddPage("/links", ...) replaces the generated
// one.
Response Server::Impl::Resolve(const Request& request) {
    std::unique_lock lock(mutex);
    auto route = FindForRequest(routes, request);
    if (route != routes.end()) {
        Response r;
        r.status = route->second.status;
        r.contentType = route->second.contentType;
        r.size = route->second.size;
        r.fill = route->second.fill;
        return r;
    }
    // The movie list is copied and the lock released because PageToken and VideoToken lock the
    // same non-recursive mutex.
    const std::vector<Movie> known = movies;
    lock.unlock();

    auto find = [&](const std::string& id) -> const Movie* {
        for (const Movie& m : known)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    if (request.path == "/") {
        std::string page = "<!DOCTYPE html>\r\n<html><head><title>" + std::string(kTitlePrefix) +
                           "Home</title></head>\r\n<body>\r\n<p><a href=\"/links\">Most viewed</a>"
                           "</p>\r\n<ul>\r\n";
        for (const Movie& m : known)
            page += "<li><a href=\"/watch?v=" + m.id + "\">" + m.id + "</a></li>\r\n";
        page += "</ul>\r\n</body></html>\r\n";
        return Page(std::move(page));
    }
    if (request.path == "/links")
        return Page(LinkPage(known));
    if (request.path == "/watch") {
        // An unknown or missing id falls through to the 404 page.
        if (const Movie* m = find(QueryValue(request.target, "v"))) {
            Movie shown = *m;
            shown.token = PageToken(*m);
            return Page(WatchPage(shown));
        }
    }
    if (request.path == "/get_video") {
        const Movie* m = find(QueryValue(request.target, "video_id"));
        // VideoTarget ends the token with "%3d", which QueryValue decodes to '='. Dropping one
        // trailing '=' makes the address's value equal the stored token.
        std::string t = QueryValue(request.target, "t");
        if (!t.empty() && t.back() == '=')
            t.pop_back();
        bool refused = false;
        if (m && VideoToken(*m, t, refused)) {
            Response r;
            r.contentType = "video/x-flv";
            r.size = m->size;
            // The filler captures the id by value, so it does not depend on `known`, which ends
            // with this call.
            r.fill = [id = m->id](std::uint64_t offset, char* out, std::size_t count) {
                FillVideoBytes(id, offset, out, count);
            };
            return r;
        }
        // refused is set only for a token that was handed out and has run out; a wrong token gets
        // the 404 page instead.
        if (refused) {
            // A page about the link, never a part of the video.
            std::lock_guard lock(mutex);
            // expiry is read under the lock because SetTokenExpiry can change it at any time.
            // Ranges are turned off so that a 200 refusal page is still sent whole when a range is
            // asked.
            Response r = Page(kExpiredPage, expiry.refusal);
            r.ranges = false;
            return r;
        }
    }
    return Page(kNotFoundPage, 404);
}

// Created on first use with the catalogue token, stamped with expirySince and no uses, so that
// token's lifetime counts from the last SetTokenExpiry.
std::vector<Server::Impl::Issued>& Server::Impl::IssuedFor(const Movie& movie) {
    std::vector<Issued>& list = issued[movie.id];
    if (list.empty())
        list.push_back({movie.token, expirySince});
    return list;
}

// Example with lifetime 30 s and uses 2: a token runs out 30 s after it was issued or after its
// second served video, whichever comes first. A zero value switches its test off.
bool Server::Impl::RunOut(const Issued& token, std::chrono::steady_clock::time_point now) const {
    return token.expired || (expiry.lifetime.count() > 0 && now - token.at >= expiry.lifetime) ||
           (expiry.uses > 0 && token.uses >= expiry.uses);
}

std::string Server::Impl::PageToken(const Movie& movie) {
    std::lock_guard lock(mutex);
    if (!expiry.Any())
        return movie.token;
    std::vector<Issued>& list = IssuedFor(movie);
    const auto now = std::chrono::steady_clock::now();
    // A new token is issued only when the newest one has run out, or on every view with
    // pageGivesExpired. The generation is the list's length, so the first new token is generation
    // 1 and never repeats the catalogue's.
    if (expiry.pageGivesExpired || RunOut(list.back(), now)) {
        const int generation = static_cast<int>(list.size());
        list.push_back({IssuedToken(movie, generation), now, 0, expiry.pageGivesExpired});
    }
    return list.back().token;
}

bool Server::Impl::VideoToken(const Movie& movie, const std::string& t, bool& refused) {
    std::lock_guard lock(mutex);
    refused = false;
    if (!expiry.Any())
        return t == movie.token;
    // Every token handed out is accepted until it runs out, not just the newest. Uses rise only
    // for a request that is served.
    for (Issued& token : IssuedFor(movie)) {
        if (token.token != t)
            continue;
        if (RunOut(token, std::chrono::steady_clock::now())) {
            refused = true;
            return false;
        }
        ++token.uses;
        return true;
    }
    return false;
}

bool Server::Impl::SendAll(const net::Socket& s, const char* data, std::size_t size) {
    while (size > 0) {
        if (stopping)
            return false;
        // -2 is a failure. -1 means the socket cannot take more yet, so the loop waits up to one
        // poll and tries again.
        const long n = net::Send(s, data, size);
        if (n == -2)
            return false;
        if (n == -1) {
            if (net::WaitWritable(s, kPollMs) == net::Ready::Error)
                return false;
            continue;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Sends [from, to) of the body; the filler is called with body offsets.
bool Server::Impl::SendBody(const net::Socket& s, const Response& r, std::uint64_t from,
                            std::uint64_t to, bool chunked, const std::string& path) {
    std::vector<char> block(kBlock);
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - from));
        r.fill(from, block.data(), n);
        if (chunked) {
            char size[32];
            // Chunk sizes are hexadecimal: a full block of 65536 bytes is announced as "10000".
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!SendAll(s, size, std::strlen(size)))
                return false;
        }
        if (!SendAll(s, block.data(), n))
            return false;
        if (chunked && !SendAll(s, "\r\n", 2))
            return false;
        from += n;
        {
            std::lock_guard lock(mutex);
            // Each block adds one mark with the time and how many body bytes have gone so far,
            // which shows the pace of a transfer. Marks count from this answer's own body, so a
            // 206 for bytes=1000- of a 1000003-byte movie logs 65536 after its first block, not
            // 66536.
            auto it = sendLog.find(path);
            if (it == sendLog.end()) {
                // A client asking for ever new paths pushes out another's marks.
                if (sendLog.size() >= kMaxSentPaths)
                    sendLog.erase(sendLog.begin());
                it = sendLog.emplace(path, std::deque<SentMark>()).first;
            }
            it->second.push_back({std::chrono::steady_clock::now(), from});
            while (it->second.size() > maxMarks)
                it->second.pop_front();
        }
    }
    return true;
}

// True after the whole delay. False as soon as the server is stopping, which ends the answer
// early.
bool Server::Impl::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, delay, [&] { return stopping.load(); });
}

// The Leave guard lowers the count on every return path, so WaitForStalls never counts a
// connection that has left.
bool Server::Impl::Stall(const net::Socket& s, std::string& pending) {
    {
        std::lock_guard lock(mutex);
        ++stalled;
    }
    changed.notify_all();
    struct Leave {
        Impl* impl;
        ~Leave() {
            std::lock_guard lock(impl->mutex);
            --impl->stalled;
        }
    } leave{this};
    // Once ReleaseStalls has set the flag nothing here clears it, so every later Stall returns at
    // once.
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // Between waits, a zero-timeout check shows whether the peer has closed. Bytes that do
            // arrive go into pending as the start of the next request.
            if (changed.wait_for(lock, std::chrono::milliseconds(kPollMs),
                                 [&] { return stallsReleased || stopping.load(); }))
                return !stopping;
        }
        // A client that gives up closes the connection; stop waiting then.
        if (net::WaitReadable(s, 0) == net::Ready::Yes && !ReceiveArrived(s, pending))
            return false;
    }
}

bool Server::Impl::Answer(net::Socket& s, const Request& request, std::string& pending) {
    bool busy = false;
    {
        std::lock_guard lock(mutex);
        // The connection being answered counts itself: with a limit of 2, the third open
        // connection gets the 503.
        busy = connectionLimit > 0 && openConnections > connectionLimit;
    }
    // A refused request uses up no fault.
    const FaultSpec fault = busy ? FaultSpec() : TakeFault(request);
    Response r;
    // Being busy beats any fault. The Redirect, NotFound and Status faults replace the resource
    // without calling Resolve; every other fault kind keeps the resolved resource and changes only
    // how it is sent.
    if (busy) {
        r = Page("<html><body>Too many connections</body></html>", 503);
    } else if (fault.kind == Fault::Redirect) {
        r = Page("<html><body>Moved</body></html>", fault.status);
        r.location = fault.location;
    } else if (fault.kind == Fault::NotFound) {
        r = Page(kNotFoundPage, 404);
    } else if (fault.kind == Fault::Status) {
        r = Page("<html><body>Unavailable</body></html>", fault.status);
    } else {
        r = Resolve(request);
    }

    Framing framing;
    {
        std::lock_guard lock(mutex);
        framing.rangeSupport = rangeSupport && r.ranges;
    }
    framing.chunked = fault.kind == Fault::Chunked;
    framing.noLength = fault.kind == Fault::NoContentLength;
    framing.close = busy || fault.kind == Fault::EarlyClose || fault.kind == Fault::Reset;
    framing.ignoreRange = fault.kind == Fault::IgnoreRange;
    framing.rangeToEnd = fault.kind == Fault::RangeToEnd;
    // RangeStart reuses afterBytes as the offset the range is answered from.
    if (fault.kind == Fault::RangeStart)
        framing.rangeStart = fault.afterBytes;
    const AnswerPlan plan = PlanAnswer(request, r, framing);
    // The body goes out as planned: none for 416, the range's bytes for 206.
    r.size = plan.length;
    if (plan.offset > 0)
        r.fill = [fill = r.fill, offset = plan.offset](std::uint64_t at, char* out,
                                                       std::size_t count) {
            fill(offset + at, out, count);
        };
    const bool chunked = framing.chunked;
    const bool keepAlive = plan.keepAlive;
    // Latency delays the whole answer, header included; a stop during the wait closes the
    // connection.
    if (fault.latency.count() > 0 && !Pause(fault.latency))
        return false;
    if (!SendAll(s, plan.header.data(), plan.header.size()))
        return false;
    // A HEAD answer ends after the header, whatever the fault.
    if (plan.head)
        return keepAlive;

    // Stall, EarlyClose and Reset cut the body at afterBytes, never past its end.
    const std::uint64_t cut = std::min(fault.afterBytes, r.size);
    switch (fault.kind) {
    case Fault::Stall:
        if (!SendBody(s, r, 0, cut, false, request.path) || !Stall(s, pending))
            return false;
        if (!SendBody(s, r, cut, r.size, false, request.path))
            return false;
        break;
    case Fault::Trickle: {
        // A piece size of 0 is taken as 1. Pauses fall between pieces, never before the first: a
        // 150000-byte body in 65536-byte pieces goes out in 3 pieces with 2 waits.
        const std::uint64_t piece = std::max<std::size_t>(fault.pieceBytes, 1);
        for (std::uint64_t at = 0; at < r.size; at += piece) {
            if (at > 0 && !Pause(fault.delay))
                return false;
            if (!SendBody(s, r, at, std::min(r.size, at + piece), false, request.path))
                return false;
        }
        break;
    }
    case Fault::EarlyClose:
        // Whatever the partial send gives, the answer ends here. EarlyClose shuts the sending side
        // so the client sees a short body; Reset aborts the connection.
        SendBody(s, r, 0, cut, false, request.path);
        net::ShutdownSend(s);
        return false;
    case Fault::Reset:
        SendBody(s, r, 0, cut, false, request.path);
        s.Abort();
        return false;
    default:
        // Every other kind, Chunked and NoContentLength included, sends the planned body; when
        // chunked, the empty last chunk closes it.
        if (!SendBody(s, r, 0, r.size, chunked, request.path))
            return false;
        if (chunked && !SendAll(s, "0\r\n\r\n", 5))
            return false;
    }
    // Without keep-alive the sending side is shut, so the client sees where an unlengthed body
    // ends.
    if (!keepAlive)
        net::ShutdownSend(s);
    return keepAlive;
}

// The accept thread starts only once the listener is valid, so a failed listen throws with no
// thread to join.
Server::Server(std::uint16_t port) : m_impl(std::make_unique<Impl>()) {
    m_impl->listener = net::ListenLoopback(port, m_impl->port);
    if (!m_impl->listener.Valid())
        throw std::runtime_error("standin: cannot listen on 127.0.0.1:" + std::to_string(port));
    m_impl->acceptThread = std::thread([impl = m_impl.get()] { impl->AcceptLoop(); });
}

Server::~Server() {
    // Taking and releasing the mutex after setting stopping means no waiter can be between
    // checking its predicate and starting to wait, so the notification below cannot be missed.
    m_impl->stopping = true;
    { std::lock_guard lock(m_impl->mutex); }
    m_impl->changed.notify_all();
    // AcceptLoop joins every connection thread before it returns, so no server thread touches Impl
    // after this join.
    m_impl->acceptThread.join();
}

std::uint16_t Server::Port() const {
    return m_impl->port;
}

std::string Server::Root() const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/";
}

std::wstring Server::WideRoot() const {
    const std::string root = Root();
    // Widening byte by byte is enough because the root is ASCII.
    return std::wstring(root.begin(), root.end());
}

void Server::AddPage(std::string target, std::string body, std::string contentType, int status) {
    const std::uint64_t size = body.size();
    AddBody(std::move(target), size, StringFiller(std::move(body)), std::move(contentType), status);
}

void Server::AddBody(std::string target, std::uint64_t size, BodyFiller fill,
                     std::string contentType, int status) {
    std::lock_guard lock(m_impl->mutex);
    // A second registration for the same target replaces the first.
    m_impl->routes[std::move(target)] = {status, std::move(contentType), size, std::move(fill)};
}

void Server::AddMovie(Movie movie) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->movies.push_back(std::move(movie));
}

// A redirect is stored as a fault, so it wins over routes and movies for its target, and
// ClearFaults removes it.
void Server::AddRedirect(std::string target, std::string location, int status) {
    FaultSpec fault;
    fault.kind = Fault::Redirect;
    fault.location = std::move(location);
    fault.status = status;
    SetFault(std::move(target), std::move(fault));
}

void Server::SetFault(std::string target, FaultSpec fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[std::move(target)] = std::move(fault);
}

void Server::SetRangeSupport(bool on) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rangeSupport = on;
}

// Restarts the clock of the catalogue tokens and forgets every token issued before. Old
// generations are then unknown and get the 404 page rather than a refusal.
void Server::SetTokenExpiry(TokenExpiry expiry) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->expiry = expiry;
    m_impl->expirySince = std::chrono::steady_clock::now();
    m_impl->issued.clear();
}

void Server::SetConnectionLimit(std::size_t count) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->connectionLimit = count;
}

void Server::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

// Wakes every stall in progress and makes later ones return at once.
void Server::ReleaseStalls() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stallsReleased = true;
    }
    m_impl->changed.notify_all();
}

std::vector<Request> Server::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return {m_impl->log.begin(), m_impl->log.end()};
}

// Counts every request since the last ClearRequests, including those the bounded log has dropped.
std::size_t Server::RequestCount() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<std::size_t>(m_impl->requestsSeen);
}

void Server::SetLogLimits(std::size_t requests, std::size_t marksPerPath) {
    std::lock_guard lock(m_impl->mutex);
    // Limits of 0 are raised to 1. A lower limit trims a log only when its next entry arrives.
    m_impl->maxRequests = std::max<std::size_t>(requests, 1);
    m_impl->maxMarks = std::max<std::size_t>(marksPerPath, 1);
}

// Counts only requests still in the bounded log, so it can be lower than RequestCount().
std::size_t Server::RequestCount(std::string_view path) const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<std::size_t>(std::count_if(
        m_impl->log.begin(), m_impl->log.end(), [&](const Request& r) { return r.path == path; }));
}

// Also forgets the send marks; faults, routes and token state stay.
void Server::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
    m_impl->requestsSeen = 0;
    m_impl->sendLog.clear();
}

// Compares with the count since the last ClearRequests, so clear first when waiting for new
// requests.
bool Server::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout,
                                    [&] { return m_impl->requestsSeen >= count; });
}

bool Server::WaitForStalls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->stalled >= count; });
}

// Returns a copy, so the caller can read it while transfers go on.
std::vector<SentMark> Server::SendLog(std::string_view path) const {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->sendLog.find(path);
    if (it == m_impl->sendLog.end())
        return {};
    return {it->second.begin(), it->second.end()};
}

std::size_t Server::OpenConnections() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openConnections;
}

} // namespace standin
