/*
 * Tests the platform API object made by SteamAppSystems. Its init starts the online platform and
 * installs a SteamFileSystem as the save file system. Its update passes overlay open and close
 * events to a PlatformCallbackInterface. The fixture puts the data file system's save root in a
 * scratch folder. A second test checks that init ends the process with a fatal error when the
 * settings file says the client is not running.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/online/Online.h"
#include "qx/app/Application.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/WindowsFileSystem.h"
#include "qx/steam/SteamApi.h"
#include "qx/steam/SteamFileSystem.h"
#include "tests/qx/steam/DataHomeFixture.h"

namespace online = platform::online;
namespace fsys = std::filesystem;
using namespace qx;

namespace {

// Records overlay events in the order heard.
struct OverlayListener : app::PlatformCallbackInterface {
    std::vector<std::string> heard;
    void onOverlayActivated() override { heard.push_back("open"); }
    void onOverlayDeactivated() override { heard.push_back("close"); }
};

// Data file system 0 with its save root in a scratch folder, as the frame
// has it when the platform object starts.
class SteamApiTest : public steam::testing::DataHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDataHome(
            "qx_steamapi_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
            "Pibwren"));
    }
};

} // namespace

TEST_F(SteamApiTest, StartsThePlatformWithCloudSavesAndRelaysTheOverlay) {
    OverlayListener listener;
    app::SteamAppSystems systems;
    std::shared_ptr<app::PlatformApi> api = systems.createPlatformApi(&listener);
    ASSERT_TRUE(api);
    ASSERT_TRUE(api->init());
    EXPECT_TRUE(online::isInitialized());
    // After init, save files go through a SteamFileSystem.
    EXPECT_NE(dynamic_cast<fs::SteamFileSystem*>(fs::getFileSystem(fs::SAVE_FILE_SYSTEM)), nullptr);

    // Saves land in the platform's cloud folder below the save root.
    {
        fs::FilePtr file = fs::open("profile0.sav", fs::MODE_WRITE, fs::SAVE_FILE_SYSTEM);
        ASSERT_TRUE(file);
        fs::write(file, "save", 4);
    }
    EXPECT_TRUE(fsys::exists(fsys::path(saveRoot) / "cloud" / "profile0.sav"));
    // Starting the platform also leaves its settings file below the save root.
    EXPECT_TRUE(fsys::exists(fsys::path(saveRoot) / "online_settings.json"));

    online::testing::openOverlay();
    // Overlay events reach the listener only when update runs.
    EXPECT_TRUE(listener.heard.empty());
    api->update();
    online::testing::closeOverlay();
    api->update();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"open", "close"}));

    // shutdown removes the save file system and stops the platform.
    api->shutdown();
    EXPECT_EQ(fs::getFileSystem(fs::SAVE_FILE_SYSTEM), nullptr);
    EXPECT_FALSE(online::isInitialized());
    api.reset();
}

TEST_F(SteamApiTest, ClientNotRunningIsFatal) {
    fsys::create_directories(saveRoot);
    // Written before init, so the platform reads a client that is not running.
    std::ofstream(fsys::path(saveRoot) / "online_settings.json") << R"({"running": false})";
    app::SteamApi api(nullptr);
    // Runs init in a death-test child process and expects it to exit with 255 and the fatal
    // message.
    EXPECT_EXIT(api.init(), ::testing::ExitedWithCode(255), "Fatal Error: Steam client not running");
}
