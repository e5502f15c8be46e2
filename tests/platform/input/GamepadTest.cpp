/*
 * Tests the gamepad layer over a replaceable backend: axis and trigger conversion, and the enable
 * switch. While pads are disabled, every read comes back neutral and the motors are stopped, but
 * the last vibration asked for is remembered and sent on re-enable. FakePads reports one pad at
 * index 0 and records the motor speeds it was last sent.
 */
#include <gtest/gtest.h>

#include "platform/input/Gamepad.h"

using namespace platform::input;

namespace {
struct FakePads : PadBackend {
    PadState state;
    bool connected = true;
    std::pair<u16, u16> motors{};
    u32 getState(u32 index, PadState& out) override {
        // Only index 0, and only while connected.
        if (!connected || index != 0) return PAD_NOT_CONNECTED;
        out = state;
        return PAD_OK;
    }
    u32 setVibration(u32 index, u16 left, u16 right) override {
        // The speeds are recorded for index 0 even when disconnected.
        if (index == 0) motors = {left, right};
        return connected && index == 0 ? PAD_OK : PAD_NOT_CONNECTED;
    }
};
} // namespace

TEST(Gamepad, AxisAndTriggerConversion) {
    // flipAxis negates, and -32768, which has no positive counterpart, becomes 32767.
    EXPECT_EQ(flipAxis(-32768), 32767);
    EXPECT_EQ(flipAxis(32767), -32767);
    EXPECT_EQ(flipAxis(0), 0);
    EXPECT_EQ(flipAxis(100), -100);
    EXPECT_EQ(triggerToByte(0), 0);
    EXPECT_EQ(triggerToByte(32767), 255);
    // Half of full travel gives 127, not 128.
    EXPECT_EQ(triggerToByte(16384), 127);
}

TEST(Gamepad, EnableSwitchNeutralisesPadsAndMotors) {
    FakePads pads;
    setPadBackend(&pads);
    pads.state.buttons = PAD_A;
    pads.state.thumbLX = 1000;
    PadState s;
    ASSERT_EQ(getPadState(0, s), PAD_OK);
    EXPECT_EQ(s.buttons, PAD_A);
    EXPECT_EQ(getPadState(1, s), PAD_NOT_CONNECTED);
    // Index 7 is also refused, being beyond the single pad.
    EXPECT_EQ(getPadState(7, s), PAD_NOT_CONNECTED);

    setPadVibration(0, 40000, 1000);
    EXPECT_EQ(pads.motors, (std::pair<u16, u16>{40000, 1000}));
    // Disabling sends zero to the motors at once.
    enablePads(false);
    EXPECT_EQ(pads.motors, (std::pair<u16, u16>{0, 0}));
    ASSERT_EQ(getPadState(0, s), PAD_OK);
    // A disabled pad still reports PAD_OK, but with buttons and sticks cleared.
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.thumbLX, 0);
    setPadVibration(0, 5, 6);  // remembered, not sent
    EXPECT_EQ(pads.motors, (std::pair<u16, u16>{0, 0}));
    enablePads(true);
    EXPECT_EQ(pads.motors, (std::pair<u16, u16>{5, 6}));
    // Cleared so that later tests do not reach this stack object after it is gone.
    setPadBackend(nullptr);
}
