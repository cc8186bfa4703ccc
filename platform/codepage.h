#pragma once
// Bytes become text only at the edges. Narrow project texts and page bytes are
// widened from the ANSI code page: the system's on Windows, Windows-1252 in the
// native build (what a Western system does, and what Wine reports).
#include <cstddef>
#include <string>

enum class AnsiSource {
    System, // the user's ANSI code page (CP_ACP): narrow texts in project files
    Thread, // the calling thread's ANSI code page (CP_THREAD_ACP): page text
};

// Appends the widened bytes to `out`.
void AppendAnsiAsWide(std::wstring& out, const char* bytes, std::size_t count,
                      AnsiSource source = AnsiSource::System);

// Appends the text the bytes spell: decoded as UTF-8 when they are
// well-formed UTF-8 as a whole (what every site serves today), otherwise
// widened from the ANSI code page as above. Code points above U+FFFF become
// surrogate pairs in every build.
void AppendTextAsWide(std::wstring& out, const char* bytes, std::size_t count,
                      AnsiSource source = AnsiSource::System);

// The text of a text file's bytes: UTF-16 (little-endian) after its byte
// order mark; otherwise as AppendTextAsWide gives it from the user's ANSI code
// page, a UTF-8 byte order mark skipped.
std::wstring TextFileAsWide(const char* bytes, std::size_t count);

// Whether the bytes are well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(const char* bytes, std::size_t count) noexcept;

// Decodes the well-formed UTF-8 sequences at the start of the bytes and
// appends them to `out`; returns how many bytes it took. It stops at the end,
// at a malformed sequence, or at one that the end cuts short while well-formed
// so far (then `bCutShort` is true), so text read in portions decodes as it
// comes.
std::size_t AppendUtf8Run(std::wstring& out, const char* bytes, std::size_t count,
                          bool& bCutShort);
// Appends the UTF-8 form of UTF-16 text (a surrogate pair as one code point)
// to `out`: the exact bytes that AppendUtf8Run decoded into that text.
void AppendWideAsUtf8(std::string& out, const std::wstring& text);

// Windows-1252 to UTF-16, the stand-in where no system code page exists.
wchar_t Cp1252ToWide(unsigned char byte) noexcept;
