/*
 * Keeps the time between consecutive shown frames in two lists, one for the whole run and one for
 * the current stretch. frameShown reports and empties the stretch once its intervals add up to
 * reportEvery. summarize turns either list into one line.
 */
#include "platform/host/FrameStats.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace platform::host {

std::string FrameStats::frameShown(s64 now) {
    // The first frame only sets last: an interval needs two frames.
    if (last >= 0) {
        all.push_back(now - last);
        stretch.push_back(now - last);
    }
    last = now;
    // Summed time, not a frame count: with reportEvery at 5 s, the frame that takes the stretch's
    // total to 5 s or more reports.
    if (reportEvery <= 0 || std::accumulate(stretch.begin(), stretch.end(), s64(0)) < reportEvery)
        return {};
    std::string line = summarize("last stretch", stretch);
    stretch.clear();
    return line;
}

std::string FrameStats::finish() const { return summarize("whole run", all); }

std::string FrameStats::summarize(const std::string& label, std::vector<s64> intervals) {
    if (intervals.empty())
        return {};
    std::sort(intervals.begin(), intervals.end());
    const size_t n = intervals.size();
    const s64 total = std::accumulate(intervals.begin(), intervals.end(), s64(0));
    // Nearest rank in the sorted copy: with 10 intervals, 0.5 picks index 5 and 0.99 picks index
    // 9. min keeps the index inside the vector.
    const auto rank = [&](f64 fraction) { return f64(intervals[std::min(n - 1, size_t(fraction * f64(n)))]) / 1000.0; };
    const auto slow = std::count_if(intervals.begin(), intervals.end(), [](s64 us) { return us > 20000; });
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame times (%s): %zu frames in %.2f s, %.1f fps; mean %.2f, median %.2f, 95%% %.2f, 99%% %.2f, "
                  "max %.2f ms; %ld slower than 20 ms",
                  label.c_str(), n, f64(total) / 1e6, total > 0 ? f64(n) * 1e6 / f64(total) : 0.0,
                  f64(total) / f64(n) / 1000.0, rank(0.5), rank(0.95), rank(0.99), f64(intervals.back()) / 1000.0,
                  long(slow));
    return line;
}

} // namespace platform::host
