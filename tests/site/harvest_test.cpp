// The link harvester: the rules on chosen pages, and the fast form compared
// with the plain step-by-step form on generated pages.
#include "platform/web_address.h"
#include "site/extract.h"
#include "support/plain_rules.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every expected link is this root joined to the link text without its leading slash.
const std::wstring kRoot = L"http://site.test/";

// The stale seed makes each expectation also show that WatchLinksFromPage replaces the list
// instead of appending to it.
std::vector<std::wstring> Harvest(const std::wstring& page, const std::wstring& root = kRoot) {
    std::vector<std::wstring> links = {L"stale"};
    WatchLinksFromPage(page, root, links);
    return links;
}

TEST(WatchLinksFromPage, FollowsTheLinkRules) {
    struct Case {
        const char* name;
        std::wstring page;
        std::vector<std::wstring> links;
    };
    // The cases fix the rules. Only a double-quoted link that starts exactly with /watch?v=
    // counts. A link needs its closing quote, and it keeps its parameters and entities. A link is
    // dropped when the eleven characters after v= already occur in an address taken earlier.
    const std::vector<Case> cases = {
        {"repeats with other parameters",
         L"<a href=\"/watch?v=AAAAAAAAAAA&feature=one\">x</a>"
         L"<a href=\"/watch?v=AAAAAAAAAAA\">y</a><a href=\"/watch?v=AAAAAAAAAAA&amp;b=2\">z</a>",
         {kRoot + L"watch?v=AAAAAAAAAAA&feature=one"}},
        {"order of first appearance",
         L"\"/watch?v=BBBBBBBBBBB\" \"/watch?v=AAAAAAAAAAA\" \"/watch?v=BBBBBBBBBBB\" "
         L"\"/watch?v=CCCCCCCCCCC\" ",
         {kRoot + L"watch?v=BBBBBBBBBBB", kRoot + L"watch?v=AAAAAAAAAAA",
          kRoot + L"watch?v=CCCCCCCCCCC"}},
        {"single quotes, absolute, other case",
         L"'/watch?v=AAAAAAAAAAA' \"http://x/watch?v=BBBBBBBBBBB\" \"/Watch?v=CCCCCCCCCCC\" "
         L"\"/WATCH?V=DDDDDDDDDDD\" \"watch?v=EEEEEEEEEEE\"",
         {}},
        {"entities kept",
         L"\"/watch?v=AAAAAAAAAAA&amp;feature=related\">",
         {kRoot + L"watch?v=AAAAAAAAAAA&amp;feature=related"}},
        {"adjacent link is skipped",
         L"\"/watch?v=AAAAAAAAAAA\"\"/watch?v=BBBBBBBBBBB\" ",
         {kRoot + L"watch?v=AAAAAAAAAAA"}},
        {"one character between links",
         L"\"/watch?v=AAAAAAAAAAA\">\"/watch?v=BBBBBBBBBBB\" ",
         {kRoot + L"watch?v=AAAAAAAAAAA", kRoot + L"watch?v=BBBBBBBBBBB"}},
        // The id runs on past the closing quote: it takes in the quote, which no
        // address holds, so a link with a short id is never a repeat.
        {"short id",
         L"\"/watch?v=abc\"> x yz \"/watch?v=abc\"> x yz ",
         {kRoot + L"watch?v=abc", kRoot + L"watch?v=abc"}},
        {"id found in an earlier address's parameters",
         L"\"/watch?v=AAAAAAAAAAA&x=BBBBBBBBBBB\" \"/watch?v=BBBBBBBBBBB\" ",
         {kRoot + L"watch?v=AAAAAAAAAAA&x=BBBBBBBBBBB"}},
        {"short id at the end of the page",
         L"\"/watch?v=AAAAAAAAAAA\" \"/watch?v=AAA\"",
         {kRoot + L"watch?v=AAAAAAAAAAA", kRoot + L"watch?v=AAA"}},
        {"no closing quote", L"\"/watch?v=AAAAAAAAAAA", {}},
        {"closing quote ends the page",
         L"\"/watch?v=AAAAAAAAAAA\"",
         {kRoot + L"watch?v=AAAAAAAAAAA"}},
        {"empty page", L"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Harvest(c.page), c.links) << c.name;
}

TEST(WatchLinksFromPage, RepeatTestSeesTheRoot) {
    // An id that occurs inside the root repeats as soon as any address exists.
    const std::wstring root = L"http://abcdefghijk.test/";
    // The first link is kept although its id is in the root, because the list is still empty at
    // that point.
    EXPECT_EQ(
        Harvest(L"\"/watch?v=abcdefghijk\" \"/watch?v=ZZZZZZZZZZZ\" \"/watch?v=abcdefghijk\" ",
                root),
        (std::vector<std::wstring>{root + L"watch?v=abcdefghijk", root + L"watch?v=ZZZZZZZZZZZ"}));
    // ZZZZZZZZZZZ comes first, so root + watch?v=ZZZZZZZZZZZ already holds abcdefghijk, and the
    // second link is a repeat.
    EXPECT_EQ(Harvest(L"\"/watch?v=ZZZZZZZZZZZ\" \"/watch?v=abcdefghijk\" ", root),
              (std::vector<std::wstring>{root + L"watch?v=ZZZZZZZZZZZ"}));
    // An id that spans the end of the root and the start of the link text.
    EXPECT_EQ(Harvest(L"\"/watch?v=ZZZZZZZZZZZ\" \"/watch?v=test/watch?\" ", root),
              (std::vector<std::wstring>{root + L"watch?v=ZZZZZZZZZZZ"}));
}

// Pages built from the pieces that decide the rules, with few distinct ids so
// that repeats, overlaps and short ids are common.
std::wstring GeneratedPage(std::mt19937& rng) {
    // The link start is listed three times, so it is drawn three times as often as other pieces.
    // The rest bring near misses (single quote, capital W, absolute address), entities,
    // parameters, overlapping ids, root fragments and a non-ASCII character.
    static const std::vector<std::wstring> pieces = {
        L"\"/watch?v=", L"\"/watch?v=", L"\"/watch?v=",
        L"\"",          L"\"",          L">",
        L" ",           L"&amp;",       L"&feature=related",
        L"'/watch?v=",  L"\"/Watch?v=", L"\"http://h/watch?v=",
        L"ab",          L"abcdefghijk", L"bcdefghijka",
        L"test/",       L"/",           L"<a href=",
        L"\r\n",        L"\x00e9",      L"watch?v="};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> letter(0, 3);
    std::wstring page;
    // Up to 120 draws; n can be 0, which gives the empty page.
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        // One draw in four appends a letter from a to d instead of a piece, cutting into ids and
        // markers.
        if (letter(rng) == 0)
            page += static_cast<wchar_t>(L'a' + letter(rng));
        else
            page += pieces[pick(rng)];
    }
    return page;
}

TEST(WatchLinksFromPage, SameAsThePlainStepsOnGeneratedPages) {
    // The fixed seed rebuilds the same 4,000 pages on every run, so a failing page number can be
    // reproduced.
    std::mt19937 rng(20240611);
    // The roots include an empty one, one that holds an eleven-letter id, one that holds watch?v=
    // and an id, and one with a quote and angle bracket, because the repeat test searches the root
    // too.
    const std::vector<std::wstring> roots = {
        kRoot,     L"", L"/", L"http://abcdefghijk.test/", L"ab", L"test/watch?v=abcdefghijk/",
        L"q\"> a/"};
    for (int i = 0; i < 4000; ++i) {
        const std::wstring page = GeneratedPage(rng);
        // Page i gets root i mod 7, so each root meets about 570 pages.
        const std::wstring& root = roots[static_cast<std::size_t>(i) % roots.size()];
        std::vector<std::wstring> fast, plain;
        WatchLinksFromPage(page, root, fast);
        PlainWatchLinks(page, root, plain);
        ASSERT_EQ(fast, plain) << "page " << i;
    }
}

TEST(WatchLinksFromPage, SameAsThePlainStepsOnALargePage) {
    // Thousands of distinct ids with repeats scattered behind them.
    std::mt19937 rng(7);
    std::wstring page;
    for (int i = 0; i < 3000; ++i) {
        wchar_t id[12];
        // Eleven digits plus the terminator fill the twelve slots. Each address then holds one run
        // of exactly eleven digits, so a link repeats only when its whole id was drawn before.
        swprintf(id, 12, L"%011d", static_cast<int>(rng() % 2500));
        // Two links in three carry &feature=x, so a repeat can differ from the earlier address in
        // its parameters.
        page += L"<a href=\"/watch?v=" + std::wstring(id) + (i % 3 ? L"&feature=x" : L"") +
                L"\">t</a>\r\n";
    }
    std::vector<std::wstring> fast, plain;
    WatchLinksFromPage(page, kRoot, fast);
    PlainWatchLinks(page, kRoot, plain);
    EXPECT_EQ(fast, plain);
    // 3,000 draws over 2,500 values leave about 1,750 distinct ids, so this bound shows that first
    // appearances were kept.
    EXPECT_GT(fast.size(), 1500u);
}

TEST(WatchAddressesInText, TakesAddressWordsInOrderAndTheLinksOfHtml) {
    using List = std::vector<std::wstring>;
    const std::wstring a = L"http://site.test/watch?v=AAAAAAAAAAA";
    const std::wstring b = L"HTTPS://other.test/x/watch?v=BBBBBBBBBBB&feature=1";
    struct Case {
        const char* name;
        std::wstring text;
        List addresses;
    };
    const Case cases[] = {
        {"words on lines and tabs, repeats kept", a + L"\r\n\t" + b + L"\n" + a, {a, b, a}},
        {"non-breaking and ideographic spaces separate", L"x\u00A0" + a + L"\u3000" + b, {a, b}},
        {"not an address or not a watch page",
         L"see site.test/watch?v=AAAAAAAAAAA ftp://h/watch?v=1 http://h/watch?x=1 "
         L"\"http://h/watch?v=1\" watch?v=AAAAAAAAAAA",
         {}},
        {"plain text", L"Nothing to see here.\r\n", {}},
        {"empty", L"", {}},
        // No tag: a quoted relative link in plain text is not taken.
        {"quoted link without a tag", L"\"/watch?v=CCCCCCCCCCC\"", {}},
        {"HTML: words first, then the page's links",
         L"<p><a href=\"/watch?v=CCCCCCCCCCC\">c</a> " + a +
             L" <a href=\"/watch?v=DDDDDDDDDDD&x\">d</a></p>",
         {a, kRoot + L"watch?v=CCCCCCCCCCC", kRoot + L"watch?v=DDDDDDDDDDD&x"}},
        {"a lone angle bracket is no tag", L"1 < 2 \"/watch?v=CCCCCCCCCCC\" >", {}},
    };
    // kRoot is joined to the relative links when the text is HTML.
    for (const Case& c : cases)
        EXPECT_EQ(WatchAddressesInText(c.text, kRoot), c.addresses) << c.name;
}

} // namespace

TEST(PageBounds, AHugeTitleIsCutAndAHugeLinkPassedOver) {
    const std::wstring huge(3'000'000, L'x');
    std::wstring title;
    // The ten characters after <title>, here "Standin - ", are left out, and the rest is cut to
    // kMaxTitleChars.
    VideoUrlFromPage(L"<title>Standin - " + huge + L"</title>", kRoot, title);
    EXPECT_EQ(title, huge.substr(0, kMaxTitleChars));

    // The huge link holds the id of a later one: passed over, it makes that
    // one no repeat; the links around it are kept as always.
    const std::wstring page = L"\"/watch?v=aaaaaaaaaaa\" \"/watch?v=" + huge +
                              L"bbbbbbbbbbb\" \"/watch?v=bbbbbbbbbbb\" \"/watch?v=aaaaaaaaaaa&x\" ";
    std::vector<std::wstring> links;
    // The 1 returned matches the one link passed over; the last link repeats aaaaaaaaaaa and is
    // dropped.
    EXPECT_EQ(WatchLinksFromPage(page, kRoot, links), 1u);
    EXPECT_EQ(links, (std::vector<std::wstring>{kRoot + L"watch?v=aaaaaaaaaaa",
                                                kRoot + L"watch?v=bbbbbbbbbbb"}));
    // The longest address still taken.
    const std::wstring longest(kMaxWebAddressChars - kRoot.size() - 8, L'c');
    // Reusing links shows the call replaces the two entries left from the page above.
    WatchLinksFromPage(L"\"/watch?v=" + longest + L"\" ", kRoot, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].size(), kMaxWebAddressChars);
}

TEST(PageBounds, APageGivesAtMostTheLinksAListTakes) {
    std::wstring page;
    for (std::size_t i = 0; i < kMaxLinksPerPage + 5; ++i) {
        wchar_t id[12];
        swprintf(id, 12, L"%011zu", i);
        page += L"\"/watch?v=" + std::wstring(id) + L"\" ";
    }
    std::vector<std::wstring> links;
    WatchLinksFromPage(page, kRoot, links);
    // Five distinct links past the cap are not taken, so the last link kept has index
    // kMaxLinksPerPage - 1.
    ASSERT_EQ(links.size(), kMaxLinksPerPage);
    EXPECT_EQ(links.back(), kRoot + L"watch?v=000000" + std::to_wstring(kMaxLinksPerPage - 1));
}
