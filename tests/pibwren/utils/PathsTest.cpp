/*
 * Tests the path helpers: the fixed roots and folders that initPaths sets up, the winter date
 * window, and which relative names from data files isSafeDataPath accepts.
 */
#include <gtest/gtest.h>

#include "pibwren/utils/Paths.h"

using namespace pibwren::utils;

namespace {

// Sets only the year, month and day of a DateTime.
qx::system::DateTime date(s32 year, s32 month, s32 day) {
    qx::system::DateTime d;
    d.setYear(year);
    d.setMonth(month);
    d.setDay(day);
    return d;
}

} // namespace

TEST(PathsTest, RootsAndFolders) {
    initPaths();
    EXPECT_TRUE(arePathsReady());
    EXPECT_EQ(getDataRoot(), "");
    EXPECT_EQ(getSaveRoot(), "savedata/");
    EXPECT_EQ(getAnimDataPath(), "animdata/");
    EXPECT_EQ(getSpritesFolder(), "sprites/");
    EXPECT_EQ(getTilesFolder(), "tiles/");
}

TEST(PathsTest, WinterSeasonRunsFromFirstDecemberToSecondJanuary) {
    // Winter covers 1 December to 2 January inclusive, across the turn of the year.
    const struct {
        s32 month, day;
        bool winter;
    } cases[] = {{11, 30, false}, {12, 1, true}, {12, 31, true}, {1, 1, true},
                 {1, 2, true},    {1, 3, false}, {2, 1, false},  {6, 15, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isWinterSeason(date(2026, c.month, c.day)), c.winter) << c.month << "/" << c.day;
}

TEST(PathsTest, NamesFromDataFilesStayBelowTheDataRoot) {
    // Only a whole ".." component is refused, with either slash as separator, so dots inside names
    // such as "b..c" or "..foo" pass. Empty, slash-rooted, backslash-rooted and drive-letter paths
    // fail.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {{"ForestFalls/tiles", true},  {"a/b..c/d.xml", true},  {"..foo", true},
                 {"", false},                  {"/etc/passwd", false},  {"\\share\\x", false},
                 {"C:/x", false},              {"../secret", false},    {"a/../../b", false},
                 {"a\\..\\b", false},          {"a/..", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSafeDataPath(c.path), c.safe) << c.path;
}
