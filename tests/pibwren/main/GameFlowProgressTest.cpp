#include <gtest/gtest.h>

#include "pibwren/main/GameFlow.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace pibwren::main;
namespace progress = pibwren::progress;

namespace {

// The game flow's global services with saves in memory and no platform.
class GameFlowProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> data, saves;
};

} // namespace

TEST_F(GameFlowProgressTest, AFirstStartMakesANamedProfileAndQuittingSaves) {
    {
        GameFlow flow(false, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(2));
        progress::ProgressStore* store = progress::getProgressStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
        EXPECT_EQ(store->profile.name, u"Pibwren");
        EXPECT_EQ(store->visualEffectsLevel, 2); // from the command line
        store->currentWorld = 3;
        flow.setState(GameFlow::STATE_QUIT);
    }
    EXPECT_EQ(progress::getProgressStore(), nullptr); // freed with the flow

    // The next start finds the profile and what was saved on quitting.
    GameFlow flow(false, pibwren::levels::LevelID());
    ASSERT_TRUE(flow.init(0));
    EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
    EXPECT_EQ(progress::getProgressStore()->getGlobalRecord().currentProfile, 0);
    EXPECT_EQ(progress::getProgressStore()->currentWorld, 3);
    EXPECT_EQ(progress::countProfiles(), 1);
}
