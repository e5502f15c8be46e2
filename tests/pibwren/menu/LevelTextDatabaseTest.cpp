/*
 * Checks how LevelTextDatabase reads a level-text XML file and answers lookups from it. SetUp
 * places the fixture in an in-memory data file system under "localization/leveltext.xml", so each
 * test must build its database and call load only after SetUp has run. The first test inspects the
 * per-world `standard` and `bonus` maps directly. The second test queries through LevelID values
 * built by the `level` helper. The third test shows what lookups return when loading fails.
 */
#include <gtest/gtest.h>

#include "pibwren/menu/LevelTextDatabase.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace pibwren::menu;
using pibwren::levels::LevelID;
namespace levels = pibwren::levels;

namespace {

// Each element covers one reading rule. There is a repeated number 3, flag values that are neither
// "true" nor "false", an element that is not named "level", an entry with a number and nothing
// else, and a number that is not numeric or is absent. There is also a bonus nested inside a
// bonus, a world name in the wrong case, a world name the database does not know, and a non-world
// element that carries a known world name.
const char* const kFixture = R"(<?xml version="1.0"?>
<leveltext>
  <world name="slimysewer">
    <level number="2" title="S2" text="S2_TEXT" music="SlimySewer1"/>
    <level number="3" title="FIRST" allow_wildcard="false" learn_level="true"/>
    <level number="3" title="SECOND" allow_wildcard="true"/>
    <level number="4" allow_wildcard="yes" learn_level="true"/>
    <level number="5" learn_level="maybe" allow_wildcard="false"/>
    <anything number="6" title="S6"/>
    <level number="7"/>
    <level number="x" title="BAD"/>
    <level title="NO_NUMBER"/>
    <bonus>
      <level number="2" title="B2" text="B2_TEXT" music="Title"/>
      <bonus>
        <level number="8" learn_level="true"/>
      </bonus>
    </bonus>
  </world>
  <world name="SlimySewer">
    <level number="9" title="WRONG_CASE"/>
  </world>
  <world name="moon">
    <level number="1" title="MOON"/>
  </world>
  <notaworld name="testlab">
    <level number="1" title="NOT_A_WORLD"/>
  </notaworld>
  <world name="testlab">
    <level number="1" title="LAB" text="LAB_TEXT" allow_wildcard="false"/>
  </world>
</leveltext>
)";

class LevelTextDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating the file system as DATA_FILE_SYSTEM is what lets `load` find the path given by
        // the tests; TearDown drops it again so no test sees another's files.
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        files->addFile("localization/leveltext.xml", kFixture);
    }
    void TearDown() override { files.reset(); }
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

// Builds an id with an empty path; the profile defaults to NO_PROFILE, which the "local without
// profile" case relies on to get no entry.
LevelID level(s32 world, s32 number, s32 type, s32 profile = levels::NO_PROFILE) {
    LevelID id(world, number, type, "");
    id.profile = profile;
    return id;
}

} // namespace

TEST_F(LevelTextDatabaseTest, ReadsEntriesByTheFileRules) {
    LevelTextDatabase db;
    ASSERT_TRUE(db.load("localization/leveltext.xml"));
    // The maps are indexed from zero while LevelID worlds count from one: lookups of slimysewer
    // use world 3 and read index 2, and testlab is world 5 at index 4.
    const auto& sewer = db.standard[2];
    EXPECT_EQ(sewer.at(3).title, "FIRST"); // the first element of a number wins
    EXPECT_FALSE(sewer.at(3).allowWildcard);
    EXPECT_TRUE(sewer.at(3).learnLevel);
    // A bad "allow_wildcard" reads false and takes the learn mark with it.
    EXPECT_FALSE(sewer.at(4).allowWildcard);
    // Number 4's "yes" is not accepted as a flag, so both its flags read false even though
    // learn_level says true.
    EXPECT_FALSE(sewer.at(4).learnLevel);
    // A bad learn mark alone reads false; the wildcard flag read before stays.
    EXPECT_FALSE(sewer.at(5).learnLevel);
    EXPECT_FALSE(sewer.at(5).allowWildcard);
    EXPECT_EQ(sewer.at(6).title, "S6"); // any element name is a standard level
    EXPECT_EQ(sewer.count(7), 0u);      // a number alone makes no entry
    // Five entries also shows that the "SlimySewer" world's level 9 was not merged in, so world
    // names are matched by exact case.
    EXPECT_EQ(sewer.size(), 5u);        // 2, 3, 4, 5, 6: no bad or missing numbers
    // Bonus 2 and the inner bonus 8 share one map, so nesting depth does not matter.
    EXPECT_EQ(db.bonus[2].size(), 2u);  // the nested bonus adds to the same map
    EXPECT_TRUE(db.bonus[2].at(8).learnLevel);
    // The "moon" world and every other index stay empty in both maps.
    for (s32 world = 0; world < LevelTextDatabase::WORLD_COUNT; ++world)
        if (world != 2 && world != 4) {
            EXPECT_TRUE(db.standard[size_t(world)].empty() && db.bonus[size_t(world)].empty()) << world;
        }
    // The notaworld element named testlab adds nothing; only LAB from the real world element is
    // kept.
    EXPECT_EQ(db.standard[4].size(), 1u); // only the world element of the exact name
}

TEST_F(LevelTextDatabaseTest, LooksUpByKindWorldAndNumber) {
    LevelTextDatabase db;
    ASSERT_TRUE(db.load("localization/leveltext.xml"));
    struct Case {
        const char* what;
        LevelID id;
        bool wildcard, hasText;
        const char *title, *text, *music;
    };
    // Local levels with a profile and test levels read the bonus map; online levels allow a
    // wildcard but have no text. A number with no entry also allows a wildcard and returns empty
    // strings. Cut-scenes, an unknown kind and worlds 0 and 6 (outside 1 to WORLD_COUNT) get no
    // wildcard and no text.
    const Case cases[] = {
        {"standard", level(3, 2, levels::LEVEL_STANDARD), true, true, "S2", "S2_TEXT", "SlimySewer1"},
        {"bonus beside the standard of the same number", level(3, 2, levels::LEVEL_BONUS), true, true, "B2",
         "B2_TEXT", "Title"},
        {"no entry", level(3, 7, levels::LEVEL_STANDARD), true, false, "", "", ""},
        {"wildcard refused", level(5, 1, levels::LEVEL_STANDARD), false, true, "LAB", "LAB_TEXT", ""},
        {"cut-scene", level(3, 2, levels::LEVEL_CUTSCENE), false, false, "", "", ""},
        {"local of profile 2 reads bonus", level(3, 2, levels::LEVEL_LOCAL, 2), true, true, "B2", "B2_TEXT",
         "Title"},
        {"local without profile", level(3, 2, levels::LEVEL_LOCAL), false, false, "", "", ""},
        {"online", level(3, 8, levels::LEVEL_ONLINE), true, false, "", "", ""},
        {"test", level(3, 2, levels::LEVEL_TEST), true, true, "B2", "B2_TEXT", "Title"},
        {"world 0", level(0, 2, levels::LEVEL_STANDARD), false, false, "", "", ""},
        {"world 6", level(6, 2, levels::LEVEL_STANDARD), false, false, "", "", ""},
        {"unknown kind", level(3, 2, levels::LEVEL_TYPE_UNKNOWN), false, false, "", "", ""},
    };
    // SCOPED_TRACE labels each failure with the case's description, since all cases share one set
    // of expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db.allowsWildcard(c.id), c.wildcard);
        EXPECT_EQ(db.hasText(c.id), c.hasText);
        EXPECT_EQ(db.getTitle(c.id), c.title);
        EXPECT_EQ(db.getText(c.id), c.text);
        EXPECT_EQ(db.getMusic(c.id), c.music);
    }
}

TEST_F(LevelTextDatabaseTest, AFileThatCannotBeReadLeavesEveryLevelWithoutEntry) {
    // These cover a wrong root element and unbalanced XML; "missing.xml" is never added, so it
    // covers a missing file.
    files->addFile("wrongroot.xml", "<levels><world name=\"testlab\"><level number=\"1\" title=\"T\"/></world></levels>");
    files->addFile("broken.xml", "<leveltext><world name=\"testlab\"></leveltext>");
    for (const char* path : {"missing.xml", "wrongroot.xml", "broken.xml"}) {
        SCOPED_TRACE(path);
        LevelTextDatabase db;
        EXPECT_FALSE(db.load(path));
        // With nothing loaded the wildcard answer falls back to allowed, the same as a level
        // without an entry, and the title is empty.
        EXPECT_TRUE(db.allowsWildcard(level(5, 1, levels::LEVEL_STANDARD)));
        EXPECT_EQ(db.getTitle(level(5, 1, levels::LEVEL_STANDARD)), "");
    }
}
