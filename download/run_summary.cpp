/*
 * Turns the run's figures into its status line, a taskbar state and taskbar progress. Tick is
 * called again and again with the current time and figures; it keeps a window of samples of time
 * and bytes received, from which Speed measures the rate and the time left is derived, picks the
 * range of movies shown, and holds an error state for a while after each new failure. Reset clears
 * that state for a new run.
 */
#include "download/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::chrono::hours kLongestEstimate{100};
constexpr wchar_t kSeparator[] = L" \u00B7 ";

std::wstring Widen(const char* text) {
    std::wstring wide;
    // Copies each char as it is, which suits the ASCII text snprintf writes here.
    for (const char* p = text; *p; ++p)
        wide.push_back(static_cast<wchar_t>(*p));
    return wide;
}

} // namespace

std::wstring FormatSpeed(double bytesPerSecond) {
    const double speed = std::max(bytesPerSecond, 0.0);
    char text[48];
    // Rounded once, to tenths of a megabyte: a speed that rounds to 1.0 MB/s
    // never shows as 1024 KB/s.
    const double tenths = std::floor(speed * 10.0 / kMiB + 0.5);
    // 1,000,000 bytes a second is 9.54 tenths, rounded to 10, so it shows as 1.0 MB/s; 500,000 is
    // 4.77 tenths, rounded to 5, and shows as 488 KB/s.
    if (tenths >= 10.0) {
        std::snprintf(text, sizeof text, "%.1f MB/s", tenths / 10.0);
    } else {
        std::snprintf(text, sizeof text, "%.0f KB/s", std::floor(speed / kKiB + 0.5));
    }
    return Widen(text);
}

std::wstring FormatTimeLeft(std::chrono::seconds left) {
    const long long total = std::max<long long>(left.count(), 0);
    // 3725 seconds give 1:02:05 and 125 give 2:05; a negative time shows as 0:00.
    const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    return Widen(text);
}

std::optional<std::chrono::seconds> EstimateTimeLeft(std::uint64_t remaining,
                                                     double bytesPerSecond) {
    // Written as a negation so that a NaN speed, like zero or a negative one, gives no estimate.
    if (!(bytesPerSecond > 0.0))
        return std::nullopt;
    const double seconds = std::ceil(static_cast<double>(remaining) / bytesPerSecond);
    // Estimates of 100 hours or more are dropped; 10 MiB left at 1 MiB/s gives 10 seconds, rounded
    // up.
    if (seconds >= std::chrono::duration<double>(kLongestEstimate).count())
        return std::nullopt;
    return std::chrono::seconds(static_cast<long long>(seconds));
}

std::wstring FormatRunSummary(int first, int last, int total, std::optional<double> bytesPerSecond,
                              std::optional<std::chrono::seconds> left, std::uint32_t speedLimit) {
    std::wstring text = L"Downloading " + std::to_wstring(first);
    if (last > first)
        text += L"\u2013" + std::to_wstring(last);
    text += L" of " + std::to_wstring(total);
    if (bytesPerSecond)
        text += kSeparator + FormatSpeed(*bytesPerSecond);
    // With a measured speed the limit follows it, as in "2.5 MB/s of 4.0 MB/s at most"; without
    // one it stands alone after the separator.
    if (speedLimit != 0)
        text += (bytesPerSecond ? L" of " : kSeparator) + FormatSpeed(speedLimit) + L" at most";
    if (left)
        text += kSeparator + FormatTimeLeft(*left) + L" left";
    return text;
}

void CRunSummary::Reset() {
    m_samples.clear();
    m_nFailedSeen = 0;
    m_errorUntil.reset();
}

std::optional<double> CRunSummary::Speed() const {
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const std::chrono::duration<double> span = last.at - first.at;
    if (span < kFirstSpeed || last.received < first.received)
        return std::nullopt;
    return static_cast<double>(last.received - first.received) / span.count();
}

CRunDisplay CRunSummary::Tick(Clock::time_point now, const CRunFigures& figures) {
    // A counter that went back belongs to something else: measure afresh.
    if (!m_samples.empty() &&
        (figures.received < m_samples.back().received || now < m_samples.back().at))
        m_samples.clear();
    m_samples.push_back({now, figures.received});
    // The oldest sample kept is the last one at least a window old, so the
    // speed always spans the whole window once the run is that old.
    while (m_samples.size() > 2 && now - m_samples[1].at >= kWindow)
        m_samples.pop_front();

    CRunDisplay display;
    if (figures.nTotal <= 0)
        return display; // nothing queued: the run ends without a word
    const std::optional<double> speed = Speed();
    std::optional<std::chrono::seconds> left;
    if (speed && figures.nRemainingKnown > 0)
        left = EstimateTimeLeft(figures.remaining, *speed);
    // Without explicit running bounds the range ends at the position and reaches back over the
    // running movies: position 5 with 3 running shows 3–5.
    int last = std::clamp(figures.nPosition, 1, figures.nTotal);
    int first = std::clamp(last - figures.nRunning + 1, 1, last);
    if (figures.nLastRunning > 0) {
        last = std::clamp(figures.nLastRunning, 1, figures.nTotal);
        first = std::clamp(figures.nFirstRunning, 1, last);
    }
    display.text = FormatRunSummary(first, last, figures.nTotal, speed, left, figures.speedLimit);

    // Only a rise in the failure count starts the error time; a lower count just becomes the new
    // mark.
    if (figures.nFailed > m_nFailedSeen)
        m_errorUntil = now + kErrorShown;
    m_nFailedSeen = figures.nFailed;
    display.state =
        m_errorUntil && now < *m_errorUntil ? TaskbarState::Error : TaskbarState::Normal;
    // Each movie counts as 100 progress units, and done is capped at that total.
    display.total = static_cast<std::uint64_t>(figures.nTotal) * 100;
    display.done = std::min(figures.percentDone, display.total);
    return display;
}
