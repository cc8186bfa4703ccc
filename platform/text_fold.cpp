#include "platform/text_fold.h"

#ifdef _WIN32
#include <windows.h>
#endif

wchar_t FoldCaseUnit(wchar_t c) noexcept {
    const unsigned u = static_cast<unsigned>(c);
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? static_cast<wchar_t>(u + 0x20) : c;
    // Latin-1: À..Þ except the multiplication sign.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return static_cast<wchar_t>(u + 0x20);
    // Latin Extended-A pairs its letters upper then lower, with a shift in
    // the middle (Ĺ..Ň start on an odd unit) and a few without a partner.
    if (u >= 0x100 && u <= 0x17F) {
        if (u == 0x130)
            return L'i'; // İ
        if (u == 0x178)
            return static_cast<wchar_t>(0xFF); // Ÿ
        const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        if (u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F)
            return c;
        if (oddUpper ? (u & 1) : !(u & 1))
            return static_cast<wchar_t>(u + 1);
        return c;
    }
    // Greek capitals Α..Ω (no capital at U+03A2), and those with a tonos.
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2)
        return static_cast<wchar_t>(u + 0x20);
    if (u == 0x386)
        return static_cast<wchar_t>(0x3AC);
    if (u >= 0x388 && u <= 0x38A)
        return static_cast<wchar_t>(u + 0x25);
    if (u == 0x38C)
        return static_cast<wchar_t>(0x3CC);
    if (u == 0x38E || u == 0x38F)
        return static_cast<wchar_t>(u + 0x3F);
    // Cyrillic: Ѐ..Џ and А..Я.
    if (u >= 0x400 && u <= 0x40F)
        return static_cast<wchar_t>(u + 0x50);
    if (u >= 0x410 && u <= 0x42F)
        return static_cast<wchar_t>(u + 0x20);
    return c;
}

std::wstring FoldCase(std::wstring_view text) {
    std::wstring out(text);
    if (text.empty())
        return out;
#ifdef _WIN32
    // Texts longer than an int can say are folded by the fixed rule.
    if (text.size() < 0x7FFFFFFF) {
        const int n = static_cast<int>(text.size());
        if (LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
                          text.data(), n, out.data(), n, nullptr, nullptr, 0) == n)
            return out;
        out.assign(text);
    }
#endif
    for (wchar_t& c : out)
        c = FoldCaseUnit(c);
    return out;
}
