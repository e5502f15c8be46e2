/*
 * Keeps a process-wide map from identifier to SoundSystem pointer, and routes every handle
 * operation through it. Factories wrap each new Voice, Buffer or Stream in a shared_ptr whose
 * deleter asks the owning system to destroy it and then frees it. They set the handle's self
 * pointer before the system sees the handle. Forwarders resolve the system from the handle's
 * soundSystemId at each call, so unregistering a system stops calls on it.
 */
#include "qx/snd/SoundSystem.h"

#include <cmath>
#include <map>

namespace qx::snd {

namespace {

// A function-local static, so the map is built on first use, even from another static initialiser;
// identifiers are unique keys and the pointers are not owned.
std::map<s32, SoundSystem*>& registry() {
    static std::map<s32, SoundSystem*> map;
    return map;
}

bool g_globalSwitch = false;

// The system a handle belongs to, or null.
template <typename Handle>
SoundSystem* systemOf(const Handle* handle) {
    // Looks the system up anew on every call, so a handle that outlives its system's registration
    // gets null here instead of a stale pointer.
    return handle ? getSoundSystem(handle->soundSystemId) : nullptr;
}

// Deleter of every VoicePtr made by createVoice; it runs when the last owner lets go, lets the
// system release its record, then frees the object.
void releaseVoice(Voice* voice) {
    destroyVoice(voice);
    delete voice;
}

void releaseBuffer(Buffer* buffer) {
    destroyBuffer(buffer);
    delete buffer;
}

void releaseStream(Stream* stream) {
    closeStream(stream);
    delete stream;
}

} // namespace

// Erases the entry under this object's identifier field, and only after a successful
// registerSoundSystem call.
SoundSystem::~SoundSystem() {
    if (registered) unregisterSoundSystem(identifier);
}

// Semitones = 12 x log2(ratio), read through the free function so the voice's registered system
// answers: ratio 2 gives 12, ratio 0.5 gives -12, ratio 0 gives negative infinity.
f32 SoundSystem::getVoicePitch(const VoicePtr& voice) {
    return 12.0f * std::log10(getVoicePlaybackRatio(voice)) / std::log10(2.0f);
}

// Ratio = 2^(semitones / 12), so 12 gives 2, -12 gives 0.5 and 7 gives about 1.498.
bool SoundSystem::setVoicePitch(const VoicePtr& voice, f32 semitones) {
    return setVoicePlaybackRatio(voice, std::pow(2.0f, semitones / 12.0f));
}

// Decibels = 20 x log10(volume): 1 gives 0, 0.5 gives about -6.02, and 0 gives negative infinity.
f32 SoundSystem::getVoiceVolumeDB(const VoicePtr& voice) {
    return 20.0f * std::log10(getVoiceVolume(voice));
}

// Volume = 10^(dB / 20): 0 gives 1, and -6 gives about 0.501.
bool SoundSystem::setVoiceVolumeDB(const VoicePtr& voice, f32 dB) {
    return setVoiceVolume(voice, std::pow(10.0f, dB / 20.0f));
}

bool getGlobalSwitch() { return g_globalSwitch; }
void setGlobalSwitch(bool on) { g_globalSwitch = on; }

bool registerSoundSystem(SoundSystem* system, s32 identifier) {
    if (!system) return false;
    // emplace never overwrites, so a duplicate identifier fails and the system already stored
    // keeps its slot; the flag is set only after a successful insert.
    if (!registry().emplace(identifier, system).second) return false;
    system->registered = true;
    return true;
}

bool unregisterSoundSystem(s32 identifier) { return registry().erase(identifier) > 0; }

bool isSoundSystemRegistered(s32 identifier) { return registry().count(identifier) > 0; }

SoundSystem* getSoundSystem(s32 identifier) {
    auto it = registry().find(identifier);
    return it == registry().end() ? nullptr : it->second;
}

bool capability1(s32 id) {
    SoundSystem* s = getSoundSystem(id);
    return s && s->capability1();
}
bool capability2(s32 id) {
    SoundSystem* s = getSoundSystem(id);
    return s && s->capability2();
}
bool capability3(s32 id) {
    SoundSystem* s = getSoundSystem(id);
    return s && s->capability3();
}
bool capability4(s32 id) {
    SoundSystem* s = getSoundSystem(id);
    return s && s->capability4();
}

f32 getMasterVolume(s32 id) {
    SoundSystem* s = getSoundSystem(id);
    return s ? s->getMasterVolume() : 0.0f;
}

void setMasterVolume(s32 id, f32 volume) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(volume >= 0.0f && volume <= 1.0f)) return;
    if (SoundSystem* s = getSoundSystem(id)) s->setMasterVolume(volume);
}

VoicePtr createVoice(s32 soundSystemId, s32 creationArgument) {
    SoundSystem* s = getSoundSystem(soundSystemId);
    if (!s) return {};
    // The deleter is attached before the system is asked, so if createVoice refuses, returning {}
    // drops the only owner and releaseVoice calls the system's destroyVoice on the refused voice.
    VoicePtr voice(new Voice(soundSystemId), &releaseVoice);
    // Set first so that the system can lock the shared handle from inside createVoice.
    voice->self = voice;
    if (!s->createVoice(voice, creationArgument)) return {};
    return voice;
}

BufferPtr createBuffer(s32 soundSystemId) {
    SoundSystem* s = getSoundSystem(soundSystemId);
    if (!s) return {};
    BufferPtr buffer(new Buffer(soundSystemId), &releaseBuffer);
    buffer->self = buffer;
    if (!s->createBuffer(buffer)) return {};
    return buffer;
}

StreamPtr openStream(StreamSource* source, s32 soundSystemId) {
    // A null source is rejected before any lookup; the stream only borrows the pointer.
    if (!source) return {};
    SoundSystem* s = getSoundSystem(soundSystemId);
    if (!s) return {};
    StreamPtr stream(new Stream(soundSystemId, source), &releaseStream);
    stream->self = stream;
    if (!s->openStream(stream)) return {};
    return stream;
}

// Forwarding: neutral answer without handle or system.
#define QX_SND_FORWARD(Ret, name, neutral, Handle, ...)            \
    do {                                                           \
        SoundSystem* s = systemOf(Handle.get());                   \
        return s ? s->name(Handle, ##__VA_ARGS__) : (neutral);     \
    } while (0)

// Takes a raw pointer because releaseVoice calls it while the object is being freed; it returns
// false when the system is gone, but releaseVoice still deletes the object.
bool destroyVoice(Voice* voice) {
    SoundSystem* s = systemOf(voice);
    return s ? s->destroyVoice(voice) : false;
}
// The macro passes the same shared handle and any extra arguments to the system's virtual method
// of the same name.
bool playVoice(const VoicePtr& v, bool loop) { QX_SND_FORWARD(bool, playVoice, false, v, loop); }
bool stopVoice(const VoicePtr& v) { QX_SND_FORWARD(bool, stopVoice, false, v); }
bool pauseVoice(const VoicePtr& v) { QX_SND_FORWARD(bool, pauseVoice, false, v); }
bool resumeVoice(const VoicePtr& v) { QX_SND_FORWARD(bool, resumeVoice, false, v); }
bool isVoicePlaying(const VoicePtr& v) { QX_SND_FORWARD(bool, isVoicePlaying, false, v); }
bool isVoicePaused(const VoicePtr& v) { QX_SND_FORWARD(bool, isVoicePaused, false, v); }
BufferPtr getVoiceBuffer(const VoicePtr& v) { QX_SND_FORWARD(BufferPtr, getVoiceBuffer, BufferPtr(), v); }
bool setVoiceBuffer(const VoicePtr& v, const BufferPtr& b) { QX_SND_FORWARD(bool, setVoiceBuffer, false, v, b); }
s32 getVoiceProperty1(const VoicePtr& v) { QX_SND_FORWARD(s32, getVoiceProperty1, 0, v); }
bool setVoiceProperty1(const VoicePtr& v, s32 x) { QX_SND_FORWARD(bool, setVoiceProperty1, false, v, x); }
s32 getVoicePlaybackFrequency(const VoicePtr& v) { QX_SND_FORWARD(s32, getVoicePlaybackFrequency, 0, v); }
bool setVoicePlaybackFrequency(const VoicePtr& v, s32 hz) { QX_SND_FORWARD(bool, setVoicePlaybackFrequency, false, v, hz); }
f32 getVoicePlaybackRatio(const VoicePtr& v) { QX_SND_FORWARD(f32, getVoicePlaybackRatio, 0.0f, v); }
bool setVoicePlaybackRatio(const VoicePtr& v, f32 r) { QX_SND_FORWARD(bool, setVoicePlaybackRatio, false, v, r); }
// Dispatches to the virtual getVoicePitch, whose base version calls back into
// getVoicePlaybackRatio, so one call resolves the system twice.
f32 getVoicePitch(const VoicePtr& v) { QX_SND_FORWARD(f32, getVoicePitch, 0.0f, v); }
bool setVoicePitch(const VoicePtr& v, f32 st) { QX_SND_FORWARD(bool, setVoicePitch, false, v, st); }
f32 getVoiceVolume(const VoicePtr& v) { QX_SND_FORWARD(f32, getVoiceVolume, 0.0f, v); }
bool setVoiceVolume(const VoicePtr& v, f32 x) { QX_SND_FORWARD(bool, setVoiceVolume, false, v, x); }
f32 getVoiceVolumeDB(const VoicePtr& v) { QX_SND_FORWARD(f32, getVoiceVolumeDB, 0.0f, v); }
bool setVoiceVolumeDB(const VoicePtr& v, f32 x) { QX_SND_FORWARD(bool, setVoiceVolumeDB, false, v, x); }
f32 getVoiceRealProperty(const VoicePtr& v) { QX_SND_FORWARD(f32, getVoiceRealProperty, 0.0f, v); }
bool setVoiceRealProperty(const VoicePtr& v, f32 x) { QX_SND_FORWARD(bool, setVoiceRealProperty, false, v, x); }
s32 getVoiceProperty2(const VoicePtr& v) { QX_SND_FORWARD(s32, getVoiceProperty2, 0, v); }
bool setVoiceProperty2(const VoicePtr& v, s32 x) { QX_SND_FORWARD(bool, setVoiceProperty2, false, v, x); }
s32 getVoiceProperty3(const VoicePtr& v) { QX_SND_FORWARD(s32, getVoiceProperty3, 0, v); }
bool setVoiceProperty3(const VoicePtr& v, s32 x) { QX_SND_FORWARD(bool, setVoiceProperty3, false, v, x); }

bool destroyBuffer(Buffer* buffer) {
    SoundSystem* s = systemOf(buffer);
    return s ? s->destroyBuffer(buffer) : false;
}
bool setBufferData(const BufferPtr& b, const void* data, s32 frames, s32 channels, s32 bitsPerSample,
                   s32 sampleRate, bool reference) {
    // Checked here, before forwarding, so calls made through this function never reach a system
    // with null data or a non-positive frame count, channel count, sample width or rate.
    if (!data || frames <= 0 || channels <= 0 || bitsPerSample <= 0 || sampleRate <= 0) return false;
    QX_SND_FORWARD(bool, setBufferData, false, b, data, frames, channels, bitsPerSample, sampleRate,
                   reference);
}
s32 getBufferFrameCount(const BufferPtr& b) { QX_SND_FORWARD(s32, getBufferFrameCount, 0, b); }
s32 getBufferChannelCount(const BufferPtr& b) { QX_SND_FORWARD(s32, getBufferChannelCount, 0, b); }
s32 getBufferBitsPerSample(const BufferPtr& b) { QX_SND_FORWARD(s32, getBufferBitsPerSample, 0, b); }
s32 getBufferSampleRate(const BufferPtr& b) { QX_SND_FORWARD(s32, getBufferSampleRate, 0, b); }

bool closeStream(Stream* stream) {
    SoundSystem* s = systemOf(stream);
    return s ? s->closeStream(stream) : false;
}
bool playStream(const StreamPtr& st) { QX_SND_FORWARD(bool, playStream, false, st); }
bool stopStream(const StreamPtr& st) { QX_SND_FORWARD(bool, stopStream, false, st); }
bool pauseStream(const StreamPtr& st) { QX_SND_FORWARD(bool, pauseStream, false, st); }
bool resumeStream(const StreamPtr& st) { QX_SND_FORWARD(bool, resumeStream, false, st); }
bool updateStream(const StreamPtr& st) { QX_SND_FORWARD(bool, updateStream, false, st); }
bool isStreamPlaying(const StreamPtr& st) { QX_SND_FORWARD(bool, isStreamPlaying, false, st); }
bool isStreamPaused(const StreamPtr& st) { QX_SND_FORWARD(bool, isStreamPaused, false, st); }
f32 getStreamVolume(const StreamPtr& st) { QX_SND_FORWARD(f32, getStreamVolume, 0.0f, st); }
bool setStreamVolume(const StreamPtr& st, f32 v) { QX_SND_FORWARD(bool, setStreamVolume, false, st, v); }
f32 getStreamVolumeDB(const StreamPtr& st) { QX_SND_FORWARD(f32, getStreamVolumeDB, 0.0f, st); }
bool setStreamVolumeDB(const StreamPtr& st, f32 v) { QX_SND_FORWARD(bool, setStreamVolumeDB, false, st, v); }

#undef QX_SND_FORWARD

// Each method regains the shared handle through self.lock(). When no owner is left, or the stream
// was not made by openStream, the lock is empty and the call returns false.
bool Stream::play() { return playStream(self.lock()); }
bool Stream::stop() { return stopStream(self.lock()); }
bool Stream::pause() { return pauseStream(self.lock()); }
bool Stream::resume() { return resumeStream(self.lock()); }
bool Stream::update() { return updateStream(self.lock()); }
bool Stream::isPlaying() { return isStreamPlaying(self.lock()); }
bool Stream::setVolume(f32 volume) { return setStreamVolume(self.lock(), volume); }

} // namespace qx::snd
