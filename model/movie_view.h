#pragma once
// The rules of a view over the movie list: which movies it shows (a find
// text and a choice of statuses) and in which order (a column, either way).
// A view never changes the list: the collection keeps its order, the project
// file its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CYoutubeFile;

// Which statuses are shown.
enum class MovieShow {
    All,
    Active, // Waiting and Downloading
    Completed,
    Failed,
    Stopped, // Cancelled
    Ready,
};
inline constexpr int kMovieShowCount = 6;
bool ShowsStatus(MovieShow show, std::int32_t status) noexcept;
// The choice's name as the user picks it ("All", "Active", ...).
const wchar_t* MovieShowName(MovieShow show) noexcept;

// What a find looks in: the title and the watch address, each folded to
// lower case (FoldCase), joined by a NUL that no typed text holds.
struct CMovieFindKey {
    std::wstring text;
    std::size_t nTitle = 0; // the title's length in `text`
    std::wstring_view Title() const { return std::wstring_view(text).substr(0, nTitle); }
    std::wstring_view Url() const {
        return nTitle < text.size() ? std::wstring_view(text).substr(nTitle + 1)
                                    : std::wstring_view();
    }
};
CMovieFindKey MakeFindKey(const std::wstring& title, const std::wstring& url);
// The typed text as a find compares it: folded, and cut at the first
// control character (a pasted line break ends it).
std::wstring FindQuery(std::wstring_view typed);
// Whether the title or the address contains the query (FindQuery's); an
// empty query finds every movie.
bool FindKeyMatches(const CMovieFindKey& key, std::wstring_view query) noexcept;

// The columns a view sorts by.
enum class MovieSortColumn { None, Url, Title, Size, Status };
// Status sorts by the name the column shows.
int CompareStatusForSort(std::int32_t a, std::int32_t b) noexcept;
// Sizes as numbers, unknown (0) first.
int CompareSizeForSort(std::uint64_t a, std::uint64_t b) noexcept;
// Folded texts unit by unit.
int CompareTextForSort(std::wstring_view a, std::wstring_view b) noexcept;
