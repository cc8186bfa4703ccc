// standin-site [--port N] [--token-seconds S] [--token-uses N] [--expired-tokens]
//              [--refusal 403|404|410|page]:
// serves the stand-in video site on 127.0.0.1 in the foreground until the
// process is ended, after printing its web root. Beside the catalogue it
// offers the showcase movies, large and slow enough that a person sees their
// downloads progress. The token options make download tokens run out (after
// S seconds, or after N video requests; --expired-tokens: the watch pages
// hand out tokens that have run out already), answered with --refusal (403
// unless given; "page": 200 with a page saying the link has expired).
#include "standin/server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// A whole decimal number up to `max`, or false.
bool ParseNumber(const char* text, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && value <= max;
}

int Usage() {
    std::fprintf(stderr, "usage: standin-site [--port N] [--token-seconds S] [--token-uses N] "
                         "[--expired-tokens] [--refusal 403|404|410|page]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    standin::TokenExpiry expiry;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long value = 0;
        if (std::strcmp(option, "--port") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 65535, value)) {
                std::fprintf(stderr, "standin-site: bad port %s\n", argv[i]);
                return 2;
            }
            port = value;
        } else if (std::strcmp(option, "--token-seconds") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 86400 * 365, value) || value == 0)
                return Usage();
            expiry.lifetime = std::chrono::seconds(value);
        } else if (std::strcmp(option, "--token-uses") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 1000000, value) || value == 0)
                return Usage();
            expiry.uses = static_cast<int>(value);
        } else if (std::strcmp(option, "--expired-tokens") == 0) {
            expiry.pageGivesExpired = true;
        } else if (std::strcmp(option, "--refusal") == 0 && hasValue) {
            const char* refusal = argv[++i];
            if (std::strcmp(refusal, "page") == 0)
                expiry.refusal = 200;
            else if (ParseNumber(refusal, 999, value) &&
                     (value == 403 || value == 404 || value == 410))
                expiry.refusal = static_cast<int>(value);
            else
                return Usage();
        } else {
            return Usage();
        }
    }
    try {
        standin::Server server(static_cast<std::uint16_t>(port));
        standin::AddShowcase(server);
        server.SetTokenExpiry(expiry);
        std::printf("Stand-in video site at %s\n", server.Root().c_str());
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "standin-site: %s\n", e.what());
        return 1;
    }
}
