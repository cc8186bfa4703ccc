#pragma once
// Benchmark timing: milliseconds since a moment, and the median of runs
// (a figure that one slow run on a busy machine does not move).
#include <chrono>
#include <vector>

namespace tb::test {

double MsSince(std::chrono::steady_clock::time_point start);
double Median(std::vector<double> values);

} // namespace tb::test
