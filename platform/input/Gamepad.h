#pragma once
// Game pads in the shape of the classic pad interface: four slots, sticks as
// signed 16-bit values with y up, triggers 0-255, 14 button bits, two motors
// and a switch that turns every pad's input and motors off.
#include <memory>

#include "qx/code/Types.h"

namespace platform::input {

constexpr u32 MAX_PADS = 4;
// Results of getPadState / setPadVibration.
constexpr u32 PAD_OK = 0;
constexpr u32 PAD_NOT_CONNECTED = 1167;

enum PadButton : u16 {
    PAD_DPAD_UP = 0x0001,
    PAD_DPAD_DOWN = 0x0002,
    PAD_DPAD_LEFT = 0x0004,
    PAD_DPAD_RIGHT = 0x0008,
    PAD_START = 0x0010,
    PAD_BACK = 0x0020,
    PAD_LEFT_THUMB = 0x0040,
    PAD_RIGHT_THUMB = 0x0080,
    PAD_LEFT_SHOULDER = 0x0100,
    PAD_RIGHT_SHOULDER = 0x0200,
    PAD_A = 0x1000,
    PAD_B = 0x2000,
    PAD_X = 0x4000,
    PAD_Y = 0x8000,
};

struct PadState {
    u32 packetNumber = 0;
    u16 buttons = 0;
    u8 leftTrigger = 0;
    u8 rightTrigger = 0;
    s16 thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// Where pad input comes from.
class PadBackend {
public:
    virtual ~PadBackend() = default;
    virtual u32 getState(u32 index, PadState& state) = 0;
    // left = heavy (low-frequency) motor, right = light (high-frequency).
    virtual u32 setVibration(u32 index, u16 leftMotor, u16 rightMotor) = 0;
};

// The SDL game-controller back end (opens pads as they are plugged in).
std::unique_ptr<PadBackend> createSdlPadBackend();

// Replaces the back end (tests); null goes back to the SDL one, made on
// first use. Not owned.
void setPadBackend(PadBackend* backend);

// Closes the SDL pads (the frame host's shutdown); the next poll opens them
// again.
void closePads();

u32 getPadState(u32 index, PadState& state);
u32 setPadVibration(u32 index, u16 leftMotor, u16 rightMotor);
// Off: every pad reads as neutral (connected, nothing pressed) and the
// motors stop; on again restores the last motor speeds.
void enablePads(bool enable);
bool arePadsEnabled();

// SDL's axis (-32768..32767, y down) as a pad value with y up.
s16 flipAxis(s16 sdlValue);
// SDL's trigger (0..32767) as 0..255.
u8 triggerToByte(s16 sdlValue);

} // namespace platform::input
