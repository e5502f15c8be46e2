#pragma once
// Sound effects and ambience played by cue name from sound banks, with
// categories for volume, pause and stop.
#include "qx/code/Types.h"

#include <memory>
#include <string>

namespace qx::audio::player {

// Cue states.
constexpr s32 CUE_NONE = 0;     // only created, or its player is gone
constexpr s32 CUE_PLAYING = 1;  // prepared or playing
constexpr s32 CUE_STOPPED = 2;  // stopped or played out
constexpr s32 CUE_PAUSED = 3;

class SoundCue {
public:
    virtual ~SoundCue() = default;
    virtual bool play() = 0;
    virtual bool stop(bool immediate) = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual s32 getState() = 0;
    virtual bool query1() { return false; }
    virtual bool query2() { return false; }
    virtual bool query3() { return false; }
    virtual bool isPlaying() { return getState() == CUE_PLAYING; }
    virtual void hook() {}
};

using SoundCuePtr = std::shared_ptr<SoundCue>;

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Once per frame with the seconds since the last one.
    virtual void update(f32 seconds) = 0;
    // Plays a cue; whether one started (the cue plays on by itself).
    virtual bool playCue(const std::string& name) = 0;
    // Plays a cue and hands it back; empty when none could be made.
    virtual SoundCuePtr playCueInstance(const std::string& name) { (void)name; return {}; }
    virtual bool stopCue(const std::string& name) = 0;
    virtual bool hasCategory(const std::string& name) = 0;
    virtual bool stopCategory(const std::string& name) = 0;
    virtual bool pauseCategory(const std::string& name) = 0;
    virtual bool resumeCategory(const std::string& name) = 0;
    virtual bool setCategoryVolume(const std::string& name, f32 volume) = 0;
};

} // namespace qx::audio::player
