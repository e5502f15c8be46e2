/*
 * Holds the installed input context and the polling of the three devices. The devices and
 * actionFlagForName read the world state at every poll, so one button gives play, rewind or menu
 * flags by that word. The mouse writes the PibCursor that the controller passes in, the keyboard
 * maps bound keys by action name, and the pad maps buttons, sticks and triggers and forwards the
 * rumble manager's motor speeds.
 */
#include "pibwren/input/InputDevices.h"

#include <algorithm>
#include <cmath>

#include "pibwren/input/ActionFlag.h"
#include "pibwren/input/InputContext.h"
#include "pibwren/input/Rumble.h"
#include "platform/input/Gamepad.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/input/KeyBindings.h"
#include "qx/input/KeyboardController.h"
#include "qx/input/MouseController.h"
#include "qx/input/XInputController.h"

namespace pibwren::input {

namespace {

InputContext* gContext = nullptr;

// Shared by every mouse device.
s32 gMouseCountdown = MouseInput::ACTIVITY_FRAMES;

} // namespace

void setInputContext(InputContext* context) { gContext = context; }
InputContext* getInputContext() { return gContext; }
// State 0 is neither play nor rewind, so without a context every table and switch takes its menu
// branch.
s32 currentWorldState() { return gContext ? gContext->getGameWorldState() : 0; }
bool isGamePaused() { return gContext && gContext->isGamePaused(); }

u32 actionFlagForName(const std::string& name, s32 worldState) {
    struct Entry {
        const char* name;
        u32 flag;
    };
    // The first equal name in a table wins, and a name missing from the state's table gives 0, so
    // a binding counts only in the states whose table lists it.
    static constexpr Entry play[] = {
        {"previous", Previous}, {"next", Next},       {"use", Use},         {"zoom", Zoom},
        {"confirm", Confirm},   {"cancel_path", CancelPath}, {"cancel", Cancel}, {"menu_open", MenuOpen},
        {"scroll_modifier_dir", ScrollModifier},      {"item1", Item1},     {"item2", Item2},
        {"item3", Item3},       {"item4", Item4},     {"item5", Item5},     {"item6", Item6},
        {"left", Left},         {"right", Right},     {"up", Up},           {"down", Down},
        {"rewind_enter", RewindEnter},
    };
    // In rewind both "use" and "rewind_accept" give Use, and "rewind_cancel" gives Cancel.
    static constexpr Entry rewind[] = {
        {"scroll_modifier_dir", ScrollModifier}, {"up", Up}, {"down", Down}, {"left", Left}, {"right", Right},
        {"rewind_enter", RewindEnter}, {"use", Use}, {"rewind_cancel", Cancel}, {"rewind_accept", Use},
    };
    // Menus have their own direction names, so "menu_left" gives Left here and "left" gives
    // nothing.
    static constexpr Entry menu[] = {
        {"menu_action", MenuAction}, {"menu_back", MenuBack}, {"menu_open", MenuOpen}, {"zoom", Zoom},
        {"confirm", Confirm},        {"previous", Previous},  {"next", Next},          {"menu_left", Left},
        {"menu_right", Right},       {"menu_up", Up},         {"menu_down", Down},
    };
    auto find = [&name](const auto& table) -> u32 {
        for (const Entry& e : table)
            if (name == e.name)
                return e.flag;
        return 0;
    };
    if (worldState == WORLD_STATE_PLAY)
        return find(play);
    if (worldState == WORLD_STATE_REWIND)
        return find(rewind);
    return find(menu);
}

// ---------------------------------------------------------------- cursor

qx::math::Vector3 PibCursor::getWorldPosition() const {
    if (!visible)
        return {100.0f, 100.0f, 0.0f};
    return {position.x, -position.y, position.z};
}

void PibCursor::syncPosition() {
    position.x = static_cast<f32>(x);
    position.y = static_cast<f32>(y);
}

void PibCursor::attachParticles(const std::string& triggerFile, const std::string& eventName) {
    using qx::engine::particles::ParticleManager;
    ParticleManager* particles = ParticleManager::getInstance();
    // The cursor is the object the trigger follows, so the effect tracks getWorldPosition; the
    // event starts only if the trigger was created.
    if (particles && particles->createTrigger(triggerFile, this, 1.0f, static_cast<u32>(-1), -1))
        particles->trigger(eventName, qx::engine::particles::TriggerType_Start);
}

// ---------------------------------------------------------------- mouse

void MouseInput::resetActivity() { gMouseCountdown = ACTIVITY_FRAMES; }

bool MouseInput::isAvailable() { return qx::input::MouseController::isConnected(0); }

u32 MouseInput::poll(PibCursor& cursor) {
    const qx::input::MouseState& mouse = qx::input::MouseController::getState(0);
    const bool moved = mouse.pointer.x != cursor.x || mouse.pointer.y != cursor.y;
    cursor.x = mouse.pointer.x;
    cursor.y = mouse.pointer.y;
    cursor.invertScroll = invertScroll;

    u32 leftFlags, rightFlags;
    switch (currentWorldState()) {
    case WORLD_STATE_PLAY:
        // swapButtons swaps the two buttons' roles only in play and rewind; menus always take left
        // as Click and right as MenuBack.
        leftFlags = swapButtons ? u32(Drag) : u32(Click | Confirm);
        rightFlags = swapButtons ? u32(Click | Confirm) : u32(Drag);
        break;
    case WORLD_STATE_REWIND:
        leftFlags = swapButtons ? u32(Drag) : u32(Click);
        rightFlags = swapButtons ? u32(Click) : u32(Drag);
        break;
    default:
        leftFlags = Click;
        rightFlags = MenuBack;
        break;
    }
    u32 flags = 0;
    // Left takes priority: with both buttons down only the left button's flags count.
    if (mouse.left.down)
        flags |= leftFlags;
    else if (mouse.right.down)
        flags |= rightFlags;
    if (mouse.middle.down)
        flags |= Use;
    if (mouse.wheel > 0)
        flags |= Previous;
    else if (mouse.wheel < 0)
        flags |= Next;

    // The countdown is shared by every mouse device. While active, any flag or movement restarts
    // it at 150; otherwise it counts down, and at 0 the mouse sleeps with the countdown at 1.
    if (active) {
        if (flags || moved) {
            gMouseCountdown = ACTIVITY_FRAMES;
        } else if (--gMouseCountdown <= 0) {
            active = false;
            gMouseCountdown = 1;
        }
    } else if (flags) {
        active = true;
        gMouseCountdown = ACTIVITY_FRAMES;
    } else if (moved) {
        // While asleep, movement alone counts down, so from 1 the first moving frame wakes the
        // mouse. From the starting 150, or after resetActivity, it takes 150 moving frames unless
        // an idle frame first sets the countdown to 1.
        if (--gMouseCountdown <= 0) {
            active = true;
            gMouseCountdown = ACTIVITY_FRAMES;
        }
    } else {
        gMouseCountdown = 1;
    }

    // A drag shows the cursor even while the mouse sleeps or the pointer is outside the window.
    cursor.visible = (mouse.pointer.inside && active) || (flags & Drag) != 0;
    return flags;
}

// ---------------------------------------------------------------- keyboard

u32 KeyboardInput::poll(PibCursor&) {
    if (!available || !enabled)
        return 0;
    const s32 state = currentWorldState();
    u32 flags = 0;
    // The engine's current "keyboard" set is read on every poll, so new bindings apply on the next
    // frame.
    for (const auto& [name, keys] : qx::input::getKeyBindings("keyboard"))
        for (u8 key : keys)
            if (qx::input::KeyboardController::getKeyState(key).down) {
                // One down key is enough for an action; its remaining keys are skipped.
                flags |= actionFlagForName(name, state);
                break;
            }
    // Keys are either up or down, so any direction also carries Strong.
    if (flags & DIRECTION_FLAGS)
        flags |= Strong;
    return flags;
}

// ---------------------------------------------------------------- pad

u32 stickFlags(f32 x, f32 y, f32 deadZoneSquared, s32 worldState) {
    const f32 s = x * x + y * y;
    // Written as a negation so that a length exactly at the dead zone, or a NaN one, gives no
    // flags.
    if (!(s > deadZoneSquared))
        return 0;
    // The arc cosine of x over the length gives 0 to 180 degrees (57.29578 degrees per radian),
    // and the clamp keeps rounding from pushing the ratio past ±1. A negative y mirrors the angle
    // to 180 to 360, so 0 means right and angles grow counterclockwise.
    f32 angle = std::acos(std::clamp(x / std::sqrt(s), -1.0f, 1.0f)) * 57.29578f;
    if (y < 0.0f)
        angle = 360.0f - angle;
    u32 flags;
    // Play uses eight 45-degree sectors centred on the axes and diagonals; other states use four
    // 90-degree ones. E.g. (0.5, -0.5): length squared 0.5 clears 0.1296 (a dead zone of 0.36),
    // and 45 degrees mirrors to 315. Play then gives Right|Down and menu gives Right.
    if (worldState == WORLD_STATE_PLAY) {
        if (angle >= 337.5f) flags = Right;
        else if (angle >= 292.5f) flags = Right | Down;
        else if (angle >= 247.5f) flags = Down;
        else if (angle >= 202.5f) flags = Down | Left;
        else if (angle >= 157.5f) flags = Left;
        else if (angle >= 112.5f) flags = Left | Up;
        else if (angle >= 67.5f) flags = Up;
        else if (angle >= 22.5f) flags = Up | Right;
        else flags = Right;
    } else {
        if (angle >= 315.0f) flags = Right;
        else if (angle >= 225.0f) flags = Down;
        else if (angle >= 135.0f) flags = Left;
        else if (angle >= 45.0f) flags = Up;
        else flags = Right;
    }
    // 0.765625 is 0.875 squared, compared with the squared length; the 0.5 of the example above
    // stays below it.
    if (s > 0.765625f)
        flags |= Strong;
    return flags;
}

bool GamepadInput::isAvailable() { return qx::input::XInputController::isConnected(controllerIndex); }

void GamepadInput::setEnabled(bool enabled) { platform::input::enablePads(enabled); }

u32 GamepadInput::poll(PibCursor&) {
    using qx::input::XInputState;
    qx::input::XInputController::update();
    const XInputState& pad = qx::input::XInputController::getState(controllerIndex);
    // The first pad polled fixes the dead zone for the program's life.
    static const f32 deadZoneSquared = stickDeadZone * stickDeadZone;

    u32 flags = 0;
    // An unavailable or paused pad gives no flags and zeroes its triggers and scroll vector, but
    // the rumble step below still runs.
    if (!isAvailable() || isGamePaused()) {
        leftTrigger = rightTrigger = 0;
        scrollVector = {0.0f, 0.0f};
    } else {
        auto down = [&pad](s32 button) { return pad.buttons[static_cast<size_t>(button)].down; };
        if (down(XInputState::DPAD_LEFT)) flags |= Left | Strong;
        if (down(XInputState::DPAD_RIGHT)) flags |= Right | Strong;
        if (down(XInputState::DPAD_UP)) flags |= Up | Strong;
        if (down(XInputState::DPAD_DOWN)) flags |= Down | Strong;

        const s32 state = currentWorldState();
        if (state == WORLD_STATE_PLAY) {
            if (down(XInputState::A)) flags |= Use | Confirm;
            if (down(XInputState::B)) flags |= Cancel;
            if (down(XInputState::X)) flags |= RewindEnter;
        } else if (state == WORLD_STATE_REWIND) {
            if (down(XInputState::A)) flags |= Use;
            if (down(XInputState::B)) flags |= Cancel;
            if (down(XInputState::X)) flags |= RewindEnter;
            // In rewind a trigger past 0.1 or a shoulder also steps Left or Right, on top of the
            // Previous or Next the same inputs can add below.
            if (pad.leftTrigger > 0.1f || down(XInputState::LEFT_SHOULDER)) flags |= Left;
            if (pad.rightTrigger > 0.1f || down(XInputState::RIGHT_SHOULDER)) flags |= Right;
        } else {
            if (down(XInputState::A)) flags |= MenuAction;
            if (down(XInputState::B)) flags |= MenuBack | Cancel;
        }
        if (down(XInputState::START)) flags |= MenuOpen;
        if (down(XInputState::LEFT_SHOULDER)) flags |= Previous;
        if (down(XInputState::RIGHT_SHOULDER)) flags |= Next;
        if (down(XInputState::Y)) flags |= ScrollModifier;
        if (down(XInputState::LEFT_THUMB)) flags |= CancelPath;
        // The analog triggers give Previous and Next only at triggerThreshold or above, e.g. 0.5
        // by default.
        if (pad.leftTrigger >= triggerThreshold) flags |= Previous;
        if (pad.rightTrigger >= triggerThreshold) flags |= Next;
        flags |= stickFlags(pad.leftStick.x, pad.leftStick.y, deadZoneSquared, state);

        // Stored as 0 to 255, so half pressure reads 127.
        leftTrigger = static_cast<s32>(pad.leftTrigger * 255.0f);
        rightTrigger = static_cast<s32>(pad.rightTrigger * 255.0f);
        // The right stick is passed through as it is; the controller applies the dead zone in
        // update.
        scrollVector = pad.rightStick;
    }

    u16 heavy = 0, light = 0;
    // Speeds are stored and sent only when the manager reports something; otherwise nothing is
    // sent and the stored speeds stay as they were.
    if (RumbleManager* rumble = RumbleManager::getInstance(); rumble && rumble->getMotorSpeeds(heavy, light)) {
        leftMotorSpeed = heavy;
        rightMotorSpeed = light;
        platform::input::setPadVibration(static_cast<u32>(controllerIndex), heavy, light);
    }
    return flags;
}

} // namespace pibwren::input
