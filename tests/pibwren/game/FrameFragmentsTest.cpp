// The fragment-shader runs of a frame of play in the game's window, as
// OpenGL's pipeline statistics count them: a 2D frame needs about one
// screen of scene, the world effect's pass and the output filter's copy at
// High, and about one screen of scene and the HUD at Medium; passes whose
// work nothing on screen shows are not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/DriverLeaks.h"
#include "tests/support/LevelOnScreen.h"

namespace {

TEST(FrameFragmentsTest, CreepyCastleShadesWithinItsCeiling) {
    const struct {
        const char* effects;
        s32 level;
        u64 ceiling; // fragment-shader runs per frame
    } cases[] = {
        {"High", qx::test::EFFECTS_HIGH, 2200000},
        {"Medium", qx::test::EFFECTS_MEDIUM, 1050000},
    };
    const qx::test::ShownLevel& castle = qx::test::SHOWN_LEVELS[3];
    ASSERT_EQ(std::string(castle.source), "CreepyCastle/07_CreepyCastle");
    const qx::app::Size window = qx::test::gameBackBuffer(false);
    ASSERT_EQ(window.width * window.height, 880 * 660);

    qx::test::IgnoreDriverLeaks leaks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effects);
        // Started from the command line, Pib standing.
        qx::test::LevelOnScreen level(QX_BINARY_DIR "/data", castle, window.width, window.height, c.level,
                                      qx::test::LevelOnScreen::TEST);
        if (level.noOpenGL)
            GTEST_SKIP() << level.error;
        ASSERT_EQ(level.error, "");
        if (!level.countsFragments())
            GTEST_SKIP() << "the OpenGL driver counts no fragment-shader runs";
        u64 most = 0;
        for (s32 i = 0; i < 4; ++i) {
            ASSERT_TRUE(level.frame());
            most = std::max(most, level.lastFragments);
        }
        EXPECT_GT(most, u64(window.width * window.height)) << "the whole screen is shaded at least once";
        EXPECT_LE(most, c.ceiling);
    }
}

} // namespace
