/*
 * Checks the level identifier: its default and hidden values, the name tables for worlds and level
 * kinds, how ids compare and sort, and the file path each kind of level maps to. Paths for
 * standard and bonus levels of the first world depend on the day passed in. The date helper builds
 * days in one fixed year, and most cases pass an early-summer day, outside the winter season.
 */
#include <gtest/gtest.h>

#include <set>

#include "pibwren/levels/LevelID.h"
#include "pibwren/utils/Paths.h"

using namespace pibwren::levels;

namespace {

// Only month and day vary; the year is fixed, so cases differ only in the day of the year.
qx::system::DateTime date(s32 month, s32 day) {
    qx::system::DateTime d;
    d.setYear(2026);
    d.setMonth(month);
    d.setDay(day);
    return d;
}

// Builds an id with a path and then overwrites profile, since the four-argument constructor used
// here takes no profile.
LevelID id(s32 world, s32 number, s32 type, s32 profile = NO_PROFILE, const std::string& path = "") {
    LevelID result(world, number, type, path);
    result.profile = profile;
    return result;
}

class LevelIDTest : public ::testing::Test {
protected:
    void SetUp() override { pibwren::utils::initPaths(); }
};

} // namespace

TEST_F(LevelIDTest, DefaultAndHiddenValues) {
    const LevelID none;
    EXPECT_EQ(none.world, -1);
    EXPECT_EQ(none.levelNumber, 0);
    EXPECT_EQ(none.levelType, LEVEL_STANDARD);
    EXPECT_EQ(none.profile, 5);
    EXPECT_EQ(none.path, "");
    const LevelID hidden = LevelID::hiddenLevel();
    // The hidden level is bonus level 6 of world 5; its bonus path uses the TestLab folder and a
    // two-digit number.
    EXPECT_EQ(hidden, id(5, 6, LEVEL_BONUS));
    EXPECT_EQ(getLevelPath(hidden, date(6, 1)), "maps/bonus/TestLab/06");
    const LevelID test(3, 0, LEVEL_TEST, "my/level");
    // A test level built with the constructor gets NO_PROFILE, while the default-built id above
    // holds 5.
    EXPECT_EQ(test.profile, NO_PROFILE);
}

TEST_F(LevelIDTest, NameTables) {
    const char* worlds[] = {"forestfalls", "creepycastle", "slimysewer", "bubblebarrage", "testlab"};
    for (s32 w = 1; w <= 5; ++w) {
        EXPECT_STREQ(getWorldName(w), worlds[w - 1]);
        EXPECT_EQ(getWorldFromName(worlds[w - 1]), w);
    }
    // World numbers outside 1..5 fall back to the first name. A capitalised name and an empty name
    // both give world 1.
    EXPECT_STREQ(getWorldName(0), "forestfalls");
    EXPECT_STREQ(getWorldName(6), "forestfalls");
    EXPECT_EQ(getWorldFromName("Forestfalls"), 1);
    EXPECT_EQ(getWorldFromName(""), 1);

    const char* kinds[] = {"standard", "cut-scene", "bonus", "local", "online", "test"};
    for (s32 k = 0; k <= 5; ++k) {
        EXPECT_STREQ(getLevelTypeName(k), kinds[k]);
        EXPECT_EQ(getLevelTypeFromName(kinds[k]), k);
    }
    // Kinds outside 0..5 are named INVALID; names are matched exactly, so cutscene without the
    // hyphen and a capitalised Standard both give 7.
    EXPECT_STREQ(getLevelTypeName(-1), "INVALID");
    EXPECT_STREQ(getLevelTypeName(6), "INVALID");
    EXPECT_EQ(getLevelTypeFromName("cutscene"), 7);
    EXPECT_EQ(getLevelTypeFromName("Standard"), 7);
}

TEST_F(LevelIDTest, EqualityIgnoresPathAndOrderIgnoresProfile) {
    // Equality compares world, number, kind and profile, but not path.
    EXPECT_EQ(id(1, 3, 0, 0, "a"), id(1, 3, 0, 0, "b"));
    EXPECT_NE(id(1, 3, 0, 0), id(1, 3, 0, 2));
    EXPECT_NE(id(1, 3, 0), id(1, 3, 2));

    std::set<LevelID> keys = {id(1, 3, 0, 0)};
    // The set orders by kind, world and number only, so an id differing just in profile and path
    // counts as a duplicate and is not inserted, even though == says the two differ.
    EXPECT_FALSE(keys.insert(id(1, 3, 0, 2, "x")).second);

    // Kind first (signed), then world (signed), then level number (unsigned).
    const LevelID ordered[] = {id(5, 1, -1), id(-1, 9, 0), id(2, 1, 0), id(2, 2, 0),
                               id(2, -1, 0), id(1, 1, 1), id(1, 0, 2)};
    // Kind -1 sorts first because kinds compare signed. Number -1 sorts after 2 because numbers
    // compare unsigned, which turns -1 into the largest value.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
}

TEST_F(LevelIDTest, LevelPathsByKind) {
    // A day outside the winter season, so the first world uses its plain folder.
    const auto summer = date(6, 1);
    const struct {
        LevelID level;
        const char* path;
    } cases[] = {
        {id(1, 1, LEVEL_STANDARD), "maps/ForestFalls/01_ForestFalls"},
        {id(1, 2, LEVEL_STANDARD), "maps/ForestFalls/01a_ForestFalls_learn_bridgebuilder"},
        {id(1, 8, LEVEL_STANDARD), "maps/ForestFalls/06a_ForestFalls_learn_freezeomatic"},
        {id(1, 19, LEVEL_STANDARD), "maps/ForestFalls/h7_ForestFalls"},
        {id(1, 20, LEVEL_STANDARD), ""},
        {id(1, 0, LEVEL_STANDARD), ""},
        {id(2, 4, LEVEL_STANDARD), "maps/CreepyCastle/02a_CreepyCastle_learn_ghosttrap"},
        {id(2, 19, LEVEL_STANDARD), "maps/CreepyCastle/h7_CreepyCastle"},
        {id(3, 1, LEVEL_STANDARD), "maps/SlimySewer/00a_SlimySewer_learn_snailsucker"},
        {id(3, 21, LEVEL_STANDARD), "maps/SlimySewer/h9_SlimySewer"},
        {id(3, 22, LEVEL_STANDARD), ""},
        {id(4, 5, LEVEL_STANDARD), "maps/BubbleBarrage/03a_BubbleBarrage_learn_freezomatic"},
        {id(4, 18, LEVEL_STANDARD), "maps/BubbleBarrage/h6_BubbleBarrage"},
        {id(4, 19, LEVEL_STANDARD), ""},
        {id(5, 3, LEVEL_STANDARD), "maps/TestLab/03_TestLab"},
        {id(6, 1, LEVEL_STANDARD), ""},
        {id(1, 0, LEVEL_CUTSCENE), "maps/cutscenes/enter_forestfalls"},
        {id(4, 0, LEVEL_CUTSCENE), "maps/cutscenes/enter_bubblebarrage"},
        {id(0, 0, LEVEL_CUTSCENE), ""},
        {id(2, 3, LEVEL_BONUS), "maps/bonus/CreepyCastle/03"},
        {id(4, 9, LEVEL_BONUS), "maps/bonus/BubbleBarrage/09"},
        {id(4, 10, LEVEL_BONUS), "maps/bonus/BubbleBarrage/10"},
        {id(1, 1, LEVEL_BONUS), "maps/bonus/ForestFalls/01"},
        {id(7, 1, LEVEL_BONUS), ""},
        {id(1, 7, LEVEL_LOCAL, 1), "savedata/profile2/levels/7"},
        {id(1, 1, LEVEL_LOCAL, 3), "savedata/profile4/levels/1"},
        {id(1, 12, LEVEL_ONLINE), "savedata/global/levels/12"},
        {id(3, 0, LEVEL_TEST, NO_PROFILE, "tests/mine"), "tests/mine"},
        {id(1, 1, 6), ""},
        {id(1, 1, -1), ""},
    };
    // Standard cases show 19 as valid and 20 as empty for world 1, 21 and 22 for world 3, and 18
    // and 19 for world 4; number 0 is empty. Cut-scenes use the lower-case world name, and bonus
    // numbers get two digits. Local levels use the folder for profile plus one, so profile 1 is
    // profile2. Online levels use the global folder, test levels keep their own path, and other
    // kinds give an empty path.
    for (const auto& c : cases)
        EXPECT_EQ(getLevelPath(c.level, summer), c.path)
            << c.level.world << "/" << c.level.levelNumber << "/" << c.level.levelType;
    // The shoebox path appends _shoebox.xml to the level's own path.
    EXPECT_EQ(getShoeboxPath(id(3, 0, LEVEL_TEST, NO_PROFILE, "t/x")), "t/x_shoebox.xml");
}

TEST_F(LevelIDTest, FirstWorldLoadsItsWinterFormInTheSeason) {
    // The cases bracket both edges of the season: the day before it starts, its first day, its
    // last day, and the first day after it.
    const struct {
        s32 month, day;
        const char* folder;
    } cases[] = {{11, 30, "ForestFalls"}, {12, 1, "ForestFalls_snow"}, {1, 2, "ForestFalls_snow"},
                 {1, 3, "ForestFalls"}};
    for (const auto& c : cases) {
        const auto today = date(c.month, c.day);
        // Only the folder changes; the file name keeps the plain world name.
        EXPECT_EQ(getLevelPath(id(1, 2, LEVEL_STANDARD), today),
                  std::string("maps/") + c.folder + "/01a_ForestFalls_learn_bridgebuilder");
        EXPECT_EQ(getLevelPath(id(1, 4, LEVEL_BONUS), today), std::string("maps/bonus/") + c.folder + "/04");
        // Other worlds and kinds keep their one form.
        EXPECT_EQ(getLevelPath(id(2, 1, LEVEL_STANDARD), today), "maps/CreepyCastle/01_CreepyCastle");
        EXPECT_EQ(getLevelPath(id(1, 0, LEVEL_CUTSCENE), today), "maps/cutscenes/enter_forestfalls");
    }
}
