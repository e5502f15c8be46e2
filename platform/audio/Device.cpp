/*
 * Chooses between the SDL-backed device and the null device by a process-wide backend setting.
 * Each device owns a Mixer. The SDL device feeds it from SDL's audio thread through a static
 * callback that renders straight into SDL's buffer. The null device renders only inside step, on
 * the caller's thread.
 */
#include "platform/audio/Device.h"

#include <SDL.h>

#include <atomic>

namespace platform::audio {

namespace {
// It is atomic, so it can be set and read from different threads without a lock.
std::atomic<Backend> g_backend{Backend::Sdl};
}

void setBackend(Backend backend) { g_backend = backend; }
Backend getBackend() { return g_backend; }

std::unique_ptr<AudioDevice> AudioDevice::open() {
    if (getBackend() == Backend::Null) return std::make_unique<NullAudioDevice>();
    return SdlAudioDevice::open();
}

NullAudioDevice::NullAudioDevice(s32 sampleRate, s32 channels) {
    mixer_ = std::make_unique<Mixer>(sampleRate, channels);
}

std::vector<f32> NullAudioDevice::step(s32 frames) {
    if (frames <= 0) return {};
    // The vector is zero-filled, but render clears the frames again itself.
    std::vector<f32> out(static_cast<size_t>(frames) * mixer_->getOutputChannels());
    mixer_->render(out.data(), frames);
    return out;
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // SDL converts to the device's own format; only the rate may change,
    // and the mixer resamples to it.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // This undoes the subsystem start above. deviceId_ stays 0, so the destructor of the dropped
    // device does not quit the subsystem a second time.
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The mixer is built from the granted rate and channels before the device is unpaused, so the
    // callback never runs without a mixer.
    device->mixer_ = std::make_unique<Mixer>(have.freq, have.channels);
    device->deviceId_ = id;
    SDL_PauseAudioDevice(id, 0);
    return device;
}

SdlAudioDevice::~SdlAudioDevice() {
    if (deviceId_ != 0) {
        SDL_CloseAudioDevice(deviceId_); // waits for the callback to return
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::callback(void* user, u8* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    // Converts bytes to frames: 1024 stereo float frames arrive as 8192 bytes, and 8192 / (4 × 2)
    // = 1024.
    const s32 frames = length / static_cast<s32>(sizeof(f32) * self->mixer_->getOutputChannels());
    self->mixer_->render(reinterpret_cast<f32*>(stream), frames);
}

} // namespace platform::audio
