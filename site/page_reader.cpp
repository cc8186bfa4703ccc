#include "site/page_reader.h"

#include "platform/codepage.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Large reads: each platform read call has a fixed cost far above the copy.
constexpr std::size_t kReadBlock = 256 * 1024;

std::size_t ZeroFreeLength(const char* bytes, std::size_t count) {
    const void* zero = std::memchr(bytes, 0, count);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : count;
}
} // namespace

void CPageTextDecoder::KeepWholePieces(const char* bytes, std::size_t count) {
    // Only where a zero byte cuts a piece short does the piece structure
    // show, so the runs between such cuts are kept at once.
    std::size_t at = 0;
    while (at < count) {
        const std::size_t run = ZeroFreeLength(bytes + at, count - at);
        Keep(bytes + at, run);
        if (at + run == count)
            break;
        const std::size_t zero = at + run;
        at = (zero / kPagePieceBytes + 1) * kPagePieceBytes; // start of the next piece
    }
}

void CPageTextDecoder::Append(const char* bytes, std::size_t count) {
    if (m_nPiece > 0) {
        const std::size_t take = std::min(count, kPagePieceBytes - m_nPiece);
        std::memcpy(m_piece + m_nPiece, bytes, take);
        m_nPiece += take;
        bytes += take;
        count -= take;
        if (m_nPiece < kPagePieceBytes)
            return;
        KeepWholePieces(m_piece, kPagePieceBytes);
        m_nPiece = 0;
    }
    const std::size_t whole = count / kPagePieceBytes * kPagePieceBytes;
    KeepWholePieces(bytes, whole);
    std::memcpy(m_piece, bytes + whole, count - whole);
    m_nPiece = count - whole;
}

void CPageTextDecoder::Keep(const char* bytes, std::size_t count) {
    if (m_bAnsi) {
        m_kept.append(bytes, count);
        return;
    }
    bool bCutShort = false;
    std::size_t at = 0;
    if (m_nCarry > 0) {
        // A character whose bytes straddle two pieces or reads stays one.
        while (m_nCarry < sizeof m_carry && at < count)
            m_carry[m_nCarry++] = bytes[at++];
        const std::size_t took = AppendUtf8Run(m_text, m_carry, m_nCarry, bCutShort);
        if (took == 0) {
            if (!bCutShort)
                return KeepAsAnsi(bytes + at, count - at);
            return; // still short: all of it is in the carry
        }
        at -= m_nCarry - took; // bytes of this portion the sequence did not need
        m_nCarry = 0;
    }
    at += AppendUtf8Run(m_text, bytes + at, count - at, bCutShort);
    if (at == count)
        return;
    if (bCutShort) {
        m_nCarry = count - at;
        std::memcpy(m_carry, bytes + at, m_nCarry);
        return;
    }
    KeepAsAnsi(bytes + at, count - at);
}

void CPageTextDecoder::KeepAsAnsi(const char* bytes, std::size_t count) {
    // The text so far was well-formed UTF-8: its bytes come back exactly.
    m_bAnsi = true;
    AppendWideAsUtf8(m_kept, m_text);
    std::wstring().swap(m_text);
    m_kept.append(m_carry, m_nCarry);
    m_nCarry = 0;
    m_kept.append(bytes, count);
}

std::wstring CPageTextDecoder::Finish() {
    Keep(m_piece, ZeroFreeLength(m_piece, m_nPiece));
    m_nPiece = 0;
    if (!m_bAnsi && m_nCarry > 0)
        KeepAsAnsi(nullptr, 0); // the body ended inside a character
    if (!m_bAnsi)
        return std::move(m_text);
    std::wstring text;
    AppendAnsiAsWide(text, m_kept.data(), m_kept.size(), AnsiSource::Thread);
    std::string().swap(m_kept);
    return text;
}

bool ReadPageText(IPageOpener& opener, const std::wstring& url, std::wstring& text) {
    text.clear();
    std::unique_ptr<IPageStream> stream = opener.Open(url);
    if (!stream)
        return false;
    CPageTextDecoder decoder;
    // A UTF-8 page never has more text units than bytes; a text grown step
    // by step would touch about twice its size on the way.
    decoder.Reserve(static_cast<std::size_t>(std::min(stream->AnnouncedBytes(), kMaxPageBytes)));
    std::vector<char> buffer(kReadBlock);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = stream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n > buffer.size() || n > kMaxPageBytes - total)
            throw CException(kPageTooLarge);
        total += n;
        decoder.Append(buffer.data(), n);
    }
    text = decoder.Finish();
    return true;
}
