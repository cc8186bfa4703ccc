#pragma once
// The rules by which both ways of fetching a movie (one request, and parts
// over several connections) judge the site's answers and the bytes a
// download left on disk. Each rule has its one home here, so a mend holds
// for both.
#include "download/transfer.h"
#include "model/movie.h"

#include <cstdint>
#include <optional>
#include <string>

// The answers by which the site says that a video address is no longer good.
constexpr bool IsRefusedAddressStatus(std::int32_t status) {
    return status == 403 || status == 404 || status == 410;
}

// The head of an answer, as a transfer reads it.
struct CAnswerHead {
    std::int32_t status = 0;
    bool page = false; // HTML text: a page of the site, never the video
    std::optional<std::wstring> contentLength;
    std::optional<std::wstring> contentRange;
};

// A request for bytes [first, end) of the movie's body, `end` 0 for "to the
// end of the body"; `known` is the body's size as the movie knows it (0: not
// known; kSizeAtLeast: 4 GiB or more).
struct CAskedRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t known = 0;
};

enum class AnswerKind {
    // 200: the whole body (a server without ranges, when a range was asked).
    Whole,
    // 206 for exactly the bytes asked, first and last, of a body of the size
    // the movie knows.
    Range,
    // The site refused the address (403, 404, 410) or sent a page in place
    // of the video: the address's download token has run out.
    Expired,
    // A 206 for other bytes than those asked (an answer running on to the
    // end of the body included) or of another body, a 416, or a 206 to a
    // request without a range: nothing of it belongs in the file.
    Foreign,
    // Any other status.
    Error,
};

struct CAnswer {
    AnswerKind kind = AnswerKind::Error;
    // The whole body's size when the answer says it: the Content-Length of
    // a 200 (none when missing, negative or not a number), the total of a
    // 206's Content-Range.
    std::optional<std::uint64_t> total;
};

// `asked`: the range the request asked for; none for the whole body.
CAnswer JudgeAnswer(const CAnswerHead& head, const std::optional<CAskedRange>& asked);

// Whether the movie's download continues the bytes its file holds: the
// engine found a part of the movie on disk (a download stopped, failed or
// cut short by the program's end, whatever status was saved), or the site
// refused its address and a fresh one goes on with what the old one
// delivered.
bool ContinuesFile(const CTransferControl& control);

// The resume rule for a file that holds the start of the body: the byte a
// continued download asks for first, when the movie's size is known as
// `known`; 0 when it starts over (nothing known, nothing on disk, or a file
// as long as the body or longer, which the site's body no longer is).
std::uint64_t ContinueFrom(std::uint64_t known, std::uint64_t fileSize);
