/*
 * Declares the sound system class that owns the output device and three sets of payload pointers,
 * one for each handle kind. Each payload type hangs on its handle's data field. VoiceData and
 * StreamData also serve as the mixer callbacks of their source voices, so some of their fields are
 * written from callbacks while the methods read them. Construction goes only through create, which
 * opens the device and registers the identifier before returning.
 */
#pragma once
// The engine's sound system: voices, buffers and streams played through the
// platform mixer (an SDL2 device, or the null device in tests).
#include "platform/audio/Device.h"
#include "qx/snd/SoundSystem.h"

#include <atomic>
#include <memory>
#include <set>
#include <vector>

namespace qx::snd {

class XAudio2SoundSystem : public SoundSystem {
public:
    // Makes, initialises and registers a system; empty when the output
    // device cannot be opened or the identifier is taken.
    static std::shared_ptr<XAudio2SoundSystem> create(s32 identifier);
    ~XAudio2SoundSystem() override;

    // The output device (the null device can be stepped by tests).
    platform::audio::AudioDevice* getDevice() { return device_.get(); }

    // Payload of a Voice.
    struct VoiceData final : platform::audio::VoiceCallback {
        // Runs when the submitted buffer's end-of-stream is reached, which is how a one-shot voice
        // stops counting as playing.
        void onStreamEnd() override { playing = false; }

        Voice* owner = nullptr;
        platform::audio::SourceVoice* sourceVoice = nullptr;
        // Keeps the attached buffer alive while this voice uses its samples and format.
        BufferPtr buffer;
        // Atomic because onStreamEnd writes playing while the system's methods read these flags.
        std::atomic<bool> paused{false};
        std::atomic<bool> playing{false};
    };

    // Payload of a Buffer.
    struct BufferData {
        void reset();

        Buffer* owner = nullptr;
        platform::audio::AudioBuffer buffer; // flags end-of-stream when reset
        platform::audio::WaveFormat format;
        s32 formatTag = 0;     // 1 PCM, 0xFFFE for more than two channels
        s32 bytesPerSecond = 0;
        // True only when the samples are a copy made by setBufferData, which reset then frees.
        bool ownsData = false;
    };

    // One stream buffer, whose buffer.audioData points into memory; free is cleared on submit and
    // set again by onBufferEnd through buffer.context.
    struct StreamBuffer {
        platform::audio::AudioBuffer buffer;
        std::vector<u8> memory;
        std::atomic<bool> free{true};
    };

    // Payload of a Stream.
    struct StreamData : platform::audio::VoiceCallback {
        // Clearing voiceStarted lets the refill after the next playStream start the voice again.
        void onStreamEnd() override { voiceStarted = false; }
        void onBufferEnd(void* context) override {
            static_cast<StreamBuffer*>(context)->free = true;
        }
        virtual ~StreamData() = default;

        Stream* owner = nullptr;
        platform::audio::SourceVoice* sourceVoice = nullptr;
        StreamSource* source = nullptr;
        // Holds bufferCount entries, allocated in openStream.
        std::unique_ptr<StreamBuffer[]> buffers;
        bool paused = false;
        bool playing = false;
        // Atomic because onStreamEnd clears it while refill reads and sets it.
        std::atomic<bool> voiceStarted{false};
        // Set once the source gives a short or empty read, after which refill submits nothing
        // more.
        bool endOfData = false;
        s32 bufferCount = 0;
    };

    bool capability3() override { return true; }
    bool capability4() override { return true; }

    bool createVoice(const VoicePtr& voice, s32 creationArgument) override;
    bool destroyVoice(Voice* voice) override;
    bool playVoice(const VoicePtr& voice, bool loop) override;
    bool stopVoice(const VoicePtr& voice) override;
    bool pauseVoice(const VoicePtr& voice) override;
    bool resumeVoice(const VoicePtr& voice) override;
    bool isVoicePlaying(const VoicePtr& voice) override;
    bool isVoicePaused(const VoicePtr& voice) override;
    BufferPtr getVoiceBuffer(const VoicePtr& voice) override;
    bool setVoiceBuffer(const VoicePtr& voice, const BufferPtr& buffer) override;
    s32 getVoicePlaybackFrequency(const VoicePtr& voice) override;
    bool setVoicePlaybackFrequency(const VoicePtr& voice, s32 hz) override;
    f32 getVoicePlaybackRatio(const VoicePtr& voice) override;
    bool setVoicePlaybackRatio(const VoicePtr& voice, f32 ratio) override;
    f32 getVoiceVolume(const VoicePtr& voice) override;
    bool setVoiceVolume(const VoicePtr& voice, f32 volume) override;

    bool createBuffer(const BufferPtr& buffer) override;
    bool destroyBuffer(Buffer* buffer) override;
    bool setBufferData(const BufferPtr& buffer, const void* data, s32 frames, s32 channels,
                       s32 bitsPerSample, s32 sampleRate, bool reference) override;
    s32 getBufferFrameCount(const BufferPtr& buffer) override;
    s32 getBufferChannelCount(const BufferPtr& buffer) override;
    s32 getBufferBitsPerSample(const BufferPtr& buffer) override;
    s32 getBufferSampleRate(const BufferPtr& buffer) override;

    bool openStream(const StreamPtr& stream) override;
    bool closeStream(Stream* stream) override;
    bool playStream(const StreamPtr& stream) override;
    bool stopStream(const StreamPtr& stream) override;
    bool pauseStream(const StreamPtr& stream) override;
    bool resumeStream(const StreamPtr& stream) override;
    bool updateStream(const StreamPtr& stream) override;
    bool isStreamPlaying(const StreamPtr& stream) override;
    bool isStreamPaused(const StreamPtr& stream) override;
    f32 getStreamVolume(const StreamPtr& stream) override;
    bool setStreamVolume(const StreamPtr& stream, f32 volume) override;
    f32 getStreamVolumeDB(const StreamPtr& stream) override;
    bool setStreamVolumeDB(const StreamPtr& stream, f32 dB) override;

private:
    explicit XAudio2SoundSystem(s32 identifier);
    bool initialise();
    // Queues free buffers and starts the voice when the stream is playing; shared by playStream
    // and updateStream.
    bool refill(StreamData& data);
    void freeStreamData(StreamData* data);

    std::unique_ptr<platform::audio::AudioDevice> device_;
    // Payloads still owned by live handles, freed with the system.
    std::set<VoiceData*> voices_;
    std::set<BufferData*> buffers_;
    std::set<StreamData*> streams_;
};

} // namespace qx::snd
