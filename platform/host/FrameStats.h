#pragma once
// An opt-in summary of the times between shown frames, for measuring the
// frame rate of a normal run: with QX_FRAME_STATS set, the host prints a
// line to standard error at shutdown, and, when the value is a positive
// number of seconds, a line for each such stretch of the run as well.
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace platform::host {

class FrameStats {
public:
    // Every report after this many microseconds of frames (0: only at the end).
    explicit FrameStats(s64 reportEveryMicroseconds = 0) : reportEvery(reportEveryMicroseconds) {}

    // A frame was shown at `now` (microseconds). Returns a report line when
    // a reporting stretch ended with it, else "".
    std::string frameShown(s64 now);
    // The line for the whole run ("" before two frames were shown).
    std::string finish() const;

    // "frame times (label): N frames in S s, F fps; mean / median / 95% / 99%
    // / max in ms; K slower than 20 ms", from intervals in microseconds.
    static std::string summarize(const std::string& label, std::vector<s64> intervals);

private:
    s64 reportEvery;
    s64 last = -1;
    std::vector<s64> all, stretch;
};

} // namespace platform::host
