// The frame limiter's deadlines: one frame time after the previous one,
// whatever the frame cost after its wait; a resynchronisation instead of a
// hurry after a stall.
#include "qx/app/FramePacer.h"

#include <vector>

#include <gtest/gtest.h>

using qx::app::FramePacer;

namespace {

constexpr s64 kPeriod = 16667; // 60 frames per second

// Runs frames whose work (before the wait) and present (after it) cost the
// given microseconds; returns the moments the frames were shown.
std::vector<s64> showTimes(const std::vector<s64>& work, s64 present) {
    FramePacer pacer;
    std::vector<s64> shown;
    s64 now = 1000000;
    for (const s64 cost : work) {
        now += cost;
        const s64 deadline = pacer.nextDeadline(now, kPeriod);
        if (deadline > now)
            now = deadline; // the wait
        shown.push_back(now);
        now += present;
    }
    return shown;
}

std::vector<s64> intervals(const std::vector<s64>& times) {
    std::vector<s64> out;
    for (size_t i = 1; i < times.size(); ++i)
        out.push_back(times[i] - times[i - 1]);
    return out;
}

} // namespace

TEST(FramePacer, DeadlinesFollowOneFrameTimeApart) {
    FramePacer pacer;
    EXPECT_EQ(pacer.nextDeadline(500, kPeriod), 500); // the first frame at once
    EXPECT_EQ(pacer.nextDeadline(3000, kPeriod), 500 + kPeriod);
    EXPECT_EQ(pacer.nextDeadline(17000, kPeriod), 500 + 2 * kPeriod); // a little late: the cadence holds
    EXPECT_EQ(pacer.nextDeadline(33900, kPeriod), 500 + 3 * kPeriod);
    pacer.reset();
    EXPECT_EQ(pacer.nextDeadline(90000, kPeriod), 90000);
    EXPECT_EQ(pacer.nextDeadline(90000, 33333), 90000 + 33333); // half rate: a longer step
}

TEST(FramePacer, ThePresentsCostDoesNotLengthenTheFrames) {
    // Work of 5 to 12 ms and a present of 4 ms: every frame still fits.
    const std::vector<s64> work = {5000, 12000, 8000, 5000, 12000, 9000, 7000, 5000, 11000, 6000};
    for (const s64 step : intervals(showTimes(work, 4000)))
        EXPECT_EQ(step, kPeriod);
}

TEST(FramePacer, FarBehindItStartsAgainInsteadOfHurrying) {
    struct Case {
        const char* what;
        std::vector<s64> work;
        std::vector<s64> steps;
    };
    const Case cases[] = {
        // One 30 ms stall: shown when ready, then a full frame time again.
        {"stall", {2000, 2000, 30000, 2000, 2000}, {kPeriod, 30000, kPeriod, kPeriod}},
        // 2 ms late: shown at once and back on the cadence with the next.
        {"slightly late", {2000, 2000, 18667, 2000, 2000}, {kPeriod, 18667, kPeriod - 2000, kPeriod}},
        // Frames that never fit keep their own pace, never shorter.
        {"too slow", {20000, 20000, 20000, 20000, 20000, 20000}, {20000, 20000, 20000, 20000, 20000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intervals(showTimes(c.work, 0)), c.steps) << c.what;
}

TEST(FramePacer, NoCadenceWithoutAPeriod) {
    FramePacer pacer;
    EXPECT_EQ(pacer.nextDeadline(100, 0), 100);
    EXPECT_EQ(pacer.nextDeadline(200, 0), 200);
    EXPECT_EQ(pacer.nextDeadline(300, kPeriod), 300); // starts afresh
}
