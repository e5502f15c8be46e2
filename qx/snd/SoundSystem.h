/*
 * Backends subclass SoundSystem and override its virtual methods, then register under an integer
 * identifier. The handles they receive link back to them only through that identifier. Each handle
 * is a non-copyable record with an opaque backend pointer and a weak pointer to its own shared
 * owner. With that weak pointer, backend code and the Stream methods can recover the shared handle
 * from the raw object.
 */
#pragma once
// Sound systems by identifier, the handles they hand out (voices, buffers,
// streams) and the free functions that forward to the handle's system. An
// empty handle, or one whose system is gone, gets the neutral answer.
#include "qx/code/Types.h"

#include <memory>

namespace qx::snd {

class SoundSystem;
class Voice;
class Buffer;
class Stream;
using VoicePtr = std::shared_ptr<Voice>;
using BufferPtr = std::shared_ptr<Buffer>;
using StreamPtr = std::shared_ptr<Stream>;

// Pull interface of streamed audio (the music players implement it).
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // One buffer per channel, up to frames samples each; frames written.
    virtual s32 readPerChannel(s32 frames, s32 channels, void** buffers) = 0;
    // Up to frames interleaved frames; frames written.
    virtual s32 readInterleaved(s32 frames, s32 channels, void* buffer) = 0;
    virtual s32 getBitsPerSample() = 0;
    virtual s32 getFramesPerBuffer() = 0;
    virtual s32 getSampleRate() = 0;
    virtual s32 getChannelCount() = 0;
};

// The system keeps its own state behind data, and finds the voice's system only through
// soundSystemId.
class Voice {
public:
    explicit Voice(s32 id) : soundSystemId(id) {}
    // Not copyable, since a copy would carry the same backend record pointer and a self pointer to
    // another object.
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    s32 soundSystemId;
    void* data = nullptr; // the sound system's record; null until set up
    // Filled by createVoice before the system sees the handle; it is weak so the voice does not
    // keep itself alive, and it is empty once the last owner is gone.
    std::weak_ptr<Voice> self;
};

class Buffer {
public:
    explicit Buffer(s32 id) : soundSystemId(id) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    s32 soundSystemId;
    // The system's record for this buffer, null until the system sets it.
    void* data = nullptr;
    std::weak_ptr<Buffer> self;
};

class Stream {
public:
    // Only stores the pointers; opening on the system happens in openStream.
    Stream(s32 id, StreamSource* src) : soundSystemId(id), source(src) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool play();
    bool stop();
    bool pause();
    bool resume();
    bool update();
    bool isPlaying();
    bool setVolume(f32 volume);

    s32 soundSystemId;
    void* data = nullptr;
    StreamSource* source; // not owned; must outlive the stream
    std::weak_ptr<Stream> self;
};

// Pure virtual methods must be supplied. The others have defaults that report failure or zero, so
// a system can leave out pausing, the numbered properties and streaming.
class SoundSystem {
public:
    // Construction does not register; call registerSoundSystem with this same identifier so that
    // destruction removes the right entry.
    explicit SoundSystem(s32 id) : identifier(id) {}
    virtual ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    virtual bool capability1() { return true; }
    virtual bool capability2() { return false; }
    // By default the master volume is fixed at 1 and setting it does nothing.
    virtual f32 getMasterVolume() { return 1.0f; }
    virtual void setMasterVolume(f32 volume) { (void)volume; }
    virtual bool capability3() { return false; }
    virtual bool capability4() { return false; }

    // Receives a voice whose soundSystemId and self are already set; returning false makes the
    // factory drop it, which still leads to destroyVoice.
    virtual bool createVoice(const VoicePtr& voice, s32 creationArgument) = 0;
    // Called from the deleter with the raw object, when self can no longer be locked; it is the
    // last chance to release data before the object is deleted.
    virtual bool destroyVoice(Voice* voice) = 0;
    virtual bool playVoice(const VoicePtr& voice, bool loop) = 0;
    virtual bool stopVoice(const VoicePtr& voice) = 0;
    // Optional voice operations: the defaults answer false or 0 until overridden.
    virtual bool pauseVoice(const VoicePtr&) { return false; }
    virtual bool resumeVoice(const VoicePtr&) { return false; }
    virtual bool isVoicePlaying(const VoicePtr& voice) = 0;
    virtual bool isVoicePaused(const VoicePtr&) { return false; }
    virtual BufferPtr getVoiceBuffer(const VoicePtr& voice) = 0;
    virtual bool setVoiceBuffer(const VoicePtr& voice, const BufferPtr& buffer) = 0;
    virtual s32 getVoiceProperty1(const VoicePtr&) { return 0; }
    virtual bool setVoiceProperty1(const VoicePtr&, s32) { return false; }
    virtual s32 getVoicePlaybackFrequency(const VoicePtr&) { return 0; }
    virtual bool setVoicePlaybackFrequency(const VoicePtr&, s32) { return false; }
    virtual f32 getVoicePlaybackRatio(const VoicePtr&) { return 0.0f; }
    virtual bool setVoicePlaybackRatio(const VoicePtr&, f32) { return false; }
    // Both are derived from the playback ratio in semitones, so overriding the ratio pair is
    // enough for them to work.
    virtual f32 getVoicePitch(const VoicePtr& voice);
    virtual bool setVoicePitch(const VoicePtr& voice, f32 semitones);
    virtual f32 getVoiceVolume(const VoicePtr&) { return 0.0f; }
    virtual bool setVoiceVolume(const VoicePtr&, f32) { return false; }
    // Both are derived from getVoiceVolume and setVoiceVolume, expressed in decibels.
    virtual f32 getVoiceVolumeDB(const VoicePtr& voice);
    virtual bool setVoiceVolumeDB(const VoicePtr& voice, f32 dB);
    virtual f32 getVoiceRealProperty(const VoicePtr&) { return 0.0f; }
    virtual bool setVoiceRealProperty(const VoicePtr&, f32) { return false; }
    virtual s32 getVoiceProperty2(const VoicePtr&) { return 0; }
    virtual bool setVoiceProperty2(const VoicePtr&, s32) { return false; }
    virtual s32 getVoiceProperty3(const VoicePtr&) { return 0; }
    virtual bool setVoiceProperty3(const VoicePtr&, s32) { return false; }

    virtual bool createBuffer(const BufferPtr& buffer) = 0;
    virtual bool destroyBuffer(Buffer* buffer) = 0;
    // When called through the free function, data is non-null and the four counts are positive;
    // the reference flag is passed through unchanged.
    virtual bool setBufferData(const BufferPtr& buffer, const void* data, s32 frames, s32 channels,
                               s32 bitsPerSample, s32 sampleRate, bool reference) = 0;
    virtual s32 getBufferFrameCount(const BufferPtr& buffer) = 0;
    virtual s32 getBufferChannelCount(const BufferPtr& buffer) = 0;
    virtual s32 getBufferBitsPerSample(const BufferPtr& buffer) = 0;
    virtual s32 getBufferSampleRate(const BufferPtr& buffer) = 0;

    // With the default returning false, the free openStream yields an empty handle, so streaming
    // is opt-in.
    virtual bool openStream(const StreamPtr&) { return false; }
    virtual bool closeStream(Stream*) { return false; }
    virtual bool playStream(const StreamPtr&) { return false; }
    virtual bool stopStream(const StreamPtr&) { return false; }
    virtual bool pauseStream(const StreamPtr&) { return false; }
    virtual bool resumeStream(const StreamPtr&) { return false; }
    virtual bool updateStream(const StreamPtr&) { return false; }
    // Pure, unlike the other stream calls, so every system must answer these two.
    virtual bool isStreamPlaying(const StreamPtr& stream) = 0;
    virtual bool isStreamPaused(const StreamPtr& stream) = 0;
    virtual f32 getStreamVolume(const StreamPtr&) { return 0.0f; }
    virtual bool setStreamVolume(const StreamPtr&, f32) { return false; }
    virtual f32 getStreamVolumeDB(const StreamPtr&) { return 0.0f; }
    virtual bool setStreamVolumeDB(const StreamPtr&, f32) { return false; }

    // The key the destructor erases; keep it equal to the identifier passed to
    // registerSoundSystem.
    s32 identifier;
    // Set by a successful registerSoundSystem and read only by the destructor.
    bool registered = false;
};

// Process-wide switch of the sound layer; nothing else reads it.
bool getGlobalSwitch();
void setGlobalSwitch(bool on);

// Registry. Registration does not take ownership; a registered system
// removes itself when destroyed.
bool registerSoundSystem(SoundSystem* system, s32 identifier);
bool unregisterSoundSystem(s32 identifier);
bool isSoundSystemRegistered(s32 identifier);
// Null for an unknown identifier; the caller does not own the pointer.
SoundSystem* getSoundSystem(s32 identifier);

// False when no system is registered under the identifier; getMasterVolume then returns 0.
bool capability1(s32 id);
bool capability2(s32 id);
bool capability3(s32 id);
bool capability4(s32 id);
f32 getMasterVolume(s32 id);
// Ignored outside 0..1.
void setMasterVolume(s32 id, f32 volume);

// Handle factories: empty when the system is not registered or refuses.
VoicePtr createVoice(s32 soundSystemId, s32 creationArgument);
BufferPtr createBuffer(s32 soundSystemId);
// A null source also gives an empty handle; the source is borrowed.
StreamPtr openStream(StreamSource* source, s32 soundSystemId);

// Raw pointer, because the handle deleters call these while the object is being freed; false when
// the system is no longer registered.
bool destroyVoice(Voice* voice);
// The neutral values are false for bool results, 0 for numbers and an empty BufferPtr for
// getVoiceBuffer.
bool playVoice(const VoicePtr& voice, bool loop);
bool stopVoice(const VoicePtr& voice);
bool pauseVoice(const VoicePtr& voice);
bool resumeVoice(const VoicePtr& voice);
bool isVoicePlaying(const VoicePtr& voice);
bool isVoicePaused(const VoicePtr& voice);
BufferPtr getVoiceBuffer(const VoicePtr& voice);
bool setVoiceBuffer(const VoicePtr& voice, const BufferPtr& buffer);
s32 getVoiceProperty1(const VoicePtr& voice);
bool setVoiceProperty1(const VoicePtr& voice, s32 value);
s32 getVoicePlaybackFrequency(const VoicePtr& voice);
bool setVoicePlaybackFrequency(const VoicePtr& voice, s32 hz);
f32 getVoicePlaybackRatio(const VoicePtr& voice);
bool setVoicePlaybackRatio(const VoicePtr& voice, f32 ratio);
f32 getVoicePitch(const VoicePtr& voice);
bool setVoicePitch(const VoicePtr& voice, f32 semitones);
f32 getVoiceVolume(const VoicePtr& voice);
bool setVoiceVolume(const VoicePtr& voice, f32 volume);
f32 getVoiceVolumeDB(const VoicePtr& voice);
bool setVoiceVolumeDB(const VoicePtr& voice, f32 dB);
f32 getVoiceRealProperty(const VoicePtr& voice);
bool setVoiceRealProperty(const VoicePtr& voice, f32 value);
s32 getVoiceProperty2(const VoicePtr& voice);
bool setVoiceProperty2(const VoicePtr& voice, s32 value);
s32 getVoiceProperty3(const VoicePtr& voice);
bool setVoiceProperty3(const VoicePtr& voice, s32 value);

bool destroyBuffer(Buffer* buffer);
// Rejects null data and a non-positive frame count, channel count, bits per sample or sample rate
// before asking the system.
bool setBufferData(const BufferPtr& buffer, const void* data, s32 frames, s32 channels,
                   s32 bitsPerSample, s32 sampleRate, bool reference);
s32 getBufferFrameCount(const BufferPtr& buffer);
s32 getBufferChannelCount(const BufferPtr& buffer);
s32 getBufferBitsPerSample(const BufferPtr& buffer);
s32 getBufferSampleRate(const BufferPtr& buffer);

bool closeStream(Stream* stream);
// The Stream methods reach these through the stream's self pointer.
bool playStream(const StreamPtr& stream);
bool stopStream(const StreamPtr& stream);
bool pauseStream(const StreamPtr& stream);
bool resumeStream(const StreamPtr& stream);
bool updateStream(const StreamPtr& stream);
bool isStreamPlaying(const StreamPtr& stream);
bool isStreamPaused(const StreamPtr& stream);
f32 getStreamVolume(const StreamPtr& stream);
bool setStreamVolume(const StreamPtr& stream, f32 volume);
f32 getStreamVolumeDB(const StreamPtr& stream);
bool setStreamVolumeDB(const StreamPtr& stream, f32 dB);

} // namespace qx::snd
