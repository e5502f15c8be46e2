#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pibwren/achievements/Achievements.h"
#include "platform/online/Online.h"
#include "qx/steam/Achievements.h"
#include "tests/pibwren/progress/SaveFixture.h"

using namespace pibwren::achievements;
using pibwren::levels::LevelID;
using pibwren::progress::ProgressStore;
namespace online = platform::online;

namespace {

// Thresholds the counters read from settings, one number of events per counter: with cold_as_ice =
// 2, the second frozen monster unlocks COLD_AS_ICE.
const char* THRESHOLDS =
    "integer pib.achievements.vorn = 2\n"
    "integer pib.achievements.answer = 3\n"
    "integer pib.achievements.cold_as_ice = 2\n"
    "integer pib.achievements.ghostbuster = 3\n"
    "integer pib.achievements.escargone = 2\n"
    "integer pib.achievements.cold_feet = 1\n"
    "integer pib.achievements.try_again = 3\n"
    "integer pib.achievements.egglicious.lvl1 = 1\n"
    "integer pib.achievements.egglicious.lvl2 = 2\n"
    "integer pib.achievements.egglicious.lvl3 = 2\n"
    "integer pib.achievements.egglicious.lvl4 = 4\n";

// The progress store in memory and the online stand-in in a scratch folder,
// with the game's achievements registered; stored achievements are
// collected from the stand-in's callbacks.
class AchievementsTest : public pibwren::progress::testing::SaveFixture {
protected:
    void SetUp() override {
        // thresholds() is virtual, so a derived fixture can start the saves with its own settings
        // text.
        ASSERT_NO_FATAL_FAILURE(startSaves(pibwren::progress::testing::SaveMode::MEMORY, thresholds()));
        pibwren::progress::createProgressStore();
        ASSERT_TRUE(online::init((scratch / "online").string()));
        online::registerCallback(&storedProbe, online::CALLBACK_USER_ACHIEVEMENT_STORED);
        // The level counters are shared by all tests, so each test starts and ends with them
        // zeroed.
        getLevelCounters() = {};
    }
    void TearDown() override {
        qx::steam::Achievements::destroyInstance();
        online::unregisterCallback(&storedProbe);
        online::shutdown();
        getLevelCounters() = {};
        SaveFixture::TearDown();
    }
    virtual std::string thresholds() const { return THRESHOLDS; }
    void startPlatform() {
        ASSERT_TRUE(qx::steam::Achievements::createInstance({}, [](auto* a) { registerAll(*a); }, onStatsReceived));
        online::runCallbacks(); // statistics received
        // Drops the stores made by the start-up check, so takeStored reports only what the test
        // itself causes.
        stored.clear();
    }
    // Unlocked on the platform (stored or not).
    bool achieved(s32 id) {
        bool done = false;
        // An unknown name, for which getAchievement fails, counts as not achieved.
        return online::userStats()->getAchievement(getApiName(id), &done) && done;
    }
    // Stored on the platform since the last call.
    std::set<std::string> takeStored() {
        online::runCallbacks();
        std::set<std::string> names;
        names.swap(stored);
        return names;
    }
    ProgressStore& store() { return *pibwren::progress::getProgressStore(); }
    void completeNormal(s32 world, bool wildcardOnFirst = false) {
        // World and level numbers start at 1 and the arrays at 0. Levels past normalLevelCount
        // stay as they were; completeAll marks them as well.
        for (s32 level = 1; level <= store().normalLevelCount[world - 1]; ++level)
            store().completed[world - 1][level - 1] = 1;
        store().wildcardUsed[world - 1][0] = wildcardOnFirst ? 1 : 0;
    }
    void completeAll(s32 world) {
        for (s32 level = 1; level <= store().levelCount[world - 1]; ++level)
            store().completed[world - 1][level - 1] = 1;
    }

    std::set<std::string> stored;
    // Counts over the whole test, unlike stored, so a second store of the same name shows.
    std::map<std::string, s32> timesStored;
    online::Callback<online::UserAchievementStored> storedProbe{[this](const online::UserAchievementStored& p) {
        stored.insert(p.achievementName);
        ++timesStored[p.achievementName];
    }};
};

} // namespace

TEST_F(AchievementsTest, NamesAreRegisteredInIdOrder) {
    startPlatform();
    const auto& registered = qx::steam::Achievements::getInstance()->getAchievements();
    // Ids 0 to 37 name the 38 achievements; any id outside that range gives nullptr.
    ASSERT_EQ(registered.size(), 38u);
    EXPECT_EQ(registered[0].apiName, "Achievement_Blocks");
    EXPECT_EQ(registered[23].apiName, "Achievement_MasterChef");
    EXPECT_EQ(registered[37].apiName, "Achievement_FindAllSnowSpots");
    EXPECT_EQ(getApiName(38), nullptr);
    EXPECT_EQ(getApiName(-1), nullptr);
}

TEST_F(AchievementsTest, CountersUnlockOnReachingTheirThresholdAndStoreAtOnce) {
    startPlatform();
    countMonsterFrozen();
    EXPECT_FALSE(achieved(COLD_AS_ICE));
    countMonsterFrozen();
    // The second frozen monster reaches the threshold of 2: the achievement is unlocked and stored
    // at once, without waiting for statistics.
    EXPECT_EQ(takeStored(), std::set<std::string>{"Achievement_ColdAsIce"});
    EXPECT_EQ(store().monstersFrozen, 2);

    // One egg achievement per egg: 2 is the threshold of levels 2 and 3.
    countEggCollected();
    EXPECT_EQ(takeStored(), std::set<std::string>{"Achievement_Egglicious1"});
    // Two eggs reach the threshold of both level 2 and level 3, yet only Egglicious2 unlocks.
    countEggCollected();
    EXPECT_EQ(takeStored(), std::set<std::string>{"Achievement_Egglicious2"});
    EXPECT_FALSE(achieved(EGGLICIOUS_3));

    // At 60 ticks a second, 59 ticks stay under the 1-second threshold and the 60th reaches it.
    for (s32 i = 0; i < 59; ++i)
        tickColdFeet();
    EXPECT_FALSE(achieved(COLD_FEET));
    tickColdFeet();
    EXPECT_EQ(takeStored(), std::set<std::string>{"Achievement_ColdFeet"});

    // Tries survive the level counters' reset.
    countTryAgain();
    countTryAgain();
    // Clears the per-level counters, coldFeetTicks among them, but not the tries, so the third try
    // still reaches 3.
    resetLevelCounters();
    countTryAgain();
    EXPECT_EQ(takeStored(), std::set<std::string>{"Achievement_NeverGiveUp"});
    EXPECT_EQ(getLevelCounters().coldFeetTicks, 0);
}

// Standing on a frozen monster: unlocked once, at the first tick whose whole
// seconds equal the threshold, 0 included.
class ColdFeetTest : public AchievementsTest, public ::testing::WithParamInterface<s32> {
protected:
    std::string thresholds() const override {
        return "integer pib.achievements.cold_feet = " + std::to_string(GetParam()) + "\n";
    }
};

INSTANTIATE_TEST_SUITE_P(Seconds, ColdFeetTest, ::testing::Values(0, 1, 2));

TEST_P(ColdFeetTest, UnlocksOnceWhenTheSecondsReachTheThreshold) {
    startPlatform();
    const s32 seconds = GetParam();
    s32 unlockedAt = 0;
    // Ticks two seconds past the threshold, so a second unlock would be seen.
    for (s32 tick = 1; tick <= (seconds + 2) * 60; ++tick) {
        tickColdFeet();
        online::runCallbacks();
        if (!unlockedAt && achieved(COLD_FEET))
            unlockedAt = tick;
    }
    // Threshold 2 unlocks at tick 120; threshold 0 unlocks at tick 1, whose zero whole seconds
    // already equal it.
    EXPECT_EQ(unlockedAt, seconds == 0 ? 1 : seconds * 60);
    // Stored exactly once, although the seconds keep counting past the threshold.
    EXPECT_EQ(timesStored["Achievement_ColdFeet"], 1);
}

TEST_F(AchievementsTest, TotalsAlreadyPastAThresholdWaitForTheStatistics) {
    store().ghostsTrapped = 5;
    store().snailsSucked = 1;
    countGhostTrapped(); // 6: past 3, never equal
    countSnailSucked();  // 2: equal, but nothing to report to yet
    EXPECT_EQ(store().ghostsTrapped, 6);
    startPlatform();     // the statistics-received check uses "at least"
    EXPECT_TRUE(achieved(GHOSTS));
    EXPECT_TRUE(achieved(ESCARGONE));
    EXPECT_FALSE(achieved(COLD_AS_ICE));
}

TEST_F(AchievementsTest, FinishingALevelChecksItsCountersAndTheWorlds) {
    startPlatform();
    // With these counts the level check unlocks BRIDGES but not BLOCKS.
    getLevelCounters().bridgesBuilt = 2;
    getLevelCounters().cratesBuilt = 2;
    setCloseEncounter();
    checkLevelFinished();
    EXPECT_TRUE(achieved(BRIDGES));
    EXPECT_FALSE(achieved(BLOCKS));
    EXPECT_TRUE(achieved(CLOSE_ENCOUNTER));
    EXPECT_TRUE(takeStored().empty()); // stored later with the statistics

    struct Case {
        const char* what;
        std::function<void()> setup;
        std::set<s32> expected;
    };
    const std::vector<Case> cases = {
        {"world 1 normal", [&] { completeNormal(1); }, {FOREST_FALLS}},
        {"world 1 with a wildcard", [&] { completeNormal(1, true); }, {}},
        {"world 5 needs no availability", [&] { completeNormal(5); }, {TEST_LAB}},
        {"world 1 hard", [&] { completeAll(1); }, {FOREST_FALLS, FOREST_FALLS_HARD}},
        {"world 3 hard, world 2 unfinished",
         [&] {
             completeAll(1);
             completeAll(3);
         },
         {FOREST_FALLS, FOREST_FALLS_HARD, SLIMY_SEWER}},
        {"worlds 1 to 4 normal",
         [&] {
             for (s32 w = 1; w <= 4; ++w)
                 completeNormal(w);
         },
         {FOREST_FALLS, CREEPY_CASTLE, SLIMY_SEWER, BUBBLE_BARRAGE, TRUE_MASTER}},
        {"worlds 1 to 4 hard",
         [&] {
             for (s32 w = 1; w <= 4; ++w)
                 completeAll(w);
         },
         {FOREST_FALLS, CREEPY_CASTLE, SLIMY_SEWER, BUBBLE_BARRAGE, TRUE_MASTER, FOREST_FALLS_HARD,
          CREEPY_CASTLE_HARD, SLIMY_SEWER_HARD, BUBBLE_BARRAGE_HARD, HARD_BOILED}},
    };
    // Only these world ids are compared, so other achievements the check unlocks do not matter.
    const std::set<s32> worldIds = {FOREST_FALLS,       CREEPY_CASTLE,       SLIMY_SEWER,      BUBBLE_BARRAGE,
                                    TEST_LAB,           TRUE_MASTER,         FOREST_FALLS_HARD, CREEPY_CASTLE_HARD,
                                    SLIMY_SEWER_HARD,   BUBBLE_BARRAGE_HARD, HARD_BOILED};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh platform record and progress for each case.
        qx::steam::Achievements::destroyInstance();
        online::shutdown();
        std::filesystem::remove_all(scratch / "online");
        ASSERT_TRUE(online::init((scratch / "online").string()));
        online::registerCallback(&storedProbe, online::CALLBACK_USER_ACHIEVEMENT_STORED);
        // Progress from the previous case goes back to defaults before the setup marks levels.
        store().resetToDefaults();
        startPlatform();
        c.setup();
        // Zeroed counters leave only the world checks to unlock anything.
        resetLevelCounters();
        checkLevelFinished();
        std::set<s32> unlocked;
        for (s32 id : worldIds)
            if (achieved(id))
                unlocked.insert(id);
        EXPECT_EQ(unlocked, c.expected);
    }
}

TEST_F(AchievementsTest, StatisticsCheckFindsEverySpotAndStores) {
    // Every sun spot is found, but only one snow spot.
    for (auto& spot : store().sunSpots)
        spot.second = true;
    store().snowSpots.begin()->second = true;
    // Three eggs are past level 3's threshold of 2 and under level 4's threshold of 4.
    store().eggsCollected = 3;
    startPlatform();
    EXPECT_TRUE(achieved(FIND_ALL_SUN_SPOTS));
    EXPECT_FALSE(achieved(FIND_ALL_SNOW_SPOTS));
    EXPECT_TRUE(achieved(EGGLICIOUS_3));
    EXPECT_FALSE(achieved(EGGLICIOUS_4));
    // The start-up check stores what it unlocked, so nothing is left pending.
    EXPECT_FALSE(qx::steam::Achievements::getInstance()->isStorePending());
}

TEST_F(AchievementsTest, WithoutThePlatformCountersStillCount) {
    countEggCollected();
    countGhostTrapped();
    // With no instance the platform side does nothing, while the counts still land in the progress
    // store.
    unlock(BLOCKS, true);
    storeStats();
    EXPECT_EQ(store().eggsCollected, 1);
    EXPECT_EQ(store().ghostsTrapped, 1);
    EXPECT_FALSE(achieved(BLOCKS));
}

TEST_F(AchievementsTest, LevelCountersTravelThroughSavePoints) {
    LevelCounters& c = getLevelCounters();
    c = {1, 2, 3, 4, true};
    auto point = std::make_shared<pibwren::progress::SavePoint>(pibwren::progress::SavePoint::MODE_WRITE);
    saveState(point);
    EXPECT_EQ(point->getCursor(), 17u);
    c = {};
    // Reading starts again at the beginning, so loadState reads back what saveState wrote.
    point->begin(pibwren::progress::SavePoint::MODE_READ);
    loadState(point);
    EXPECT_EQ(c.cratesBuilt, 2);
    EXPECT_EQ(c.coldFeetTicks, 4);
    EXPECT_TRUE(c.closeEncounter);
}
