#pragma once
// The page read shared by the watch-page reader and the link harvester: the
// whole response body of an address, decoded into the page text.
//
// The page text: the body is taken in pieces of 50 bytes, a zero byte ends
// its piece (the rest of that piece is dropped), and the bytes kept are
// decoded as a whole: as UTF-8 when they are well-formed UTF-8, otherwise from
// the ANSI code page of the thread's locale. CR and LF are kept. The network
// is read in large blocks; the pieces are cut from the buffer, which yields
// the same text at a fraction of the calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An opened body. Read raises the platform's internet error on failure.
class IPageStream {
public:
    virtual ~IPageStream() = default;
    // Up to `size` bytes into `buffer`; 0 at the end of the body.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // The length the server announced, 0 when none: room to make for the
    // text, never taken as the length.
    virtual std::uint64_t AnnouncedBytes() const { return 0; }
};

// Opens addresses. Each Open is complete in itself (its own internet handle,
// closed when the stream goes).
class IPageOpener {
public:
    virtual ~IPageOpener() = default;
    // Raises the internet error when the address cannot be opened; returns no
    // stream for an address whose kind the opener cannot identify.
    virtual std::unique_ptr<IPageStream> Open(const std::wstring& url) = 0;
};

inline constexpr std::size_t kPagePieceBytes = 50;
// A body larger than this ends the read with an error instead of growing the
// text without bound.
inline constexpr std::uint64_t kMaxPageBytes = 64ull * 1024 * 1024;
inline constexpr wchar_t kPageTooLarge[] =
    L"The page is larger than 64 MB, more than a video site's page can be. It was not read.";

// Turns body bytes, in any portions, into the page text. UTF-8 is decoded
// as it comes, so a page costs its text and little more; only once the bytes
// prove not to be UTF-8 are they kept, to be widened from the code page at
// the end.
class CPageTextDecoder {
public:
    // Room for a body of this many bytes, made once instead of step by step.
    void Reserve(std::size_t bytes) { m_text.reserve(bytes); }
    void Append(const char* bytes, std::size_t count);
    // The text is complete afterwards.
    std::wstring Finish();

private:
    void KeepWholePieces(const char* bytes, std::size_t count);
    void Keep(const char* bytes, std::size_t count);
    void KeepAsAnsi(const char* bytes, std::size_t count);
    std::wstring m_text;     // while the bytes are UTF-8
    std::string m_kept;      // once they are not: all of them
    bool m_bAnsi = false;
    char m_carry[4];         // a UTF-8 sequence the last portion cut short
    std::size_t m_nCarry = 0;
    char m_piece[kPagePieceBytes];
    std::size_t m_nPiece = 0;
};

// Reads the page at `url` with `opener`. False (and an empty text) when the
// opener gave no stream. Raises the opener's internet error, and CException
// with kPageTooLarge for a body over kMaxPageBytes.
bool ReadPageText(IPageOpener& opener, const std::wstring& url, std::wstring& text);
