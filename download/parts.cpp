/*
 * Keeps one download's parts in a vector that only grows, so an index from Assign names the same
 * part for the plan's life; every member takes m_mutex, and SplitBusiest runs under the lock
 * Assign holds. A connection calls Assign, Next and End, Ask for each piece, Claim for each read,
 * Written once bytes are in the file, and Release when its request fails. The side file functions
 * at the end write and read the record, and PartsRecordFits decides whether it may seed a plan.
 */
#include "download/parts.h"

#include "model/movie.h"

#include <algorithm>

CPartPlan::CPartPlan(std::uint64_t total, const std::vector<CByteRange>& onDisk,
                     std::uint64_t minPart)
    : m_total(total), m_minPart(std::max<std::uint64_t>(minPart, 1)) {
    std::uint64_t at = 0;
    // Gaps between the ranges become parts with every mark at their start: a 10 MiB file with [0,
    // 1 MiB) and [4 MiB, 5 MiB) on disk gets parts [1 MiB, 4 MiB) and [5 MiB, 10 MiB).
    for (const CByteRange& r : onDisk) {
        if (r.first >= r.end || r.first < at || r.end > total)
            continue; // the caller has checked; a range out of order is not trusted
        if (r.first > at)
            m_parts.push_back({at, at, at, at, r.first, false});
        m_done.push_back(r);
        at = r.end;
    }
    if (at < total)
        m_parts.push_back({at, at, at, at, total, false});
}

int CPartPlan::Assign() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A released part has assigned false and claimed below end, so it is handed out again before
    // any running part is split.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        Part& p = m_parts[i];
        if (!p.assigned && p.claimed < p.end) {
            p.assigned = true;
            return static_cast<int>(i);
        }
    }
    return SplitBusiest();
}

namespace {

// What a part has not asked for yet, from where.
template <class Part> std::uint64_t Unasked(const Part& p) {
    // Claim is bounded by the end, not by asked, so claimed may pass asked; the larger mark is
    // where the unrequested bytes begin.
    return p.end - std::max(p.asked, p.claimed);
}

} // namespace

int CPartPlan::SplitBusiest() {
    Part* busiest = nullptr;
    for (Part& p : m_parts) {
        if (p.assigned && (!busiest || Unasked(p) > Unasked(*busiest)))
            busiest = &p;
    }
    if (!busiest || Unasked(*busiest) < 2 * m_minPart)
        return -1;
    // A part asked up to 3 MiB with its end at 10 MiB has 7 MiB unasked, so mid is 6.5 MiB and the
    // new part is [6.5 MiB, 10 MiB); an odd count leaves the extra byte with the old part.
    const std::uint64_t mid = busiest->end - Unasked(*busiest) / 2;
    const std::uint64_t end = busiest->end;
    busiest->end = mid; // before the push: it may move the parts
    m_parts.push_back({mid, mid, mid, mid, end, true});
    return static_cast<int>(m_parts.size() - 1);
}

bool CPartPlan::HasWork() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Part& p : m_parts) {
        // The same two cases Assign and SplitBusiest accept, so true means Assign returns a part
        // rather than -1.
        if (p.claimed < p.end && (!p.assigned || Unasked(p) >= 2 * m_minPart))
            return true;
    }
    return false;
}

std::uint64_t CPartPlan::Next(int part) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parts[static_cast<std::size_t>(part)].claimed;
}

std::uint64_t CPartPlan::End(int part) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parts[static_cast<std::size_t>(part)].end;
}

std::uint64_t CPartPlan::Ask(int part, std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Part& p = m_parts[static_cast<std::size_t>(part)];
    // A zero request counts as one byte, and a request stops at the end: with claimed at 6 MiB and
    // end at 6.5 MiB, asking for 1 MiB sets asked to 6.5 MiB.
    p.asked = p.claimed + std::min(std::max<std::uint64_t>(bytes, 1), p.end - p.claimed);
    return p.asked;
}

std::uint64_t CPartPlan::Claim(int part, std::uint64_t bytes, std::uint64_t& offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Part& p = m_parts[static_cast<std::size_t>(part)];
    const std::uint64_t taken = std::min(bytes, p.end - p.claimed);
    offset = p.claimed;
    p.claimed += taken;
    return taken;
}

void CPartPlan::Written(int part, std::uint64_t upTo) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Part& p = m_parts[static_cast<std::size_t>(part)];
    p.written = std::clamp(upTo, p.written, p.claimed);
}

void CPartPlan::Release(int part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Part& p = m_parts[static_cast<std::size_t>(part)];
    // Claimed but unwritten bytes go back to the part, and asked drops with claimed, so the next
    // connection starts at written and a split may take what lies beyond.
    p.claimed = p.asked = p.written;
    p.assigned = false;
}

bool CPartPlan::Finished(int part) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Part& p = m_parts[static_cast<std::size_t>(part)];
    return p.claimed == p.end;
}

bool CPartPlan::Complete() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const Part& p) { return p.written == p.end; });
}

std::uint64_t CPartPlan::WrittenBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint64_t bytes = 0;
    for (const CByteRange& r : m_done)
        bytes += r.Size();
    // A part's first never moves, so written minus first is what that part has put in the file.
    for (const Part& p : m_parts)
        bytes += p.written - p.first;
    return bytes;
}

std::vector<CByteRange> CPartPlan::OnDisk() const {
    std::vector<CByteRange> ranges;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ranges = m_done;
        for (const Part& p : m_parts) {
            if (p.written > p.first)
                ranges.push_back({p.first, p.written});
        }
    }
    // Sorted and merged outside the lock; touching ranges are joined, so [0, 1 MiB) from disk and
    // a part written from 1 MiB to 2 MiB give [0, 2 MiB).
    std::sort(ranges.begin(), ranges.end(),
              [](const CByteRange& a, const CByteRange& b) { return a.first < b.first; });
    std::vector<CByteRange> merged;
    for (const CByteRange& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// ---- The side file ----

namespace {

constexpr std::string_view kHeading = "Torvane Brenlow parts 1";
constexpr std::string_view kSize = "size ";
// More ranges than any plan makes (each split adds at most one).
constexpr std::size_t kMaxRanges = 10000;

// Digits only, at most 19 of them (no 64-bit overflow).
bool ReadNumber(std::string_view& text, std::uint64_t& value) {
    // No digit at all fails and leading zeros pass; the digits read are removed from `text`,
    // leaving what follows for the caller to check.
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        if (n == 19)
            return false;
        value = value * 10 + static_cast<std::uint64_t>(text[n] - '0');
        ++n;
    }
    text.remove_prefix(n);
    return n > 0;
}

} // namespace

std::string FormatPartsRecord(const CPartsRecord& record) {
    std::string text(kHeading);
    text += "\n";
    text += kSize;
    text += std::to_string(record.total) + "\n";
    for (const CByteRange& r : record.onDisk)
        text += std::to_string(r.first) + " " + std::to_string(r.end) + "\n";
    return text;
}

std::optional<CPartsRecord> ParsePartsRecord(std::string_view text) {
    if (text.size() > kMaxPartsRecordBytes)
        return std::nullopt;
    std::vector<std::string_view> lines;
    // A final newline adds no empty line, as the loop stops once the text is used up; an empty
    // line elsewhere fails as a range, and a carriage return before a newline is dropped.
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    }
    if (lines.size() < 2 || lines.size() - 2 > kMaxRanges || lines[0] != kHeading ||
        lines[1].substr(0, kSize.size()) != kSize)
        return std::nullopt;
    CPartsRecord record;
    std::string_view size = lines[1].substr(kSize.size());
    if (!ReadNumber(size, record.total) || !size.empty())
        return std::nullopt;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        CByteRange r;
        // Each range line is two numbers split by exactly one space; order and bounds are left to
        // PartsRecordFits.
        if (!ReadNumber(line, r.first) || line.empty() || line[0] != ' ')
            return std::nullopt;
        line.remove_prefix(1);
        if (!ReadNumber(line, r.end) || !line.empty())
            return std::nullopt;
        record.onDisk.push_back(r);
    }
    return record;
}

bool PartsRecordFits(const CPartsRecord& record, std::uint64_t known, std::uint64_t fileSize) {
    if (known == 0 || record.total == 0 || !SizeMatches(record.total, known))
        return false;
    const std::uint64_t total = record.total;
    std::uint64_t at = 0;
    // Ranges may touch but not overlap or run back: [0, 4) then [4, 8) fits, [0, 4) then [3, 8)
    // fails; none may reach past the bytes the partial file holds.
    for (const CByteRange& r : record.onDisk) {
        if (r.first >= r.end || r.first < at || r.end > total || r.end > fileSize)
            return false;
        at = r.end;
    }
    return true;
}
