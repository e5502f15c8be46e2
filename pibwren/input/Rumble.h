#pragma once
// Game-pad vibration. A RumbleEffect ramps each of the pad's two motors
// (heavy: low frequency, left; light: high frequency, right) from a start to
// an end intensity over its own duration, once or looping; effects are read
// from small XML files below "fx/rumble/":
//
//   <rumbleeffect loop="true">
//     <motor_heavy><duration>300</duration><intensity_begin>1</intensity_begin>
//                  <intensity_end>0</intensity_end></motor_heavy>
//     <motor_light>...</motor_light>
//   </rumbleeffect>
//
// The RumbleManager (one global instance) holds the game's 13 effects by
// index, starts and stops them, and once per frame combines the running ones
// motor by motor into the speeds the pad device sends.
#include <array>
#include <memory>
#include <string>

#include "qx/code/Types.h"

namespace qx::xml {
class XmlNode;
}

namespace pibwren::input {

// Milliseconds of the engine timer; tests install a clock of their own
// (null goes back to the timer).
using RumbleClock = u64 (*)();
void setRumbleClock(RumbleClock clock);

class RumbleEffect {
public:
    // From an XML file on the data file system; null when it is missing,
    // does not parse or its root is not "rumbleeffect".
    static std::unique_ptr<RumbleEffect> load(const std::string& path);
    static std::unique_ptr<RumbleEffect> fromXml(const qx::xml::XmlNode* root);

    // (Re)starts both ramps now.
    void start();
    // Ends the effect without output.
    void stop() { startTime = heavyEndTime = lightEndTime = 0; }
    bool isRunning() const { return startTime != 0; }
    // This frame's speeds of a running effect; false when it is idle. A
    // motor past its ramp, or without one (duration 0), gives 0.
    bool update(u16& heavy, u16& light);

    bool loop = false;
    s32 heavyDuration = 0, lightDuration = 0;
    f32 heavyBegin = 0, heavyEnd = 0, heavyCurrent = 0;
    f32 lightBegin = 0, lightEnd = 0, lightCurrent = 0;
    u64 startTime = 0;
    u64 heavyEndTime = 0, lightEndTime = 0;
};

class RumbleManager {
public:
    static constexpr s32 EFFECT_COUNT = 13;
    // The effect files by index, below data root + "fx/rumble/".
    static const std::array<const char*, EFFECT_COUNT> EFFECT_FILES;

    static void create();
    static void destroy();
    static RumbleManager* getInstance();

    void reloadEffects();
    // Nothing for an index out of range, an empty slot or while disabled.
    void start(s32 index);
    void stop(s32 index);
    // Every effect stops (even while disabled) and the motors are set to 0
    // once more.
    void stopAll();
    // Combined speeds of this frame; true when the pad must be told (an
    // effect ran, or the motors must be switched off once).
    bool getMotorSpeeds(u16& heavy, u16& light);

    RumbleEffect* getEffect(s32 index) const;

    std::array<std::unique_ptr<RumbleEffect>, EFFECT_COUNT> effects;
    bool changed = false;
    bool enabled = true;

private:
    RumbleManager();
};

} // namespace pibwren::input
