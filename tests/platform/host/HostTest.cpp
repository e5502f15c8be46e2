/*
 * Runs the host layer headless against a fake clock, where the clock only moves when a frame moves
 * (10 ms) or the host sleeps (the requested milliseconds), so frame times and sleeps come out
 * exact. The fixture sets a three-frame limit, installs callbacks that log into the shared Calls
 * record, and creates a window and a 640×480 device before each test. TearDown shuts the host
 * down, clears the callbacks and restores default options, so the next test starts fresh. The SDL
 * test at the end pushes real key events and checks them through a message handler chained in
 * front of the host's own.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/Messages.h"

using namespace platform::host;

namespace {

// Read by clockUs, advanced by frameMove and fakeSleep, and reset to zero in SetUp and nowhere
// else.
s64 fakeUs = 0;
s64 clockUs() { return fakeUs; }

// Everything the callbacks saw; assigning Calls{} empties every vector, clears onMove and zeroes
// the counts.
struct Calls {
    std::vector<f32> elapsed;
    std::vector<u32> sleeps;           // milliseconds
    // Taken as elapsed.size() - 1 at render time, so each entry names the moved frame that was
    // then drawn.
    std::vector<size_t> renderedFrames; // frame numbers counted from 0
    // Called after each move with that frame's index, letting a test post messages in the middle
    // of a run.
    std::function<void(size_t frame)> onMove;
    bool refuse = false;
    s32 modifies = 0;
    s32 renders = 0;
};
Calls calls;

// Counts each settings change offered and rejects it while refuse is set; that rejection is what
// makes toggleFullScreen return E_ABORT.
bool modify(DeviceSettings&, void*) {
    ++calls.modifies;
    return !calls.refuse;
}
// Each move costs 10 ms of fake time, which is why elapsed[1] is 0.01 and why a 16.7 ms frame
// leaves a 7 ms sleep.
void frameMove(f64, f32 elapsed, void*) {
    calls.elapsed.push_back(elapsed);
    fakeUs += 10000;
    if (calls.onMove) calls.onMove(calls.elapsed.size() - 1);
}
bool frameRender(platform::gfx::Device*, f64, f32, void*) {
    ++calls.renders;
    calls.renderedFrames.push_back(calls.elapsed.size() - 1);
    return true;
}
// Sleeping only advances the fake clock, so no test waits in real time.
void fakeSleep(u32 milliseconds) {
    calls.sleeps.push_back(milliseconds);
    fakeUs += s64(milliseconds) * 1000;
}

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        calls = Calls{};
        fakeUs = 0;
        HostOptions o;
        o.headless = true;
        o.clockMicroseconds = &clockUs;
        o.sleep = &fakeSleep;
        o.frameLimit = 3;
        configure(o);
        setCallbackModifyDeviceSettings(&modify);
        setCallbackFrameMove(&frameMove);
        setCallbackFrameRender(&frameRender);
        ASSERT_EQ(init(false, true, nullptr, false), S_OK);
        ASSERT_EQ(createWindow(u"Test", false), S_OK);
        ASSERT_EQ(createDevice(true, 640, 480), S_OK);
        // Cleared after setup so the assertions see only what the test itself causes.
        record() = HostRecord{};
    }
    void TearDown() override {
        // Clearing the callbacks keeps later tests in this binary, such as HostSdl, from calling
        // into this fixture's logging functions.
        shutdown(0);
        setCallbackModifyDeviceSettings(nullptr);
        setCallbackFrameMove(nullptr);
        setCallbackFrameRender(nullptr);
        configure(HostOptions{});
    }
};

} // namespace

TEST_F(HostTest, RefusedSettingsChangeKeepsTheOldSettings) {
    EXPECT_TRUE(isWindowed());
    calls.refuse = true;
    // Refused, the change leaves the window windowed at width 640; accepted, full screen gives
    // width 1920, and toggling again takes the device back to 640.
    EXPECT_EQ(toggleFullScreen(), E_ABORT);
    EXPECT_TRUE(isWindowed());
    EXPECT_EQ(getDeviceSettings().backBufferWidth, 640u);
    calls.refuse = false;
    EXPECT_EQ(toggleFullScreen(), S_OK);
    EXPECT_FALSE(isWindowed());
    EXPECT_EQ(getDeviceSettings().backBufferWidth, 1920u);
    EXPECT_EQ(getD3D9Device()->backBufferWidth(), 1920u);
    EXPECT_EQ(toggleFullScreen(), S_OK);
    EXPECT_EQ(getD3D9Device()->backBufferWidth(), 640u);
}

TEST_F(HostTest, MainLoopRunsFramesWithElapsedTimeAndPause) {
    // With frameLimit 3 the loop returns 0 after three frames.
    EXPECT_EQ(mainLoop(), 0);
    ASSERT_EQ(calls.elapsed.size(), 3u);
    EXPECT_FLOAT_EQ(calls.elapsed[1], 0.01f);
    EXPECT_EQ(calls.renders, 3);
    EXPECT_EQ(getD3D9Device()->presentCount(), 3u);
}

TEST_F(HostTest, PausedTimeGivesZeroSteps) {
    pause(true, true);
    record().framesRun = 0;
    mainLoop();
    EXPECT_EQ(calls.renders, 0);
    for (f32 e : calls.elapsed) EXPECT_EQ(e, 0.0f);
}

// Minimised or hidden, the window gets no frames drawn or presented: the
// frames still move and sleep out a 60 Hz frame (16.7 ms, 10 of them spent
// moving here); once it is back the frames are drawn again.
TEST_F(HostTest, AWindowNoOneSeesIsNotDrawnUntilItIsBack) {
    struct Case {
        const char* name;
        u32 goneMessage;
        u64 goneWParam;
        u32 backMessage;
        u64 backWParam;
    };
    const Case cases[] = {
        {"minimised, restored", WM_SIZE, SIZE_MINIMIZED, WM_SIZE, SIZE_RESTORED},
        {"minimised, maximised", WM_SIZE, SIZE_MINIMIZED, WM_SIZE, SIZE_MAXIMIZED},
        {"hidden, shown", WM_SHOWWINDOW, 0, WM_SHOWWINDOW, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts the host with a six-frame limit, keeping the fake clock and sleep
        // through getOptions.
        shutdown(0);
        HostOptions o = getOptions();
        o.frameLimit = 6;
        configure(o);
        ASSERT_EQ(init(false, true, nullptr, false), S_OK);
        ASSERT_EQ(createWindow(u"Test", false), S_OK);
        ASSERT_EQ(createDevice(true, 640, 480), S_OK);
        record() = HostRecord{};
        calls = Calls{};
        // Messages posted while a frame moves arrive before the next frame.
        calls.onMove = [&](size_t frame) {
            if (frame == 0) postMessage(c.goneMessage, c.goneWParam, 0);
            if (frame == 3) postMessage(c.backMessage, c.backWParam, 0);
        };
        EXPECT_EQ(mainLoop(), 0);
        EXPECT_EQ(calls.elapsed.size(), 6u) << "every frame moves";
        // Frame 0 is drawn before the gone message arrives; the back message, posted during frame
        // 3, arrives before frame 4. Frames 1 to 3 are therefore hidden, each sleeping 7 ms.
        EXPECT_EQ(calls.renderedFrames, (std::vector<size_t>{0, 4, 5}));
        EXPECT_EQ(getD3D9Device()->presentCount(), 3u);
        EXPECT_EQ(calls.sleeps, (std::vector<u32>{7, 7, 7}));
    }
}

TEST_F(HostTest, ClosingAndQuitMessages) {
    postMessage(WM_CLOSE, 0, 0);
    postQuitMessage(3);
    // The close is handled first; its own quit comes after the one posted.
    EXPECT_EQ(mainLoop(), 3);
    // The close ends the loop before any frame moves.
    EXPECT_TRUE(calls.elapsed.empty());
    EXPECT_EQ(getHWND() != nullptr, true);
    // Messages to a destroyed window go nowhere.
    EXPECT_EQ(sendMessage(getHWND(), WM_KEYDOWN, 65, 0), 0);
}

TEST_F(HostTest, FindValidDeviceSettings) {
    DeviceSettings in;
    in.windowed = false;
    in.backBufferWidth = 4000;
    in.backBufferHeight = 3000;
    in.refreshRate = 100;
    MatchOptions m;
    m.resolution = MT_CLOSEST_TO_INPUT;
    m.refreshRate = MT_CLOSEST_TO_INPUT;
    HostOptions o = getOptions();
    o.refreshRates = {60, 75, 120};
    configure(o);
    DeviceSettings out;
    ASSERT_EQ(findValidDeviceSettings(out, &in, &m), S_OK);
    EXPECT_EQ(out.backBufferWidth, 1920u);  // no larger than the display
    EXPECT_EQ(out.refreshRate, 120u);       // 75 and 120 are both 25 away: the higher
    in.windowed = true;
    ASSERT_EQ(findValidDeviceSettings(out, &in, &m), S_OK);
    EXPECT_EQ(out.refreshRate, 0u);
    EXPECT_EQ(record().findRequests.size(), 2u);
}

namespace {
std::vector<std::pair<u32, u64>> seen;
MessageHandler hostBase = nullptr;
// Logs key and character messages, then passes each message on to the host's handler so it is
// still handled as usual.
s64 recordKeys(Window* w, u32 message, u64 wParam, s64 lParam) {
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_SYSKEYDOWN) seen.push_back({message, wParam});
    return callMessageHandler(hostBase, w, message, wParam, lParam);
}
} // namespace

// SDL events pushed into the real queue come out as window messages.
TEST(HostSdl, EventsBecomeWindowMessages) {
    HostOptions o;
    o.frameLimit = 1;
    configure(o);
    if (init(false, true, nullptr, false) != S_OK) GTEST_SKIP() << "no SDL video driver here";
    ASSERT_EQ(createWindow(u"Test", false), S_OK);
    // setMessageHandler returns the handler it replaces; recordKeys forwards to it through
    // hostBase.
    hostBase = setMessageHandler(getHWND(), &recordKeys);
    seen.clear();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F1;
    e.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&e);
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    // Read before the loop and shutdown, while the window still exists.
    const bool textInput = SDL_IsTextInputActive();
    EXPECT_EQ(mainLoop(), 0);
    shutdown(0);
    configure(HostOptions{});
    ASSERT_GE(seen.size(), 2u);
    // 112 and 13 are the Windows virtual-key codes for F1 and Return.
    EXPECT_EQ(seen[0], (std::pair<u32, u64>{WM_KEYDOWN, 112}));
    EXPECT_EQ(seen[1], (std::pair<u32, u64>{WM_KEYDOWN, 13}));
    // Text input is on by default, so Return also gives its character.
    if (textInput) {
        EXPECT_EQ(seen.back(), (std::pair<u32, u64>{WM_CHAR, 13}));
    }
}
