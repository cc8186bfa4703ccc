#pragma once
// The bodies the download tests serve from the stand-in site and read back:
// a byte pattern that never repeats at a block or part size, so a byte at the
// wrong offset shows, and the faults that cut or slow a served body.
#include "standin/server.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tb::test {

inline std::string Pattern(std::uint64_t offset, std::size_t count) {
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<char>((offset + i) * 13 + (offset + i) / 4099);
    return s;
}

inline standin::BodyFiller PatternFiller() {
    return [](std::uint64_t offset, char* out, std::size_t count) {
        const std::string s = Pattern(offset, count);
        std::copy(s.begin(), s.end(), out);
    };
}

inline standin::FaultSpec FaultOf(standin::Fault kind, std::uint64_t afterBytes = 0,
                                  std::size_t pieceBytes = 1,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(5),
                                  int times = -1) {
    standin::FaultSpec fault;
    fault.kind = kind;
    fault.afterBytes = afterBytes;
    fault.pieceBytes = pieceBytes;
    fault.delay = delay;
    fault.times = times;
    return fault;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tb::test
