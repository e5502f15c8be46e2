/*
 * Turns the settings a game declares into window sizes. An emulation mode fixes a screen size
 * first, then the game may adjust the window, and the command-line width and height come last.
 * clampWindowSize applies the minimum and the aspect limits to every size passed to it. A
 * file-scope platform identifier is set from the emulation mode and read back by getPlatformId.
 */
#include "qx/app/AppSettings.h"

#include <algorithm>

#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"

namespace qx::app {

AppSettings::AppSettings(AppSystemsPtr systems) : systems(std::move(systems)) {}

// Portrait swaps width and height; ios2xMode doubles only modes 4 and 5, so mode 5 in landscape
// goes from 1024x768 to 2048x1536.
void applyEmulationLayout(AppSettings& settings) {
    s32 width = 0, height = 0;
    switch (settings.emulationMode) {
    case 1:
    case 2: width = 512; height = 800; break;
    case 3: width = 640; height = 456; break;
    case 4:
        width = settings.portrait ? 320 : 480;
        height = settings.portrait ? 480 : 320;
        break;
    case 5:
        width = settings.portrait ? 768 : 1024;
        height = settings.portrait ? 1024 : 768;
        break;
    default: break;
    }
    if ((settings.emulationMode == 4 || settings.emulationMode == 5) && settings.ios2xMode) {
        width *= 2;
        height *= 2;
    }
    WindowSettings& w = settings.window;
    if (width != 0) w.windowedWidth = w.fullscreenWidth = width;
    if (height != 0) w.windowedHeight = w.fullscreenHeight = height;
    // An emulated mode pins the window to exactly that size, as both its minimum and its render
    // limit, and resets the full-screen size to 0 so that full screen takes the desktop's size.
    if (settings.emulationMode != 0) {
        w.minWidth = width;
        w.minHeight = height;
        w.fullscreenWidth = 0;
        w.fullscreenHeight = 0;
        w.maxRenderWidth = width;
        w.maxRenderHeight = height;
        w.limitWide = false;
        w.limitNarrow = false;
    }
}

Size getWindowSize(const WindowSettings& window, bool windowed) {
    s32 width, height;
    if (windowed) {
        width = window.windowedWidth;
        height = window.windowedHeight;
    } else {
        width = window.fullscreenWidth;
        height = window.fullscreenHeight;
        // Without an Application instance the desktop size stays 0x0, and clampWindowSize then
        // raises each zero to the minimum.
        if (width == 0 || height == 0) {
            Size desktop;
            if (Application* app = Application::getInstance()) desktop = app->getDesktopSize();
            if (width == 0) width = desktop.width;
            if (height == 0) height = desktop.height;
        }
    }
    return clampWindowSize(window, width, height);
}

Size clampWindowSize(const WindowSettings& window, s32 width, s32 height) {
    width = std::max(width, window.minWidth);
    height = std::max(height, window.minHeight);
    // A zero height would make the ratio meaningless; leave such a size alone.
    if (height > 0) {
        const f32 ratio = static_cast<f32>(width) / static_cast<f32>(height);
        // These use integer division: 1920x800 with limitWide gives a width of 12800/9 = 1422, and
        // 800x800 with limitNarrow gives 3200/3 = 1066.
        if (window.limitWide && ratio > 16.0f / 9.0f) width = (16 * height) / 9;
        if (window.limitNarrow && ratio < 4.0f / 3.0f) width = (4 * height) / 3;
    }
    return {width, height};
}

void applyDisplayOptions(AppSettings& settings, const CommandLine& commandLine) {
    if (settings.emulationMode != 0) return;
    const s32 width = commandLine.getInteger("width");
    const s32 height = commandLine.getInteger("height");
    // getInteger yields 0 for an absent or unreadable option. An option given alone is still
    // clamped, so --width 1280 on its own gets the minimum height.
    if (width == 0 && height == 0) return;
    const Size size = clampWindowSize(settings.window, width, height);
    WindowSettings& w = settings.window;
    if (size.width != 0) w.windowedWidth = w.fullscreenWidth = size.width;
    if (size.height != 0) w.windowedHeight = w.fullscreenHeight = size.height;
}

void applyWindowSettings(AppSettings& settings, AppInterface* app, Size desktop,
                         const CommandLine& commandLine) {
    applyEmulationLayout(settings);
    if (app) app->adjustWindowSettings(settings.window, desktop);
    // Runs last so that command-line sizes override the game's adjustment.
    applyDisplayOptions(settings, commandLine);
}

namespace {
s32 platformId = 0;
}

void setPlatformId(s32 emulationMode) {
    switch (emulationMode) {
    case 1: platformId = 2; break;
    case 2: platformId = 3; break;
    case 3: platformId = 1; break;
    case 4: platformId = 6; break;
    case 5: platformId = 7; break;
    default: platformId = 0; break;
    }
}

// Stored values of 8 or more read as 0.
s32 getPlatformId() { return platformId < 8 ? platformId : 0; }

} // namespace qx::app
