// Makes a page of 3 MB from each input (the input repeated, the first byte
// picking the read portions and whether a title and a link open before the
// repeats and close after them, so that one title or one link can run the
// page's whole length) and feeds it to the
// page rules. The bounds must hold: no title, no address and no number of
// links past them; the memory limit of the run holds the rest.
#include "platform/web_address.h"
#include "site/extract.h"
#include "site/page_reader.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    constexpr std::size_t kPage = 3u << 20;
    const std::uint8_t control = data[0];
    const std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string body = control & 1 ? "<title>Standin - \"/watch?v=" : "";
    body.reserve(kPage + piece.size());
    while (body.size() < kPage)
        body += piece;
    if (control & 2)
        body += "\"</title>";

    CPageTextDecoder decoder;
    const std::size_t portion = 4096 + std::size_t(control) * 509;
    for (std::size_t at = 0; at < body.size(); at += portion)
        decoder.Append(body.data() + at, std::min(portion, body.size() - at));
    const std::wstring page = decoder.Finish();
    std::string().swap(body);

    const std::wstring root = L"http://www.site.test/";
    std::wstring title;
    VideoUrlFromPage(page, root, title);
    if (title.size() > kMaxTitleChars)
        std::abort();
    std::vector<std::wstring> links;
    WatchLinksFromPage(page, root, links);
    if (links.size() > kMaxLinksPerPage)
        std::abort();
    for (const std::wstring& link : links)
        if (link.size() > kMaxWebAddressChars)
            std::abort();
    return 0;
}
