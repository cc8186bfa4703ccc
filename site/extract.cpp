#include "site/extract.h"

#include "platform/web_address.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

constexpr std::wstring_view kIdMarker = L"\"video_id\"";
constexpr std::size_t kIdOffset = 13, kIdLength = 11;
constexpr std::wstring_view kTokenMarker = L"\"t\"";
constexpr std::size_t kTokenOffset = 6, kTokenLength = 44;
constexpr std::wstring_view kTitleStart = L"<title>";
constexpr std::wstring_view kTitleEnd = L"</title>";
constexpr std::size_t kTitleSkip = 17;

constexpr std::wstring_view kLinkMarker = L"\"/watch?v=";
constexpr std::size_t kLinkSkip = 2; // the quote and the slash
constexpr std::size_t kLinkIdOffset = 8, kLinkIdLength = 11;

// Characters from `pos`, `count` of them, cut short at the end; empty past it.
std::wstring_view Part(std::wstring_view text, std::size_t pos, std::size_t count) {
    return pos >= text.size() ? std::wstring_view() : text.substr(pos, count);
}

// The ids of a page's links, each once, and whether an address collected so
// far contains it. Only a link's id is ever looked up, so of the collected
// addresses only the windows that equal one are remembered: memory grows with
// the number of links on the page (a few bytes each), never with the length
// of the addresses.
class LinkIdTable {
public:
    explicit LinkIdTable(std::wstring_view page) : m_page(page) { m_slots.assign(1024, Slot{}); }

    void AddId(std::size_t at) {
        const std::uint64_t h = Hash(m_page.substr(at, kLinkIdLength));
        if (Find(m_page.substr(at, kLinkIdLength), h))
            return;
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        Place(Slot{static_cast<std::uint32_t>(at), Tag(h)}, h);
        ++m_count;
    }
    bool Seen(std::wstring_view id) const {
        const Slot* slot = Find(id, Hash(id));
        return slot && (slot->tag & kSeen);
    }
    // Marks every id that occurs in `text` (from `from` on) as seen.
    void MarkWindows(std::wstring_view text, std::size_t from) {
        if (text.size() < kLinkIdLength || from > text.size() - kLinkIdLength)
            return;
        std::uint64_t h = Hash(text.substr(from, kLinkIdLength));
        for (std::size_t at = from;; ++at) {
            if (Slot* slot = const_cast<Slot*>(Find(text.substr(at, kLinkIdLength), h)))
                slot->tag |= kSeen;
            if (at + kLinkIdLength >= text.size())
                return;
            h = (h - Code(text[at]) * m_top) * kBase + Code(text[at + kLinkIdLength]);
        }
    }

private:
    // A position in the page (it holds at most kMaxPageBytes characters) and
    // 31 bits of the id's hash; the top bit says "seen".
    struct Slot {
        std::uint32_t at = kFree;
        std::uint32_t tag = 0;
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    static constexpr std::uint32_t kSeen = 0x80000000u;
    static constexpr std::uint64_t kBase = 0x100000001B3ull;

    static std::uint64_t Code(wchar_t c) { return static_cast<std::uint32_t>(c) + 1; }
    // A polynomial hash, so that the next window's follows from the last one's.
    static std::uint64_t Hash(std::wstring_view s) {
        std::uint64_t h = 0;
        for (wchar_t c : s)
            h = h * kBase + Code(c);
        return h;
    }
    static std::uint32_t Tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 33); }
    std::size_t Home(std::uint64_t h) const {
        return static_cast<std::size_t>((h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull >> 20) &
               (m_slots.size() - 1);
    }
    const Slot* Find(std::wstring_view id, std::uint64_t h) const {
        for (std::size_t i = Home(h);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.at == kFree)
                return nullptr;
            if ((slot.tag & ~kSeen) == Tag(h) && m_page.substr(slot.at, kLinkIdLength) == id)
                return &slot;
        }
    }
    void Place(Slot slot, std::uint64_t h) {
        std::size_t i = Home(h);
        while (m_slots[i].at != kFree)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = slot;
    }
    void Grow() {
        std::vector<Slot> old(m_slots.size() * 2, Slot{});
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.at != kFree)
                Place(slot, Hash(m_page.substr(slot.at, kLinkIdLength)));
    }

    std::wstring_view m_page;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    const std::uint64_t m_top = [] {
        std::uint64_t top = 1;
        for (std::size_t i = 1; i < kLinkIdLength; ++i)
            top *= kBase;
        return top;
    }();
};

// Walks the links of a page as the harvest reads them: `visit(start, quote)`
// for each, where the link text runs from `start` ("watch?v=...") to the
// closing quote.
template <class Visit> void ForEachLink(std::wstring_view text, Visit visit) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t marker = text.find(kLinkMarker, pos);
        if (marker == std::wstring_view::npos)
            return;
        const std::size_t start = marker + kLinkSkip;
        const std::size_t quote = text.find(L'"', start);
        if (quote == std::wstring_view::npos)
            return;
        if (!visit(start, quote))
            return;
        pos = quote + 2 <= text.size() ? quote + 2 : text.size();
    }
}

} // namespace

std::wstring VideoUrlFromPage(const std::wstring& page, const std::wstring& root,
                              std::wstring& title) {
    title.clear();
    const std::wstring_view text(page);
    std::wstring_view id, token;
    if (const std::size_t p = text.find(kIdMarker); p != std::wstring_view::npos)
        id = Part(text, p + kIdOffset, kIdLength);
    if (const std::size_t q = text.find(kTokenMarker); q != std::wstring_view::npos)
        token = Part(text, q + kTokenOffset, kTokenLength);
    const std::size_t a = text.find(kTitleStart);
    const std::size_t b = text.find(kTitleEnd);
    if (a != std::wstring_view::npos && b != std::wstring_view::npos && b > a && b - a > kTitleSkip)
        title.assign(text.substr(a + kTitleSkip, std::min(b - a - kTitleSkip, kMaxTitleChars)));
    if (token.empty())
        return {};
    std::wstring url = root;
    url += L"get_video?video_id=";
    url += id;
    url += L"&t=";
    url += token;
    url += L"%3d";
    return url;
}

std::size_t WatchLinksFromPage(const std::wstring& page, const std::wstring& root,
                               std::vector<std::wstring>& links) {
    links.clear();
    const std::wstring_view text(page);
    LinkIdTable ids(text);
    ForEachLink(text, [&](std::size_t start, std::size_t) {
        if (start + kLinkIdOffset + kLinkIdLength <= text.size())
            ids.AddId(start + kLinkIdOffset);
        return true;
    });
    std::size_t passedOver = 0;
    ForEachLink(text, [&](std::size_t start, std::size_t quote) {
        const std::wstring_view id = Part(text, start + kLinkIdOffset, kLinkIdLength);
        bool repeat = false;
        if (id.size() == kLinkIdLength) {
            repeat = ids.Seen(id);
        } else {
            // Only the page's last link can have a short id: search plainly.
            for (const std::wstring& link : links)
                if (link.find(id) != std::wstring::npos) {
                    repeat = true;
                    break;
                }
        }
        if (repeat)
            return true;
        if (root.size() + (quote - start) > kMaxWebAddressChars) {
            ++passedOver;
            return true;
        }
        std::wstring address = root;
        address += text.substr(start, quote - start);
        // Windows wholly inside the root are the same in every address.
        const std::size_t skipRoot =
            links.empty() || root.size() < kLinkIdLength ? 0 : root.size() - kLinkIdLength + 1;
        ids.MarkWindows(address, skipRoot);
        links.push_back(std::move(address));
        return links.size() < kMaxLinksPerPage;
    });
    return passedOver;
}

namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f' || c == L'\v' ||
           c == 0x00A0 || c == 0x3000;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsWatchAddress(std::wstring_view word) {
    return (StartsWithNoCase(word, L"http://") || StartsWithNoCase(word, L"https://")) &&
           word.find(L"/watch?v=") != std::wstring_view::npos;
}

// A tag: "<" followed by a letter, "/" or "!", with a ">" somewhere after it.
bool HoldsATag(std::wstring_view text) {
    for (std::size_t at = text.find(L'<'); at != std::wstring_view::npos;
         at = text.find(L'<', at + 1)) {
        if (at + 1 >= text.size())
            return false;
        const wchar_t c = text[at + 1];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (letter || c == L'/' || c == L'!')
            return text.find(L'>', at + 2) != std::wstring_view::npos;
    }
    return false;
}

} // namespace

std::vector<std::wstring> WatchAddressesInText(const std::wstring& text, const std::wstring& root) {
    std::vector<std::wstring> addresses;
    const std::wstring_view all(text);
    for (std::size_t at = 0; at < all.size();) {
        while (at < all.size() && IsSpace(all[at]))
            ++at;
        std::size_t end = at;
        while (end < all.size() && !IsSpace(all[end]))
            ++end;
        const std::wstring_view word = all.substr(at, end - at);
        if (IsWatchAddress(word))
            addresses.emplace_back(word);
        at = end;
    }
    if (HoldsATag(all)) {
        std::vector<std::wstring> links;
        WatchLinksFromPage(text, root, links);
        addresses.insert(addresses.end(), std::make_move_iterator(links.begin()),
                         std::make_move_iterator(links.end()));
    }
    return addresses;
}
