// The per-world tile decoration on small fixture levels.
#include "pibwren/gamelayers/TileDecoration.h"

#include <gtest/gtest.h>

using namespace pibwren;
using pibwren::gamelayers::decorateTiles;
using Bytes = std::vector<u8>;

namespace {

// Layers of width x height from their bytes.
std::vector<levels::TileLayerDataPtr> level(s32 width, s32 height, const std::vector<Bytes>& layers) {
    // Builds one TileLayerData per byte vector, all of the same size; the bytes are taken as given
    // and not checked against width * height.
    std::vector<levels::TileLayerDataPtr> out;
    for (const Bytes& b : layers) {
        auto l = std::make_shared<levels::TileLayerData>();
        l->width = width;
        l->height = height;
        l->size = width * height;
        l->data = b;
        out.push_back(l);
    }
    return out;
}

std::vector<Bytes> bytesOf(const std::vector<levels::TileLayerDataPtr>& layers) {
    std::vector<Bytes> out;
    for (const auto& l : layers) out.push_back(l->data);
    return out;
}

// Decorates with its own generator seeded from seed, so a result depends only on the input and the
// seed, and returns every layer's bytes afterwards.
std::vector<Bytes> decorated(s32 world, s32 width, s32 height, const std::vector<Bytes>& layers, u32 seed = 1) {
    auto l = level(width, height, layers);
    qx::math::Random random(seed);
    decorateTiles(l, world, random);
    return bytesOf(l);
}

bool within(u8 v, s32 low, s32 high) { return v >= low && v <= high; }

TEST(TileDecoration, FixedRulesOfEachWorld) {
    struct Case {
        const char* what;
        s32 world, width, height;
        // One byte vector per layer, row by row, so cell (column, row) is at row * width + column.
        std::vector<Bytes> in, out;
    } cases[] = {
        {"forest: tile 5 alternates across rows and layers", 1, 2, 2,
         {{5, 5, 5, 0}, {0, 5, 0, 0}},
         {{5, 32, 5, 0}, {0, 32, 0, 0}}},
        {"castle: a pillar top grows above from layer 2 on", 2, 2, 2,
         {{0, 0, 29, 30}, {0, 0, 0, 0}, {0, 0, 29, 30}, {0, 0, 30, 0}},
         {{0, 0, 29, 30}, {0, 0, 0, 0}, {23, 24, 29, 30}, {24, 0, 30, 0}}},
        {"sewer: walls by row and column", 3, 4, 4,
         {{0, 0, 0, 59, 0, 0, 60, 91, 64, 188, 0, 0, 0, 0, 191, 0}},
         {{0, 0, 0, 59, 0, 0, 94, 91, 128, 189, 0, 0, 0, 0, 190, 0}}},
        {"sewer: a plant goes to the last layer free above its tile", 3, 1, 2,
         {{0, 0}, {0, 0}, {7, 4}, {0, 0}},
         {{0, 0}, {0, 0}, {7, 4}, {22, 0}}},
        {"sewer: no plants below layer 2 or in row 0", 3, 1, 2,
         {{0, 4}, {0, 4}},
         {{0, 4}, {0, 4}}},
        {"bubble: platform runs of two and one with their edges", 4, 8, 3,
         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 205, 205, 0, 205, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {{172, 175, 176, 172, 173, 174, 0, 0, 204, 207, 208, 204, 205, 206, 0, 0, 236, 239, 240, 236, 237, 238, 0,
           0}}},
        {"bubble: a run of three in the only row writes nothing above or below", 4, 4, 1,
         {{205, 205, 205, 0}},
         {{210, 211, 212, 209}}},
        {"bubble: odd rows shift by 64 and 32, tops grow above", 4, 3, 2,
         {{0, 0, 0, 36, 49, 9}},
         {{0, 0, 72, 100, 81, 9}}},
        {"lab: one layer only has its tiles 102 rewritten", 5, 3, 1,
         {{2, 3, 50}},
         {{2, 3, 50}}},
        {"no rules outside worlds 1 to 5", 6, 2, 1,
         {{5, 205}},
         {{5, 205}}},
    };
    // In the castle case, layer 2's 29 and 30 in row 1 put 23 and 24 above them in row 0, and
    // layer 3's lone 30 puts 24 above it, while the same bytes in layer 0 stay as they are.
    for (const Case& c : cases) EXPECT_EQ(decorated(c.world, c.width, c.height, c.in), c.out) << c.what;
}

TEST(TileDecoration, RandomRulesStayInTheirRanges) {
    // Forty seeds exercise the random picks; each check must hold for whatever value was drawn.
    for (u32 seed = 1; seed <= 40; ++seed) {
        // Forest: 8 and 9 side by side take neighbouring variants; 2 then 3
        // take one pair; a gap in layer 2 above water becomes a reed.
        auto f = decorated(1, 4, 2, {{8, 9, 2, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 6, 0, 0, 0}}, seed);
        ASSERT_TRUE(within(f[0][0], 193, 200) && within(f[0][1], 225, 232));
        // The right tile is one variant ahead, wrapping at 8: a left 200 (offset 7) needs a right
        // 225 (offset 0).
        EXPECT_EQ((f[0][0] - 193 + 1) % 8, f[0][1] - 225);
        // 2 takes an odd byte from 109 to 115 and 3 the byte after it, so the two stay a pair.
        ASSERT_TRUE(within(f[0][2], 109, 115) && f[0][2] % 2 == 1);
        EXPECT_EQ(f[0][3], f[0][2] + 1);
        // The 6 sits in layer 2 at row 1, column 0; the reed goes into layer 2 above it, and layer
        // 1 stays empty there.
        EXPECT_EQ(f[1][0], 0);
        EXPECT_TRUE(within(f[2][0], 117, 125));

        // Castle: a pair right of a 6 becomes one of the twelve pairs or stays.
        auto c = decorated(2, 2, 1, {{6, 5}}, seed);
        EXPECT_TRUE((c[0] == Bytes{6, 5}) || (within(c[0][0], 132, 231) && c[0][1] == c[0][0] + 1));

        // Sewer: a brick and the cap below it follow each other.
        auto s = decorated(3, 1, 2, {{11, 12}}, seed);
        const Bytes bricks = {10, 11, 36, 37}, caps = {12, 13, 68, 69};
        auto at = std::find(bricks.begin(), bricks.end(), s[0][0]);
        ASSERT_NE(at, bricks.end());
        // The cap must be the one at the brick's position in its list: a brick 36 above needs cap
        // 68 below.
        EXPECT_EQ(s[0][1], caps[size_t(at - bricks.begin())]);

        // Bubble: rock 4 by row parity; coral 86.
        auto b = decorated(4, 2, 2, {{4, 86, 4, 0}}, seed);
        EXPECT_TRUE(within(b[0][0], 161, 171));
        EXPECT_TRUE(within(b[0][1], 225, 233));
        // The 4 in row 0 and the 4 in row 1 take different ranges, and the row 1 pick must be odd.
        EXPECT_TRUE(within(b[0][2], 193, 201) && b[0][2] % 2 == 1);

        // Lab: layer 0 panels and layer 1 details.
        auto l = decorated(5, 3, 1, {{102, 2, 0}, {2, 3, 50}}, seed);
        // Layer 0's 102 becomes a byte among the first four of a block of 16, that is 103 to 106
        // or 119 to 122.
        EXPECT_TRUE(within(l[0][0], 103, 122) && (l[0][0] - 103) % 16 < 4);
        EXPECT_EQ(l[0][1], 2);
        EXPECT_TRUE(within(l[1][0], 133, 248) && (l[1][0] - 133) % 16 < 4);
        // Layer 1's 3 and 50 change here, while the one-layer lab case leaves the same bytes
        // alone.
        EXPECT_TRUE(within(l[1][1], 137, 140));
        EXPECT_TRUE(within(l[1][2], 153, 156));
    }
}

TEST(TileDecoration, HighTilesOfLayerThreeBecomePlatformsInTheBubbleWorld) {
    // A marker 250 in layer 0 puts a platform into layer 3, decorated in turn.
    auto b = decorated(4, 3, 1, {{0, 250, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // The marker at column 1 yields a platform across all three columns of layer 3.
    EXPECT_EQ(b[3], (Bytes{204, 205, 206}));
    // With three layers nothing happens.
    EXPECT_EQ(decorated(4, 3, 1, {{0, 250, 0}, {0, 0, 0}, {0, 0, 0}})[0], (Bytes{0, 250, 0}));
}

TEST(TileDecoration, SameLevelLooksTheSameEveryTime) {
    const std::vector<Bytes> in = {{2, 3, 8, 9, 10, 11, 12, 13, 19, 22, 0, 0}, {0, 0, 0, 0, 0, 0, 5, 6, 7, 0, 0, 0}};
    auto first = level(6, 2, in), second = level(6, 2, in);
    decorateTiles(first, 1);
    const u32 afterFirst = qx::math::Random::getStatic().getNext();
    decorateTiles(second, 1);
    // A draw from the static generator between the two calls does not change the second result, so
    // the default decoration does not depend on where that generator stands.
    EXPECT_EQ(bytesOf(first), bytesOf(second));
    EXPECT_NE(bytesOf(first), in);
    // The shared generator does not stay on the decoration's sequence.
    qx::math::Random fixed(gamelayers::DECORATION_SEED);
    auto third = level(6, 2, in);
    decorateTiles(third, 1, fixed);
    // Had the default form left the static generator on the DECORATION_SEED sequence, its next
    // value would equal fixed's next value after decorating the same level.
    EXPECT_NE(afterFirst, fixed.getNext());
}

} // namespace
