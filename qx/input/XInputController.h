#pragma once
// Up to four game pads, polled once per frame.
#include <array>

#include "qx/code/Types.h"
#include "qx/input/Button.h"
#include "qx/math/Vector.h"

namespace qx::input {

struct XInputState {
    enum ButtonIndex {
        DPAD_LEFT, DPAD_RIGHT, DPAD_UP, DPAD_DOWN, A, B, X, Y,
        LEFT_SHOULDER, RIGHT_SHOULDER, LEFT_THUMB, RIGHT_THUMB, BACK, START,
        BUTTON_COUNT
    };
    math::Vector2 leftStick;   // -1..1, y up; no dead zone
    math::Vector2 rightStick;
    f32 rightTrigger = 0.0f;   // 0..1
    f32 leftTrigger = 0.0f;
    std::array<Button, BUTTON_COUNT> buttons{};
};

class XInputController {
public:
    static constexpr s32 MAX_CONTROLLERS = 4;

    // Polls the four pads; a pad that does not answer keeps its last record.
    static void update();
    // Whether the pad answers now (a fresh query).
    static bool isConnected(s32 index);
    // The pad's record as of the last update; index 0 to 3.
    static XInputState& getState(s32 index);
    // Both motors at strength (clamped to 0..1) x 65535.
    static void setVibration(s32 index, f32 strength);

    // A stick value as -1..1 (-32768 gives -1, not below).
    static f32 stickValue(s16 raw);
};

} // namespace qx::input
