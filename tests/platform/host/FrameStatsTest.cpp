// The frame-time summary: its figures from the times frames were shown, and
// a line for each reporting stretch.
#include "platform/host/FrameStats.h"

#include <gtest/gtest.h>

using platform::host::FrameStats;

TEST(FrameStats, SummarizesTheIntervals) {
    std::vector<s64> intervals(98, 16667);
    intervals.push_back(25000);
    intervals.push_back(40000);
    EXPECT_EQ(FrameStats::summarize("menu", intervals),
              "frame times (menu): 100 frames in 1.70 s, 58.9 fps; mean 16.98, median 16.67, 95% 16.67, "
              "99% 40.00, max 40.00 ms; 2 slower than 20 ms");
    EXPECT_EQ(FrameStats::summarize("none", {}), "");
}

TEST(FrameStats, ReportsEachStretchAndTheWholeRun) {
    FrameStats stats(100000); // a line per 0.1 s of frames
    std::vector<std::string> lines;
    for (s64 frame = 0; frame <= 12; ++frame) {
        const std::string line = stats.frameShown(frame * 20000);
        if (!line.empty())
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("frame times (last stretch): 5 frames in 0.10 s, 50.0 fps", 0), 0u) << lines[0];
    EXPECT_EQ(stats.finish().rfind("frame times (whole run): 12 frames in 0.24 s, 50.0 fps", 0), 0u)
        << stats.finish();
    EXPECT_EQ(FrameStats().frameShown(5), "");
}
