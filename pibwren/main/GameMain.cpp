#include "pibwren/main/GameMain.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pibwren/main/AppMain.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/utils/Config.h"
#include "platform/folders/DataFolder.h"
#include "platform/host/DisplayCheck.h"
#include "platform/host/MessageBox.h"
#include "platform/online/Online.h"
#include "qx/app/SaveFolderClaim.h"
#include "qx/app/WinApp.h"
#include "qx/steam/SteamApi.h"
#include "qx/system/ComHelper.h"

namespace pibwren::main {

GameOptions readGameOptions(const qx::app::CommandLine& commandLine) {
    GameOptions options;
    if (commandLine.hasOption("visualeffects")) {
        const s32 level = commandLine.getInteger("visualeffects");
        if (level >= 1 && level <= 3)
            options.visualEffectsLevel = level;
    }
    // An option given without its value counts as not given.
    if (!commandLine.getString("testlevel").empty() && commandLine.hasOption("testworld")) {
        const s32 world = commandLine.getInteger("testworld");
        if (world >= 1 && world <= 5)
            options.testLevel = levels::LevelID(world, 0, levels::LEVEL_TEST, commandLine.getString("testlevel"));
    }
    options.invertScroll = commandLine.hasOption("invertscroll");
    options.swapMouseButtons = commandLine.hasOption("swapmousebuttons");
    return options;
}

qx::app::AppSettings gameSettings() {
    qx::app::AppSettings settings(std::make_shared<qx::app::SteamAppSystems>());
    settings.applicationName = "Pibwren";
    settings.versionNumber = 7379;
    settings.fps = 60;
    settings.assetFolder = "";
    settings.separateSaveFileSystem = true;
    settings.hideCursor = false;
    settings.iconFile = "icon/pibwren.png";
    settings.window.windowedWidth = 880;
    settings.window.windowedHeight = 660;
    settings.window.minWidth = 800;
    settings.window.minHeight = 600;
    settings.window.maxRenderWidth = 1280;
    settings.window.maxRenderHeight = 1024;
    settings.window.limitWide = true;
    settings.window.limitNarrow = true;
    return settings;
}

namespace {

// Changes into the data folder; false, said on standard error, without one.
bool enterDataFolder(const std::string& appName) {
    const std::string working = platform::folders::currentFolder();
    const platform::folders::DataFolderChoice data =
        platform::folders::findDataFolder(working, platform::folders::ownProgramFile(), utils::CONFIG_FILE, appName);
    if (data.folder.empty()) {
        std::fprintf(stderr, "%s\n", data.message.c_str());
        return false;
    }
    if (data.folder != working && ::chdir(data.folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot change into the data folder %s: %s\n", appName.c_str(), data.folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int gameMain() {
    const qx::app::AppSettings settings = gameSettings();
    // Nothing is worth starting, and no save is touched, without the game's
    // data or without a display to show the window on.
    if (!enterDataFolder(settings.applicationName))
        return EXIT_FAILURE;
    if (const std::string noDisplay = platform::host::checkDisplay(settings.applicationName); !noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return EXIT_FAILURE;
    }
    // The save folder is made and locked before anything reads or writes a
    // save, and stays locked until the frame, which saves last, is gone.
    const qx::app::SaveFolderClaim claim = qx::app::claimSaveFolder(settings.applicationName);
    if (claim.status == qx::app::SaveFolderClaim::ALREADY_RUNNING) {
        platform::host::showMessageBox(nullptr, settings.applicationName, claim.message);
        return qx::app::EXIT_ALREADY_RUNNING;
    }
    if (claim.status == qx::app::SaveFolderClaim::UNUSABLE)
        qx::app::fatalError(claim.message);
    // Only the holder of the lock may clear what a killed save left behind.
    pibwren::progress::setSaveFolderLocked(claim.lock.isLocked());
    if (claim.lock.isLocked())
        platform::online::removeOwnFileLeftovers(claim.folder);
    const GameOptions options = readGameOptions(qx::app::CommandLine::parse("--"));
    auto* app = new AppMain(true, options.swapMouseButtons, options.invertScroll, options.visualEffectsLevel,
                            options.testLevel);
    qx::system::ComHelper::setMultiThreaded(false);
    auto* frame = new qx::app::WinApp(app, settings);
    qx::app::setFrameHotkeys(false, false, false);
    const s32 result = frame->run();
    delete frame;
    return result;
}

} // namespace pibwren::main
