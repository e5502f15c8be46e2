#pragma once
// A small software mixer: source voices of integer PCM with volume, frequency
// ratio (linear resampling), loops and buffer queues, mixed into float frames
// for an output device. Shaped after the calls the sound system needs.
//
// Threading: every call takes the mixer's lock; render() runs on the device's
// thread (or on the caller's, with the null device) and raises the voice
// callbacks from there while holding that lock, so callbacks must only touch
// their own (atomic) state and never call back into the mixer.
#include "qx/code/Types.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {

// Integer PCM: 8-bit unsigned (128 is silence), 16-, 24- or 32-bit signed,
// little-endian, channels interleaved.
struct WaveFormat {
    s32 channels = 0;
    s32 sampleRate = 0;
    s32 bitsPerSample = 0;
    s32 blockAlign() const { return channels * bitsPerSample / 8; }
};

constexpr u32 kEndOfStream = 0x40; // flag: no more data follows this buffer
constexpr u32 kLoopInfinite = 255; // loop count: loop until stopped
constexpr u32 kMaxLoopCount = 254;
constexpr f32 kMinFrequencyRatio = 1.0f / 1024.0f;
constexpr f32 kMaxFrequencyRatio = 1024.0f;
constexpr s32 kMinSampleRate = 1000;
constexpr s32 kMaxSampleRate = 200000;
constexpr s32 kMaxChannels = 64;

// One submission. The data is not copied: it must stay valid until the
// voice reports the buffer's end (or the voice is destroyed).
struct AudioBuffer {
    u32 flags = 0;
    u32 audioBytes = 0;
    const u8* audioData = nullptr;
    u32 playBegin = 0;  // first frame played
    u32 playLength = 0; // frames played; 0: up to the end of the data
    u32 loopBegin = 0;
    u32 loopLength = 0; // 0 with a loop count: loop to the end of the play region
    u32 loopCount = 0;  // 0 no loop, 1..254 times, kLoopInfinite
    void* context = nullptr;
};

struct VoiceState {
    void* currentContext = nullptr;
    u32 buffersQueued = 0; // includes the one playing
    u64 samplesPlayed = 0; // frames consumed since the voice was created
};

// Notifications of a source voice, raised on the mixing thread.
class VoiceCallback {
public:
    virtual void onVoiceProcessingPassStart(u32 bytesRequired) { (void)bytesRequired; }
    virtual void onVoiceProcessingPassEnd() {}
    virtual void onStreamEnd() {}
    virtual void onBufferStart(void* context) { (void)context; }
    virtual void onBufferEnd(void* context) { (void)context; }
    virtual void onLoopEnd(void* context) { (void)context; }
    virtual void onVoiceError(void* context, s32 error) { (void)context; (void)error; }

protected:
    ~VoiceCallback() = default;
};

class Mixer;

// A voice made by Mixer::createSourceVoice; it lives until destroy().
class SourceVoice {
public:
    bool start();
    bool stop();
    bool submitBuffer(const AudioBuffer& buffer);
    // Removes the queued buffers (all when stopped, all but the playing one
    // when started); each gets its buffer-end notification on the next pass.
    bool flushSourceBuffers();
    // The last queued buffer becomes the end of the stream; with nothing
    // queued the stream ends on the next pass.
    bool discontinuity();
    VoiceState getState() const;
    bool setVolume(f32 volume);
    f32 getVolume() const;
    bool setFrequencyRatio(f32 ratio);
    f32 getFrequencyRatio() const;
    const WaveFormat& getFormat() const { return format_; }
    bool isStarted() const;
    void destroy();

private:
    friend class Mixer;
    struct Queued {
        AudioBuffer desc;
        u32 end = 0;       // one past the last frame of the play region
        u32 loopEnd = 0;   // one past the last frame of the loop region
        u32 loopsLeft = 0; // kLoopInfinite for ever
        bool begun = false;
    };

    SourceVoice(Mixer& mixer, const WaveFormat& format, f32 maxRatio, VoiceCallback* callback);
    f32 sampleAt(const Queued& q, u32 frame, s32 channel) const;
    const Queued* nextFrameOwner(u32 frame, u32& outFrame) const;
    void process(f32* out, s32 frames, s32 outChannels, s32 outRate);
    bool settle();
    void deliverPending();

    Mixer& mixer_;
    WaveFormat format_;
    f32 maxRatio_;
    VoiceCallback* callback_;
    bool started_ = false;
    f32 volume_ = 1.0f;
    f32 ratio_ = 1.0f;
    std::deque<Queued> queue_;
    f64 position_ = 0.0; // frame position in the front buffer's data
    f64 consumed_ = 0.0; // source frames played since creation
    std::vector<void*> pendingBufferEnds_;
    bool pendingStreamEnd_ = false;
};

class Mixer {
public:
    Mixer(s32 outputRate, s32 outputChannels);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Null for a format outside 1..64 channels, 1000..200000 Hz, 8/16/24/32
    // bits, or a maximum ratio outside 1/1024..1024.
    SourceVoice* createSourceVoice(const WaveFormat& format, f32 maxFrequencyRatio,
                                   VoiceCallback* callback);
    void destroyVoice(SourceVoice* voice);

    void setMasterVolume(f32 volume);
    f32 getMasterVolume() const;
    s32 getOutputRate() const { return outputRate_; }
    s32 getOutputChannels() const { return outputChannels_; }
    s32 getVoiceCount() const;

    // Mixes frames of interleaved float output (outputChannels per frame),
    // clamped to -1..1.
    void render(f32* out, s32 frames);

private:
    friend class SourceVoice;
    mutable std::mutex mutex_;
    s32 outputRate_;
    s32 outputChannels_;
    f32 masterVolume_ = 1.0f;
    std::vector<std::unique_ptr<SourceVoice>> voices_;
};

} // namespace platform::audio
