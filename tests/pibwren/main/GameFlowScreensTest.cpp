// The game flow's slideshow states and the services it starts with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "pibwren/input/InputDevices.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/Files.h"

using namespace pibwren::main;

namespace {

// Clicks on the frames it is told to.
struct Clicker : pibwren::input::InputInterface {
    s32 frame = 0;
    s32 clickFrame = -1;
    bool isAvailable() override { return true; }
    u32 poll(pibwren::input::PibCursor&) override { return frame++ == clickFrame ? u32(pibwren::input::Click) : 0u; }
    void setEnabled(bool) override {}
};

// Gives the action flags of a frame on the frames it is told to.
struct Presser : pibwren::input::InputInterface {
    s32 frame = 0;
    std::map<s32, u32> presses;
    bool isAvailable() override { return true; }
    u32 poll(pibwren::input::PibCursor&) override {
        const auto it = presses.find(frame++);
        return it == presses.end() ? 0u : it->second;
    }
    void setEnabled(bool) override {}
};

class GameFlowScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // The configuration of this empty data folder, not one an earlier test read.
        pibwren::utils::releaseConfigHive();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    }

    // One splash screen that may be skipped at once and ends by itself
    // after maxMs; no fade.
    void writeSplash(u64 maxMs) {
        data->addFile("splash/splash.xml", "<splash fade_speed=\"0\"><screen><timeout min=\"0\" max=\"" +
                                               std::to_string(maxMs) +
                                               "\"/><shoebox filename=\"splash/none.xml\"/></screen></splash>");
    }

    // Frames of 16 ms until the flow leaves the splash; -1 when it never does.
    static s32 framesInSplash(GameFlow& flow) {
        for (s32 frame = 1; frame <= 1000; ++frame) {
            flow.update(0.016f);
            if (flow.getState() != GameFlow::STATE_SPLASH)
                return frame;
        }
        return -1;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> data, saves;
};

} // namespace

TEST_F(GameFlowScreensTest, TheSplashRunsItsTimeOrUntilAClickThenEntersTheMenu) {
    writeSplash(100);
    {
        GameFlow flow(true, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(0));
        EXPECT_EQ(framesInSplash(flow), 7); // 7 x 16 ms passes 100 ms
        EXPECT_EQ(flow.getState(), GameFlow::STATE_MENU_ENTRY);
        EXPECT_EQ(flow.menuEntryReason, GameFlow::ENTRY_AFTER_SPLASH);
        EXPECT_FALSE(flow.slideshow);
    }
    writeSplash(100000);
    GameFlow flow(true, pibwren::levels::LevelID());
    ASSERT_TRUE(flow.init(0));
    auto clicker = std::make_shared<Clicker>();
    clicker->clickFrame = 4;
    flow.inputController.addDevice(clicker);
    EXPECT_EQ(framesInSplash(flow), 5);
}

TEST_F(GameFlowScreensTest, TheNetworkObjectLivesWithTheProgressStore) {
    {
        GameFlow flow(false, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(0));
        EXPECT_NE(pibwren::online::getNetwork(), nullptr);
        EXPECT_NE(pibwren::progress::getProgressStore(), nullptr);
        flow.update(0.016f); // its answers are applied in the frame
    }
    EXPECT_EQ(pibwren::online::getNetwork(), nullptr);
    EXPECT_EQ(pibwren::progress::getProgressStore(), nullptr);
}

TEST_F(GameFlowScreensTest, ALongPersonaNameIsCutToAProfileNameWithoutSplittingALetter) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "persona";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // 63 letters, then one outside the BMP straddling the 64-unit limit, then more.
    const std::string persona = std::string(63, 'a') + "\xF0\x9F\x90\xA6" + std::string(6, 'b');
    std::ofstream(root / "online_settings.json") << "{\"persona_name\": \"" << persona << "\"}";
    ASSERT_TRUE(platform::online::init(root.string()));
    {
        GameFlow flow(false, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(0));
        EXPECT_EQ(pibwren::progress::getProgressStore()->profile.name, std::u16string(63, u'a'));
    }
    platform::online::shutdown();
}

// The online stand-in starts before the game's sheets are read: what it
// could not read of its own files is told once they are, in the game's
// language (German, from the stand-in's settings).
TEST_F(GameFlowScreensTest, TheOnlineFilesBoxWaitsForTheGamesLanguage) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "online_box";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::ofstream(root / "online_settings.json") << R"({"language": "german"})";
    std::ofstream(root / "stats.json") << R"({"stats": {"deaths": 3}})";
    data->addFile("localization/menu.loc",
                  qx::test::readFileBytes(std::string(QX_BINARY_DIR) + "/data/localization/menu.loc"));
    auto& faults = platform::online::testing::remoteStorageFaults();
    faults.ownFile = "stats.json";
    faults.ownFileError = EIO;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(platform::online::init(root.string()));
    faults = {};
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    {
        GameFlow flow(false, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(0));
    }
    std::string told = ::testing::internal::GetCapturedStderr();
    std::replace(told.begin(), told.end(), '\n', ' ');
    EXPECT_NE(told.find("Online-Dateien können nicht gelesen werden: Das Spiel konnte deine Statistiken und Erfolge "
                        "nicht aus"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Online files"), std::string::npos) << told;
    platform::online::shutdown();
}

// Escape (menu_open and menu_back), Backspace and a right click (menu_back)
// during the credits neither skip nor restart them: the screens run once, in
// order, and the menu opens on the options screen.
TEST_F(GameFlowScreensTest, BackInputsDuringTheCreditsNeitherSkipNorRestartThem) {
    std::string screens;
    for (const char* name : {"title", "game", "art", "thanks"})
        screens += std::string("<screen><timeout min=\"1500\" max=\"6000\"/><shoebox filename=\"credits/") + name +
                   ".xml\"/></screen>";
    data->addFile("credits/credits_normal.xml", "<credits fade_speed=\"6\">" + screens + "</credits>");
    GameFlow flow(false, pibwren::levels::LevelID());
    ASSERT_TRUE(flow.init(0));
    flow.update(0.016f);
    ASSERT_EQ(flow.getState(), GameFlow::STATE_MENU);
    flow.setState(GameFlow::STATE_CREDITS);
    using namespace pibwren::input;
    auto presser = std::make_shared<Presser>();
    presser->presses = {{80, MenuOpen | MenuBack}, {110, MenuBack}, {140, MenuBack},
                        {200, MenuOpen | MenuBack}, {380, MenuOpen | MenuBack}};
    flow.inputController.addDevice(presser);
    std::vector<u32> shown; // the screens in the order they came
    s32 creditsRuns = 1, lastState = GameFlow::STATE_CREDITS;
    for (s32 frame = 0; frame < 3000 && !(frame > 2000 && lastState == GameFlow::STATE_MENU); ++frame) {
        flow.update(0.016f);
        const s32 state = flow.getState();
        if (state == GameFlow::STATE_CREDITS && lastState != GameFlow::STATE_CREDITS)
            ++creditsRuns;
        if (state == GameFlow::STATE_CREDITS && flow.slideshow &&
            (shown.empty() || shown.back() != flow.slideshow->getCurrentEntry()))
            shown.push_back(flow.slideshow->getCurrentEntry());
        lastState = state;
    }
    EXPECT_EQ(creditsRuns, 1);
    EXPECT_EQ(shown, (std::vector<u32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(flow.getState(), GameFlow::STATE_MENU);
    EXPECT_EQ(flow.menuEntryReason, GameFlow::ENTRY_AFTER_CREDITS);
    EXPECT_EQ(flow.menu->screen, pibwren::menu::SCREEN_OPTIONS);
}
