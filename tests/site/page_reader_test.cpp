// The page read: pieces, zero bytes, code page, read sizes, failures and the
// size cap; and the reader and harvester on top of it.
#include "platform/codepage.h"
#include "site/page_reader.h"
#include "site/watch_page_reader.h"
#include "support/plain_rules.h"
#include "tests/site/fake_opener.h"

#include <gtest/gtest.h>

#include <random>

namespace {

template <class Text> Text Repeat(const Text& piece, int times) {
    Text all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}
std::string Repeat(const char* piece, int times) {
    return Repeat(std::string(piece), times);
}
std::wstring Repeat(const wchar_t* piece, int times) {
    return Repeat(std::wstring(piece), times);
}

std::wstring Read(FakeOpener& opener, const std::wstring& url) {
    std::wstring text = L"stale";
    EXPECT_TRUE(ReadPageText(opener, url, text));
    EXPECT_EQ(opener.live, 0);
    return text;
}

TEST(ReadPageText, ZeroByteEndsOnlyItsPiece) {
    FakeOpener opener;
    // Piece 1: ten 'a', a zero, 39 'b' (dropped); piece 2: 'c' x 50; piece 3: "d\0e".
    opener.Page(L"u", std::string(10, 'a') + '\0' + std::string(39, 'b') + std::string(50, 'c') +
                          std::string("d\0e", 3));
    EXPECT_EQ(Read(opener, L"u"), std::wstring(10, L'a') + std::wstring(50, L'c') + L"d");
}

TEST(ReadPageText, DecodesUtf8AsAWholeAndAnythingElseInTheAnsiCodePage) {
    struct Case {
        const char* name;
        std::string body;
        std::wstring text;
    };
    // 49 bytes of padding put the next character across the first 50-byte cut.
    const std::string pad(49, '.');
    const std::wstring wpad(49, L'.');
    const Case cases[] = {
        {"accents, line ends kept", "<title>Caf\xC3\xA9 M\xC3\xBCller \xE2\x80\x93\r\n",
         L"<title>Caf\u00E9 M\u00FCller \u2013\r\n"},
        {"CJK and a character beyond U+FFFF", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xAC",
         L"\u6771\u4EAC \xD83C\xDFAC"},
        {"two-byte character across the cut", pad + "\xC3\xA9x", wpad + L"\u00E9x"},
        {"four-byte character across the cut", pad + "\xF0\x9F\x8E\xAC", wpad + L"\xD83C\xDFAC"},
        // Windows-1252: e-acute and an en dash, one byte each, read as before.
        {"Windows-1252 page", "Caf\xE9 \x96 \x80", L"Caf\u00E9 \u2013 \u20AC"},
        // One ill-formed sequence anywhere sends the whole page to the code page.
        {"UTF-8 with a stray 1252 byte", "\xC3\xA9 \xE9", L"\u00C3\u00A9 \u00E9"},
        {"overlong form", "\xC3\xA9 \xC0\xAF", L"\u00C3\u00A9 \u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u20AC\u20AC"},
        {"cut short at the end", "ok \xE2\x80", L"ok \u00E2\u20AC"},
        {"a stray byte after many reads of UTF-8", Repeat("\xC3\xA9", 300) + "\xE9",
         Repeat(L"\u00C3\u00A9", 300) + L"\u00E9"},
        // A zero byte drops the rest of its piece: here the last byte of the
        // character it is in, so the page is no longer UTF-8 ...
        {"zero byte inside a character",
         std::string(47, 'a') + "\xC3" + std::string(1, '\0') + "\xA9" + std::string(49, 'b') +
             "\xC3\xA9",
         std::wstring(47, L'a') + L"\u00C3" + std::wstring(49, L'b') + L"\u00C3\u00A9"},
        // ... here nothing of it: the character's bytes meet again.
        {"zero byte at the end of a character's first piece",
         std::string(48, 'a') + "\xC3" + std::string(1, '\0') + "\xA9" + std::string(49, 'b'),
         std::wstring(48, L'a') + L"\u00E9" + std::wstring(49, L'b')},
    };
    for (const Case& c : cases) {
        FakeOpener opener;
        // Read in portions that cut characters, to show the pieces, not the
        // reads, decide.
        opener.Page(L"u", c.body, {3, 7});
        EXPECT_EQ(Read(opener, L"u"), c.text) << c.name;
    }
}

TEST(TextFileAsWide, ReadsUtf16AndUtf8WithTheirMarksAndAnsiWithout) {
    const struct {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"UTF-16 with its mark", std::string("\xFF\xFEh\0\xE9\0\x2C\x67", 8), L"h\u00E9\u672C"},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFEh\0i", 5), L"h"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9 x", L"\u00E9 x"},
        {"UTF-8 without", "\xC3\xA9 x", L"\u00E9 x"},
        {"ANSI", "\xE9 x", L"\u00E9 x"},
        {"empty", "", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFileAsWide(c.bytes.data(), c.bytes.size()), c.text) << c.name;
}

TEST(ReadPageText, SameTextWhateverTheReadSizes) {
    // Pieces are cut from the body, not from what one read returned.
    // Odd rounds are UTF-8 text with an occasional zero byte, even rounds
    // any bytes.
    const std::string utf8[] = {"a", "\xC3\xA9", "\xE2\x80\x93", "\xF0\x9F\x8E\xAC"};
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::string body;
        const std::size_t size = rng() % 700;
        while (body.size() < size) {
            if (round % 2)
                body += rng() % 40 == 0 ? std::string(1, '\0') : utf8[rng() % 4];
            else
                body += static_cast<char>(rng() % 8 == 0 ? 0 : rng() % 256);
        }
        std::vector<std::size_t> portions;
        for (int i = 0; i < 5; ++i)
            portions.push_back(1 + rng() % 120);
        FakeOpener opener;
        opener.Page(L"u", body, portions);
        ASSERT_EQ(Read(opener, L"u"), PlainPageText(body)) << "round " << round;
    }
}

TEST(ReadPageText, NoStreamGivesNoText) {
    FakeOpener opener;
    std::wstring text = L"stale";
    EXPECT_FALSE(ReadPageText(opener, L"unknown:thing", text));
    EXPECT_EQ(text, L"");
}

TEST(ReadPageText, ReadErrorPropagatesAndClosesTheStream) {
    FakeOpener opener;
    opener.Page(L"u", std::string(500, 'x'), {100}, 300);
    std::wstring text;
    try {
        ReadPageText(opener, L"u", text);
        FAIL() << "no error";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, 12030u);
    }
    EXPECT_EQ(opener.live, 0);
}

TEST(ReadPageText, BodyOverTheCapIsAnError) {
    // Zero bytes keep the text empty, so only the count of body bytes grows.
    const auto zeros = [](std::uint64_t, char* out, std::size_t n) { std::memset(out, 0, n); };
    FakeOpener opener;
    opener.Body(L"at-cap", kMaxPageBytes, zeros);
    opener.Body(L"over-cap", kMaxPageBytes + 1, zeros);
    EXPECT_EQ(Read(opener, L"at-cap"), L"");
    std::wstring text;
    try {
        ReadPageText(opener, L"over-cap", text);
        FAIL() << "no error";
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage(), kPageTooLarge);
    }
    EXPECT_EQ(opener.live, 0);
}

TEST(WatchPageReader, ReadsTheWatchPage) {
    auto opener = std::make_shared<FakeOpener>();
    const std::string token(44, 'T');
    // The markers straddle the 50-byte pieces.
    opener->Page(L"w", std::string(40, ' ') + "\"video_id\": \"AbCdEfGhIjK\"" +
                           std::string(35, '.') + "\"t\": \"" + token +
                           "\"<title>0123456789Hi</title>");
    CWatchPageReader reader(opener, L"http://root/");
    std::wstring title = L"stale";
    EXPECT_EQ(reader.GetVideoUrl(L"w", title),
              L"http://root/get_video?video_id=AbCdEfGhIjK&t=" + std::wstring(44, L'T') + L"%3d");
    EXPECT_EQ(title, L"Hi");
}

TEST(WatchPageReader, NoStreamGivesEmptyResults) {
    auto opener = std::make_shared<FakeOpener>();
    CWatchPageReader reader(opener, L"http://root/");
    std::wstring title = L"stale";
    EXPECT_EQ(reader.GetVideoUrl(L"gopher:x", title), L"");
    EXPECT_EQ(title, L"");
    std::vector<std::wstring> links = {L"stale"};
    reader.GetWatchLinks(L"gopher:x", links);
    EXPECT_TRUE(links.empty());
}

TEST(WatchPageReader, ErrorsLeaveTitleAndLinksEmpty) {
    auto opener = std::make_shared<FakeOpener>();
    opener->Page(L"u", "<title>0123456789Hi</title>\"/watch?v=AAAAAAAAAAA\" ", {20}, 20);
    CWatchPageReader reader(opener, L"http://root/");
    std::wstring title = L"stale";
    EXPECT_THROW(reader.GetVideoUrl(L"u", title), CInternetException);
    EXPECT_EQ(title, L"");
    std::vector<std::wstring> links = {L"stale"};
    EXPECT_THROW(reader.GetWatchLinks(L"u", links), CInternetException);
    EXPECT_TRUE(links.empty());
}

TEST(WatchPageReader, HarvestsALinkPage) {
    auto opener = std::make_shared<FakeOpener>();
    opener->Page(L"p",
                 "<a href=\"/watch?v=AAAAAAAAAAA\">a</a> <a href=\"/watch?v=AAAAAAAAAAA&x=1\">"
                 "<a href=\"/watch?v=BBBBBBBBBBB&amp;f=2\">",
                 {7, 50, 3});
    CWatchPageReader reader(opener, L"http://root/");
    std::vector<std::wstring> links;
    reader.GetWatchLinks(L"p", links);
    EXPECT_EQ(links, (std::vector<std::wstring>{L"http://root/watch?v=AAAAAAAAAAA",
                                                L"http://root/watch?v=BBBBBBBBBBB&amp;f=2"}));
}

} // namespace
