// The rules of a view over the movie list: the case fold a find compares by,
// what a find text matches, which statuses each "Show" choice takes, and the
// orders the sortable columns give.
#include "model/movie.h"
#include "model/movie_view.h"
#include "platform/text_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(TextFold, FoldsTheCaseOfCommonLettersAndKeepsAccents) {
    struct Case {
        const wchar_t* text;
        const wchar_t* folded;
    };
    for (const Case& c : {
             Case{L"Hello WORLD 42_-", L"hello world 42_-"},
             Case{L"\u00C9T\u00C9 \u00C0 PARIS", L"\u00E9t\u00E9 \u00E0 paris"}, // ÉTÉ À
             Case{L"\u00D7\u00DF\u00F7", L"\u00D7\u00DF\u00F7"},                 // × ß ÷ stay
             Case{L"\u00DE\u00D8\u00C6", L"\u00FE\u00F8\u00E6"},                 // Þ Ø Æ
             Case{L"\u0141\u00D3D\u0179", L"\u0142\u00F3d\u017A"},               // ŁÓDŹ
             Case{L"\u017D\u0160\u010C\u0147", L"\u017E\u0161\u010D\u0148"},     // ŽŠČŇ
             Case{L"\u0178\u0152", L"\u00FF\u0153"},                             // Ÿ Œ
             Case{L"\u0391\u0398\u0397\u039D\u0391 \u038C",
                  L"\u03B1\u03B8\u03B7\u03BD\u03B1 \u03CC"},
             Case{L"\u041C\u041E\u0421\u041A\u0412\u0410 \u0401",
                  L"\u043C\u043E\u0441\u043A\u0432\u0430 \u0451"},
             Case{L"\u65E5\u672C", L"\u65E5\u672C"}, // no case: unchanged
         }) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(FoldCase(c.text), c.folded);
        std::wstring byUnit = c.text;
        for (wchar_t& u : byUnit)
            u = FoldCaseUnit(u);
        EXPECT_EQ(byUnit, c.folded);
    }
    // Lower case letters and those without a partner stay.
    for (wchar_t u : {L'a', L'\u00E9', L'\u0131', L'\u0138', L'\u0149', L'\u017F', L'\u03C2'})
        EXPECT_EQ(FoldCaseUnit(u), u) << static_cast<unsigned>(u);
}

TEST(MovieFind, MatchesTitleOrAddressIgnoringCaseButNotAccents) {
    const CMovieFindKey key =
        MakeFindKey(L"Caf\u00E9 M\u00DCLLER live", L"http://video.example/watch?v=AbC123");
    struct Case {
        const wchar_t* typed;
        bool found;
    };
    for (const Case& c : {
             Case{L"", true},
             Case{L"caf\u00C9", true},   // É finds é
             Case{L"cafe", false},       // accents as typed
             Case{L"m\u00FCller", true}, // ü finds Ü
             Case{L"LIVE", true},
             Case{L"abc123", true}, // in the address only
             Case{L"WATCH?V=", true},
             Case{L"livehttp", false},  // nothing reaches from title to address
             Case{L"live\nhttp", true}, // a pasted line ends the text at "live"
             Case{L"mueller", false},
         }) {
        SCOPED_TRACE(testing::Message() << c.typed);
        EXPECT_EQ(FindKeyMatches(key, FindQuery(c.typed)), c.found);
    }
    EXPECT_EQ(key.Title(), L"caf\u00E9 m\u00FCller live");
    EXPECT_EQ(key.Url(), L"http://video.example/watch?v=abc123");
    const CMovieFindKey empty = MakeFindKey(L"", L"");
    EXPECT_TRUE(FindKeyMatches(empty, L""));
    EXPECT_FALSE(FindKeyMatches(empty, L"a"));
}

TEST(MovieShowChoice, TakesItsStatuses) {
    const std::int32_t statuses[] = {Ready, Downloading, Completed, Failed, Waiting, Cancelled};
    struct Case {
        MovieShow show;
        std::vector<std::int32_t> taken;
        const wchar_t* name;
    };
    for (const Case& c : {
             Case{MovieShow::All,
                  {Ready, Downloading, Completed, Failed, Waiting, Cancelled},
                  L"All"},
             Case{MovieShow::Active, {Downloading, Waiting}, L"Active"},
             Case{MovieShow::Completed, {Completed}, L"Completed"},
             Case{MovieShow::Failed, {Failed}, L"Failed"},
             Case{MovieShow::Stopped, {Cancelled}, L"Stopped"},
             Case{MovieShow::Ready, {Ready}, L"Ready"},
         }) {
        EXPECT_STREQ(MovieShowName(c.show), c.name);
        for (std::int32_t status : statuses)
            EXPECT_EQ(ShowsStatus(c.show, status),
                      std::count(c.taken.begin(), c.taken.end(), status) == 1)
                << MovieShowName(c.show) << " status " << status;
    }
}

template <class T, class Compare> std::vector<T> Sorted(std::vector<T> v, Compare compare) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
    return v;
}

TEST(MovieSort, OrdersSizesStatusesAndTexts) {
    // Sizes as numbers (not as their texts: "9.50MB" after "10.00MB"), past
    // 4 GiB too, unknown first.
    const std::uint64_t GiB = 1ull << 30;
    EXPECT_EQ(Sorted<std::uint64_t>({10 * 1000 * 1000, 5 * GiB, 0, 9500000, 999, 4 * GiB},
                                    CompareSizeForSort),
              (std::vector<std::uint64_t>{0, 999, 9500000, 10 * 1000 * 1000, 4 * GiB, 5 * GiB}));
    // Statuses by the name the column shows; codes without one after, by number.
    EXPECT_EQ(
        Sorted<std::int32_t>({Waiting, Ready, Failed, 9, Downloading, Completed, Cancelled, 0},
                             CompareStatusForSort),
        (std::vector<std::int32_t>{0, 9, Cancelled, Completed, Downloading, Failed, Ready,
                                   Waiting}));
    EXPECT_EQ(CompareStatusForSort(Failed, Failed), 0);
    // Folded texts: case plays no part, a prefix comes first.
    auto folded = [](const wchar_t* t) { return FoldCase(t); };
    EXPECT_EQ(
        Sorted<std::wstring>(
            {folded(L"beta"), folded(L"Alpha"), folded(L"alpha 2"), folded(L"ALPHA")},
            [](const std::wstring& a, const std::wstring& b) { return CompareTextForSort(a, b); }),
        (std::vector<std::wstring>{L"alpha", L"alpha", L"alpha 2", L"beta"}));
}

} // namespace
