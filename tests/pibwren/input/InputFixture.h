/*
 * Builds a fresh input stack for every test and takes it down in reverse order. SetUp first writes
 * the data files: the default bindings, plus a configuration hive written through writeHive. It
 * then installs keyboard and mouse controllers on a 640x480 headless window and points the pad
 * backend and input context at the fixture's own fakes. Each test that needs devices calls
 * makeController. Tests drive input by posting window messages through key, mouseAt and wheel.
 * frame runs the engine's polls before the controller's update, so the controller sees the state
 * of the current frame.
 */
#pragma once
// A headless input set-up: data and save file systems in memory (default
// bindings and a configuration hive), keyboard and mouse on a headless
// window, a scripted pad, and a game context whose state the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pibwren/input/InputContext.h"
#include "pibwren/input/InputController.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "platform/input/Gamepad.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/input/KeyboardController.h"
#include "qx/input/MouseController.h"
#include "tools/formats/HiveFormat.h"

namespace pibwren::input::test {

// Pad backend that answers only for pad index 0, and only while connected is set. getState copies
// pad as it stands, and each setVibration call is appended to motorCalls with its left and right
// values, so tests can count and inspect them.
struct FakePads : platform::input::PadBackend {
    platform::input::PadState pad;
    bool connected = true;
    std::vector<std::pair<u16, u16>> motorCalls;
    u32 getState(u32 index, platform::input::PadState& out) override {
        if (index != 0 || !connected)
            return platform::input::PAD_NOT_CONNECTED;
        out = pad;
        return platform::input::PAD_OK;
    }
    u32 setVibration(u32, u16 left, u16 right) override {
        motorCalls.emplace_back(left, right);
        return platform::input::PAD_OK;
    }
};

// Input context whose world state and pause flag are plain fields the test sets; unlockAchievement
// only records each id in call order, duplicates included.
struct FakeContext : InputContext {
    s32 state = 0;
    bool paused = false;
    std::vector<s32> unlocked;
    s32 getGameWorldState() const override { return state; }
    bool isGamePaused() const override { return paused; }
    void unlockAchievement(s32 achievement) override { unlocked.push_back(achievement); }
};

// Default bindings; W appears under both up and menu_up, and VK_ESCAPE under both menu_back and
// rewind_cancel, so one key is bound to two actions at once.
constexpr const char* kDefaultBindings = R"(<keybindings>
  <action name="up"><key controller="keyboard" code="W"/></action>
  <action name="left"><key controller="keyboard" code="A"/></action>
  <action name="use"><key controller="keyboard" code="VK_SPACE"/></action>
  <action name="cancel"><key controller="keyboard" code="VK_BACK"/></action>
  <action name="scroll_modifier_dir"><key controller="keyboard" code="VK_SHIFT"/></action>
  <action name="menu_up"><key controller="keyboard" code="W"/></action>
  <action name="menu_back"><key controller="keyboard" code="VK_ESCAPE"/></action>
  <action name="rewind_cancel"><key controller="keyboard" code="VK_ESCAPE"/></action>
</keybindings>)";

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Paths are set up before the memory file systems are created and filled, and the files
        // are in place before any test calls makeController.
        utils::initPaths();
        data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        data->addFile("input/keybindings.xml", kDefaultBindings);
        writeHive("real pib.input.scroll_stick.deadzone = 0.2\n"
                  "integer pib.achievements.eggdurance.timeout = 2\n"
                  "integer pib.achievements.eggdurance.playtime = 1\n");
        window = platform::host::createHeadlessWindow(640, 480);
        ASSERT_TRUE(qx::input::KeyboardController::install(window));
        ASSERT_TRUE(qx::input::MouseController::install(window, false));
        platform::input::setPadBackend(&pads);
        setInputContext(&context);
        // Mouse activity is reset on each SetUp, so activity from an earlier test does not carry
        // into this one.
        MouseInput::resetActivity();
    }
    void TearDown() override {
        // Reverse of SetUp: the controller and its devices go first, then the context, the pad
        // backend, the controllers and the window they were created over.
        controller.reset();
        setInputContext(nullptr);
        platform::input::setPadBackend(nullptr);
        qx::input::MouseController::uninstall();
        qx::input::KeyboardController::uninstall();
        platform::host::destroyWindow(window);
        utils::releaseConfigHive();
    }

    // Parses the hive text, with the parse error shown if it fails, and stores its encoding as
    // config/config.bcfg. It then releases the config hive, as TearDown also does.
    void writeHive(const std::string& text) {
        tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(tools::hive::parseText(text, hive, error)) << error;
        data->addFile("config/config.bcfg", tools::hive::encode(hive));
        utils::releaseConfigHive();
    }

    // The controller with the game's devices, mouse, keyboard, pad.
    InputController& makeController(bool swapButtons = false) {
        controller = std::make_unique<InputController>();
        // swapButtons goes straight to the mouse device; devices are added as mouse, keyboard,
        // pad, and each call replaces any earlier controller.
        mouse = std::make_shared<MouseInput>(swapButtons, false);
        keyboard = std::make_shared<KeyboardInput>();
        pad = std::make_shared<GamepadInput>();
        controller->addDevice(mouse);
        controller->addDevice(keyboard);
        controller->addDevice(pad);
        return *controller;
    }

    void key(u8 code, bool down) {
        platform::host::sendMessage(window, down ? platform::host::WM_KEYDOWN : platform::host::WM_KEYUP, code, 0);
    }
    void mouseAt(s32 x, s32 y, u64 buttons = 0) {
        // Button flags go in the first message parameter and the packed x, y point in the second.
        platform::host::sendMessage(window, platform::host::WM_MOUSEMOVE, buttons, platform::host::makePointParam(x, y));
    }
    void wheel(s32 steps) {
        // Each step is 120 units, stored as a signed 16-bit value in bits 16 to 31; for steps = -1
        // the value is -120, which is 0xFF88 as u16 and 0xFF880000 once shifted.
        platform::host::sendMessage(window, platform::host::WM_MOUSEWHEEL, u64(u16(s16(steps * 120))) << 16, 0);
    }
    // The engine's per-frame polls, then the controller's.
    void frame() {
        qx::input::KeyboardController::update();
        qx::input::MouseController::update();
        controller->update();
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> data, saves;
    platform::host::Window* window = nullptr;
    FakePads pads;
    FakeContext context;
    std::unique_ptr<InputController> controller;
    std::shared_ptr<MouseInput> mouse;
    std::shared_ptr<KeyboardInput> keyboard;
    std::shared_ptr<GamepadInput> pad;
};

} // namespace pibwren::input::test
