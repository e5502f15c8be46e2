/*
 * Tests the Achievements singleton against the platform online layer, which reads and writes
 * stats.json in a scratch folder. Each test writes a file with two stats and two achievements,
 * starts the platform on it and counts stored callbacks with a probe. TearDown destroys the
 * singleton before shutting the platform down. Results reach the singleton only when
 * online::runCallbacks runs, so tests step it by hand to see behaviour before and after stats
 * arrive, which results are ignored and what is written back. Overlay pages, URL opening and the
 * language code are also checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/online/Online.h"
#include "qx/steam/Achievements.h"

namespace online = platform::online;
namespace fsys = std::filesystem;
using qx::steam::Achievements;

namespace {

class SteamAchievementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the folders of separate runs and tests apart.
        root = fsys::temp_directory_path() /
               ("qx_achievements_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fsys::remove_all(root);
        fsys::create_directories(root);
        // The platform's recorded values: jumps is 7, speed is 2.5, ACH_DONE is achieved and
        // ACH_OPEN is not.
        std::ofstream(root / "stats.json")
            << R"({"stats": {"jumps": 7, "speed": 2.5},
                  "achievements": {"ACH_DONE": {"achieved": true, "name": "Done", "desc": "Finished"},
                                   "ACH_OPEN": {"achieved": false, "name": "Open"}}})";
        ASSERT_TRUE(online::init(root.string()));
        online::registerCallback(&storedProbe, online::CALLBACK_USER_STATS_STORED);
    }
    void TearDown() override {
        Achievements::destroyInstance();
        online::unregisterCallback(&storedProbe);
        online::shutdown();
        fsys::remove_all(root);
    }
    // Creates the singleton with one callback that registers stats, one that registers
    // achievements and one that counts stats arrivals; returns null when creation fails.
    Achievements* create() {
        const bool made = Achievements::createInstance(
            [](Achievements* a) {
                a->registerStat(1, "jumps", Achievements::STAT_INT);
                a->registerStat(0, "speed", Achievements::STAT_FLOAT);
                // Id 1 is taken already, and the tests expect two stats with id 1 still named
                // jumps.
                a->registerStat(1, "ignored", Achievements::STAT_FLOAT);
            },
            [](Achievements* a) {
                a->registerAchievement("ACH_DONE");
                a->registerAchievement("ACH_OPEN");
            },
            [this] { ++statsReceivedCalls; });
        return made ? Achievements::getInstance() : nullptr;
    }
    std::string statsFile() {
        std::ifstream in(root / "stats.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fsys::path root;
    int statsReceivedCalls = 0;
    int storedCalls = 0;
    // Registered in SetUp and unregistered in TearDown, so it counts only this test's stored
    // results.
    online::Callback<online::UserStatsStored> storedProbe{[this](const online::UserStatsStored&) { ++storedCalls; }};
};

} // namespace

TEST_F(SteamAchievementsTest, MadeOnlyWithARunningPlatformAndFilledWhenStatsArrive) {
    // With the platform down, creation fails.
    online::shutdown();
    EXPECT_FALSE(create());
    ASSERT_TRUE(online::init(root.string()));

    Achievements* a = create();
    ASSERT_TRUE(a);
    // createInstance reports true when the instance already exists, even with null callbacks.
    EXPECT_TRUE(Achievements::createInstance(nullptr, nullptr, nullptr)); // exists already
    EXPECT_EQ(a->getAppId(), online::APP_ID);
    EXPECT_EQ(a->getStats().size(), 2u);
    EXPECT_EQ(a->getStats().at(1).apiName, "jumps");
    // Stats are requested at creation but do not arrive until callbacks run.
    EXPECT_FALSE(a->isStatsReceived());

    // Delivering the result copies the file's values in and calls the received callback once.
    online::runCallbacks();
    EXPECT_TRUE(a->isStatsReceived());
    EXPECT_EQ(statsReceivedCalls, 1);
    EXPECT_EQ(a->getStats().at(1).intValue, 7);
    EXPECT_FLOAT_EQ(a->getStats().at(0).floatValue, 2.5f);
    ASSERT_EQ(a->getAchievements().size(), 2u);
    EXPECT_TRUE(a->getAchievements()[0].achieved);
    EXPECT_EQ(a->getAchievements()[0].displayName, "Done");
    EXPECT_EQ(a->getAchievements()[0].description, "Finished");
    EXPECT_FALSE(a->getAchievements()[1].achieved);
}

TEST_F(SteamAchievementsTest, AchievedOrUnchangedMeansNoCallToThePlatform) {
    Achievements* a = create();
    ASSERT_TRUE(a);
    online::runCallbacks();

    // Unlocking an achievement that is already achieved leaves nothing pending, so storing sends
    // nothing and no stored callback follows.
    EXPECT_TRUE(a->unlockAchievement("ACH_DONE", true));
    EXPECT_FALSE(a->isStorePending());
    EXPECT_TRUE(a->storeStats());
    online::runCallbacks();
    EXPECT_EQ(storedCalls, 0);

    // A real unlock is pending until storeStats sends it, and one stored callback follows.
    EXPECT_TRUE(a->unlockAchievement("ACH_OPEN", false));
    EXPECT_TRUE(a->isStorePending());
    EXPECT_TRUE(a->storeStats());
    EXPECT_FALSE(a->isStorePending());
    online::runCallbacks();
    EXPECT_EQ(storedCalls, 1);
    // Stored for good: a new session sees it.
    online::shutdown();
    ASSERT_TRUE(online::init(root.string()));
    bool done = false;
    EXPECT_TRUE(online::userStats()->getAchievement("ACH_OPEN", &done));
    EXPECT_TRUE(done);
}

TEST_F(SteamAchievementsTest, StatisticsAreSentOnlyOnceTheirValuesArrived) {
    Achievements* a = create();
    ASSERT_TRUE(a);
    // Before stats arrive, setting and adding change only local values, so the file keeps jumps at
    // 7 even though storeStats returns true.
    a->setStatInt(1, 100);
    a->addToStatInt(1, 1);
    a->setStatInt(99, 5); // never registered: nothing changes
    EXPECT_TRUE(a->storeStats());
    EXPECT_NE(statsFile().find("\"jumps\" : 7"), std::string::npos);

    // The arrival replaces the local 101 with 7, so adding 3 gives 10, and speed 2.5 plus 1.0
    // gives 3.5.
    online::runCallbacks(); // the statistics arrive and replace the local values
    a->addToStatInt(1, 3);
    a->addToStatFloat(0, 1.0f);
    EXPECT_TRUE(a->storeStats());
    EXPECT_NE(statsFile().find("\"jumps\" : 10"), std::string::npos) << statsFile();
    EXPECT_NE(statsFile().find("\"speed\" : 3.5"), std::string::npos) << statsFile();
}

TEST_F(SteamAchievementsTest, ResultsForAnotherGameAreIgnored) {
    Achievements* a = create();
    ASSERT_TRUE(a);
    // Restarting drops the request made at creation, so only the results posted below are seen.
    online::shutdown(); // drops the queued request
    ASSERT_TRUE(online::init(root.string()));

    // A different app id, an id that differs only above the low 32 bits, and a failed result are
    // all ignored, as are the stored results for another app or with a failure.
    online::testing::postUserStatsReceived({online::APP_ID + 1, online::RESULT_OK, 0});
    online::testing::postUserStatsReceived({(1ULL << 32) | online::APP_ID, online::RESULT_OK, 0});
    online::testing::postUserStatsReceived({online::APP_ID, online::RESULT_FAIL, 0});
    online::testing::postUserStatsStored({online::APP_ID + 1, online::RESULT_INVALID_PARAM});
    online::testing::postUserStatsStored({online::APP_ID, online::RESULT_FAIL});
    online::runCallbacks();
    EXPECT_FALSE(a->isStatsReceived());
    EXPECT_EQ(statsReceivedCalls, 0);

    // A store refused as invalid reads the platform's values back.
    online::testing::postUserStatsStored({online::APP_ID, online::RESULT_INVALID_PARAM});
    online::runCallbacks();
    // The read-back fills in jumps 7 from the file and runs the received callback.
    EXPECT_TRUE(a->isStatsReceived());
    EXPECT_EQ(a->getStats().at(1).intValue, 7);
}

TEST_F(SteamAchievementsTest, OverlayPagesAndLanguage) {
    Achievements* a = create();
    ASSERT_TRUE(a);
    // The overlay records the last page asked for.
    a->showAchievements();
    EXPECT_EQ(online::testing::lastOverlayPage(), "Achievements");
    a->showStats();
    EXPECT_EQ(online::testing::lastOverlayPage(), "Stats");

    online::testing::setOverlayEnabled(true);
    qx::steam::openUrl("https://example.invalid/page");
    EXPECT_EQ(online::testing::lastOverlayPage(), "https://example.invalid/page");

    // Without the overlay the page goes to the desktop's opener; with none to
    // be found the error is reported.
    online::testing::setOverlayEnabled(false);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is pointed at a missing folder so no opener is found; the old PATH is restored before
    // the checks.
    setenv("PATH", "/nonexistent-qx-path", 1);
    testing::internal::CaptureStderr();
    qx::steam::openUrl("https://example.invalid/other");
    std::string err = testing::internal::GetCapturedStderr();
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(err.find("Opening URL 'https://example.invalid/other' failed."), std::string::npos) << err;
    // The failed fallback leaves the overlay's last page unchanged.
    EXPECT_EQ(online::testing::lastOverlayPage(), "https://example.invalid/page");
}

TEST(SteamLanguage, MapsTheGameLanguageToACode) {
    auto root = fsys::temp_directory_path() / ("qx_steam_language_" + std::to_string(::getpid()));
    struct Case {
        const char* language;
        const char* code;
    };
    // Lower-case game language names map to codes, while a capitalised name or an empty one gives
    // an empty code.
    for (Case c : {Case{"german", "de"}, Case{"brazilian", "pt"}, Case{"tchinese", "zh"}, Case{"German", ""},
                   Case{"", ""}}) {
        fsys::remove_all(root);
        fsys::create_directories(root);
        std::ofstream(root / "online_settings.json") << "{\"language\": \"" << c.language << "\"}";
        ASSERT_TRUE(online::init(root.string()));
        EXPECT_EQ(qx::steam::getLanguage(), c.code) << c.language;
        online::shutdown();
    }
    // With the platform shut down, the code is empty.
    EXPECT_EQ(qx::steam::getLanguage(), "");
    fsys::remove_all(root);
}
