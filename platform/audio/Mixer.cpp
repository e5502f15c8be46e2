/*
 * Each voice queues descriptions of caller-owned PCM buffers, and render mixes all voices into one
 * float buffer. Render holds the mixer's single mutex for the whole pass, and every voice call
 * takes that same mutex. For each voice, render first delivers buffer ends left by flushes and
 * discontinuities, then runs process. Process uses settle to step through loops and finished
 * buffers, raising the callbacks. It reads samples interpolated between two frames, maps channels
 * and adds them into the output. Master volume and the clamp come last.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

namespace {

// A limit per voice: submitBuffer refuses the 65th waiting buffer.
constexpr u32 kMaxQueuedBuffers = 64;

bool validFormat(const WaveFormat& f) {
    if (f.channels < 1 || f.channels > kMaxChannels) return false;
    if (f.sampleRate < kMinSampleRate || f.sampleRate > kMaxSampleRate) return false;
    return f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 ||
           f.bitsPerSample == 32;
}

} // namespace

// ---------------------------------------------------------------- SourceVoice

SourceVoice::SourceVoice(Mixer& mixer, const WaveFormat& format, f32 maxRatio,
                         VoiceCallback* callback)
    : mixer_(mixer), format_(format), maxRatio_(maxRatio), callback_(callback) {}

// Only the flag changes, and position_ is kept, so stop then start resumes where play paused.
bool SourceVoice::start() {
    std::lock_guard lock(mixer_.mutex_);
    started_ = true;
    return true;
}

bool SourceVoice::stop() {
    std::lock_guard lock(mixer_.mutex_);
    started_ = false;
    return true;
}

bool SourceVoice::isStarted() const {
    std::lock_guard lock(mixer_.mutex_);
    return started_;
}

// Example: 16-bit stereo has a blockAlign of 4, so 4002 bytes make 1000 frames, and the spare
// bytes are never read. With playBegin 200 and playLength 0, end becomes 1000. A loopBegin of 300
// with loopLength 0 loops over 300..999. All checks run before the lock, so a refused buffer
// leaves the queue untouched.
bool SourceVoice::submitBuffer(const AudioBuffer& b) {
    const u32 align = static_cast<u32>(format_.blockAlign());
    if (b.audioData == nullptr || b.audioBytes < align) return false;
    const u32 total = b.audioBytes / align;
    if (b.playBegin >= total) return false;
    const u32 length = b.playLength ? b.playLength : total - b.playBegin;
    if (length > total - b.playBegin) return false;
    Queued q;
    q.desc = b;
    q.end = b.playBegin + length;
    if (b.loopCount > 0) {
        if (b.loopCount > kMaxLoopCount && b.loopCount != kLoopInfinite) return false;
        if (b.loopBegin < b.playBegin || b.loopBegin >= q.end) return false;
        const u32 loopLength = b.loopLength ? b.loopLength : q.end - b.loopBegin;
        if (loopLength > q.end - b.loopBegin) return false;
        q.loopEnd = b.loopBegin + loopLength;
        q.loopsLeft = b.loopCount;
    }
    std::lock_guard lock(mixer_.mutex_);
    if (queue_.size() >= kMaxQueuedBuffers) return false;
    // Only the first buffer of an empty queue sets position_. A buffer behind a playing one gets
    // its playBegin from settle when the one before it ends.
    if (queue_.empty()) position_ = b.playBegin;
    queue_.push_back(q);
    return true;
}

// Buffers are popped from the back, so their contexts are gathered newest first and reversed
// below. The kept front goes on playing from its current position.
bool SourceVoice::flushSourceBuffers() {
    std::lock_guard lock(mixer_.mutex_);
    const bool keepFront = started_ && !queue_.empty() && queue_.front().begun;
    const size_t first = pendingBufferEnds_.size();
    while (queue_.size() > (keepFront ? 1u : 0u)) {
        pendingBufferEnds_.push_back(queue_.back().desc.context);
        queue_.pop_back();
    }
    // Buffer ends are reported in submission order.
    std::reverse(pendingBufferEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                 pendingBufferEnds_.end());
    if (!keepFront) position_ = 0.0;
    return true;
}

bool SourceVoice::discontinuity() {
    std::lock_guard lock(mixer_.mutex_);
    // No buffer can carry the flag, so deliverPending raises onStreamEnd on the next render.
    if (queue_.empty())
        pendingStreamEnd_ = true;
    else
        queue_.back().desc.flags |= kEndOfStream;
    return true;
}

VoiceState SourceVoice::getState() const {
    std::lock_guard lock(mixer_.mutex_);
    VoiceState s;
    s.buffersQueued = static_cast<u32>(queue_.size());
    s.currentContext = queue_.empty() ? nullptr : queue_.front().desc.context;
    // The count is truncated from fractional source frames: at a step of 0.5, three output frames
    // count as 1.
    s.samplesPlayed = static_cast<u64>(consumed_);
    return s;
}

bool SourceVoice::setVolume(f32 volume) {
    // The negated comparison also refuses NaN, whose comparisons are all false. Negative volumes
    // pass.
    if (!(std::fabs(volume) <= 16777216.0f)) return false;
    std::lock_guard lock(mixer_.mutex_);
    volume_ = volume;
    return true;
}

f32 SourceVoice::getVolume() const {
    std::lock_guard lock(mixer_.mutex_);
    return volume_;
}

bool SourceVoice::setFrequencyRatio(f32 ratio) {
    // This is false only for NaN. The clamp then bounds the ratio by this voice's own maximum:
    // with a maximum of 2, asking for 4 stores 2.
    if (!(ratio == ratio)) return false;
    std::lock_guard lock(mixer_.mutex_);
    ratio_ = std::clamp(ratio, kMinFrequencyRatio, maxRatio_);
    return true;
}

f32 SourceVoice::getFrequencyRatio() const {
    std::lock_guard lock(mixer_.mutex_);
    return ratio_;
}

// The mixer erases the owning pointer, so this object is deleted and must not be touched
// afterwards.
void SourceVoice::destroy() { mixer_.destroyVoice(this); }

// Each width maps onto -1..1. For 8-bit, 0 gives -1 and 128 gives 0. For 16-bit, 0x8000 gives -1.
// For 24-bit, the sign is extended from bit 23, so 0xFFFFFF gives -1/8388608. 32-bit is divided in
// double precision.
f32 SourceVoice::sampleAt(const Queued& q, u32 frame, s32 channel) const {
    const s32 bytes = format_.bitsPerSample / 8;
    const u8* p = q.desc.audioData + static_cast<size_t>(frame) * format_.blockAlign() +
                  static_cast<size_t>(channel) * bytes;
    switch (bytes) {
    case 1: return (static_cast<s32>(p[0]) - 128) / 128.0f;
    case 2: return static_cast<s16>(p[0] | (p[1] << 8)) / 32768.0f;
    case 3: {
        s32 v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (v & 0x800000) v -= 0x1000000;
        return v / 8388608.0f;
    }
    default: {
        const u32 v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
        return static_cast<f32>(static_cast<s32>(v) / 2147483648.0);
    }
    }
}

// The frame that follows `frame` of the front buffer, for interpolation.
const SourceVoice::Queued* SourceVoice::nextFrameOwner(u32 frame, u32& outFrame) const {
    const Queued& q = queue_.front();
    const u32 next = frame + 1;
    // The loop wrap is checked first, so the last frame of a loop blends toward loopBegin rather
    // than toward the frame that follows it.
    if (q.loopsLeft > 0 && next >= q.loopEnd) {
        outFrame = q.desc.loopBegin;
        return &q;
    }
    if (next < q.end) {
        outFrame = next;
        return &q;
    }
    if (queue_.size() > 1) {
        outFrame = queue_[1].desc.playBegin;
        return &queue_[1];
    }
    // At the end of the queue there is no next frame, and process then holds the current sample
    // instead of interpolating.
    return nullptr;
}

void SourceVoice::deliverPending() {
    if (pendingBufferEnds_.empty() && !pendingStreamEnd_) return;
    std::vector<void*> ends;
    // The list and flag are cleared even without a callback, so notifications do not pile up.
    ends.swap(pendingBufferEnds_);
    const bool streamEnd = pendingStreamEnd_;
    pendingStreamEnd_ = false;
    if (!callback_) return;
    for (void* context : ends) callback_->onBufferEnd(context);
    if (streamEnd) callback_->onStreamEnd();
}

// Moves past loop ends and finished buffers; false when nothing is left.
bool SourceVoice::settle() {
    while (!queue_.empty()) {
        Queued& q = queue_.front();
        // onBufferStart fires once per buffer, at the first pass that reaches it.
        if (!q.begun) {
            q.begun = true;
            if (callback_) callback_->onBufferStart(q.desc.context);
        }
        // The loop check comes before the end check, and loopEnd never passes end. Example:
        // position 1000.5 with loop 300..999 becomes 300.5. A finite count decrements to 0, and
        // play then runs on to end.
        if (q.loopsLeft > 0 && position_ >= q.loopEnd) {
            position_ -= q.loopEnd - q.desc.loopBegin;
            if (q.loopsLeft != kLoopInfinite) --q.loopsLeft;
            if (callback_) callback_->onLoopEnd(q.desc.context);
            continue;
        }
        if (position_ >= q.end) {
            // The overshoot carries into the next buffer: position 1000.25 past an end of 1000
            // starts the next one at its playBegin + 0.25.
            const f64 over = position_ - q.end;
            void* context = q.desc.context;
            const bool endOfStream = (q.desc.flags & kEndOfStream) != 0;
            queue_.pop_front();
            position_ = queue_.empty() ? 0.0 : queue_.front().desc.playBegin + over;
            if (callback_) {
                callback_->onBufferEnd(context);
                if (endOfStream) callback_->onStreamEnd();
            }
            continue;
        }
        return true;
    }
    return false;
}

void SourceVoice::process(f32* out, s32 frames, s32 outChannels, s32 outRate) {
    if (!started_ || queue_.empty()) return;
    // This gives source frames per output frame. With ratio 1, 22050 Hz into 48000 Hz, step is
    // 0.459375. For a 1024-frame pass, ceil(470.4) = 471 frames × 4 bytes gives 1884 bytes
    // required.
    const f64 step = static_cast<f64>(ratio_) * format_.sampleRate / outRate;
    if (callback_)
        callback_->onVoiceProcessingPassStart(
            static_cast<u32>(std::ceil(frames * step)) * static_cast<u32>(format_.blockAlign()));
    for (s32 i = 0; i < frames; ++i) {
        // The queue ran dry during the pass, so this voice adds nothing to the remaining output
        // frames.
        if (!settle()) break;

        const Queued& q = queue_.front();
        const u32 f0 = static_cast<u32>(position_);
        const f32 frac = static_cast<f32>(position_ - f0);
        u32 f1 = 0;
        const Queued* q1 = nextFrameOwner(f0, f1);
        // Values are added, not stored: every voice sums into the same output, which render
        // zeroed.
        f32* o = out + static_cast<size_t>(i) * outChannels;
        auto value = [&](s32 channel) {
            const f32 a = sampleAt(q, f0, channel);
            const f32 b = q1 ? sampleAt(*q1, f1, channel) : a;
            return a + (b - a) * frac;
        };
        // A mono output averages all source channels. A mono source is copied to every output
        // channel. Otherwise, channels pair up by index, and the surplus on either side is
        // dropped.
        if (outChannels == 1) {
            f32 sum = 0.0f;
            for (s32 c = 0; c < format_.channels; ++c) sum += value(c);
            o[0] += sum / format_.channels * volume_;
        } else if (format_.channels == 1) {
            const f32 v = value(0) * volume_;
            for (s32 c = 0; c < outChannels; ++c) o[c] += v;
        } else {
            const s32 n = std::min(outChannels, format_.channels);
            for (s32 c = 0; c < n; ++c) o[c] += value(c) * volume_;
        }
        // position_ drives playback through the buffers, while consumed_ only grows and feeds
        // samplesPlayed.
        position_ += step;
        consumed_ += step;
    }
    settle(); // a buffer that ended on the last frame is reported now
    if (callback_) callback_->onVoiceProcessingPassEnd();
}

// ---------------------------------------------------------------- Mixer

Mixer::Mixer(s32 outputRate, s32 outputChannels)
    : outputRate_(outputRate > 0 ? outputRate : 48000),
      outputChannels_(outputChannels > 0 ? outputChannels : 2) {}

Mixer::~Mixer() = default;

SourceVoice* Mixer::createSourceVoice(const WaveFormat& format, f32 maxFrequencyRatio,
                                      VoiceCallback* callback) {
    if (!validFormat(format)) return nullptr;
    // The negated range check also refuses a NaN maximum.
    if (!(maxFrequencyRatio >= kMinFrequencyRatio && maxFrequencyRatio <= kMaxFrequencyRatio))
        return nullptr;
    // The mixer owns the voice. The raw pointer stays valid until destroyVoice or the mixer's
    // destruction.
    std::unique_ptr<SourceVoice> voice(new SourceVoice(*this, format, maxFrequencyRatio, callback));
    SourceVoice* raw = voice.get();
    std::lock_guard lock(mutex_);
    voices_.push_back(std::move(voice));
    return raw;
}

// A pointer the mixer does not hold is ignored. Buffer ends still pending for the erased voice are
// never delivered.
void Mixer::destroyVoice(SourceVoice* voice) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [voice](const auto& v) { return v.get() == voice; });
    if (it != voices_.end()) voices_.erase(it);
}

// It is applied after all voices are summed, before the clamp. Two voices at 0.8 sum to 1.6: a
// master of 0.5 gives 0.8, while a master of 1 clamps to 1.
void Mixer::setMasterVolume(f32 volume) {
    std::lock_guard lock(mutex_);
    masterVolume_ = volume;
}

f32 Mixer::getMasterVolume() const {
    std::lock_guard lock(mutex_);
    return masterVolume_;
}

s32 Mixer::getVoiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<s32>(voices_.size());
}

void Mixer::render(f32* out, s32 frames) {
    if (frames <= 0) return;
    const size_t count = static_cast<size_t>(frames) * outputChannels_;
    // The clear is done before taking the lock. The buffer is the caller's and no voice sees it
    // yet.
    std::memset(out, 0, count * sizeof(f32));
    std::lock_guard lock(mutex_);
    for (auto& voice : voices_) {
        // Notifications left by flushes and discontinuities go out before this pass's own, which
        // keeps submission order for the callback.
        voice->deliverPending();
        voice->process(out, frames, outputChannels_, outputRate_);
    }
    for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i] * masterVolume_, -1.0f, 1.0f);
}

} // namespace platform::audio
