// The program's entry point: describes the game to the engine's application
// frame and runs it. Until the game's own application object exists, the
// frame runs an application that only clears the screen.
#include <memory>

#include "qx/app/AppSettings.h"
#include "qx/app/Application.h"
#include "qx/app/WinApp.h"
#include "qx/steam/SteamApi.h"
#include "qx/system/ComHelper.h"

namespace {

class ClearScreenApp : public qx::app::AppInterface {
public:
    bool init() override { return true; }
    void update(f32) override {}
    void render() override {}
    bool queryFlag1() override { return true; }
    bool queryFlag2() override { return true; }
    bool queryFlag3() override { return false; }
};

qx::app::AppSettings gameSettings() {
    qx::app::AppSettings settings(std::make_shared<qx::app::SteamAppSystems>());
    settings.applicationName = "Pibwren";
    settings.versionNumber = 7379;
    settings.fps = 60;
    settings.assetFolder = "";
    settings.separateSaveFileSystem = true;
    settings.extraOption = 0;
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

} // namespace

int main() {
    qx::system::ComHelper::setMultiThreaded(false);
    qx::app::setFrameHotkeys(false, false, false);
    qx::app::WinApp* frame = new qx::app::WinApp(new ClearScreenApp(), gameSettings());
    const s32 result = frame->run();
    delete frame;
    return result;
}
