#pragma once
// The game's input devices. Each turns the engine's raw controller state
// (keyboard, mouse, game pad 0) into a word of ActionFlag bits once per
// frame; the input controller polls them in its device list. What a button
// means depends on the game world's state word (play, rewind, or menu),
// read through the input context at every poll.
#include <memory>

#include "qx/code/Types.h"
#include "qx/engine/particles/WorldObject.h"
#include "qx/math/Vector.h"

namespace pibwren::input {

// The game's pointer: the window position the mouse device writes, whether
// it shows, and a world position particles can follow.
class PibCursor : public qx::engine::particles::WorldObject {
public:
    ~PibCursor() override = default;
    // (position x, -position y, position z) while visible; (100, 100, 0)
    // while hidden.
    qx::math::Vector3 getWorldPosition() const override;
    // position x, y := the integer x, y.
    void syncPosition();
    // Loads a particle trigger that follows the cursor and starts its event;
    // nothing without a particle manager or when the file does not load.
    void attachParticles(const std::string& triggerFile, const std::string& eventName);

    s32 x = 0, y = 0;
    bool visible = true;
    bool invertScroll = false;
    qx::math::Vector3 position{0.0f, 0.0f, 0.0f};
};

class InputInterface {
public:
    virtual ~InputInterface() = default;
    virtual bool isAvailable() = 0;
    // The device's action flags of this frame.
    virtual u32 poll(PibCursor& cursor) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual qx::math::Vector2 getScrollVector() { return {0.0f, 0.0f}; }
};
using InputInterfacePtr = std::shared_ptr<InputInterface>;

// Mouse 0: buttons by state, the middle button as Use, the wheel as
// Previous/Next. It sleeps (the cursor hides) after 150 frames without
// buttons, wheel or movement and wakes on the next one.
class MouseInput : public InputInterface {
public:
    static constexpr s32 ACTIVITY_FRAMES = 150;

    MouseInput(bool swapButtons, bool invertScroll) : swapButtons(swapButtons), invertScroll(invertScroll) {}
    bool isAvailable() override;
    u32 poll(PibCursor& cursor) override;
    void setEnabled(bool enabled) override { active = enabled; }

    // The countdown all mouse devices share (tests start it afresh).
    static void resetActivity();

    bool active = false;
    bool swapButtons;
    bool invertScroll;
};

// The keyboard through the "keyboard" key bindings; any direction is Strong.
class KeyboardInput : public InputInterface {
public:
    bool isAvailable() override { return available; }
    u32 poll(PibCursor& cursor) override;
    void setEnabled(bool enabled) override { this->enabled = enabled; }

    bool available = true;
    bool enabled = true;
};

// Pad 0: direction pad, face buttons by state, shoulders, triggers, the left
// stick in eight (play) or four sectors, the right stick as scroll vector.
// Each poll also sends the rumble manager's motor speeds to the pad.
class GamepadInput : public InputInterface {
public:
    bool isAvailable() override;
    u32 poll(PibCursor& cursor) override;
    void setEnabled(bool enabled) override;
    qx::math::Vector2 getScrollVector() override { return scrollVector; }

    s32 controllerIndex = 0;
    f32 stickDeadZone = 0.36f;
    s32 leftTrigger = 0;
    s32 rightTrigger = 0;
    f32 triggerThreshold = 0.5f;
    u16 leftMotorSpeed = 0;  // heavy motor
    u16 rightMotorSpeed = 0; // light motor
    qx::math::Vector2 scrollVector{0.0f, 0.0f};
};

// The left stick's flags for a stick vector (y up) in a game world state,
// with the squared dead zone; Strong beyond 0.875 of the range.
u32 stickFlags(f32 x, f32 y, f32 deadZoneSquared, s32 worldState);

} // namespace pibwren::input
