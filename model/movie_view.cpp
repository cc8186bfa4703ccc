/*
 * Implements the view rules declared in the header: status filters, the choices' names, the find
 * key and query, and the sort comparisons. Each comparison returns only -1, 0 or 1.
 */
#include "model/movie_view.h"

#include "model/movie.h"
#include "platform/text_fold.h"

#include <cwchar>

bool ShowsStatus(MovieShow show, std::int32_t status) noexcept {
    switch (show) {
    case MovieShow::All:
        return true;
    case MovieShow::Active:
        return status == Waiting || status == Downloading;
    case MovieShow::Completed:
        return status == Completed;
    case MovieShow::Failed:
        return status == Failed;
    case MovieShow::Stopped:
        return status == Cancelled;
    case MovieShow::Ready:
        return status == Ready;
    }
    // A value outside the enum shows every movie and gets an empty name below.
    return true;
}

const wchar_t* MovieShowName(MovieShow show) noexcept {
    switch (show) {
    case MovieShow::All:
        return L"All";
    case MovieShow::Active:
        return L"Active";
    case MovieShow::Completed:
        return L"Completed";
    case MovieShow::Failed:
        return L"Failed";
    case MovieShow::Stopped:
        return L"Stopped";
    case MovieShow::Ready:
        return L"Ready";
    }
    return L"";
}

CMovieFindKey MakeFindKey(const std::wstring& title, const std::wstring& url) {
    CMovieFindKey key;
    key.text.reserve(title.size() + 1 + url.size());
    // The folded title, a NUL, then the folded address, with nTitle marking the split: title "Ab"
    // and address "x" give "ab\0x" with nTitle 2.
    key.text = FoldCase(title);
    key.nTitle = key.text.size();
    key.text += L'\0';
    key.text += FoldCase(url);
    return key;
}

std::wstring FindQuery(std::wstring_view typed) {
    std::size_t end = 0;
    // Stops at the first unit below 0x20 or at DEL, so "cat\nmore" searches for "cat", and a query
    // never holds the key's NUL.
    while (end < typed.size() && static_cast<unsigned>(typed[end]) >= 0x20 && typed[end] != 0x7F)
        ++end;
    return FoldCase(typed.substr(0, end));
}

bool FindKeyMatches(const CMovieFindKey& key, std::wstring_view query) noexcept {
    // The query holds no NUL, so no match reaches across from title to address.
    return query.empty() || std::wstring_view(key.text).find(query) != std::wstring_view::npos;
}

int CompareStatusForSort(std::int32_t a, std::int32_t b) noexcept {
    if (a == b)
        return 0;
    // Statuses are ordered by their shown text; two codes with the same text fall back to their
    // numbers, so the order stays total.
    const int byName = std::wcscmp(MovieStatusText(a), MovieStatusText(b));
    if (byName)
        return byName < 0 ? -1 : 1;
    return a < b ? -1 : 1; // codes without a name, by number
}

int CompareSizeForSort(std::uint64_t a, std::uint64_t b) noexcept {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareTextForSort(std::wstring_view a, std::wstring_view b) noexcept {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
