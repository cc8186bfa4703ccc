#include "download/transfer_rules.h"

#include "download/decimal.h"

#include <algorithm>

CAnswer JudgeAnswer(const CAnswerHead& head, const std::optional<CAskedRange>& asked) {
    const std::int32_t status = head.status;
    if (IsRefusedAddressStatus(status) || ((status == 200 || status == 206) && head.page))
        return {AnswerKind::Expired, std::nullopt};
    if (status == 200) {
        std::optional<std::uint64_t> length;
        if (head.contentLength)
            length = ParseContentLength(*head.contentLength);
        return {AnswerKind::Whole, length};
    }
    if (status == 416 && asked)
        return {AnswerKind::Foreign, std::nullopt};
    if (status != 206)
        return {AnswerKind::Error, std::nullopt};
    if (!asked || !head.contentRange)
        return {AnswerKind::Foreign, std::nullopt};
    const auto range = ParseContentRange(*head.contentRange);
    if (!range)
        return {AnswerKind::Foreign, std::nullopt};
    // The last byte asked for: the end of the body when the request ran to
    // it, or asked beyond it before the size was known.
    const std::uint64_t end = asked->end == 0 ? range->total : std::min(asked->end, range->total);
    bool exact = range->first == asked->first && end > asked->first && range->last == end - 1 &&
                 (asked->known == 0 || SizeMatches(range->total, asked->known));
    // A length that disagrees with the range leaves the body's end unsure.
    if (exact && head.contentLength) {
        const auto length = ParseContentLength(*head.contentLength);
        exact = length && *length == range->last - range->first + 1;
    }
    if (!exact)
        return {AnswerKind::Foreign, std::nullopt};
    return {AnswerKind::Range, range->total};
}

bool ContinuesFile(const CTransferControl& control) {
    return control.ContinueFile();
}

std::uint64_t ContinueFrom(std::uint64_t known, std::uint64_t fileSize) {
    if (known == 0 || fileSize == 0)
        return 0;
    // Only "4 GiB or more" is known: any file may still be short of it, and
    // the site's answer says whether the body goes on from there.
    if (known == kSizeAtLeast)
        return fileSize;
    return fileSize < known ? fileSize : 0;
}
