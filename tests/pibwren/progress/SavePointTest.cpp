#include <gtest/gtest.h>

#include <vector>

#include "pibwren/progress/SavePoint.h"

using pibwren::progress::SavePoint;

TEST(SavePointTest, EveryBlockIsKeptAndReadsBackInOrder) {
    SavePoint point;
    // Far beyond what a small level needs: nothing is dropped.
    const std::vector<u8> big(13000, 7), more(20000, 9);
    EXPECT_EQ(point.write(big.data(), 13000), 0u); // idle: nothing
    point.begin(SavePoint::MODE_WRITE, 100);
    EXPECT_EQ(point.write(big.data(), 13000), 13000u);
    EXPECT_EQ(point.write(more.data(), 20000), 20000u);
    EXPECT_EQ(point.getCursor(), 33000u);
    point.finish();
    EXPECT_EQ(point.size(), 33000u);

    point.begin(SavePoint::MODE_READ);
    std::vector<u8> a(13000), b(20000);
    EXPECT_EQ(point.write(big.data(), 1), 0u); // reading: no writes
    EXPECT_EQ(point.read(a.data(), 13000), 13000u);
    EXPECT_EQ(point.read(b.data(), 20000), 20000u);
    EXPECT_EQ(a, big);
    EXPECT_EQ(b, more);
    // Past the end: skipped, the cursor stays and the target is untouched.
    u32 value = 5;
    EXPECT_EQ(point.read(&value, 4), 0u);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(point.getCursor(), 33000u);

    // Writing again starts afresh.
    point.begin(SavePoint::MODE_WRITE);
    EXPECT_EQ(point.write(&value, 4), 4u);
    EXPECT_EQ(point.size(), 4u);
}
