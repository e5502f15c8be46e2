/*
 * Runs the application frame headless against a fake host and a fake clock. It checks the order of
 * start-up calls into the app interface, the start-up step record, the frame limiter's cadence,
 * half-rate and fixed time steps, and the present-interval and multisampling choices. It also
 * covers message-driven input, focus and full-screen changes, the window icon, platform overlay
 * relays, device events for registered resources and the fatal start-up paths. The fixture points
 * the config and data folders at a scratch folder and routes the host's clock and sleep to globals
 * that tests read afterwards, while the host's frameLimit option caps each run at that many
 * frames. Command-line handling is tested by re-running this test binary with arguments.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/Messages.h"
#include "platform/input/Gamepad.h"
#include "qx/app/StartupState.h"
#include "qx/app/WinApp.h"
#include "qx/app/PlatformApi.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/fs/FileFunctions.h"
#include "qx/input/KeyboardController.h"
#include "qx/input/MouseController.h"
#include "tests/support/ByteWriter.h"

using namespace qx::app;
namespace host = platform::host;

namespace {

// The fake clock: a sleep lets its milliseconds pass, a yield (sleep 0) one.
s64 fakeUs = 0;
// The count and length of every sleep, reset in SetUp and read by the limiter tests.
u32 sleeps = 0;
std::vector<u32> sleptMs;
// Added to the fake clock by each update, so the clock moves only through work and sleeps.
s64 workUs = 3000;  // what each update costs
s64 clockUs() { return fakeUs; }
s64 clockMs() { return fakeUs / 1000; }
// Counting a yield as 1 ms keeps a polling wait moving towards its deadline; if a yield took no
// time, the wait would never get there.
void fakeSleep(u32 ms) {
    ++sleeps;
    sleptMs.push_back(ms);
    fakeUs += 1000 * s64(ms == 0 ? 1 : ms);
}

const char* kAppName = "Pibwren Frame Test";

// Reads the record file straight from disk and takes the step as a little-endian 16-bit value at
// bytes 20 and 21. Any size other than 24 bytes, including a missing file, gives -1.
s32 recordedStep() {
    std::ifstream in(StartupStateWin::recordPathFor(kAppName), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 24) return -1;
    return s32(u8(bytes[20])) | (s32(u8(bytes[21])) << 8);
}

struct Log {
    std::vector<std::string> events;
    std::vector<f32> elapsed;
    std::vector<s64> updateStartUs;
    s32 stepAtInit = -1;
    bool instanceAtAdjust = false;
    // Starts true, so a false value proves adjustWindowSettings ran and found no device yet.
    bool deviceAtAdjust = true;
    bool windowAtInit = false;
    bool deviceAtInit = false;
    bool inputAtInit = false;
    bool keyAPressed = false;
    s32 renders = 0;
    // Compared with the number of updates so far, so a value of 1 turns half rate on during the
    // very first update.
    s32 halfRateFromUpdate = -1;  // the update that switches half rate on
};

// No pads: the frame polls an empty set.
struct NoPads : platform::input::PadBackend {
    u32 getState(u32, platform::input::PadState&) override { return platform::input::PAD_NOT_CONNECTED; }
    u32 setVibration(u32, u16, u16) override { return platform::input::PAD_NOT_CONNECTED; }
};
NoPads noPads;

struct TestApp : AppInterface {
    // Passing false for initResult makes init fail, which FatalPaths uses to reach the fatal exit.
    explicit TestApp(Log& log, bool initResult = true) : log(log), initResult(initResult) {}
    ~TestApp() override { log.events.push_back("deleted"); }
    void adjustWindowSettings(WindowSettings&, Size) override {
        log.events.push_back("adjust");
        log.instanceAtAdjust = Application::getInstance() != nullptr;
        log.deviceAtAdjust = host::getD3D9Device() != nullptr;
    }
    bool init() override {
        log.events.push_back("init");
        log.stepAtInit = recordedStep();
        log.windowAtInit = host::getHWND() != nullptr;
        log.deviceAtInit = host::getD3D9Device() != nullptr;
        log.inputAtInit = qx::input::MouseController::isInstalled() && qx::input::KeyboardController::isInstalled();
        return initResult;
    }
    void update(f32 elapsed) override {
        log.elapsed.push_back(elapsed);
        log.updateStartUs.push_back(fakeUs);
        if (qx::input::KeyboardController::getKeyState('A').pressed) log.keyAPressed = true;
        // The renderer's flag is set from inside the update, so the frame sees it only after this
        // step.
        if (s32(log.elapsed.size()) == log.halfRateFromUpdate)
            qx::engine::renderer::Renderer::getInstance()->halfRate = true;
        fakeUs += workUs;
    }
    void render() override { ++log.renders; }
    void onAppDeactivated() override { log.events.push_back("deactivated"); }
    void onAppActivated() override { log.events.push_back("activated"); }
    void onDeviceLost() override { log.events.push_back("lost"); }
    void onDeviceReset() override { log.events.push_back("reset"); }
    Log& log;
    bool initResult;
};

AppSettings testSettings(s32 fps) {
    AppSettings s;
    s.applicationName = kAppName;
    s.versionNumber = 7379;
    s.fps = fps;
    s.assetFolder = "";
    s.separateSaveFileSystem = true;
    s.window.windowedWidth = 880;
    s.window.windowedHeight = 660;
    s.window.maxRenderWidth = 1280;
    s.window.maxRenderHeight = 1024;
    s.window.limitWide = true;
    s.window.limitNarrow = true;
    return s;
}

class WinAppTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qx-winapp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        // Both folders lie inside the scratch folder, so each test starts without a record file or
        // save folder, and TearDown removes them.
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        startDir = cwd;
        // The clock starts at one second, and update start times are only ever compared as
        // differences.
        fakeUs = 1000000;
        sleeps = 0;
        sleptMs.clear();
        workUs = 3000;
        host::record() = host::HostRecord{};
        options.headless = true;
        options.clockMicroseconds = &clockUs;
        options.sleep = &fakeSleep;
        // Five frames per run unless a test changes it; the tests that expect 5 renders rely on
        // this.
        options.frameLimit = 5;
        // The frame reads milliseconds from the same fake microsecond clock.
        WinApp::setFrameClock(&clockMs);
        platform::input::setPadBackend(&noPads);
    }
    void TearDown() override {
        WinApp::setFrameClock(nullptr);
        platform::input::setPadBackend(nullptr);
        // Restores the default host options so one test's configure does not carry into the next.
        host::configure(host::HostOptions{});
        // Undoes the chdir made by the icon test before the scratch folder is deleted.
        if (chdir(startDir.c_str()) != 0) ADD_FAILURE();
        std::system(("rm -rf '" + scratch + "'").c_str());
    }
    std::string scratch, startDir;
    host::HostOptions options;
};

} // namespace

TEST_F(WinAppTest, StartsInOrderRunsFramesAndShutsDown) {
    host::configure(options);
    Log log;
    {
        WinApp frame(new TestApp(log), testSettings(60));
        EXPECT_EQ(recordedStep(), StartupState::STEP_RUNNING);
        EXPECT_EQ(Application::getInstance(), &frame);
        // With separateSaveFileSystem set, saves get file system 1 beside file system 0.
        EXPECT_EQ(frame.getSaveFileSystemId(), 1);
        EXPECT_NE(qx::fs::getFileSystem(0), nullptr);
        EXPECT_NE(qx::fs::getFileSystem(1), nullptr);
        EXPECT_FALSE(frame.isFullscreen());
        // 1920 x 1080 is the fake host's desktop, while the back buffer still takes the 880 x 660
        // windowed size.
        EXPECT_EQ(frame.getDesktopSize(), (Size{1920, 1080}));
        EXPECT_EQ(frame.getWorkingDirectory(), startDir);
        EXPECT_EQ(host::getWindowTitle(), u"Pibwren Frame Test");
        const host::DeviceSettings ds = host::getDeviceSettings();
        EXPECT_EQ(ds.backBufferWidth, 880u);
        EXPECT_EQ(ds.backBufferHeight, 660u);
        EXPECT_EQ(ds.backBufferFormat, platform::gfx::Format::A8R8G8B8);
        EXPECT_EQ(ds.depthStencilFormat, platform::gfx::Format::D24S8);
        EXPECT_EQ(frame.run(), 0);
    }
    EXPECT_EQ(recordedStep(), StartupState::STEP_SHUTDOWN);
    EXPECT_EQ(Application::getInstance(), nullptr);
    EXPECT_FALSE(qx::input::KeyboardController::isInstalled());
    EXPECT_FALSE(qx::input::MouseController::isInstalled());

    // adjust before the device, with the instance registered; init last.
    EXPECT_TRUE(log.instanceAtAdjust);
    EXPECT_FALSE(log.deviceAtAdjust);
    EXPECT_EQ(log.stepAtInit, StartupState::STEP_CLIENT_INIT);
    EXPECT_TRUE(log.windowAtInit);
    EXPECT_TRUE(log.deviceAtInit);
    EXPECT_TRUE(log.inputAtInit);
    // Adjust runs before the device exists, a reset comes as the device comes up, and init follows
    // it; on destruction a loss comes before the app is deleted.
    const std::vector<std::string> expected = {"adjust", "reset", "init", "lost", "deleted"};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(log.elapsed.size(), 5u);
    EXPECT_EQ(log.renders, 5);
}

// The frames keep a cadence of 1/60 s from one deadline to the next (the
// fake clock and sleeps count whole milliseconds, so single frames take 16
// or 17 ms); a frame whose work does not fit is shown when it is ready.
TEST_F(WinAppTest, FrameLimiterKeepsTheFramesOnTheirDeadlines) {
    struct Case {
        s64 workUs;
        s64 frameUs;  // the mean time from one frame to the next
    };
    // With 3, 15 or 16 ms of work each frame fits in 16.667 ms, so the mean stays at the period.
    // With 20 ms of work each frame is shown as soon as its work ends, 20000 us apart.
    const Case cases[] = {{3000, 16667}, {15000, 16667}, {16000, 16667}, {20000, 20000}};
    constexpr s32 kFrames = 62;
    for (const Case& c : cases) {
        options.frameLimit = kFrames;
        host::configure(options);
        host::record() = host::HostRecord{};
        sleptMs.clear();
        workUs = c.workUs;
        Log log;
        {
            WinApp frame(new TestApp(log), testSettings(60));
            EXPECT_TRUE(frame.isFrameLimiterOn());
            EXPECT_FLOAT_EQ(frame.getFrameTime(), 1.0f / 60.0f);
            frame.run();
        }
        ASSERT_EQ(log.updateStartUs.size(), size_t(kFrames));
        // The first frame is shown at once; from the second on, the cadence.
        EXPECT_EQ(log.updateStartUs[1] - log.updateStartUs[0], c.workUs);
        for (size_t i = 2; i < log.updateStartUs.size(); ++i) {
            const s64 step = log.updateStartUs[i] - log.updateStartUs[i - 1];
            // Each step lies between 16 and 17 whole fake milliseconds, or equals the work when
            // the work is longer.
            EXPECT_GE(step, std::max(c.workUs, s64(16000))) << c.workUs << " frame " << i;
            EXPECT_LE(step, std::max(c.workUs, s64(17000))) << c.workUs << " frame " << i;
        }
        // There are sixty intervals from the second update to the last; for example 60 x 16667 =
        // 1000020 us, which must hold within 1 ms.
        EXPECT_NEAR(f64(log.updateStartUs.back() - log.updateStartUs[1]), f64(60 * c.frameUs), 1000.0) << c.workUs;
        // At most one sleep a frame, none when the work never fits.
        EXPECT_LE(sleptMs.size(), size_t(kFrames)) << c.workUs;
        if (c.workUs > 16667) {
            EXPECT_TRUE(sleptMs.empty()) << c.workUs;
        }
    }
}

TEST_F(WinAppTest, HalfRateRunsTwoStepsPerFrameAt30FramesPerSecond) {
    options.frameLimit = 8;
    host::configure(options);
    Log log;
    log.halfRateFromUpdate = 1;  // set during the first frame's update
    {
        WinApp frame(new TestApp(log), testSettings(60));
        frame.run();
    }
    // Frame 1: one step (the flag is read after it) and already the half
    // rate's frame time; frames 2-8 each take a second step with 0 seconds.
    ASSERT_EQ(log.elapsed.size(), 1u + 7u * 2u);
    // Indices 2, 4, ..., 14 are the second steps of frames 2 to 8.
    for (size_t i = 2; i < log.elapsed.size(); i += 2) EXPECT_EQ(log.elapsed[i], 0.0f) << i;
    // Frames 2 to 8 are 1/30 s apart (whole fake milliseconds: 33 or 34).
    for (size_t i = 3; i < log.updateStartUs.size(); i += 2) {
        const s64 step = log.updateStartUs[i] - log.updateStartUs[i - 2];
        EXPECT_GE(step, 33000) << i;
        EXPECT_LE(step, 34000) << i;
    }
    // Entries 1 and 13 are six frame intervals apart: 6 / 30 s = 200000 us.
    EXPECT_NEAR(f64(log.updateStartUs[13] - log.updateStartUs[1]), 6.0 * 1e6 / 30.0, 1000.0);
}

TEST_F(WinAppTest, NoLimiterWithoutFrameRate) {
    host::configure(options);
    Log log;
    {
        WinApp frame(new TestApp(log), testSettings(0));
        EXPECT_FALSE(frame.isFrameLimiterOn());
        EXPECT_FLOAT_EQ(frame.getFrameTime(), 1.0f / 60.0f);
        // The present interval is left as the host proposed it.
        EXPECT_EQ(host::getDeviceSettings().presentationInterval, host::PRESENT_INTERVAL_DEFAULT);
        frame.run();
    }
    EXPECT_EQ(sleeps, 0u);
    // Without the limiter the second update starts right after the first update's 3000 us of work.
    EXPECT_EQ(log.updateStartUs[1] - log.updateStartUs[0], 3000);
}

TEST_F(WinAppTest, PresentIntervalRules) {
    struct Case {
        s32 fps;
        bool windowed;
        u32 desktopHz;
        std::vector<u32> rates;
        u32 askedHz;  // 0: no full-screen request
        u32 interval;
    };
    // The rows expect the following. 60 fps in a 60 Hz window keeps vsync, and 50 fps on 60 Hz
    // presents immediately. 25 fps full screen asks for 100 Hz and keeps vsync. 60 fps full screen
    // on a 75 Hz desktop asks for 60 Hz. When 100 Hz is not among the offered rates, 25 fps
    // presents immediately.
    const Case cases[] = {
        {60, true, 60, {60}, 0, host::PRESENT_INTERVAL_DEFAULT},
        {50, true, 60, {60}, 0, host::PRESENT_INTERVAL_IMMEDIATE},
        {25, false, 60, {60, 100}, 100, host::PRESENT_INTERVAL_DEFAULT},
        {60, false, 75, {60, 75}, 60, host::PRESENT_INTERVAL_DEFAULT},
        {25, false, 60, {60}, 100, host::PRESENT_INTERVAL_IMMEDIATE},  // 100 Hz not offered: 60
    };
    for (const Case& c : cases) {
        host::record() = host::HostRecord{};
        host::HostOptions o = options;
        o.desktop.refreshRate = c.desktopHz;
        o.refreshRates = c.rates;
        host::configure(o);
        Log log;
        AppSettings s = testSettings(c.fps);
        s.window.windowed = c.windowed;
        WinApp frame(new TestApp(log), s);
        const host::DeviceSettings ds = host::getDeviceSettings();
        EXPECT_EQ(ds.presentationInterval, c.interval) << c.fps << " fps at " << c.desktopHz;
        // The host records vsync as on exactly when the default interval is chosen.
        EXPECT_EQ(host::record().lastVsync, c.interval == host::PRESENT_INTERVAL_DEFAULT);
        bool asked = false;
        // Any full-screen find request at the wanted rate counts, whatever else was requested.
        for (const host::DeviceSettings& r : host::record().findRequests)
            if (!r.windowed && r.refreshRate == c.askedHz) asked = true;
        if (c.askedHz) {
            EXPECT_TRUE(asked) << c.fps << " fps should ask for " << c.askedHz << " Hz";
            EXPECT_FALSE(frame.isFullscreen() == false);
        }
    }
}

TEST_F(WinAppTest, InputAndActivationThroughTheMessageChain) {
    options.frameLimit = 4;
    host::configure(options);
    Log log;
    {
        WinApp frame(new TestApp(log), testSettings(60));
        // Losing the focus releases keys: the key comes after it.
        host::postMessage(host::WM_ACTIVATEAPP, 0, 0);
        host::postMessage(host::WM_KEYDOWN, 'A', 0);
        frame.run();
    }
    EXPECT_TRUE(log.keyAPressed);
    // The deactivation shows up between init and the device loss at shutdown.
    const std::vector<std::string> expected = {"adjust", "reset", "init", "deactivated", "lost", "deleted"};
    EXPECT_EQ(log.events, expected);
}

TEST_F(WinAppTest, ClosingTheWindowEndsTheLoop) {
    // With frameLimit 0 the close message alone ends the run, before any update happens.
    options.frameLimit = 0;
    host::configure(options);
    Log log;
    WinApp frame(new TestApp(log), testSettings(60));
    host::postMessage(host::WM_CLOSE, 0, 0);
    EXPECT_EQ(frame.run(), 0);
    EXPECT_TRUE(log.elapsed.empty());
}

// The window takes its icon from the image file the settings name, read from
// the working folder; a missing or broken file leaves it without one, says so
// once on stderr, and the application starts all the same.
TEST_F(WinAppTest, WindowIconFromTheWorkingFolder) {
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    // A 24-bit BMP of 4 x 2 pixels (rows bottom up, padded to 4 bytes).
    qx::test::ByteWriter bmp;
    // Each row is 4 x 3 = 12 bytes, already a multiple of 4, so row is 12 and the file is 54 + 24
    // = 78 bytes.
    const u32 w = 4, h = 2, row = (w * 3 + 3) & ~3u;
    // The file header: signature, file size, a reserved word, and the 54-byte offset of the pixels
    // after the two headers.
    bmp.text("BM").u32v(54 + row * h).u32v(0).u32v(54);
    // The 40-byte info header: width, height, one plane, 24 bits, no compression, image size,
    // resolution, and no palette.
    bmp.u32v(40).s32v(s32(w)).s32v(s32(h)).u16v(1).u16v(24).u32v(0).u32v(row * h).s32v(2835).s32v(2835).u32v(0).u32v(0);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) bmp.u8v(0x3a).u8v(0x74).u8v(0xc8);
        bmp.zeros(row - w * 3);
    }
    std::ofstream(scratch + "/icon.bmp", std::ios::binary) << bmp.bytes;
    std::ofstream(scratch + "/broken.png", std::ios::binary) << "not an image";
    struct Case {
        const char* file;
        u32 width, height;
        bool said;
    };
    // An empty name sets no icon and writes nothing to stderr; a missing or broken file leaves a 0
    // x 0 icon and one stderr line.
    for (const Case& c : {Case{"icon.bmp", 4, 2, false}, Case{"missing.png", 0, 0, true}, Case{"broken.png", 0, 0, true},
                          Case{"", 0, 0, false}}) {
        host::configure(options);
        host::record() = host::HostRecord{};
        Log log;
        AppSettings settings = testSettings(60);
        settings.iconFile = c.file;
        testing::internal::CaptureStderr();
        {
            WinApp frame(new TestApp(log), settings);
            EXPECT_EQ(host::record().iconWidth, c.width) << c.file;
            EXPECT_EQ(host::record().iconHeight, c.height) << c.file;
            EXPECT_EQ(frame.run(), 0) << c.file;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = std::string("window icon ") + c.file;
        EXPECT_EQ(said.find(line) != std::string::npos, c.said) << said;
        if (c.said) {
            EXPECT_EQ(said.find(line), said.rfind(line)) << said;  // once
        }
        // Five renders in every case show that start-up went on without an icon.
        EXPECT_EQ(log.renders, 5) << c.file;
    }
}

TEST_F(WinAppTest, FullScreenToggleUsesTheDesktopSizeAndTellsListeners) {
    host::configure(options);
    Log log;
    WinApp frame(new TestApp(log), testSettings(60));
    // Cleared so that only the events of the switches below are counted.
    log.events.clear();
    frame.setFullscreen(true);
    EXPECT_TRUE(frame.isFullscreen());
    // Full screen takes the fake desktop's size; going back restores the 880-wide windowed back
    // buffer.
    EXPECT_EQ(host::getDeviceSettings().backBufferWidth, 1920u);
    EXPECT_EQ(host::getDeviceSettings().backBufferHeight, 1080u);
    frame.setFullscreen(true);  // no change
    frame.setFullscreen(false);
    EXPECT_FALSE(frame.isFullscreen());
    EXPECT_EQ(host::getDeviceSettings().backBufferWidth, 880u);
    // Each switch is heard as device loss and reset, in pairs.
    ASSERT_GE(log.events.size(), 4u);
    for (size_t i = 0; i < log.events.size(); ++i) EXPECT_EQ(log.events[i], i % 2 ? "reset" : "lost");
}

TEST_F(WinAppTest, RendererMultisamplingReachesTheBackBufferAtTheNextDeviceChange) {
    host::configure(options);
    struct Case {
        const char* what;
        bool enabled;
        bool postProcessing;
        s32 maxRenderWidth;
        u32 expected;
    } cases[] = {
        {"on", true, false, 2000, 4},
        {"off", false, false, 2000, 0},
        {"on with post-processing", true, true, 2000, 0},  // its own target is multisampled instead
        {"on, back buffer wider than the render maximum", true, false, 1280, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        AppSettings settings = testSettings(60);
        settings.window.maxRenderWidth = c.maxRenderWidth;
        // A 2000 x 1200 maximum lets the whole 1920 x 1080 desktop fit under the render limit.
        if (c.maxRenderWidth > 1920) settings.window.maxRenderHeight = 1200;  // the whole 1920 x 1080 desktop
        WinApp frame(new TestApp(log), settings);
        auto* device = static_cast<platform::gfx::NullDevice*>(host::getD3D9Device());
        ASSERT_NE(device, nullptr);
        // A bitmask of the offered sample counts: 2 and 4.
        device->mutableCaps().sampleCounts = (1u << 2) | (1u << 4);
        auto* renderer = qx::engine::renderer::Renderer::getInstance();
        // 8 is not offered: the renderer settles on 4.
        EXPECT_EQ(renderer->setMultisampleAntialiasing(c.enabled, 8), c.enabled ? 4 : 8);
        renderer->getPostProcessor()->active = c.postProcessing;
        // The setting is not applied yet; it waits for the next device change.
        EXPECT_EQ(host::getDeviceSettings().multiSampleType, 0u) << "taken only at a device change";
        frame.setFullscreen(true);
        EXPECT_EQ(host::getDeviceSettings().multiSampleType, c.expected);
        EXPECT_EQ(device->getBackBuffer()->multisample(), c.expected);
        frame.setFullscreen(false);
        // The window is within the render maximum.
        EXPECT_EQ(host::getDeviceSettings().multiSampleType, c.enabled && !c.postProcessing ? 4u : 0u);
    }
}

TEST_F(WinAppTest, FatalPaths) {
    // In threadsafe style gtest re-executes the binary for each death test, so the dying code runs
    // in a fresh process.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    host::configure(options);
    // When init returns false, the process exits with code 255 and the fatal message.
    EXPECT_EXIT(
        {
            Log log;
            WinApp frame(new TestApp(log, false), testSettings(60));
        },
        testing::ExitedWithCode(255), "Fatal Error: Initializing the application failed.");
    // With headless off and an unknown video driver, start-up fails with the "Could not
    // initialize" message and exit code 255.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            host::HostOptions o = options;
            o.headless = false;
            host::configure(o);
            Log log;
            WinApp frame(new TestApp(log), testSettings(60));
        },
        testing::ExitedWithCode(255), "Fatal Error: DXUTInit: Could not initialize Direct3D.");
}

namespace {
struct FakePlatform : PlatformApi {
    FakePlatform(PlatformCallbackInterface* l, std::vector<std::string>& calls) : PlatformApi(l), calls(calls) {}
    bool init() override {
        calls.push_back("init");
        return true;
    }
    void shutdown() override { calls.push_back("shutdown"); }
    void update() override {
        calls.push_back("update");
        // Only on the second update does the fake fire both overlay callbacks, so each reaches the
        // app once.
        if (std::count(calls.begin(), calls.end(), "update") == 2) {
            listener->onOverlayActivated();
            listener->onOverlayDeactivated();
        }
    }
    std::vector<std::string>& calls;
};
struct FakeSystems : AppSystems {
    std::vector<std::string> calls;
    std::shared_ptr<PlatformApi> createPlatformApi(PlatformCallbackInterface* listener) override {
        calls.push_back("create");
        return std::make_shared<FakePlatform>(listener, calls);
    }
};
struct OverlayApp : TestApp {
    using TestApp::TestApp;
    void onOverlayActivated() override { log.events.push_back("overlay on"); }
    void onOverlayDeactivated() override { log.events.push_back("overlay off"); }
};
} // namespace

TEST_F(WinAppTest, PlatformObjectStartsUpdatesAndRelaysTheOverlay) {
    options.frameLimit = 3;
    host::configure(options);
    auto systems = std::make_shared<FakeSystems>();
    Log log;
    {
        AppSettings settings = testSettings(60);
        settings.systems = systems;
        WinApp frame(new OverlayApp(log), settings);
        // The platform makes the save file system itself.
        EXPECT_EQ(qx::fs::getFileSystem(1), nullptr);
        EXPECT_NE(qx::fs::getFileSystem(0), nullptr);
        frame.run();
    }
    // frameLimit 3 gives three updates between init and shutdown.
    const std::vector<std::string> calls = {"create", "init", "update", "update", "update", "shutdown"};
    EXPECT_EQ(systems->calls, calls);
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "overlay on"), log.events.end());
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "overlay off"), log.events.end());
}

namespace {
struct RecordingResource : qx::engine::renderer::D3DResource {
    explicit RecordingResource(std::vector<std::string>& events) : events(events) {
        // Registered for the resource's whole lifetime, so it hears the device events of the frame
        // built inside the test.
        qx::engine::renderer::D3DResourceRegistry::registerResource(this);
    }
    ~RecordingResource() { qx::engine::renderer::D3DResourceRegistry::unregisterResource(this); }
    void note(const char* what) {
        // The renderer's own hook has run first: it knows the back buffer.
        auto* r = qx::engine::renderer::Renderer::getInstance();
        // A "?" is added unless the renderer exists and already knows the 880-wide back buffer.
        events.push_back(std::string(what) + (r && r->getBackBufferWidth() == 880 ? "" : "?"));
    }
    void onDeviceCreated() override { note("created"); }
    void onDeviceReset() override { note("reset"); }
    void onDeviceLost() override { note("lost"); }
    void onDeviceDestroyed() override { note("destroyed"); }
    std::vector<std::string>& events;
};
} // namespace

TEST_F(WinAppTest, DeviceEventsReachResourcesAfterTheRenderer) {
    options.frameLimit = 1;
    host::configure(options);
    std::vector<std::string> events;
    RecordingResource resource(events);
    Log log;
    {
        WinApp frame(new TestApp(log), testSettings(60));
        // Creation and reset arrive during construction; loss and destruction arrive when the
        // frame is destroyed.
        EXPECT_EQ(events, (std::vector<std::string>{"created", "reset"}));
        frame.run();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"created", "reset", "lost", "destroyed"}));
}

TEST_F(WinAppTest, FixedTimeStepAndHotkeys) {
    options.frameLimit = 3;
    host::configure(options);
    Log log;
    {
        AppSettings settings = testSettings(0);
        // With fixedTimeStep and fps 0, every update receives 1/60 s whatever the fake clock
        // shows.
        settings.fixedTimeStep = true;
        WinApp frame(new TestApp(log), settings);
        // Off by default: Alt+Enter goes past the keyboard to the frame
        // but changes nothing.
        host::sendMessage(host::getHWND(), host::WM_SYSKEYDOWN, 13, 0);
        EXPECT_FALSE(frame.isFullscreen());
        // The first flag turns the full-screen hotkey on; it is turned off again before run so
        // later tests start from the default.
        setFrameHotkeys(true, false, false);
        host::sendMessage(host::getHWND(), host::WM_SYSKEYDOWN, 13, 0);
        EXPECT_TRUE(frame.isFullscreen());
        setFrameHotkeys(false, false, false);
        frame.run();
    }
    for (f32 e : log.elapsed) EXPECT_FLOAT_EQ(e, 1.0f / 60.0f);
}

TEST(WinAppAverageFps, SlidingWindowOfThreeHundredSamples) {
    // The window starts full of 60s; the host reports 0 without frames.
    updateAverageFps();
    // One update pushes a 0 into a window of 300 samples of 60: 60 x 299 / 300 = 59.8.
    EXPECT_FLOAT_EQ(getAverageFps(), 60.0f * 299.0f / 300.0f);
}

// Runs this test program again with extra arguments and the given test,
// returning what it printed.
std::string runChild(const std::string& test, const std::string& arguments) {
    // /proc/<pid>/exe is this running binary. also_run_disabled lets the filter reach the
    // DISABLED_ child test, and 2>&1 folds stderr into the captured output.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + test +
                                " --gtest_also_run_disabled_tests " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen returns empty text, which makes the caller's find fail.
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    pclose(pipe);
    return output;
}

// Started by the tests below with command-line options; prints what the
// options did to the frame.
TEST_F(WinAppTest, DISABLED_ChildReportsTitleAndSize) {
    host::configure(options);
    Log log;
    AppSettings settings = testSettings(60);
    settings.window.minWidth = 800;
    settings.window.minHeight = 600;
    WinApp frame(new TestApp(log), settings);
    std::string title;
    // The title is narrowed char by char into the plain text that the expectations compare.
    for (char16_t c : host::getWindowTitle()) title += char(c);
    const host::DeviceSettings ds = host::getDeviceSettings();
    std::printf("title=[%s] size=%ux%u fps-option=%d\n", title.c_str(), ds.backBufferWidth, ds.backBufferHeight,
                frame.getCommandLine().hasOption("fps") ? 1 : 0);
}

TEST_F(WinAppTest, CommandLineOptionsReachTheFrame) {
    struct Case { const char* arguments; const char* expected; };
    // The rows expect --version to add the build to the title. A request for 2000 x 600 comes out
    // as 1066 x 600 (600 x 16/9, rounded down), and 700 x 900 as 1200 x 900 (900 x 4/3). The
    // frame's command line never reports fps.
    const Case cases[] = {
        {"", "title=[Pibwren Frame Test] size=880x660 fps-option=0"},
        {"--version", "title=[Pibwren Frame Test (Build 7379.6666)] size=880x660 fps-option=0"},
        {"--width 2000 --height 600 --fps 30", "title=[Pibwren Frame Test] size=1066x600 fps-option=0"},
        {"--width 700 --height 900", "title=[Pibwren Frame Test] size=1200x900 fps-option=0"},
    };
    for (const Case& c : cases) {
        const std::string out = runChild("WinAppTest.DISABLED_ChildReportsTitleAndSize", c.arguments);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.arguments << "\n" << out;
    }
}

TEST(WinAppErrors, HostErrorMessages) {
    EXPECT_EQ(getDXUTErrorMessage(host::ERR_CREATINGDEVICE),
              "DXUTInit: An error occurred when attempting to create a Direct3D device.");
    EXPECT_EQ(getDXUTErrorMessage(host::ERR_DEVICEREMOVED), "DXUTInit: The Direct3D device was removed.");
    // A code with no message of its own and E_FAIL both get the generic text.
    EXPECT_EQ(getDXUTErrorMessage(s32(0x80040909u)), "DXUTInit: Unknown error occured while initializing DXUT.");
    EXPECT_EQ(getDXUTErrorMessage(host::E_FAIL), "DXUTInit: Unknown error occured while initializing DXUT.");
}
