/*
 * Drives the static KeyboardController through a headless window by sending it window messages.
 * The base handler records every message the controller passes on, so passedOn shows which
 * messages were consumed. Key messages only set flags, and the Button states change at update().
 * Each test installs in SetUp and uninstalls in TearDown, which also checks that the base handler
 * is restored. Text entry reports to a callback whose return value accepts a character or ends the
 * entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"
#include "qx/input/KeyboardController.h"

using namespace platform::host;
using qx::input::KeyboardController;

namespace {

// Kept global because the handler is a plain function pointer; SetUp clears it for every test.
std::vector<u32> passedOn;
s64 baseHandler(Window*, u32 message, u64, s64) {
    passedOn.push_back(message);
    return 0;
}

struct FakeApp : qx::app::Application {
    bool fullscreen = false;
    qx::app::CommandLine cl;
    std::string getWorkingDirectory() const override { return ""; }
    s32 getSaveFileSystemId() const override { return 0; }
    const qx::app::CommandLine& getCommandLine() const override { return cl; }
    qx::app::StartupState& getStartupState() override { std::abort(); }
    void setFullscreen(bool f) override { fullscreen = f; }
    bool isFullscreen() const override { return fullscreen; }
    bool queryOption() override { return false; }
    void quit(bool) override {}
    void onEvent(s32) override {}
};

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        window = createHeadlessWindow(880, 660);
        // Set before install, so the controller sits in front of this handler and must restore it
        // on uninstall.
        setMessageHandler(window, &baseHandler);
        passedOn.clear();
        ASSERT_TRUE(KeyboardController::install(window));
    }
    void TearDown() override {
        // Ended first so that an entry a test leaves open does not reach the next test through the
        // static state.
        KeyboardController::endTextEntry();
        KeyboardController::uninstall();
        EXPECT_EQ(getMessageHandler(window), &baseHandler);
        destroyWindow(window);
    }
    s64 send(u32 message, u64 wParam) { return sendMessage(window, message, wParam, 0); }
    Window* window = nullptr;
};

// accept answers TEXT_ADDED events; endOnConfirm answers all other events.
struct TextLog {
    std::vector<std::pair<s32, std::u16string>> events;
    bool accept = true;
    bool endOnConfirm = true;
};
TextLog textLog;
bool textCallback(s32 user, std::u16string& text, s32 event) {
    EXPECT_EQ(user, 42);
    textLog.events.push_back({event, text});
    // The callback sees the text with the new character already added; a false reply removes it,
    // as with a trailing '!'.
    if (event == KeyboardController::TEXT_ADDED) return textLog.accept && text.back() != u'!';
    return textLog.endOnConfirm;
}

} // namespace

TEST_F(KeyboardTest, InstallRules) {
    // A second install fails while installed, only slot 0 counts as connected, a null window is
    // refused, and install works again after uninstall.
    EXPECT_FALSE(KeyboardController::install(window));  // already installed
    EXPECT_TRUE(KeyboardController::isInstalled());
    EXPECT_TRUE(KeyboardController::isConnected(0));
    EXPECT_FALSE(KeyboardController::isConnected(1));
    KeyboardController::uninstall();
    EXPECT_FALSE(KeyboardController::install(nullptr));
    EXPECT_TRUE(KeyboardController::install(window));
}

TEST_F(KeyboardTest, KeyStatesFollowTheFlagAtUpdateTime) {
    EXPECT_EQ(send(WM_KEYDOWN, 'A'), 0);
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState('A').pressed);
    EXPECT_TRUE(KeyboardController::isAnyKeyDown());
    send(WM_KEYUP, 'A');
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState('A').released);
    EXPECT_FALSE(KeyboardController::isAnyKeyDown());

    // Down and up between two updates counts once: pressed, then released.
    send(WM_KEYDOWN, 'B');
    // The down flag is held until the update that sees it, so the key is pressed at one update,
    // released at the next and clear at the third.
    send(WM_KEYUP, 'B');
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState('B').pressed);
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState('B').released);
    KeyboardController::update();
    EXPECT_FALSE(KeyboardController::getKeyState('B').pressed);
    EXPECT_FALSE(KeyboardController::getKeyState('B').down);
    // Key messages are consumed.
    EXPECT_TRUE(passedOn.empty());

    // resetKeys releases at the next update.
    send(WM_KEYDOWN, 'C');
    KeyboardController::update();
    KeyboardController::resetKeys();
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState('C').released);
    // getState(3) indexes the same storage that getKeyState returns.
    EXPECT_EQ(&KeyboardController::getState(3)['C'], &KeyboardController::getKeyState('C'));
}

TEST_F(KeyboardTest, LosingFocusReleasesEveryKey) {
    send(WM_KEYDOWN, 37);
    // The system key message is also consumed: only WM_ACTIVATE reaches the base handler below.
    send(WM_SYSKEYDOWN, 18);
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState(18).down);
    // Deactivation is passed on and releases every key at the next update.
    send(WM_ACTIVATE, WA_INACTIVE);
    KeyboardController::update();
    EXPECT_FALSE(KeyboardController::isAnyKeyDown());
    EXPECT_EQ(passedOn, (std::vector<u32>{WM_ACTIVATE}));

    send(WM_KEYDOWN, 37);
    send(WM_ACTIVATEAPP, 1);  // gaining it changes nothing
    KeyboardController::update();
    EXPECT_TRUE(KeyboardController::getKeyState(37).down);
    // Only the 0 form releases keys.
    send(WM_ACTIVATEAPP, 0);
    KeyboardController::update();
    EXPECT_FALSE(KeyboardController::getKeyState(37).down);
}

TEST_F(KeyboardTest, SystemKeys) {
    FakeApp app;
    app.registerInstance();
    // Alt+Enter and Alt+F4 go on to the window; other Alt keys are swallowed.
    send(WM_SYSKEYDOWN, 13);
    send(WM_SYSKEYDOWN, 115);
    send(WM_SYSKEYDOWN, 121);
    send(WM_SYSKEYUP, 13);
    // Of the four messages, only the first two key-downs reach the window; the key-up is
    // swallowed.
    EXPECT_EQ(passedOn, (std::vector<u32>{WM_SYSKEYDOWN, WM_SYSKEYDOWN}));

    // Alt+Space: swallowed; in a window it also releases every key.
    for (bool fullscreen : {false, true}) {
        app.fullscreen = fullscreen;
        passedOn.clear();
        send(WM_KEYDOWN, 'W');
        send(WM_SYSKEYDOWN, 18);
        // In fullscreen the keys stay down; in a window the next update releases them.
        EXPECT_EQ(send(WM_SYSKEYDOWN, 32), 0);
        KeyboardController::update();
        EXPECT_TRUE(passedOn.empty());
        EXPECT_EQ(KeyboardController::getKeyState('W').down, fullscreen) << fullscreen;
        EXPECT_EQ(KeyboardController::getKeyState(32).down, fullscreen);
        // Releases the keys so the next pass starts from a clean state.
        send(WM_KEYUP, 'W');
        send(WM_SYSKEYUP, 18);
        send(WM_SYSKEYUP, 32);
        KeyboardController::update();
    }
}

TEST_F(KeyboardTest, TextEntry) {
    textLog = TextLog{};
    EXPECT_FALSE(KeyboardController::beginTextEntry(nullptr, 42, u"", 13, 27));
    // Starts with the text Pi, 13 as confirm and 27 as cancel.
    ASSERT_TRUE(KeyboardController::beginTextEntry(&textCallback, 42, u"Pi", 13, 27));
    // Outside text entry characters pass on; during it keys pass on untouched.
    send(WM_KEYDOWN, 'B');
    KeyboardController::update();
    EXPECT_FALSE(KeyboardController::getKeyState('B').down);
    EXPECT_EQ(passedOn, (std::vector<u32>{WM_KEYDOWN}));

    send(WM_CHAR, 'b');
    // The character is added, the callback refuses it, and it is removed again, so the log shows
    // both Pib and Pib!.
    send(WM_CHAR, '!');  // refused
    EXPECT_EQ(KeyboardController::getText(), u"Pib");
    // Removes the last character and reports event 2 with the shortened text.
    send(WM_CHAR, 8);
    EXPECT_EQ(KeyboardController::getText(), u"Pi");
    const std::vector<std::pair<s32, std::u16string>> expected = {
        {1, u"Pib"}, {1, u"Pib!"}, {2, u"Pi"}};
    EXPECT_EQ(textLog.events, expected);

    // Confirm with a callback that keeps the entry, then one that ends it.
    textLog.endOnConfirm = false;
    // The confirm reply decides whether the entry ends; ending it also clears the text.
    send(WM_CHAR, 13);
    EXPECT_TRUE(KeyboardController::isTextEntryActive());
    textLog.endOnConfirm = true;
    send(WM_CHAR, 13);
    EXPECT_FALSE(KeyboardController::isTextEntryActive());
    EXPECT_EQ(KeyboardController::getText(), u"");
    // No WM_CHAR sent during the entry reached the window.
    EXPECT_EQ(passedOn, (std::vector<u32>{WM_KEYDOWN}));
    send(WM_CHAR, 'x');
    // Once the entry has ended, characters pass on again.
    EXPECT_EQ(passedOn.back(), WM_CHAR);

    // Backspace on an empty text still tells the callback; custom cancel.
    textLog = TextLog{};
    ASSERT_TRUE(KeyboardController::beginTextEntry(&textCallback, 42, u"", 13, 'q'));
    // Reported as event 2 even though there is nothing to remove.
    send(WM_CHAR, 8);
    send(WM_CHAR, 27);  // not the cancel character here: added
    // The chosen cancel character reports event 4 and ends the entry.
    send(WM_CHAR, 'q');
    ASSERT_EQ(textLog.events.size(), 3u);
    EXPECT_EQ(textLog.events[0], (std::pair<s32, std::u16string>{2, u""}));
    EXPECT_EQ(textLog.events[1].first, 1);
    EXPECT_EQ(textLog.events[2].first, 4);
    EXPECT_FALSE(KeyboardController::isTextEntryActive());
}
