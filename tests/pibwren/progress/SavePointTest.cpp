#include <gtest/gtest.h>

#include <vector>

#include "pibwren/progress/SavePoint.h"

using pibwren::progress::SavePoint;

TEST(SavePointTest, BlocksFitWholeOrNotAtAllAndReadBackInOrder) {
    SavePoint point;
    const std::vector<u8> big(13000, 7), small(999, 9), tooBig(1000, 1);
    EXPECT_EQ(point.write(big.data(), 13000), 0u); // idle: nothing
    point.begin(SavePoint::MODE_WRITE);
    EXPECT_EQ(point.write(big.data(), 13000), 13000u);
    EXPECT_EQ(point.write(tooBig.data(), 1000), 0u); // would reach 14000
    EXPECT_EQ(point.getCursor(), 13000u);
    EXPECT_EQ(point.write(small.data(), 999), 999u); // ends at 13999
    EXPECT_EQ(point.write(small.data(), 1), 0u);

    point.begin(SavePoint::MODE_READ);
    std::vector<u8> a(13000), b(999);
    EXPECT_EQ(point.write(big.data(), 1), 0u); // reading: no writes
    EXPECT_EQ(point.read(a.data(), 13000), 13000u);
    EXPECT_EQ(point.read(b.data(), 999), 999u);
    EXPECT_EQ(a, big);
    EXPECT_EQ(b, small);
}
