// Feeds arbitrary bytes to the stand-in site's request reader as a request
// head, and plans the answer for what it read. The plan must keep its shape:
// the part of the body sent lies inside the body, a 206 names that part, a
// 416 sends nothing, and the header ends with its blank line.
#include "standin/http.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::string_view head(reinterpret_cast<const char*>(data + 1), size - 1);
    standin::Request request;
    if (!standin::ParseRequestHead(head, request))
        return 0;
    if (request.line.find("\r\n") != std::string::npos ||
        request.path.size() > request.target.size())
        std::abort();

    standin::Resource resource;
    resource.size = (control & 0x0F) * 97u;
    standin::Framing framing;
    framing.rangeSupport = !(control & 0x10);
    framing.chunked = control & 0x20;
    if (control & 0x40)
        framing.rangeStart = (control >> 2) * 31u;
    const standin::AnswerPlan plan = standin::PlanAnswer(request, resource, framing);
    const std::string& text = plan.header;
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0)
        std::abort();
    switch (plan.status) {
    case 200:
        if (plan.offset != 0 || plan.length != resource.size)
            std::abort();
        break;
    case 206:
        if (plan.length == 0 || plan.offset + plan.length > resource.size ||
            text.find("Content-Range: bytes " + std::to_string(plan.offset) + "-") ==
                std::string::npos)
            std::abort();
        break;
    case 416:
        if (plan.length != 0)
            std::abort();
        break;
    default:
        std::abort();
    }
    return 0;
}
