#pragma once
// Which file "Open video" and "Show in folder" may hand to the shell. The
// path of a movie's file comes from the project file, which is outside
// input: only a video the program writes (a name ending in .flv) lying
// directly in the user's output folder is ever opened, never a program, a
// share or a file elsewhere that a crafted project names.
#include "model/movie.h"

#include <string>

// The file of `movie` in `folder`: its own file when it has one, else (a
// movie kept by a version that did not store its file) the first name its
// title gives there.
std::wstring MovieVideoPath(const CYoutubeFile& movie, const std::wstring& folder);

// Whether `path` names a video directly inside `folder`: both full paths (a
// drive or a share, no device path), `path` is the folder, one separator and
// a plain name (no further separator, no stream, no wildcard or control
// character, neither "." nor "..") that ends in ".flv". Letters compare
// without regard to ASCII case; a difference in any other character refuses.
bool IsVideoInFolder(const std::wstring& path, const std::wstring& folder);
// The name part of that rule: a plain name ending in ".flv".
bool IsVideoName(const std::wstring& name);
