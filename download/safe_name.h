#pragma once
// Output file names from movie titles. A title comes from a web page, so it
// may hold path separators ("..\\..\\x" must not leave the output folder),
// characters Windows forbids in names, control characters or a reserved device
// name; any of these is made harmless. Everything else of the title is kept,
// trailing dots and blanks included (the extension follows them), so two
// movies share one file only when their titles are the same.
#include <cstddef>
#include <string>

// The longest path Windows opens without the long-path prefix: 260 characters
// with the terminator.
inline constexpr std::size_t kMaxPathChars = 259;
// The longest name of one file (NTFS: 255 UTF-16 units).
inline constexpr std::size_t kMaxNameChars = 255;
// Names made from the output file's by adding at most this many characters
// (the side file of a download in parts, "<file>.parts") fit too.
inline constexpr std::size_t kDerivedNameChars = 6;
inline constexpr wchar_t kEmptyTitleName[] = L"Video";
inline constexpr wchar_t kVideoExtension[] = L".flv";

// `title` as a file name of at most `maxChars` UTF-16 units (at least 1 is
// used), before the extension is added. An empty result becomes "Video".
std::wstring SafeFileName(const std::wstring& title, std::size_t maxChars);

// The output file of a movie: the folder text unchanged, "\\", the safe name,
// ".flv"; the name is cut so the whole path stays within kMaxPathChars when
// the folder leaves room for it, and so the file's name and the names made
// from it keep within kMaxNameChars. A `number` above 1 names the n-th file of
// one title, "<name> (n).flv" (the name cut further to make room for it), for
// a movie whose first choice another movie's file already has.
std::wstring OutputFilePath(const std::wstring& folder, const std::wstring& title,
                            unsigned number = 1);
