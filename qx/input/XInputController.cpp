/*
 * Polls every pad slot once a frame, scales sticks and triggers into floats, and steps one Button
 * per pad button in padStates, which getState hands out.
 */
#include "qx/input/XInputController.h"

#include <algorithm>

#include "platform/input/Gamepad.h"

namespace qx::input {

namespace {
std::array<XInputState, XInputController::MAX_CONTROLLERS> padStates{};
} // namespace

// Dividing by 32767 puts -32768 just below -1, so it is clamped: 32767 gives 1.0 and -32768 gives
// -1.0.
f32 XInputController::stickValue(s16 raw) { return std::max(f32(raw) / 32767.0f, -1.0f); }

void XInputController::update() {
    using namespace platform::input;
    // Entry b holds the pad bit that drives buttons[b].
    static const u16 bits[XInputState::BUTTON_COUNT] = {
        PAD_DPAD_LEFT, PAD_DPAD_RIGHT, PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_A, PAD_B, PAD_X, PAD_Y,
        PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER, PAD_LEFT_THUMB, PAD_RIGHT_THUMB, PAD_BACK, PAD_START};
    for (s32 i = 0; i < MAX_CONTROLLERS; ++i) {
        PadState pad;
        // A pad that cannot be read keeps the values from its last successful read.
        if (getPadState(u32(i), pad) != PAD_OK) continue;
        XInputState& s = padStates[i];
        s.leftStick = {stickValue(pad.thumbLX), stickValue(pad.thumbLY)};
        s.rightStick = {stickValue(pad.thumbRX), stickValue(pad.thumbRY)};
        // Triggers read from 0 to 255 become 0.0 to 1.0.
        s.rightTrigger = f32(pad.rightTrigger) / 255.0f;
        s.leftTrigger = f32(pad.leftTrigger) / 255.0f;
        for (s32 b = 0; b < XInputState::BUTTON_COUNT; ++b) s.buttons[b].update((pad.buttons & bits[b]) != 0);
    }
}

bool XInputController::isConnected(s32 index) {
    if (index < 0 || index >= MAX_CONTROLLERS) return false;
    platform::input::PadState pad;
    // Each call queries the pad anew rather than reading padStates.
    return platform::input::getPadState(u32(index), pad) == platform::input::PAD_OK;
}

XInputState& XInputController::getState(s32 index) {
    return padStates[std::clamp(index, 0, MAX_CONTROLLERS - 1)];
}

void XInputController::setVibration(s32 index, f32 strength) {
    if (index < 0 || index >= MAX_CONTROLLERS) return;
    strength = std::clamp(strength, 0.0f, 1.0f);
    // Both motors get the same speed: a strength of 0.5 gives 32767.
    const u16 speed = u16(strength * 65535.0f);
    platform::input::setPadVibration(u32(index), speed, speed);
}

} // namespace qx::input
