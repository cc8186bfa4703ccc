#pragma once
// The rules that take movie data and watch links out of a page text. Pure
// functions of the text: the network lies elsewhere (page_reader.h).
#include <cstddef>
#include <string>
#include <vector>

// Bounds on what a page can make the program hold, far above any real page:
// a title is cut to kMaxTitleChars; a link whose address would be longer
// than kMaxWebAddressChars is passed over, and a page gives at most
// kMaxLinksPerPage links.
inline constexpr std::size_t kMaxTitleChars = 1024;
inline constexpr std::size_t kMaxLinksPerPage = 20000;

// The video address of a watch page: `root` + "get_video?video_id=<id>&t=<token>%3d",
// or empty when the page has no token. `title` is set from the title element
// (10 characters past "<title>", up to "</title>", at most kMaxTitleChars)
// or emptied.
//   id:    11 characters from 13 past the first "\"video_id\""
//   token: 44 characters from 6 past the first "\"t\""
// Both are cut short where the text ends.
std::wstring VideoUrlFromPage(const std::wstring& page, const std::wstring& root,
                              std::wstring& title);

// The watch addresses linked from a page, in order of first appearance: every
// link written as "\"/watch?v=...\"" becomes `root` + its text without the
// leading slash, unless an address already collected contains its id (the 11
// characters after "watch?v=", taken by position even past the closing quote).
// The character after a link's closing quote is skipped. `links` is replaced.
// A link too long for an address is passed over (the count is returned);
// the harvest ends at kMaxLinksPerPage links.
// Cost: linear in the page and the collected addresses; besides the links it
// holds a few bytes per link on the page.
std::size_t WatchLinksFromPage(const std::wstring& page, const std::wstring& root,
                               std::vector<std::wstring>& links);

// The watch-page addresses in a text the user pasted or dropped, in order:
// every word (between white space) that is an http or https address holding
// "/watch?v=", as written; then, when the text is HTML (it holds a tag), the
// links WatchLinksFromPage finds in it, on `root`.
std::vector<std::wstring> WatchAddressesInText(const std::wstring& text, const std::wstring& root);
