/*
 * Runs the game on the host layer. The constructor brings subsystems up in a fixed order, marks
 * each phase in the start-up record, and registers host callbacks whose context is this or a
 * member of settings, so the WinApp must outlive the host. The host's main loop calls
 * frameMoveCallback and frameRenderCallback once per frame: input, platform object, renderer and
 * game update, then render, pacing and present. File-scope variables carry state between the
 * device callbacks; each constructor resets them, and the destructor tears down roughly in
 * reverse.
 */
#include "qx/app/WinApp.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/folders/DataFolder.h"
#include "platform/host/DisplayLoss.h"
#include "platform/host/Host.h"
#include "platform/host/MessageBox.h"
#include "platform/host/Messages.h"
#include "qx/app/FrameRenderer.h"
#include "qx/app/PlatformApi.h"
#include "qx/app/StartupState.h"
#include "qx/engine/renderer/ImageFile.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/WindowsFileSystem.h"
#include "qx/input/KeyboardController.h"
#include "qx/input/MouseController.h"
#include "qx/input/XInputController.h"
#include "qx/str/Utf.h"
#include "qx/system/ComHelper.h"
#include "qx/system/System.h"
#include "qx/system/Timer.h"
#include "qx/version/Version.h"

namespace qx::app {

namespace host = platform::host;

namespace {

// State shared by the host callbacks.
s32 configuredFps = 0;
// Filled on demand by refreshRateOf. The first mode read for an adapter is reused until
// resetCallbackState.
std::map<u32, u32> refreshRates;  // adapter -> refresh rate, first answer kept
// While true, the next settings for that mode have their back buffer sized to the configured
// window (modifyDeviceSettings). onD3D9DeviceCreated sets the full-screen one again.
bool firstWindowedSettings = true;
bool firstFullscreenSettings = true;
// Seeded with 60 so the average starts at 60 instead of climbing from zero.
std::array<f32, 300> fpsSamples = [] {
    std::array<f32, 300> samples;
    samples.fill(60.0f);
    return samples;
}();
f32 averageFps = 60.0f;

s64 (*frameClock)() = nullptr;

// A null frameClock falls back to the system timer.
s64 frameMilliseconds() { return frameClock ? frameClock() : system::Timer::getMilliseconds(); }
// A fake clock counts whole milliseconds, so its microseconds are always multiples of 1000.
s64 frameMicroseconds() { return frameClock ? frameClock() * 1000 : system::Timer::getMicroseconds(); }

// Run by each WinApp constructor, so a second WinApp in the same process starts with an empty rate
// cache and both first-settings flags set.
void resetCallbackState() {
    configuredFps = 0;
    refreshRates.clear();
    firstWindowedSettings = true;
    firstFullscreenSettings = true;
    fpsSamples.fill(60.0f);
    averageFps = 60.0f;
}

u32 refreshRateOf(u32 adapter) {
    auto it = refreshRates.find(adapter);
    if (it != refreshRates.end()) return it->second;
    host::DisplayMode mode;
    host::getAdapterDisplayMode(adapter, mode);
    refreshRates[adapter] = mode.refreshRate;
    return mode.refreshRate;
}

void choosePresentInterval(host::DeviceSettings& ds) {
    // A negative rate would double forever below; it turns the rules off
    // like 0 does.
    if (configuredFps <= 0) return;
    const u32 fps = u32(configuredFps);
    const u32 rate = refreshRateOf(ds.adapterOrdinal);
    // In a window the refresh rate cannot be chosen. Vertical sync is kept only when the rate is a
    // multiple of fps: 60 Hz with 30 fps keeps the default interval, 60 Hz with 50 fps presents
    // immediately.
    if (ds.windowed) {
        ds.presentationInterval = rate % fps == 0 ? host::PRESENT_INTERVAL_DEFAULT : host::PRESENT_INTERVAL_IMMEDIATE;
        return;
    }
    // In full screen the current rate is kept when fps divides it; otherwise fps is doubled until
    // it reaches at least 60. For example, 75 Hz with 30 fps gives 75 % 30 = 15, so wanted becomes
    // 30, then 60. With 50 fps wanted becomes 100.
    u32 wanted = rate;
    if (rate % fps != 0) {
        wanted = fps;
        while (wanted < 60) wanted *= 2;
    }
    host::DeviceSettings copy = ds;
    copy.refreshRate = wanted;
    copy.presentationInterval = host::PRESENT_INTERVAL_DEFAULT;
    host::MatchOptions m;
    // Every field except refresh rate and present interval stays as given, so the search only
    // moves those two.
    m.apiVersion = m.adapterOrdinal = m.deviceType = m.windowed = m.adapterFormat = m.vertexProcessing =
        m.resolution = m.backBufferFormat = m.backBufferCount = m.multiSample = m.swapEffect = m.depthFormat =
            m.stencilFormat = m.presentFlags = host::MT_PRESERVE_INPUT;
    m.refreshRate = host::MT_CLOSEST_TO_INPUT;
    m.presentInterval = host::MT_CLOSEST_TO_INPUT;
    host::DeviceSettings found;
    // If no valid settings are found, ds keeps its own, and the interval below is judged against
    // its refresh rate.
    if (!host::failed(host::findValidDeviceSettings(found, &copy, &m))) ds = found;
    ds.presentationInterval =
        ds.refreshRate % fps == 0 ? host::PRESENT_INTERVAL_DEFAULT : host::PRESENT_INTERVAL_IMMEDIATE;
}

bool isD3D9DeviceAcceptable(const host::DeviceCaps& caps, platform::gfx::Format adapterFormat,
                            platform::gfx::Format backBufferFormat, bool, void*) {
    // The back buffer format must support blending after the pixel shader on textures.
    return host::checkDeviceFormat(caps.adapterOrdinal, caps.deviceType, adapterFormat,
                                   host::USAGE_QUERY_POSTPIXELSHADER_BLENDING, host::RTYPE_TEXTURE, backBufferFormat);
}

bool modifyDeviceSettings(host::DeviceSettings& ds, void* context) {
    const AppSettings* settings = static_cast<const AppSettings*>(context);
    choosePresentInterval(ds);
    bool& first = ds.windowed ? firstWindowedSettings : firstFullscreenSettings;
    // Only on the first settings of each mode: the closest valid resolution to the configured
    // window size is searched for. Only its width and height are taken. A failed search returns
    // false before the format choices below are made.
    if (first) {
        host::DeviceSettings copy = ds;
        const Size size = getWindowSize(settings->window, ds.windowed);
        // Negative sizes are clamped to 0 before the unsigned conversion; -1 would otherwise
        // become 4294967295.
        copy.backBufferWidth = u32(std::max(size.width, 0));
        copy.backBufferHeight = u32(std::max(size.height, 0));
        first = false;
        host::MatchOptions m;
        m.apiVersion = m.adapterOrdinal = m.windowed = host::MT_PRESERVE_INPUT;
        m.adapterFormat = m.backBufferFormat = m.refreshRate = host::MT_IGNORE_INPUT;
        m.deviceType = m.vertexProcessing = m.resolution = m.backBufferCount = m.multiSample = m.swapEffect =
            m.depthFormat = m.stencilFormat = m.presentFlags = m.presentInterval = host::MT_CLOSEST_TO_INPUT;
        host::DeviceSettings found;
        if (host::failed(host::findValidDeviceSettings(found, &copy, &m))) return false;
        ds.backBufferWidth = found.backBufferWidth;
        ds.backBufferHeight = found.backBufferHeight;
    }
    const WindowSettings& w = settings->window;
    // A maximum of 0 or less means no limit on that side.
    const bool tooLarge = (w.maxRenderWidth > 0 && ds.backBufferWidth > u32(w.maxRenderWidth)) ||
                          (w.maxRenderHeight > 0 && ds.backBufferHeight > u32(w.maxRenderHeight));
    ds.depthStencilFormat = platform::gfx::Format::D24S8;
    ds.backBufferFormat = platform::gfx::Format::A8R8G8B8;
    ds.swapEffect = host::SWAPEFFECT_DISCARD;
    // Multisampling applies only when it is enabled, no post-processing is in use and the back
    // buffer is within the maximum render size. The lockable back buffer flag is cleared only in
    // that case.
    if (frame_renderer::isMultisampleEnabled() && !frame_renderer::isPostProcessingInUse() && !tooLarge) {
        ds.multiSampleType = frame_renderer::getMultisampleType();
        ds.presentFlags &= ~host::PRESENTFLAG_LOCKABLE_BACKBUFFER;
    } else {
        ds.multiSampleType = host::MULTISAMPLE_NONE;
    }
    return true;
}

host::HRESULT onD3D9DeviceCreated(platform::gfx::Device*, void*) {
    frame_renderer::onDeviceCreated();
    // A newly created device makes the next full-screen settings size the back buffer again.
    firstFullscreenSettings = true;
    frame_renderer::broadcastDeviceCreated();
    return host::S_OK;
}

host::HRESULT onD3D9DeviceReset(platform::gfx::Device*, void* context) {
    // When the renderer cannot reset, S_FALSE is returned and neither listeners nor the WinApp
    // hear of the reset.
    if (!frame_renderer::onDeviceReset()) return host::S_FALSE;
    frame_renderer::broadcastDeviceReset();
    // The mouse's client rectangle is read again after each reset.
    input::MouseController::updateClientRect(host::getHWND());
    if (context) static_cast<WinApp*>(context)->onDeviceReset();
    return host::S_OK;
}

void onD3D9DeviceLost(void* context) {
    if (frame_renderer::exists()) frame_renderer::onDeviceLost();
    // The WinApp is called only while Application reports an instance; registerInstance runs late
    // in the constructor.
    if (context && Application::hasInstance()) static_cast<WinApp*>(context)->onDeviceLost();
    frame_renderer::broadcastDeviceLost();
}

void onD3D9DeviceDestroyed(void*) {
    if (frame_renderer::exists()) frame_renderer::onDeviceDestroyed();
    frame_renderer::broadcastDeviceDestroyed();
}

s64 msgProc(host::Window*, u32 message, u64, s64 lParam, bool* noFurtherProcessing, void* context) {
    // The context points at settings.hideCursor and is read on every message, so later changes to
    // it take effect.
    const bool hideCursor = context && *static_cast<const bool*>(context);
    if (message == host::WM_DESTROY) {
        host::postQuitMessage(0);
    } else if (message == host::WM_SETCURSOR && hideCursor && host::loWord(u64(lParam)) == host::HTCLIENT) {
        // The cursor is hidden only over the client area. noFurtherProcessing keeps the host from
        // setting the cursor back.
        host::setCursor(nullptr);
        *noFurtherProcessing = true;
    }
    return 0;
}

void frameMoveCallback(f64, f32 elapsedSeconds, void* context) {
    static_cast<WinApp*>(context)->onFrameMove(elapsedSeconds);
}

bool frameRenderCallback(platform::gfx::Device*, f64, f32, void* context) {
    return static_cast<WinApp*>(context)->onFrameRender();
}

// A non-empty override wins; otherwise the folder follows emulationMode, and an unlisted mode
// gives "". Backslashes become '/' because the result is appended to the current folder and passed
// to chdir.
std::string assetFolderFor(const AppSettings& settings) {
    std::string folder;
    if (!settings.assetFolderOverride.empty()) {
        folder = settings.assetFolderOverride;
    } else {
        switch (settings.emulationMode) {
        case 0: folder = settings.assetFolder; break;
        case 1: folder = "\\win-ntr"; break;
        case 2: folder = "\\win-twl"; break;
        case 3: folder = "\\win-rvl"; break;
        case 4:
        case 5: folder = "\\win-osx"; break;
        default: break;
        }
    }
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

// Gives the window its icon from an image file of the data file system; a
// missing or unreadable file leaves the window without one, said once.
void loadWindowIcon(const std::string& path) {
    // Kept as the message when the file is empty or missing; a failed decode may replace it with
    // its own reason.
    std::string error = "cannot be read";
    engine::renderer::DecodedImage image;
    const fs::BufferPtr content = fs::getFileContent(path, 0);
    // Only images up to 1024 by 1024 with depth at most 1 are used as the icon.
    if (content && content->getSize() > 0 &&
        engine::renderer::decodeImage(content->getData(), size_t(content->getSize()), image, &error, 1024, 1024) &&
        image.info.depth <= 1) {
        host::setWindowIcon(image.pixels, image.info.width, image.info.height);
        return;
    }
    std::fprintf(stderr, "window icon %s: %s; the window has none\n", path.c_str(), error.c_str());
}

} // namespace

// ---------------------------------------------------------------- free functions

void fatalError(const std::string& message) {
    host::showMessageBox(host::getHWND(), "Fatal Error", message);
    std::fflush(nullptr);
    // _Exit skips destructors and exit handlers, so the start-up record keeps its last step; stdio
    // is flushed first so pending output is not lost. On POSIX the status -1 is seen as 255.
    std::_Exit(-1);
}

std::string getDXUTErrorMessage(s32 code) {
    // Compared as unsigned because these codes are negative as s32.
    switch (u32(code)) {
    case 0x80040901u: return "DXUTInit: Could not initialize Direct3D.";
    case 0x80040902u: return "DXUTInit: Could not find any compatible Direct3D devices.";
    case 0x80040903u: return "DXUTInit: Could not find required media.";
    case 0x80040904u: return "DXUTInit: The Direct3D device has a non-zero reference count.";
    case 0x80040905u: return "DXUTInit: An error occurred when attempting to create a Direct3D device.";
    case 0x80040906u: return "DXUTInit: An error occurred when attempting to reset a Direct3D device.";
    case 0x80040907u: return "DXUTInit: An error occurred in the device create callback function.";
    case 0x80040908u: return "DXUTInit: An error occurred in the device reset callback function.";
    case 0x8004090Au: return "DXUTInit: The Direct3D device was removed.";
    default: return "DXUTInit: Unknown error occured while initializing DXUT.";
    }
}

void fatalDXUTError(s32 code) { fatalError(getDXUTErrorMessage(code)); }

bool writeCrashDump(const ExceptionPointers* exception) {
    if (!exception) return false;
    platform::crash::CrashIdentity identity;
    identity.applicationName = str::utf16ToUtf8(system::getApplicationName());
    identity.versionNumber = version::getVersionNumber();
    identity.revisionNumber = version::getRevisionNumber();
    // An empty path from the crash writer means no dump.
    return !platform::crash::writeCrashDump(*exception, identity).empty();
}

void updateAverageFps() {
    f32 sum = 0.0f;
    // Shifts the window one place left while summing the 299 kept samples, then appends the
    // newest. Starting from all 60 with a new sample of 30: (299 × 60 + 30) / 300 = 59.9.
    for (size_t i = 0; i + 1 < fpsSamples.size(); ++i) {
        fpsSamples[i] = fpsSamples[i + 1];
        sum += fpsSamples[i];
    }
    fpsSamples.back() = host::getFPS();
    sum += fpsSamples.back();
    averageFps = sum / f32(fpsSamples.size());
}

f32 getAverageFps() { return averageFps; }

void pollInputControllers() {
    input::XInputController::update();
    input::MouseController::update();
    input::KeyboardController::update();
}

void setFrameHotkeys(bool altEnterToggleFullscreen, bool escapeQuits, bool pausePausesTime) {
    host::setHotkeyHandling(altEnterToggleFullscreen, escapeQuits, pausePausesTime);
}

void WinApp::setFrameClock(s64 (*milliseconds)()) { frameClock = milliseconds; }

// ---------------------------------------------------------------- WinApp

WinApp::WinApp(AppInterface* app_, const AppSettings& settings_)
    : startupState(std::make_unique<StartupStateWin>(settings_.versionNumber, version::getRevisionNumber(),
                                                     settings_.applicationName)),
      settings(settings_), app(app_) {
    // Reset before any callback is registered, so state from an earlier WinApp cannot leak in.
    resetCallbackState();
    commandLine = CommandLine::parse("--");
    system::ComHelper::initCom();
    registerPlatformCallbackInterface(app);
    // StartupStateWin's constructor has already read the previous record and written
    // STEP_PRE_INIT.
    startupState->writeStep(StartupState::STEP_SYSTEM_INIT);

    version::setVersion(settings.versionNumber, settings.versionText);
    system::setRegion(settings.region);
    system::setApplicationName(str::widen(settings.applicationName));

    // Read before keepOnly, although "version" is kept either way.
    const bool showVersion = commandLine.hasOption("version");
    commandLine.keepOnly({"width", "height", "version"});

    // The limiter runs only for a positive fps; otherwise frameTime keeps its 1/60 default.
    frameLimiter = settings.fps > 0;
    if (settings.emulationMode == 6) settings.emulationMode = 4;
    setPlatformId(settings.emulationMode);

    // An existing renderer is reused; the two emulation modes named here ask create for its first
    // flag.
    if (!frame_renderer::exists() &&
        !frame_renderer::create(settings.emulationMode == 1 || settings.emulationMode == 2, settings.ios2xMode))
        fatalError("Could not initialize render system");
    frame_renderer::setMaxRenderSize(settings.window.maxRenderWidth, settings.window.maxRenderHeight);

    dataFileSystem = fs::WindowsFileSystem::create(0, settings.applicationName);
    if (!dataFileSystem) fatalError("Could not initialize filesystem.");

    // With no known current folder there is no chdir and workingDirectory stays "".
    const std::string cwd = platform::folders::currentFolder();
    if (!cwd.empty()) {
        const std::string target = cwd + assetFolderFor(settings);
        // A failed chdir is ignored; workingDirectory records whatever folder is current
        // afterwards.
        if (chdir(target.c_str()) != 0) { /* stays where it was, as before */ }
        workingDirectory = platform::folders::currentFolder();
    }

    if (settings.fps > 0) frameTime = 1.0f / f32(settings.fps);
    // Set before the device callbacks are registered and the device created, because
    // choosePresentInterval reads it.
    configuredFps = settings.fps;

    if (settings.systems) platformApi = settings.systems->createPlatformApi(this);
    // The save file system is created only when there is no platform object.
    if (platformApi) {
        platformApi->init();
    } else {
        saveFileSystem = fs::WindowsFileSystem::create(1, settings.applicationName);
        if (!saveFileSystem) fatalError("Could not initialize cloud filesystem.");
    }

    // Callbacks are registered before host::init. Their contexts point into this WinApp, including
    // settings and settings.hideCursor.
    host::setCallbackDeviceAcceptable(&isD3D9DeviceAcceptable);
    host::setCallbackModifyDeviceSettings(&modifyDeviceSettings, &settings);
    host::setCallbackDeviceCreated(&onD3D9DeviceCreated);
    host::setCallbackDeviceReset(&onD3D9DeviceReset, this);
    host::setCallbackDeviceLost(&onD3D9DeviceLost, this);
    host::setCallbackDeviceDestroyed(&onD3D9DeviceDestroyed);
    host::setCallbackMsgProc(&msgProc, &settings.hideCursor);
    host::setCallbackFrameMove(&frameMoveCallback, this);
    host::setCallbackFrameRender(&frameRenderCallback, this);

    // The fixed step is frameTime: 1/fps, or 1/60 when fps is not positive.
    if (settings.fixedTimeStep) host::setConstantFrameTime(true, frameTime);

    host::HRESULT hr = host::init(false, true, nullptr, false);
    if (host::failed(hr)) fatalDXUTError(hr);
    // A display that goes away ends the game at once (DisplayLoss.h).
    host::endWhenTheDisplayGoes(settings.applicationName);
    host::setCursorSettings(true, true);
    // All frame hot keys start off; setFrameHotkeys turns them on.
    host::setHotkeyHandling(false, false, false);
    host::setShortcutKeySettings(false, true);

    std::u16string title = str::utf8ToUtf16(settings.applicationName);
    // For example, version 12 revision 345 gives the title suffix " (Build 12.345)".
    if (showVersion) {
        title += str::widen(" (Build " + std::to_string(settings.versionNumber) + "." +
                            std::to_string(version::getRevisionNumber()) + ")");
    }
    hr = host::createWindow(title, false);
    if (host::failed(hr)) fatalError("Could not create main window.");
    if (!settings.iconFile.empty()) loadWindowIcon(settings.iconFile);

    frame_renderer::setClearColorBlack();
    if (engine::FileUtils* files = engine::FileUtils::getInstance()) files->loadNamespaces();
    // Only from here on does onD3D9DeviceLost reach this WinApp.
    registerInstance();

    // Runs before the window size is read below, so its adjustments, including the kept width and
    // height options, shape the device.
    applyWindowSettings(settings, app, getDesktopSize(), commandLine);

    const Size size = getWindowSize(settings.window, settings.window.windowed);
    hr = host::createDevice(settings.window.windowed, size.width, size.height);
    if (host::failed(hr)) fatalDXUTError(hr);

    if (settings.systems) auxSystem = settings.systems->createAuxSystem();

    input::MouseController::install(host::getHWND(), false);
    input::KeyboardController::install(host::getHWND());

    startupState->writeStep(StartupState::STEP_CLIENT_INIT);

    // A null app counts as a failed initialisation.
    initialised = app && app->init();
    if (!initialised) fatalError("Initializing the application failed.");

    startupState->writeStep(StartupState::STEP_RUNNING);
}

WinApp::~WinApp() {
    // Written first. A next start that finds STEP_SHUTDOWN knows this run ended cleanly; exits
    // through fatalError or quit(false) never get here.
    startupState->writeStep(StartupState::STEP_SHUTDOWN);

    unregisterPlatformCallbackInterface(app);
    // The WinApp owns app, so it is deleted here after being unregistered.
    delete app;
    app = nullptr;

    input::KeyboardController::uninstall();
    input::MouseController::uninstall();

    // The device goes before the renderer that hears its last events (run
    // has done this already unless the main loop never ran).
    if (host::isInitialised()) host::shutdown(0);

    // Destroyed only after the host has shut down and the device's last events have been
    // delivered.
    frame_renderer::destroy();
    system::Timer::destroyInstance();
    saveFileSystem.reset();
    if (platformApi) platformApi->shutdown();
    system::ComHelper::uninitCom();
}

s32 WinApp::run() {
    if (!initialised) return 1;
    host::mainLoop();
    // Shutting down here makes the destructor's host::isInitialised check false, so the host is
    // not shut down twice.
    host::shutdown(0);
    return host::getExitCode();
}

std::string WinApp::getWorkingDirectory() const { return workingDirectory; }

s32 WinApp::getSaveFileSystemId() const { return settings.separateSaveFileSystem ? 1 : 0; }

const CommandLine& WinApp::getCommandLine() const { return commandLine; }

StartupState& WinApp::getStartupState() { return *startupState; }

void WinApp::setFullscreen(bool fullscreen) {
    // No-op when already in the requested mode. Time and rendering are paused around the toggle.
    if (fullscreen == isFullscreen()) return;
    host::pause(true, true);
    host::toggleFullScreen();
    host::pause(false, false);
}

bool WinApp::isFullscreen() const { return !host::isWindowed(); }

Size WinApp::getDesktopSize() const {
    host::DisplayMode mode;
    // Reads the mode of the adapter the current device uses.
    host::getAdapterDisplayMode(host::getDeviceSettings().adapterOrdinal, mode);
    return {s32(mode.width), s32(mode.height)};
}

bool WinApp::queryOption() { return false; }

void WinApp::quit(bool postQuitMessage) {
    // Posting the quit message ends the main loop, so run returns and the destructor writes
    // STEP_SHUTDOWN. The other path exits at once without destructors and leaves the record at its
    // last step.
    if (postQuitMessage) {
        host::postQuitMessage(0);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void WinApp::onEvent(s32) {}

void WinApp::onOverlayActivated() {
    for (PlatformCallbackInterface* l : listeners) l->onOverlayActivated();
}

void WinApp::onOverlayDeactivated() {
    for (PlatformCallbackInterface* l : listeners) l->onOverlayDeactivated();
}

void WinApp::onDeviceLost() {
    for (PlatformCallbackInterface* l : listeners) l->onDeviceLost();
}

void WinApp::onDeviceReset() {
    for (PlatformCallbackInterface* l : listeners) l->onDeviceReset();
}

void WinApp::onFrameMove(f32 elapsedSeconds) {
    const bool nowActive = host::isActive();
    // Listeners hear only changes of activation, not every frame.
    if (active && !nowActive) {
        for (PlatformCallbackInterface* l : listeners) l->onAppDeactivated();
        active = false;
    } else if (!active && nowActive) {
        for (PlatformCallbackInterface* l : listeners) l->onAppActivated();
        active = true;
    }
    frameStartMs = u64(frameMilliseconds());
    pollInputControllers();
    if (platformApi) platformApi->update();
    frame_renderer::update(elapsedSeconds);
    if (app) app->update(elapsedSeconds);
    // halfRate comes from the previous frame. It adds a second input poll and update with zero
    // elapsed time within the same frame.
    if (halfRate) {
        pollInputControllers();
        frame_renderer::update(0.0f);
        if (app) app->update(0.0f);
    }
    // Read after the updates, so a change takes effect on the next frame.
    halfRate = frame_renderer::isHalfRate();
}

bool WinApp::onFrameRender() {
    frame_renderer::renderFrame(app);
    if (frameLimiter && !host::isScripted()) {
        // One sleep to the frame's deadline on the monotonic clock, no busy
        // wait. The deadlines keep their own cadence (FramePacer.h), so the
        // present that follows does not lengthen every frame.
        const s64 period = halfRate ? 1000000 / 30 : s64(f64(frameTime) * 1e6 + 0.5);
        // The loop sleeps again if sleepUntil wakes before the deadline.
        const s64 deadline = pacer.nextDeadline(frameMicroseconds(), period);
        while (frameMicroseconds() < deadline) host::sleepUntil(deadline);
    } else {
        // With the limiter off or the host scripted, the pacer is reset every frame.
        pacer.reset();
    }
    return frame_renderer::present();
}

} // namespace qx::app
