/*
 * Checks how the controller turns raw pad readings into normalised stick, trigger and button
 * state, and how it drives the motors. Each test installs a fake backend first. update() polls the
 * backend and getState/isConnected read what it stored, so every check follows an update() call.
 */
#include <gtest/gtest.h>

#include "platform/input/Gamepad.h"
#include "qx/input/XInputController.h"

using namespace platform::input;
using qx::input::XInputController;
using qx::input::XInputState;

namespace {
// Only pad 0 starts connected. setVibration records the motor values even for a pad that is not
// connected.
struct FakePads : PadBackend {
    PadState pads[4];
    bool connected[4] = {true, false, false, false};
    std::pair<u16, u16> motors[4]{};
    u32 getState(u32 i, PadState& out) override {
        if (!connected[i]) return PAD_NOT_CONNECTED;
        out = pads[i];
        return PAD_OK;
    }
    u32 setVibration(u32 i, u16 l, u16 r) override {
        motors[i] = {l, r};
        return connected[i] ? PAD_OK : PAD_NOT_CONNECTED;
    }
};

class XInputTest : public testing::Test {
protected:
    // TearDown clears the backend so no later poll reaches a destroyed fake.
    void SetUp() override { setPadBackend(&fake); }
    void TearDown() override { setPadBackend(nullptr); }
    FakePads fake;
};
} // namespace

TEST_F(XInputTest, SticksTriggersAndButtons) {
    fake.pads[0].thumbLX = -32768;
    fake.pads[0].thumbLY = 32767;
    fake.pads[0].thumbRX = 0;
    fake.pads[0].thumbRY = -16384;
    fake.pads[0].leftTrigger = 255;
    fake.pads[0].rightTrigger = 51;
    fake.pads[0].buttons = PAD_A | PAD_DPAD_LEFT | PAD_START;
    XInputController::update();
    const XInputState& s = XInputController::getState(0);
    // -32768 gives exactly -1 while -16384 is divided by 32767, so the most negative reading does
    // not go below -1.
    EXPECT_EQ(s.leftStick.x, -1.0f);
    EXPECT_EQ(s.leftStick.y, 1.0f);
    EXPECT_NEAR(s.rightStick.y, -16384.0f / 32767.0f, 1e-6);
    EXPECT_EQ(s.leftTrigger, 1.0f);
    // 51 / 255 = 0.2, and 255 gives exactly 1.
    EXPECT_FLOAT_EQ(s.rightTrigger, 0.2f);
    EXPECT_TRUE(s.buttons[XInputState::A].pressed);
    EXPECT_TRUE(s.buttons[XInputState::DPAD_LEFT].down);
    EXPECT_TRUE(s.buttons[XInputState::START].down);
    EXPECT_FALSE(s.buttons[XInputState::B].down);

    // A pad that stops answering keeps its last record.
    fake.connected[0] = false;
    // The pad is gone, so this update leaves its record untouched, including A's pressed flag from
    // the first update.
    XInputController::update();
    EXPECT_FALSE(XInputController::isConnected(0));
    EXPECT_TRUE(XInputController::getState(0).buttons[XInputState::A].down);
    EXPECT_TRUE(XInputController::getState(0).buttons[XInputState::A].pressed);
    fake.connected[0] = true;
    fake.pads[0].buttons = 0;
    XInputController::update();
    // On reconnecting with no buttons held, A turns from down into released.
    EXPECT_TRUE(XInputController::getState(0).buttons[XInputState::A].released);
    EXPECT_TRUE(XInputController::isConnected(0));
    EXPECT_FALSE(XInputController::isConnected(1));
}

TEST_F(XInputTest, VibrationIsClampedStrength) {
    XInputController::setVibration(0, 0.5f);
    // 0.5 * 65535 = 32767.5 lands on 32767, and both motors get the same value. Strengths outside
    // 0..1 clamp to 65535 and 0.
    EXPECT_EQ(fake.motors[0], (std::pair<u16, u16>{32767, 32767}));
    XInputController::setVibration(0, 2.0f);
    EXPECT_EQ(fake.motors[0], (std::pair<u16, u16>{65535, 65535}));
    XInputController::setVibration(0, -1.0f);
    EXPECT_EQ(fake.motors[0], (std::pair<u16, u16>{0, 0}));
}
