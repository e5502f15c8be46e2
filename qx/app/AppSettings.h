#pragma once
// The record with which the game describes itself to the engine, and the
// rules that turn it into a window size.
#include <memory>
#include <string>

#include "qx/code/Types.h"

namespace qx::app {

class AppInterface;
class CommandLine;
class PlatformApi;
class PlatformCallbackInterface;

// Factory of the platform services the frame uses.
class AppSystems {
public:
    virtual ~AppSystems() = default;
    // Any object the application wants kept alive for the frame's lifetime.
    virtual std::shared_ptr<void> createAuxSystem() { return {}; }
    virtual std::shared_ptr<PlatformApi> createPlatformApi(PlatformCallbackInterface* listener) {
        (void)listener;
        return {};
    }
};

using AppSystemsPtr = std::shared_ptr<AppSystems>;

struct WindowSettings {
    bool windowed = true;
    s32 windowedWidth = 800;
    s32 windowedHeight = 600;
    s32 fullscreenWidth = 0;  // 0: the desktop's
    s32 fullscreenHeight = 0;
    s32 minWidth = 800;
    s32 minHeight = 600;
    s32 maxRenderWidth = 0;   // 0: no limit
    s32 maxRenderHeight = 0;
    bool limitWide = false;   // narrow anything wider than 16:9
    bool limitNarrow = false; // widen anything narrower than 4:3
};

struct AppSettings {
    explicit AppSettings(AppSystemsPtr systems = {});
    AppSettings(const AppSettings& other) = default;
    AppSettings& operator=(const AppSettings& other) = default;
    ~AppSettings() = default;

    s32 region = 2;
    std::string applicationName = "Quorrin Application";
    s32 versionNumber = 0;
    std::string versionText = "undef";
    s32 fps = 0;
    bool fixedTimeStep = false;
    bool separateSaveFileSystem = false;
    std::string assetFolder = "/win";
    std::string assetFolderOverride;
    bool hideCursor = false;
    // The window's icon: an image file (PNG) of the data file system, read
    // from the working folder; "" for none.
    std::string iconFile;
    AppSystemsPtr systems;
    // 0 none; 1, 2 handheld with two stacked screens; 3 console; 4 phone;
    // 5 tablet; 6 phone or tablet (taken as 4).
    s32 emulationMode = 0;
    bool portrait = false;
    s32 extraOption = 1;
    bool ios2xMode = false;
    WindowSettings window;
};

struct Size {
    s32 width = 0;
    s32 height = 0;
    bool operator==(const Size&) const = default;
};

void applyEmulationLayout(AppSettings& settings);
// The size for a mode: windowed or full screen (0 components take the
// desktop's), clamped.
Size getWindowSize(const WindowSettings& window, bool windowed);
Size clampWindowSize(const WindowSettings& window, s32 width, s32 height);
// The "width" and "height" options (emulation mode 0 only).
void applyDisplayOptions(AppSettings& settings, const CommandLine& commandLine);
void applyWindowSettings(AppSettings& settings, AppInterface* app, Size desktop,
                         const CommandLine& commandLine);

// Identifier of the emulated platform, from the emulation mode.
void setPlatformId(s32 emulationMode);
s32 getPlatformId();

} // namespace qx::app
