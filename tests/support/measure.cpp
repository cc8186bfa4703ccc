/*
 * Timing helpers: elapsed milliseconds and a median.
 */
#include "support/measure.h"

#include <algorithm>

namespace tb::test {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle: {3,1,2,4} gives 3.
    return values[values.size() / 2];
}

} // namespace tb::test
