#pragma once
// The application frame: starts everything the game needs (start-up record,
// command line, renderer, file systems, platform object, window, device,
// input), drives one frame move and one frame render per frame with the
// frame limiter, passes device and window events on, and shuts it all down
// in the reverse order.
#include <memory>
#include <string>

#include "platform/crash/CrashDump.h"
#include "qx/app/AppSettings.h"
#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"
#include "qx/app/FramePacer.h"
#include "qx/code/Types.h"

namespace qx::fs {
class FileSystem;
}

namespace qx::app {

class StartupStateWin;

class WinApp : public Application, public PlatformCallbackInterface {
public:
    // Takes ownership of app. Returns only when everything started; every
    // failure ends the process with a "Fatal Error" message.
    WinApp(AppInterface* app, const AppSettings& settings);
    ~WinApp() override;

    // 1 at once when the game did not initialise; else the main loop until
    // the quit message, then its exit code.
    s32 run();

    // Application
    std::string getWorkingDirectory() const override;
    s32 getSaveFileSystemId() const override;
    const CommandLine& getCommandLine() const override;
    StartupState& getStartupState() override;
    void setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override;
    Size getDesktopSize() const override;
    bool queryOption() override;
    void quit(bool postQuitMessage) override;
    void onEvent(s32 event) override;

    // PlatformCallbackInterface: overlay and device events go to every listener.
    void onOverlayActivated() override;
    void onOverlayDeactivated() override;
    void onDeviceLost() override;
    void onDeviceReset() override;

    // One frame (called by the host's callbacks).
    void onFrameMove(f32 elapsedSeconds);
    bool onFrameRender();

    f32 getFrameTime() const { return frameTime; }
    bool isFrameLimiterOn() const { return frameLimiter; }
    bool isInitialised() const { return initialised; }
    const AppSettings& getSettings() const { return settings; }

    // The millisecond clock of the frame limiter (tests give a fake one;
    // null restores the timer).
    static void setFrameClock(s64 (*milliseconds)());

private:
    std::unique_ptr<StartupStateWin> startupState;
    AppSettings settings;
    AppInterface* app = nullptr;
    std::shared_ptr<PlatformApi> platformApi;
    bool initialised = false;
    u64 frameStartMs = 0;
    f32 frameTime = 1.0f / 60.0f;
    bool halfRate = false;
    bool active = true;
    bool frameLimiter = true;
    FramePacer pacer;
    std::shared_ptr<fs::FileSystem> dataFileSystem;
    std::shared_ptr<fs::FileSystem> saveFileSystem;
    std::shared_ptr<void> auxSystem;
    std::string workingDirectory;
    CommandLine commandLine;
};

// Shows the "Fatal Error" box and ends the process with exit code -1.
[[noreturn]] void fatalError(const std::string& message);
// The message for a host error code, then fatalError.
[[noreturn]] void fatalDXUTError(s32 code);
std::string getDXUTErrorMessage(s32 code);

// The record of a fault that a fault handler made (platform/crash/CrashDump.h).
using ExceptionPointers = platform::crash::CrashInfo;
// Writes the crash dump of the faulted process that the record describes
// (platform/crash/CrashDumpFormat.md) to the user's temporary folder below
// the application name (qx::system), named
// "v<version>.<revision>-<date>-<time>-P<process>-T<thread>.dmp". The
// faulted process is read from outside, so this runs in a fresh process
// that the fault handler started; nothing in the frame calls it. True when
// the dump was written.
bool writeCrashDump(const ExceptionPointers* exception);

// The frame-rate window of the last 300 samples (nothing in the frame calls it).
void updateAverageFps();
f32 getAverageFps();

// Pads, mouse, keyboard, in that order.
void pollInputControllers();

// Switches the frame's built-in hot keys (Alt+Enter full screen, Escape
// quits, Pause pauses time); all off by default.
void setFrameHotkeys(bool altEnterToggleFullscreen, bool escapeQuits, bool pausePausesTime);

} // namespace qx::app
