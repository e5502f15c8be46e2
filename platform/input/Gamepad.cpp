/*
 * Reads game pads through a replaceable back end and reshapes their input into the classic pad
 * layout: fixed slots, y-up sticks, byte triggers and a button bit mask. The SDL back end pumps
 * controller state on every call, drops unplugged controllers, opens new ones into free slots, and
 * advances a packet counter only when a reading differs from the last one. The free functions on
 * top add a global on/off switch that blanks input and stops the motors while remembering the last
 * requested speeds, so switching back on restores them.
 */
#include "platform/input/Gamepad.h"

#include <SDL.h>

#include <array>

namespace platform::input {

s16 flipAxis(s16 sdlValue) {
    // -(-32768) does not fit: it becomes the largest value upward.
    return sdlValue == -32768 ? s16(32767) : s16(-sdlValue);
}

// Integer scaling rounds down: 32767 gives 255, 16384 gives 127, and any value at or below 0 gives
// 0.
u8 triggerToByte(s16 sdlValue) {
    if (sdlValue <= 0) return 0;
    return u8((s32(sdlValue) * 255) / 32767);
}

namespace {

class SdlPadBackend : public PadBackend {
public:
    // When the subsystem fails to start, every slot stays empty and all calls report the pad as
    // not connected.
    SdlPadBackend() {
        ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    // Controllers are closed before the subsystem is shut down, and the shutdown happens only if
    // the start succeeded.
    ~SdlPadBackend() override {
        for (auto& pad : pads_)
            if (pad.controller) SDL_GameControllerClose(pad.controller);
        if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    u32 getState(u32 index, PadState& state) override {
        SDL_GameController* c = slot(index);
        if (!c) return PAD_NOT_CONNECTED;
        // slot() returns non-null only for an index below MAX_PADS, so this access stays in
        // bounds.
        Pad& pad = pads_[index];
        PadState s;
        s.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        s.thumbLY = flipAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        s.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        s.thumbRY = flipAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        s.leftTrigger = triggerToByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        s.rightTrigger = triggerToByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        static const std::pair<SDL_GameControllerButton, u16> buttons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_START, PAD_START}, {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_A, PAD_A}, {SDL_CONTROLLER_BUTTON_B, PAD_B},
            {SDL_CONTROLLER_BUTTON_X, PAD_X}, {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
        };
        // Controller buttons missing from the table add no bit.
        for (auto [button, bit] : buttons)
            if (SDL_GameControllerGetButton(c, button)) s.buttons |= bit;
        const bool changed = s.buttons != pad.last.buttons || s.thumbLX != pad.last.thumbLX ||
                             s.thumbLY != pad.last.thumbLY || s.thumbRX != pad.last.thumbRX ||
                             s.thumbRY != pad.last.thumbRY || s.leftTrigger != pad.last.leftTrigger ||
                             s.rightTrigger != pad.last.rightTrigger;
        // A fresh slot starts at packet 0, so a first reading of a neutral pad keeps 0 and any
        // other reading gives 1; unchanged readings repeat the number, so callers can skip
        // unchanged states.
        s.packetNumber = pad.last.packetNumber + (changed ? 1 : 0);
        pad.last = s;
        state = s;
        return PAD_OK;
    }

    u32 setVibration(u32 index, u16 leftMotor, u16 rightMotor) override {
        SDL_GameController* c = slot(index);
        if (!c) return PAD_NOT_CONNECTED;
        // Until the next call: the classic interface keeps motors running.
        SDL_GameControllerRumble(c, leftMotor, rightMotor, 0xFFFFFFFF);
        return PAD_OK;
    }

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        PadState last;
    };

    // The controller in a slot, opening newly plugged ones into free slots.
    SDL_GameController* slot(u32 index) {
        // Pumps SDL's controller state on each call, so readings are current without an event
        // loop.
        if (!ok_ || index >= MAX_PADS) return nullptr;
        SDL_GameControllerUpdate();
        for (auto& pad : pads_) {
            // An unplugged controller frees its slot and forgets its last state, so the packet
            // count restarts when a pad is opened there again.
            if (pad.controller && !SDL_GameControllerGetAttached(pad.controller)) {
                SDL_GameControllerClose(pad.controller);
                pad = Pad{};
            }
        }
        // Scanning fills the lowest free slots in device order, so the asked slot may stay empty:
        // with one pad plugged in, asking for slot 2 opens it into slot 0 and still returns null.
        if (!pads_[index].controller) scan();
        return pads_[index].controller;
    }

    void scan() {
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            if (!SDL_IsGameController(i)) continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            bool open = false;
            // Devices already open are matched by instance id, so a pad is never opened into two
            // slots.
            for (auto& pad : pads_)
                if (pad.controller &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller)) == id)
                    open = true;
            if (open) continue;
            for (auto& pad : pads_) {
                if (!pad.controller) {
                    pad.controller = SDL_GameControllerOpen(i);
                    break;
                }
            }
        }
    }

    bool ok_ = false;
    std::array<Pad, MAX_PADS> pads_{};
};

// The SDL back end is owned here; a back end set through setPadBackend is not, and takes
// precedence while set.
std::unique_ptr<PadBackend> sdlBackend;
PadBackend* activeBackend = nullptr;
bool enabled = true;
// The last speeds asked for per slot, kept while pads are off so that switching on can restore
// them.
std::array<std::pair<u16, u16>, MAX_PADS> motorSpeeds{};

// Makes the SDL back end on first use, and again after closePads has released it.
PadBackend& backend() {
    if (activeBackend) return *activeBackend;
    if (!sdlBackend) sdlBackend = createSdlPadBackend();
    return *sdlBackend;
}

} // namespace

std::unique_ptr<PadBackend> createSdlPadBackend() { return std::make_unique<SdlPadBackend>(); }

void setPadBackend(PadBackend* b) { activeBackend = b; }

void closePads() { sdlBackend.reset(); }

u32 getPadState(u32 index, PadState& state) {
    if (index >= MAX_PADS) return PAD_NOT_CONNECTED;
    PadState s;
    const u32 result = backend().getState(index, s);
    if (result != PAD_OK) return result;
    // The packet number is kept so that it still advances with real changes while the pad reads as
    // neutral.
    if (!enabled) {
        // Switched off: a neutral pad, as the classic interface reports.
        const u32 packet = s.packetNumber;
        s = PadState{};
        s.packetNumber = packet;
    }
    state = s;
    return PAD_OK;
}

u32 setPadVibration(u32 index, u16 leftMotor, u16 rightMotor) {
    if (index >= MAX_PADS) return PAD_NOT_CONNECTED;
    motorSpeeds[index] = {leftMotor, rightMotor};
    // While off, the speeds are only stored and PAD_OK is returned, whether or not a pad is in the
    // slot.
    if (!enabled) return PAD_OK;
    return backend().setVibration(index, leftMotor, rightMotor);
}

void enablePads(bool enable) {
    // Only a real change acts; the back end's results for each slot are ignored.
    if (enable == enabled) return;
    enabled = enable;
    for (u32 i = 0; i < MAX_PADS; ++i) {
        if (enable) backend().setVibration(i, motorSpeeds[i].first, motorSpeeds[i].second);
        else backend().setVibration(i, 0, 0);
    }
}

bool arePadsEnabled() { return enabled; }

} // namespace platform::input
