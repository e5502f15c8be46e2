#pragma once
// The running application, its event listeners and the game's entry
// interface.
#include <string>
#include <vector>

#include "qx/app/AppSettings.h"
#include "qx/code/Types.h"

namespace qx::app {

class CommandLine;
class StartupState;

// Hears window, overlay and device events. Every default does nothing.
class PlatformCallbackInterface {
public:
    virtual ~PlatformCallbackInterface() = default;
    virtual void onOverlayActivated() {}
    virtual void onOverlayDeactivated() {}
    virtual void onAppDeactivated() {}
    virtual void onAppActivated() {}
    virtual void onEventA() {}
    virtual void onEventB() {}
    virtual bool query(s32 kind) { return kind == 2 || kind == 3; }
    virtual void onEventC(s32 first, s32 second) { (void)first; (void)second; }
    virtual void onEventD(s32 value) { (void)value; }
    virtual void onDeviceLost() {}
    virtual void onDeviceReset() {}
    virtual void onEventE() {}
};

// The game's side of the frame. The frame owns the object and deletes it.
class AppInterface : public PlatformCallbackInterface {
public:
    // May change the window settings before the device exists.
    virtual void adjustWindowSettings(WindowSettings& window, Size desktop) {
        (void)window;
        (void)desktop;
    }
    virtual bool init() = 0;
    virtual void update(f32 elapsedSeconds) = 0;
    virtual void render() = 0;
    virtual bool queryFlag1() { return false; }
    virtual bool queryFlag2() { return false; }
    virtual bool queryFlag3() { return false; }
    virtual std::pair<s32, s32> queryPair() { return {0, 0}; }
};

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    virtual std::string getWorkingDirectory() const = 0;
    virtual s32 getSaveFileSystemId() const = 0;
    virtual const CommandLine& getCommandLine() const = 0;
    virtual StartupState& getStartupState() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual bool isFullscreen() const = 0;
    virtual Size getDesktopSize() const { return {}; }
    virtual bool queryOption() = 0;
    // true: end the main loop after this frame; false: end the process now.
    virtual void quit(bool postQuitMessage) = 0;
    virtual void onEvent(s32 event) = 0;

    static Application* getInstance();
    static bool hasInstance();

    void registerInstance();
    void registerPlatformCallbackInterface(PlatformCallbackInterface* listener);
    void unregisterPlatformCallbackInterface(PlatformCallbackInterface* listener);

protected:
    // Listeners in registration order; not owned.
    std::vector<PlatformCallbackInterface*> listeners;
};

} // namespace qx::app
