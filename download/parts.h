#pragma once
// The bookkeeping of one movie fetched in parts over several connections,
// and the small record of the bytes on disk that lets a stopped download
// continue with only the missing ones.
//
// A part is a byte range that one connection fetches in order, asking for
// it a piece at a time. A connection that has no part takes one nobody
// fetches, or else takes over the second half of what the part with the
// most bytes still to come has not yet asked for (while that half is worth a
// connection of its own), so all connections stay busy to the end. A split
// never cuts into a piece already asked for: no answer has to be dropped
// half read (closing an answer early costs as much as reading its rest).
// Each part has three marks: `asked`, the end of the piece asked for;
// `claimed`, the bytes its connection has read and is about to write; and
// `written`, the bytes already in the file. Only written bytes count as on
// disk, so the record never names a byte that is not in the file.
//
// Thread-safe: every member may be called from any connection's thread.
#include "download/safe_name.h"

#include <cstddef>
#include <iterator>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes [first, end) of a file.
struct CByteRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t Size() const { return end - first; }
    bool operator==(const CByteRange&) const = default;
};

class CPartPlan {
public:
    // The smallest part worth a connection of its own: below it, the cost of
    // one more request outweighs what it saves.
    static constexpr std::uint64_t kMinPart = 1024 * 1024;

    // A file of `total` bytes of which `onDisk` (sorted, not overlapping,
    // inside the file) are there already; the gaps become parts nobody
    // fetches yet.
    CPartPlan(std::uint64_t total, const std::vector<CByteRange>& onDisk,
              std::uint64_t minPart = kMinPart);

    // A part for a connection that has none: the first one nobody fetches,
    // or else the second half of the busiest part when both halves keep at
    // least the smallest part. -1 when there is nothing left worth taking.
    int Assign();
    // Whether Assign would now find something (a part nobody fetches, or
    // one large enough to split).
    bool HasWork() const;
    // Where the part's connection goes on from, and where the part ends
    // (as it stands now: a split may move the end closer).
    std::uint64_t Next(int part) const;
    std::uint64_t End(int part) const;
    // The part's connection asks for the next `bytes` (fewer at the part's
    // end): the end of that piece, which no split will move below.
    std::uint64_t Ask(int part, std::uint64_t bytes);

    // `bytes` just read by the part's connection, which follow on from
    // Next(part): how many of them belong to the part (the rest lie beyond an
    // end moved by a split, and are dropped); `offset` is where they go.
    std::uint64_t Claim(int part, std::uint64_t bytes, std::uint64_t& offset);
    // The claimed bytes up to `upTo` are in the file.
    void Written(int part, std::uint64_t upTo);
    // The part's connection gives it up (its request failed or was cut):
    // what it claimed but did not write is to be fetched again, by whoever
    // takes the part next.
    void Release(int part);
    bool Finished(int part) const;

    std::uint64_t Total() const { return m_total; }
    // Every byte is in the file.
    bool Complete() const;
    // Bytes in the file (those on disk at the start included).
    std::uint64_t WrittenBytes() const;
    // The ranges in the file, merged and in order.
    std::vector<CByteRange> OnDisk() const;

private:
    struct Part {
        std::uint64_t first, asked, claimed, written, end;
        bool assigned;
    };
    int SplitBusiest();

    const std::uint64_t m_total;
    const std::uint64_t m_minPart;
    mutable std::mutex m_mutex;
    std::vector<CByteRange> m_done; // on disk before the plan began
    std::vector<Part> m_parts;
};

// The side file of a partial download: the file's whole size and the
// ranges on disk, one per line, as text:
//
//   Torvane Brenlow parts 1
//   size 268435456
//   0 1048576
//   4194304 5242880
//
// (each range "first end", end exclusive).
struct CPartsRecord {
    std::uint64_t total = 0;
    std::vector<CByteRange> onDisk;
};

// The record's text.
std::string FormatPartsRecord(const CPartsRecord& record);
// Reads a record; nothing when the text is not one (wrong heading, a line
// that is not two numbers, too many ranges).
std::optional<CPartsRecord> ParsePartsRecord(std::string_view text);
// Whether a record can be trusted for a partial file of `fileSize` bytes
// whose movie's size is known as `known` (see SizeMatches): a size that
// matches, and every range non-empty, in order, apart from the others and
// inside both the movie and the file.
bool PartsRecordFits(const CPartsRecord& record, std::uint64_t known, std::uint64_t fileSize);
// Side files larger than this are not records (and are not read).
inline constexpr std::size_t kMaxPartsRecordBytes = 256 * 1024;
// The side file's name beside the partial file.
inline constexpr wchar_t kPartsSuffix[] = L".parts";
static_assert(std::size(kPartsSuffix) - 1 <= kDerivedNameChars,
              "output names leave room for the side file's ending");
