// The game flow's slideshow states and the services it starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pibwren/input/InputDevices.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/fs/MemoryFileSystem.h"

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
