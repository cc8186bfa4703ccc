#pragma once
// Text compared without regard to letter case, the way Windows compares it:
// both sides are folded to lower case and then compared unit by unit, so a
// search folds each text once and then only looks for the folded query.
// Accents stay as typed ("é" finds "É" but not "e").
//
// On Windows the fold is the system's linguistic lower-casing of the user's
// locale; elsewhere a fixed rule for ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic, which is what the system does for those letters.
#include <string>
#include <string_view>

// The text folded to lower case, one unit for each unit of `text`.
std::wstring FoldCase(std::wstring_view text);

// The fixed rule for one UTF-16 unit (what FoldCase does where the system's
// fold is not at hand, or would change the text's length).
wchar_t FoldCaseUnit(wchar_t c) noexcept;
