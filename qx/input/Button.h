#pragma once
// One digital button's state for the current frame.

namespace qx::input {

struct Button {
    bool down = false;     // held
    bool pressed = false;  // went down at the last update
    bool released = false; // went up at the last update

    constexpr Button() = default;
    constexpr explicit Button(bool down_) : down(down_), pressed(down_), released(false) {}

    // Takes this frame's raw state; returns whether the button was released.
    constexpr bool update(bool nowDown) {
        pressed = nowDown && !down;
        released = down && !nowDown;
        down = nowDown;
        return released;
    }

    // As update, but a press that went down and came up again since the
    // last update (wentDown set, nowDown clear) still counts once: the
    // button reads pressed now and released at the next update.
    constexpr bool update(bool nowDown, bool wentDown) { return update(nowDown || (wentDown && !down)); }

    constexpr void reset() { down = pressed = released = false; }
};

} // namespace qx::input
