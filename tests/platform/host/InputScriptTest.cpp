// The frame-keyed input script of whole-program test runs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/InputScript.h"
#include "platform/host/Messages.h"

using namespace platform::host;

namespace {

using Kind = ScriptAction::Kind;

// Frame and kind alone, so the whole parsed list can be checked with a single EXPECT_EQ.
struct Expected {
    s64 frame;
    Kind kind;
};

std::vector<Expected> kindsOf(const std::vector<ScriptAction>& actions) {
    std::vector<Expected> out;
    for (const ScriptAction& a : actions)
        out.push_back({a.frame, a.kind});
    return out;
}

// EXPECT_EQ on the vectors needs this; PrintTo shows the kind as a number in failure messages.
bool operator==(const Expected& a, const Expected& b) { return a.frame == b.frame && a.kind == b.kind; }

void PrintTo(const Expected& e, std::ostream* os) { *os << "{" << e.frame << ", " << s32(e.kind) << "}"; }

} // namespace

TEST(InputScript, LinesBecomeActionsByFrameWithTapsReleasedOnTheNextFrame) {
    const std::string script = "# a comment\n"
                               "\n"
                               "0 move 10 20\n"
                               "2 key Escape\n"
                               "3 click 100 200\n"
                               "3 keydown Left Shift\n"
                               "4 keyup Left Shift\n"
                               "4 mousedown 5 6 right\n"
                               "4 mouseup 7 8 right\n"
                               "5 wheel -2\n"
                               "6 text \"Anna \\\"B\\\" \\\\\"\n"
                               "6 screenshot shots/menu 1.bmp\n"
                               "7 quit\n"
                               "8 timeout\n";
    std::vector<ScriptAction> actions;
    std::string error;
    ASSERT_TRUE(parseInputScript(script, actions, error)) << error;
    // Traced from the script: "2 key Escape" gives KEY_DOWN at 2 and its KEY_UP at 3, placed ahead
    // of frame 3's own lines; "3 click" gives MOVE and BUTTON_DOWN at 3 and BUTTON_UP at 4;
    // mousedown adds a MOVE first, mouseup does not.
    const std::vector<Expected> expected = {
        {0, Kind::MOVE},        {2, Kind::KEY_DOWN},    {3, Kind::KEY_UP},      {3, Kind::MOVE},
        {3, Kind::BUTTON_DOWN}, {3, Kind::KEY_DOWN},    {4, Kind::BUTTON_UP},   {4, Kind::KEY_UP},
        {4, Kind::MOVE},        {4, Kind::BUTTON_DOWN}, {4, Kind::BUTTON_UP},   {5, Kind::WHEEL},
        {6, Kind::TEXT},        {6, Kind::SCREENSHOT},  {7, Kind::QUIT},        {8, Kind::TIMEOUT},
    };
    EXPECT_EQ(kindsOf(actions), expected);
    // Key names map to SDL scancodes, and a name may contain a space, as "Left Shift" does.
    EXPECT_EQ(actions[1].key, s32(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(actions[5].key, s32(SDL_SCANCODE_LSHIFT));
    EXPECT_EQ(actions[4].x, 100);
    EXPECT_EQ(actions[4].y, 200);
    // Click presses the left button; mousedown and mouseup name theirs.
    EXPECT_EQ(actions[4].button, SDL_BUTTON_LEFT);
    EXPECT_EQ(actions[9].button, SDL_BUTTON_RIGHT);
    // The wheel's step count is held in y.
    EXPECT_EQ(actions[11].y, -2);
    EXPECT_EQ(actions[12].text, "Anna \"B\" \\");
    EXPECT_EQ(actions[13].text, "shots/menu 1.bmp");
    EXPECT_EQ(actions[13].line, 12);
}

TEST(InputScript, AMalformedLineIsRefusedWithItsNumber) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"key Escape", "line 2: a frame number comes first"},
        {"-1 key Escape", "line 2: a frame number comes first"},
        {"5x key Escape", "line 2: a frame number comes first"},
        {"4", "line 2: an action follows the frame"},
        {"4 jump", "line 2: no action \"jump\""},
        {"4 key Nokey", "line 2: no key \"Nokey\""},
        {"4 key", "line 2: no key \"\""},
        {"4 click 10", "line 2: click wants X Y"},
        {"4 click 10 -1", "line 2: click wants X Y"},
        {"4 click 10 20 30", "line 2: left over: 30"},
        {"4 mousedown 1 2 thumb", "line 2: no button; left, right or middle"},
        {"4 wheel 0", "line 2: wheel wants a step count from -100 to 100, not 0"},
        {"4 text Anna", "line 2: text wants one quoted, non-empty text"},
        {"4 text \"An\"na\"", "line 2: text wants one quoted, non-empty text"},
        {"4 text \"\"", "line 2: text wants one quoted, non-empty text"},
        {"4 screenshot", "line 2: screenshot wants a file"},
        {"4 quit now", "line 2: left over: now"},
        {"2 quit", "line 2: frame 2 comes after frame 3"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptAction> actions;
        std::string error;
        EXPECT_FALSE(parseInputScript(std::string("3 key A\n") + c.line + "\n", actions, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
        EXPECT_TRUE(actions.empty()) << c.line;
    }
}

namespace {

struct Heard {
    u32 frame;
    u32 message;
    u64 wParam;
};
std::vector<Heard> heard;
std::vector<f32> elapsedSteps;

// Logs each message with the frame count at the moment of delivery, to show which frame it came
// before.
s64 recordInput(Window*, u32 message, u64 wParam, s64, bool*, void*) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
        message == WM_CHAR || message == WM_CLOSE)
        heard.push_back({record().framesRun, message, wParam});
    return 0;
}

void recordStep(f64, f32 elapsed, void*) { elapsedSteps.push_back(elapsed); }

} // namespace

// The script's events reach the window just before their frame, each frame
// lasts 1/60 s, and "quit" closes the window.
TEST(InputScript, TheHostDeliversTheEventsOfEachFrameBeforeIt) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "input_script_test.txt";
    // Key at frame 1, click and text at 3, quit at 5.
    std::ofstream(file) << "1 key A\n3 click 40 50\n3 text \"hi\"\n5 quit\n";
    // init reads the variable, so it is removed as soon as init returns, whether or not init
    // succeeded.
    setenv(INPUT_SCRIPT_VARIABLE, file.c_str(), 1);
    configure(HostOptions{});
    heard.clear();
    elapsedSteps.clear();
    const HRESULT started = init(false, true, nullptr, false);
    unsetenv(INPUT_SCRIPT_VARIABLE);
    if (started != S_OK) GTEST_SKIP() << "no SDL video driver here";
    ASSERT_TRUE(isScripted());
    ASSERT_EQ(createWindow(u"Test", false), S_OK);
    setCallbackMsgProc(&recordInput);
    setCallbackFrameMove(&recordStep);
    record() = HostRecord{};
    const bool textInput = SDL_IsTextInputActive();
    mainLoop();
    shutdown(0);
    setCallbackMsgProc(nullptr);
    setCallbackFrameMove(nullptr);
    // Shutdown ends the scripted run.
    EXPECT_FALSE(isScripted());

    // The tap's key-up lands on frame 2 and the click's button-up on frame 4, each one frame after
    // the press; characters come only while text input is on.
    std::vector<Heard> expected = {{1, WM_KEYDOWN, 'A'}, {2, WM_KEYUP, 'A'}, {3, WM_LBUTTONDOWN, 0}};
    if (textInput) {
        expected.push_back({3, WM_CHAR, 'h'});
        expected.push_back({3, WM_CHAR, 'i'});
    }
    expected.push_back({4, WM_LBUTTONUP, 0});
    expected.push_back({5, WM_CLOSE, 0});
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i].frame, expected[i].frame) << i;
        EXPECT_EQ(heard[i].message, expected[i].message) << i;
        // Only key and character codes are compared; the button messages carry no code worth
        // checking.
        if (expected[i].message == WM_KEYDOWN || expected[i].message == WM_CHAR) {
            EXPECT_EQ(heard[i].wParam, expected[i].wParam) << i;
        }
    }
    // The close delivered before frame 5 ends the run after five moved frames, each given exactly
    // 1/60 s whatever the real clock did.
    ASSERT_EQ(elapsedSteps.size(), 5u);
    for (f32 step : elapsedSteps)
        EXPECT_FLOAT_EQ(step, 1.0f / 60.0f);
}

TEST(InputScript, AMissingOrMalformedScriptStopsTheStart) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "input_script_bad.txt";
    std::ofstream(file) << "1 key A\n2 press B\n";
    configure(HostOptions{});
    // A script that fails to parse and a path that does not exist are both tried; each must stop
    // the start.
    for (const std::string& path : {file.string(), file.string() + ".missing"}) {
        setenv(INPUT_SCRIPT_VARIABLE, path.c_str(), 1);
        testing::internal::CaptureStderr();
        const HRESULT started = init(false, true, nullptr, false);
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv(INPUT_SCRIPT_VARIABLE);
        // ERR_NODIRECT3D means no video driver, and is checked first so that such a machine skips
        // rather than fails.
        if (started == ERR_NODIRECT3D) GTEST_SKIP() << "no SDL video driver here";
        EXPECT_EQ(started, E_FAIL) << path;
        EXPECT_FALSE(isInitialised());
        // The message names the script's path; for the malformed file it also names the bad line.
        EXPECT_NE(said.find("input script " + path + ": "), std::string::npos) << said;
        if (path == file.string()) {
            EXPECT_NE(said.find("line 2: no action \"press\""), std::string::npos) << said;
        }
    }
}
