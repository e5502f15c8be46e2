/*
 * Implements the sound system interface on a platform audio device. Each Voice, Buffer and Stream
 * handle gets a heap payload in its data field, and that payload is also recorded in one of three
 * sets so the destructor can free whatever handles still hold. A buffer holds PCM samples and
 * their format. Attaching a buffer to a voice builds a source voice of that format, and playing
 * the voice submits the buffer once, looped or not. A stream owns a source voice and two
 * fixed-size buffers, which refill reads from its StreamSource and queues whenever one comes back
 * free, while mixer callbacks on the payloads clear the playing and free flags as audio ends.
 */
#include "qx/snd/XAudio2SoundSystem.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qx::snd {

using platform::audio::AudioBuffer;
using platform::audio::kEndOfStream;
using platform::audio::kLoopInfinite;
using platform::audio::SourceVoice;
using platform::audio::WaveFormat;

namespace {

// Two buffers let one play while the other is filled; refill never queues more than this many at
// once.
constexpr s32 kStreamBufferCount = 2;
// Ratio bound handed to every createSourceVoice call, for voices and streams alike.
constexpr f32 kMaxRatio = 2.0f;
// setStreamVolume rejects any gain outside plus or minus this.
constexpr f32 kVolumeLimit = 16777216.0f; // 2^24

// Returns the handle's payload cast to T, or null for an empty handle; a handle whose payload was
// freed also gives null because its data is nulled at that point.
template <typename T, typename Handle>
T* payload(const Handle& handle) {
    return handle ? static_cast<T*>(handle->data) : nullptr;
}

// Formats a voice or stream can be made of: 1..64 channels, 1000..200000 Hz,
// 8 or 16 bits up to two channels, whole bytes beyond.
bool validFormat(s32 channels, s32 rate, s32 bits) {
    if (channels < 1 || channels > platform::audio::kMaxChannels) return false;
    if (rate < platform::audio::kMinSampleRate || rate > platform::audio::kMaxSampleRate) return false;
    // Mono and stereo allow only 8 or 16 bits: 2 channels at 24 bits fails here, while 6 channels
    // at 24 bits passes the next line.
    if (channels <= 2) return bits == 8 || bits == 16;
    return bits > 0 && bits % 8 == 0;
}

} // namespace

// ---------------------------------------------------------------- lifetime

XAudio2SoundSystem::XAudio2SoundSystem(s32 identifier) : SoundSystem(identifier) {}

// The device exists only after initialise succeeds; a failed open or a taken identifier drops the
// new system before any caller sees it.
std::shared_ptr<XAudio2SoundSystem> XAudio2SoundSystem::create(s32 identifier) {
    std::shared_ptr<XAudio2SoundSystem> system(new XAudio2SoundSystem(identifier));
    if (!system->initialise()) return {};
    if (!registerSoundSystem(system.get(), identifier)) return {};
    return system;
}

bool XAudio2SoundSystem::initialise() {
    device_ = platform::audio::AudioDevice::open();
    return device_ != nullptr;
}

XAudio2SoundSystem::~XAudio2SoundSystem() {
    // Handles that outlive the system keep only their shell; their payloads
    // go now, before the device. A voice may hold the last reference to a
    // buffer, whose release then frees that buffer's payload through us.
    const auto voices = std::move(voices_);
    // Iterating a local copy lets releases made inside the loop touch the member sets without
    // disturbing this iteration.
    voices_.clear();
    for (VoiceData* v : voices) {
        if (v->sourceVoice) v->sourceVoice->destroy();
        // The handle keeps its shell, but with data null every later call on it fails at the
        // payload check.
        v->owner->data = nullptr;
        // The buffer reference is moved out and released only after the voice payload is deleted,
        // while buffers_ still lists that buffer's payload, so a last reference ends in
        // destroyBuffer cleanly.
        BufferPtr buffer = std::move(v->buffer);
        delete v;
        buffer.reset();
    }
    const auto streams = std::move(streams_);
    streams_.clear();
    for (StreamData* s : streams) {
        if (s->sourceVoice) s->sourceVoice->destroy();
        s->owner->data = nullptr;
        delete s;
    }
    const auto buffers = std::move(buffers_);
    buffers_.clear();
    for (BufferData* b : buffers) {
        b->reset();
        b->owner->data = nullptr;
        delete b;
    }
    // The device goes last, after every source voice made from its mixer has been destroyed.
    device_.reset();
}

// ---------------------------------------------------------------- voices

bool XAudio2SoundSystem::createVoice(const VoicePtr& voice, s32) {
    // A handle that already carries a payload is refused, so a voice never gets two; the second
    // argument is ignored.
    if (!voice || voice->data) return false;
    auto* data = new VoiceData();
    data->owner = voice.get();
    voice->data = data;
    voices_.insert(data);
    return true;
}

bool XAudio2SoundSystem::destroyVoice(Voice* voice) {
    // A handle with no payload returns false, so a second call on the same handle changes nothing.
    if (!voice || !voice->data) return false;
    auto* data = static_cast<VoiceData*>(voice->data);
    if (data->sourceVoice) data->sourceVoice->destroy();
    data->sourceVoice = nullptr;
    data->playing = false;
    data->paused = false;
    data->buffer.reset();
    voices_.erase(data);
    delete data;
    voice->data = nullptr;
    return true;
}

bool XAudio2SoundSystem::playVoice(const VoicePtr& voice, bool loop) {
    VoiceData* data = payload<VoiceData>(voice);
    // Needs an attached buffer and its source voice, and refuses a voice already playing, so the
    // buffer is never queued twice by one voice.
    if (!data || !data->buffer || !data->sourceVoice || data->playing) return false;
    BufferData* bd = payload<BufferData>(data->buffer);
    if (!bd || !bd->buffer.audioData) return false;
    // A copy, so the loop settings below never change the stored description: a 1000-frame buffer
    // played looping gets loopBegin 0, loopLength 1000 and infinite loops.
    AudioBuffer b = bd->buffer;
    if (loop) {
        b.loopBegin = 0;
        b.loopLength = b.playLength;
        b.loopCount = kLoopInfinite;
    } else {
        b.loopCount = 0;
    }
    if (!data->sourceVoice->submitBuffer(b)) return false;
    // Set before Start: a short buffer may end (and clear it) at once.
    data->playing = true;
    if (!data->sourceVoice->start()) {
        data->playing = false;
        // Removes the buffer just submitted so a later playVoice does not find it still queued.
        data->sourceVoice->flushSourceBuffers();
        return false;
    }
    return true;
}

bool XAudio2SoundSystem::stopVoice(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    if (!data) return false;
    // Stopping a voice that is not playing counts as success.
    if (!data->playing) return true;
    const bool stopped = data->sourceVoice && data->sourceVoice->stop();
    if (data->sourceVoice) data->sourceVoice->flushSourceBuffers();
    // The flushed buffer never reaches its end, so nothing else would clear these.
    if (stopped) {
        data->playing = false;
        data->paused = false;
    }
    return stopped;
}

bool XAudio2SoundSystem::pauseVoice(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    // Only a playing voice can pause, and pausing twice returns true without touching the source
    // voice.
    if (!data || !data->playing) return false;
    if (data->paused) return true;
    // Pausing stops the source voice without flushing, so the submitted buffer stays queued for
    // resumeVoice's start.
    if (!data->sourceVoice || !data->sourceVoice->stop()) return false;
    data->paused = true;
    return true;
}

bool XAudio2SoundSystem::resumeVoice(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    // Resume needs a playing voice; one that is not paused is reported as resumed.
    if (!data || !data->playing) return false;
    if (!data->paused) return true;
    if (!data->sourceVoice || !data->sourceVoice->start()) return false;
    data->paused = false;
    return true;
}

bool XAudio2SoundSystem::isVoicePlaying(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    // playing is cleared by VoiceData::onStreamEnd when the source voice reports its stream end,
    // so this turns false without any stopVoice call.
    return data && data->playing;
}

bool XAudio2SoundSystem::isVoicePaused(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    return data && data->paused;
}

BufferPtr XAudio2SoundSystem::getVoiceBuffer(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    return data ? data->buffer : BufferPtr();
}

bool XAudio2SoundSystem::setVoiceBuffer(const VoicePtr& voice, const BufferPtr& buffer) {
    VoiceData* data = payload<VoiceData>(voice);
    // Refused while playing; otherwise the old source voice goes first because its format came
    // from the old buffer.
    if (!data || data->playing) return false;
    if (data->sourceVoice) data->sourceVoice->destroy();
    data->sourceVoice = nullptr;
    data->buffer.reset();
    // A null buffer just detaches. A new one gets a source voice built from its format, with this
    // payload as callback, and on failure the voice is left with neither buffer nor source voice.
    if (buffer) {
        BufferData* bd = payload<BufferData>(buffer);
        if (!bd) return false;
        data->sourceVoice = device_->mixer().createSourceVoice(bd->format, kMaxRatio, data);
        if (!data->sourceVoice) return false;
        data->buffer = buffer;
    }
    return true;
}

s32 XAudio2SoundSystem::getVoicePlaybackFrequency(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    if (!data || !data->buffer || !data->sourceVoice) return 0;
    // Buffer rate times current ratio, truncated: a 22050 Hz buffer at ratio 1.5 reports 33075.
    return static_cast<s32>(getBufferSampleRate(data->buffer) * data->sourceVoice->getFrequencyRatio());
}

bool XAudio2SoundSystem::setVoicePlaybackFrequency(const VoicePtr& voice, s32 hz) {
    VoiceData* data = payload<VoiceData>(voice);
    if (!data || !data->buffer || !data->sourceVoice) return false;
    const s32 rate = getBufferSampleRate(data->buffer);
    if (rate <= 0) return false;
    // Stored as a ratio to the buffer's own rate, so asking 44100 Hz of a 22050 Hz buffer sets
    // 2.0; a buffer with no data yet has rate 0 and is refused above.
    return data->sourceVoice->setFrequencyRatio(static_cast<f32>(hz) / rate);
}

f32 XAudio2SoundSystem::getVoicePlaybackRatio(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    return data && data->sourceVoice ? data->sourceVoice->getFrequencyRatio() : 0.0f;
}

bool XAudio2SoundSystem::setVoicePlaybackRatio(const VoicePtr& voice, f32 ratio) {
    VoiceData* data = payload<VoiceData>(voice);
    // Ratio and volume go straight to the source voice with no range check here, so only its own
    // limits apply.
    return data && data->sourceVoice && data->sourceVoice->setFrequencyRatio(ratio);
}

f32 XAudio2SoundSystem::getVoiceVolume(const VoicePtr& voice) {
    VoiceData* data = payload<VoiceData>(voice);
    return data && data->sourceVoice ? data->sourceVoice->getVolume() : 0.0f;
}

bool XAudio2SoundSystem::setVoiceVolume(const VoicePtr& voice, f32 volume) {
    VoiceData* data = payload<VoiceData>(voice);
    return data && data->sourceVoice && data->sourceVoice->setVolume(volume);
}

// ---------------------------------------------------------------- buffers

void XAudio2SoundSystem::BufferData::reset() {
    // Referenced samples belong to the caller and are only forgotten; copies made by setBufferData
    // are freed.
    if (ownsData) delete[] buffer.audioData;
    ownsData = false;
    buffer = AudioBuffer();
    // Every description carries the end-of-stream flag, so the one buffer a voice submits marks
    // the end of its stream.
    buffer.flags = kEndOfStream;
    format = WaveFormat();
    formatTag = 0;
    bytesPerSecond = 0;
}

bool XAudio2SoundSystem::createBuffer(const BufferPtr& buffer) {
    // Same rule as createVoice: a handle that already has a payload is refused.
    if (!buffer || buffer->data) return false;
    auto* data = new BufferData();
    data->reset();
    data->owner = buffer.get();
    buffer->data = data;
    buffers_.insert(data);
    return true;
}

bool XAudio2SoundSystem::destroyBuffer(Buffer* buffer) {
    if (!buffer || !buffer->data) return false;
    auto* data = static_cast<BufferData*>(buffer->data);
    data->reset();
    buffers_.erase(data);
    delete data;
    buffer->data = nullptr;
    return true;
}

bool XAudio2SoundSystem::setBufferData(const BufferPtr& buffer, const void* samples, s32 frames,
                                       s32 channels, s32 bitsPerSample, s32 sampleRate,
                                       bool reference) {
    BufferData* data = payload<BufferData>(buffer);
    if (!data || !samples || frames <= 0) return false;
    // Only mono or stereo at 8 or 16 bits is accepted. These checks leave the old contents intact,
    // while every later failure leaves the buffer empty because reset comes first.
    if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) return false;
    data->reset();
    if (!validFormat(channels, sampleRate, bitsPerSample)) return false;
    // Worked example: 1000 stereo 16-bit frames give blockAlign 4 and 4000 bytes, and at 44100 Hz
    // bytesPerSecond is 176400.
    const s32 blockAlign = channels * bitsPerSample / 8;
    const s64 bytes = static_cast<s64>(frames) * blockAlign;
    // Byte counts beyond the s32 range are refused, so the u32 casts below cannot wrap.
    if (bytes > 0x7fffffff) return false;
    data->format = {channels, sampleRate, bitsPerSample};
    data->formatTag = channels <= 2 ? 1 : 0xFFFE;
    data->bytesPerSecond = blockAlign * sampleRate;
    data->buffer.audioBytes = static_cast<u32>(bytes);
    data->buffer.playLength = static_cast<u32>(frames);
    // With reference set, the caller's memory is used as is and must outlive every use of this
    // buffer; ownsData stays false, so reset never frees it.
    if (reference) {
        data->buffer.audioData = static_cast<const u8*>(samples);
        return true;
    }
    // nothrow turns a failed allocation into a false return, and reset then empties the
    // half-filled description.
    u8* copy = new (std::nothrow) u8[static_cast<size_t>(bytes)];
    if (!copy) {
        data->reset();
        return false;
    }
    std::memcpy(copy, samples, static_cast<size_t>(bytes));
    data->buffer.audioData = copy;
    data->ownsData = true;
    return true;
}

s32 XAudio2SoundSystem::getBufferFrameCount(const BufferPtr& buffer) {
    BufferData* data = payload<BufferData>(buffer);
    // Handles with no payload report 0 from all four buffer getters.
    return data ? static_cast<s32>(data->buffer.playLength) : 0;
}

s32 XAudio2SoundSystem::getBufferChannelCount(const BufferPtr& buffer) {
    BufferData* data = payload<BufferData>(buffer);
    return data ? data->format.channels : 0;
}

s32 XAudio2SoundSystem::getBufferBitsPerSample(const BufferPtr& buffer) {
    BufferData* data = payload<BufferData>(buffer);
    return data ? data->format.bitsPerSample : 0;
}

s32 XAudio2SoundSystem::getBufferSampleRate(const BufferPtr& buffer) {
    BufferData* data = payload<BufferData>(buffer);
    return data ? data->format.sampleRate : 0;
}

// ---------------------------------------------------------------- streams

void XAudio2SoundSystem::freeStreamData(StreamData* data) {
    // Serves closeStream and every failure path in openStream, so it must cope with a payload
    // whose source voice or buffers were never made.
    if (data->sourceVoice) data->sourceVoice->destroy();
    data->sourceVoice = nullptr;
    streams_.erase(data);
    delete data;
}

bool XAudio2SoundSystem::openStream(const StreamPtr& stream) {
    // Refuses a stream that already has a payload or has no source to read.
    if (!stream || stream->data || !stream->source) return false;
    StreamSource* source = stream->source;
    const s32 channels = source->getChannelCount();
    const s32 rate = source->getSampleRate();
    const s32 bits = source->getBitsPerSample();
    const s32 framesPerBuffer = source->getFramesPerBuffer();
    if (!validFormat(channels, rate, bits) || framesPerBuffer <= 0) return false;
    // Bytes per buffer: 4096 frames of 16-bit stereo give 4096 * 2 * 2 = 16384.
    const s64 bytes = static_cast<s64>(framesPerBuffer) * channels * (bits / 8);
    if (bytes > 0x7fffffff) return false;

    auto* data = new StreamData();
    data->owner = stream.get();
    // Recorded before the source voice is made so freeStreamData can erase it on any failure
    // below.
    streams_.insert(data);
    data->sourceVoice = device_->mixer().createSourceVoice({channels, rate, bits}, kMaxRatio, data);
    if (!data->sourceVoice) {
        freeStreamData(data);
        return false;
    }
    // nothrow array new plus the catch below turn allocation failure into a false return.
    data->buffers.reset(new (std::nothrow) StreamBuffer[kStreamBufferCount]);
    if (!data->buffers) {
        freeStreamData(data);
        return false;
    }
    try {
        for (s32 i = 0; i < kStreamBufferCount; ++i) {
            StreamBuffer& sb = data->buffers[i];
            sb.memory.resize(static_cast<size_t>(bytes));
            // Each vector is sized once here and never again, so audioData stays valid while the
            // stream is open.
            sb.buffer.audioData = sb.memory.data();
            sb.buffer.audioBytes = static_cast<u32>(bytes);
            // The context points back at its StreamBuffer so StreamData::onBufferEnd can mark it
            // free again.
            sb.buffer.context = &sb;
        }
    } catch (const std::bad_alloc&) {
        freeStreamData(data);
        return false;
    }
    data->bufferCount = kStreamBufferCount;
    data->source = source;
    // The handle gets its payload only after every step has succeeded.
    stream->data = data;
    return true;
}

bool XAudio2SoundSystem::closeStream(Stream* stream) {
    if (!stream || !stream->data) return false;
    freeStreamData(static_cast<StreamData*>(stream->data));
    stream->data = nullptr;
    return true;
}

bool XAudio2SoundSystem::refill(StreamData& data) {
    if (!data.sourceVoice) return false;
    const WaveFormat& format = data.sourceVoice->getFormat();
    // The sizes the buffers were made with, whatever the source says now.
    const s32 framesPerBuffer =
        static_cast<s32>(data.buffers[0].memory.size() / static_cast<size_t>(format.blockAlign()));
    auto state = data.sourceVoice->getState();
    // Keeps submitting until every buffer is queued or the source has run dry, re-reading the
    // voice state after each submit.
    while (!data.endOfData && state.buffersQueued < static_cast<u32>(data.bufferCount)) {
        StreamBuffer* sb = nullptr;
        for (s32 i = 0; i < data.bufferCount; ++i) {
            if (data.buffers[i].free) {
                sb = &data.buffers[i];
                break;
            }
        }
        if (!sb) break; // its buffer-end notice has not come yet
        // A read longer than asked is clamped to one buffer's worth just below.
        s32 frames = data.source->readInterleaved(framesPerBuffer, format.channels, sb->memory.data());
        if (frames <= 0) {
            data.endOfData = true;
            // No more data: discontinuity tells the source voice its queued audio ends here, and
            // no buffer is submitted.
            if (!data.sourceVoice->discontinuity()) return false;
            break;
        }
        if (frames > framesPerBuffer) frames = framesPerBuffer;
        sb->buffer.playLength = static_cast<u32>(frames);
        // A full read keeps the stream going; a short one, for example 1000 of 4096 frames, is
        // flagged end-of-stream and is the last buffer submitted.
        if (frames == framesPerBuffer) {
            sb->buffer.flags = 0;
        } else {
            sb->buffer.flags = kEndOfStream;
            data.endOfData = true;
        }
        // Cleared before submitting because onBufferEnd may set it again as soon as the voice has
        // the buffer.
        sb->free = false;
        if (!data.sourceVoice->submitBuffer(sb->buffer)) {
            sb->free = true;
            return false;
        }
        state = data.sourceVoice->getState();
    }
    // Starts the voice once per play, after buffers are queued; StreamData::onStreamEnd clears
    // voiceStarted again.
    if (data.playing && !data.voiceStarted) {
        // Set before Start: a short stream may end (and clear it) at once.
        data.voiceStarted = true;
        if (!data.sourceVoice->start()) {
            data.voiceStarted = false;
            return false;
        }
    }
    return true;
}

bool XAudio2SoundSystem::playStream(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    // paused is cleared and playing set before refill, since refill starts the voice only when
    // playing is true.
    if (!data || data->playing || !data->sourceVoice) return false;
    data->paused = false;
    data->playing = true;
    return refill(*data);
}

bool XAudio2SoundSystem::stopStream(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    if (!data || !data->playing) return false;
    // A paused stream's voice is already stopped, so stop runs only when not paused; the flush
    // then drops the queued buffers.
    if (!data->paused && !data->sourceVoice->stop()) return false;
    data->paused = false;
    data->playing = false;
    data->voiceStarted = false;
    return data->sourceVoice->flushSourceBuffers();
}

bool XAudio2SoundSystem::pauseStream(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    if (!data || !data->playing) return false;
    if (data->paused) return true;
    // As with voices, pausing only stops the source voice and keeps its queue for resumeStream.
    if (!data->sourceVoice->stop()) return false;
    data->paused = true;
    return true;
}

bool XAudio2SoundSystem::resumeStream(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    if (!data || !data->playing) return false;
    if (!data->paused) return true;
    if (!data->sourceVoice->start()) return false;
    data->paused = false;
    return true;
}

bool XAudio2SoundSystem::updateStream(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    if (!data || !data->playing) return false;
    // Meant to be called repeatedly while playing, to queue buffers as they come back free.
    return refill(*data);
}

bool XAudio2SoundSystem::isStreamPlaying(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    return data && data->playing;
}

bool XAudio2SoundSystem::isStreamPaused(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    return data && data->paused;
}

f32 XAudio2SoundSystem::getStreamVolume(const StreamPtr& stream) {
    StreamData* data = payload<StreamData>(stream);
    return data && data->sourceVoice ? data->sourceVoice->getVolume() : 0.0f;
}

bool XAudio2SoundSystem::setStreamVolume(const StreamPtr& stream, f32 volume) {
    StreamData* data = payload<StreamData>(stream);
    // Written as a negated range test so that NaN fails too, since NaN compares false both ways.
    if (!(volume >= -kVolumeLimit && volume <= kVolumeLimit)) return false;
    return data && data->sourceVoice && data->sourceVoice->setVolume(volume);
}

f32 XAudio2SoundSystem::getStreamVolumeDB(const StreamPtr& stream) {
    // Amplitude to decibels: volume 0.5 gives about -6.02 dB, and 1.0 gives 0.
    return 20.0f * std::log10(getStreamVolume(stream));
}

bool XAudio2SoundSystem::setStreamVolumeDB(const StreamPtr& stream, f32 dB) {
    // Inverse of the above: -6 dB sets about 0.501, which must still pass setStreamVolume's range
    // check.
    return setStreamVolume(stream, std::pow(10.0f, dB / 20.0f));
}

} // namespace qx::snd
