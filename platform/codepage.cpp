/*
 * Converts between bytes and wide text at the program's edges: ANSI code pages (the system's on
 * Windows, Windows-1252 elsewhere), UTF-8 in both directions, and whole text files with or without
 * a byte order mark. Utf8Sequence is the single validator and decoder that IsUtf8,
 * AppendTextAsWide and AppendUtf8Run all walk their input through, so the three agree on what
 * counts as well-formed. TextFileAsWide picks UTF-16 or the UTF-8-or-ANSI path by the leading byte
 * order mark.
 */
#include "platform/codepage.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

// Bytes outside 0x80..0x9F map to the code point of the same value, as in Latin-1; only that range
// goes through the table, indexed from 0.
wchar_t Cp1252ToWide(unsigned char byte) noexcept {
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes map to
    // themselves, as the system's table does.
    static constexpr wchar_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return static_cast<wchar_t>(byte);
}

void AppendAnsiAsWide(std::wstring& out, const char* bytes, std::size_t count, AnsiSource source) {
    if (count == 0)
        return;
#ifdef _WIN32
    const UINT cp = source == AnsiSource::Thread ? CP_THREAD_ACP : CP_ACP;
    // A single-byte code page never yields more units than bytes, a double-byte
    // one neither; the count is bounded by the caller's checked length.
    const int n = static_cast<int>(count);
    // The first call, with no buffer, returns the unit count; the second fills the space grown at
    // the end of `out`. When the system cannot convert, `out` is left as it was.
    const int units = MultiByteToWideChar(cp, 0, bytes, n, nullptr, 0);
    if (units <= 0)
        return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    MultiByteToWideChar(cp, 0, bytes, n, out.data() + at, units);
#else
    (void)source;
    // Each byte becomes exactly one unit here, so `out` grows by `count`.
    const std::size_t at = out.size();
    out.resize(at + count);
    for (std::size_t i = 0; i < count; ++i)
        out[at + i] = Cp1252ToWide(static_cast<unsigned char>(bytes[i]));
#endif
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0, and its
// code point in `cp`.
std::size_t Utf8Sequence(const unsigned char* at, std::size_t left, char32_t& cp) noexcept {
    const unsigned char lead = at[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length;
    char32_t min;
    // The lead byte fixes the length and the smallest code point that length may carry; `min`
    // catches overlong forms the lead ranges let through, e.g. E0 80 80 decodes to 0, below 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        cp = lead & 0x07;
    } else {
        return 0; // a continuation byte, an overlong two-byte lead, or past U+10FFFF
    }
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at[i] & 0x3F);
    }
    // Rejects overlong forms, F4 leads that go past U+10FFFF, and the surrogate range, which UTF-8
    // may not encode.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsUtf8(const char* bytes, std::size_t count) noexcept {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    char32_t cp;
    for (std::size_t i = 0; i < count;) {
        // Runs of ASCII, the bulk of any page, need no decoding.
        if (at[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8Sequence(at + i, count - i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void AppendTextAsWide(std::wstring& out, const char* bytes, std::size_t count, AnsiSource source) {
    // The choice is made once for the whole input, so a single malformed byte sends all of it
    // through the ANSI code page.
    if (!IsUtf8(bytes, count))
        return AppendAnsiAsWide(out, bytes, count, source);
    // Never more UTF-16 units than bytes.
    const std::size_t start = out.size();
    out.resize(start + count);
    std::size_t end = start;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    char32_t cp = 0;
    for (std::size_t i = 0; i < count;) {
        // IsUtf8 accepted every sequence, so Utf8Sequence never returns 0 here and `i` always
        // advances.
        i += Utf8Sequence(at + i, count - i, cp);
        if (cp < 0x10000) {
            out[end++] = static_cast<wchar_t>(cp);
        } else {
            // Example: U+1F600 less 0x10000 is 0xF600; its high ten bits give 0xD83D, its low ten
            // 0xDE00.
            cp -= 0x10000;
            out[end++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            out[end++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    out.resize(end);
}

std::size_t AppendUtf8Run(std::wstring& out, const char* bytes, std::size_t count,
                          bool& bCutShort) {
    bCutShort = false;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < count) {
        if (at[i] < 0x80) {
            // Runs of ASCII, the bulk of any page, go straight across.
            std::size_t end = i + 1;
            while (end < count && at[end] < 0x80)
                ++end;
            const std::size_t base = out.size();
            out.resize(base + (end - i));
            std::copy(at + i, at + end, out.begin() + static_cast<std::ptrdiff_t>(base));
            i = end;
            continue;
        }
        const std::size_t n = Utf8Sequence(at + i, count - i, cp);
        // Example: E2 82 as the last bytes: lead E2 needs 3, only continuations follow to the end,
        // and 2 < 3, so bCutShort is set and the caller keeps those two bytes for its next
        // portion.
        if (n == 0) {
            const unsigned char lead = at[i];
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            std::size_t j = i + 1;
            while (j < count && (at[j] & 0xC0) == 0x80)
                ++j;
            bCutShort = lead >= 0xC2 && lead <= 0xF4 && j == count && count - i < need;
            // Returns the offset of the sequence it stopped at; everything before it is already in
            // `out`.
            return i;
        }
        if (cp < 0x10000) {
            out += static_cast<wchar_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        }
        i += n;
    }
    return i;
}

void AppendWideAsUtf8(std::string& out, const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Masked to 16 bits, so a wider wchar_t is treated as UTF-16 units too. A high surrogate
        // pairs only with a low one directly after it; an unpaired surrogate is written in its
        // three-byte form.
        char32_t cp = static_cast<char32_t>(text[i]) & 0xFFFF;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

std::wstring TextFileAsWide(const char* bytes, std::size_t count) {
    std::wstring text;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    // UTF-16LE after FF FE: each unit is built low byte first, and an odd last byte is dropped by
    // the loop bound.
    if (count >= 2 && at[0] == 0xFF && at[1] == 0xFE) {
        text.reserve((count - 2) / 2);
        for (std::size_t i = 2; i + 1 < count; i += 2)
            text += static_cast<wchar_t>(at[i] | (at[i + 1] << 8));
        return text;
    }
    // The UTF-8 mark is skipped before the check because it is well-formed UTF-8 itself but not
    // part of the text.
    if (count >= 3 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF) {
        bytes += 3;
        count -= 3;
    }
    AppendTextAsWide(text, bytes, count, AnsiSource::System);
    return text;
}
