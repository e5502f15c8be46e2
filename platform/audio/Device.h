#pragma once
// Output devices that drive a Mixer: SDL2 audio (its own thread pulls the
// mix) or a null device that mixes only when the caller steps it (tests).
#include "platform/audio/Mixer.h"

#include <memory>
#include <vector>

namespace platform::audio {

enum class Backend { Sdl, Null };

// Which device AudioDevice::open makes; Sdl unless changed (tests pick Null).
void setBackend(Backend backend);
Backend getBackend();

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the device of the current backend; null when it cannot be opened.
    static std::unique_ptr<AudioDevice> open();

    Mixer& mixer() { return *mixer_; }
    virtual Backend backend() const = 0;

protected:
    AudioDevice() = default;
    std::unique_ptr<Mixer> mixer_;
};

// Nothing plays until step() is called; step mixes on the calling thread.
class NullAudioDevice : public AudioDevice {
public:
    explicit NullAudioDevice(s32 sampleRate = 48000, s32 channels = 2);
    Backend backend() const override { return Backend::Null; }
    // Mixes frames and returns them interleaved (channels per frame).
    std::vector<f32> step(s32 frames);
};

// Plays through SDL's default output device (SDL_AUDIODRIVER picks the
// driver; "dummy" runs without a sound card).
class SdlAudioDevice : public AudioDevice {
public:
    ~SdlAudioDevice() override;
    static std::unique_ptr<SdlAudioDevice> open();
    Backend backend() const override { return Backend::Sdl; }

private:
    SdlAudioDevice() = default;
    static void callback(void* user, u8* stream, int length);
    u32 deviceId_ = 0;
};

} // namespace platform::audio
