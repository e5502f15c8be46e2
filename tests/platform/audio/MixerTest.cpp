/*
 * Tests the software mixer through a NullAudioDevice, whose step renders a given number of output
 * frames as interleaved float samples. A test creates a source voice from a format, a maximum
 * frequency ratio and a callback. It then submits AudioBuffers that point into sample vectors,
 * starts the voice and steps the device. Buffer, loop and stream ends reach the Recorder during
 * those steps, and 16-bit samples come out scaled by 1/32768.
 */
#include "platform/audio/Device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform::audio;

namespace {

// The Recorder keeps each callback's buffer context in arrival order, so tests can compare the
// exact sequence of starts and ends.
struct Recorder : VoiceCallback {
    std::vector<void*> ends;
    std::vector<void*> starts;
    int streamEnds = 0;
    int loopEnds = 0;
    void onBufferStart(void* c) override { starts.push_back(c); }
    void onBufferEnd(void* c) override { ends.push_back(c); }
    void onStreamEnd() override { ++streamEnds; }
    void onLoopEnd(void*) override { ++loopEnds; }
};

std::vector<s16> ramp(int frames, s16 start = 0, s16 inc = 100) {
    std::vector<s16> v(frames);
    for (int i = 0; i < frames; ++i) v[i] = static_cast<s16>(start + i * inc);
    return v;
}

// audioBytes counts two bytes per 16-bit sample. The buffer points into samples, so that vector
// must stay alive while the voice can read it.
AudioBuffer bufferOf(const std::vector<s16>& samples, void* context, u32 flags = 0) {
    AudioBuffer b;
    b.audioData = reinterpret_cast<const u8*>(samples.data());
    b.audioBytes = static_cast<u32>(samples.size() * 2);
    b.context = context;
    b.flags = flags;
    return b;
}

// Mono 16-bit at the output rate: output frame i equals input frame i.
struct MixerTest : ::testing::Test {
    NullAudioDevice device{8000, 2};
    Recorder rec;
    // The format is 1 channel, 8000 Hz and 16 bits. 2.0 is the highest frequency ratio this voice
    // takes, as the clamp test shows.
    SourceVoice* voice = device.mixer().createSourceVoice({1, 8000, 16}, 2.0f, &rec);
};

} // namespace

TEST_F(MixerTest, PlaysQueuedBuffersInOrderAndReportsTheirEnds) {
    ASSERT_NE(voice, nullptr);
    auto a = ramp(4, 1000), b = ramp(4, 2000);
    int ca = 1, cb = 2;
    ASSERT_TRUE(voice->submitBuffer(bufferOf(a, &ca)));
    ASSERT_TRUE(voice->submitBuffer(bufferOf(b, &cb, kEndOfStream)));
    EXPECT_EQ(voice->getState().buffersQueued, 2u);

    auto silent = device.step(4); // not started: nothing consumed
    for (f32 v : silent) EXPECT_EQ(v, 0.0f);

    voice->start();
    // Ten frames cover both 4-frame buffers plus two silent frames, and the kEndOfStream flag on
    // the second buffer gives the single stream end.
    auto out = device.step(10);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i * 2], a[i] / 32768.0f, 1e-6);
        EXPECT_NEAR(out[i * 2 + 1], a[i] / 32768.0f, 1e-6); // mono reaches both channels
        EXPECT_NEAR(out[(i + 4) * 2], b[i] / 32768.0f, 1e-6);
    }
    EXPECT_EQ(out[8 * 2], 0.0f);
    EXPECT_EQ(rec.ends, (std::vector<void*>{&ca, &cb}));
    EXPECT_EQ(rec.streamEnds, 1);
    EXPECT_EQ(voice->getState().buffersQueued, 0u);
    EXPECT_EQ(voice->getState().samplesPlayed, 8u);
}

TEST_F(MixerTest, StopKeepsThePositionAndFlushReportsRemovedBuffers) {
    auto a = ramp(8, 0, 1000), b = ramp(8);
    int ca = 1, cb = 2;
    voice->submitBuffer(bufferOf(a, &ca));
    voice->submitBuffer(bufferOf(b, &cb));
    voice->start();
    // Three frames play, then the stopped steps consume nothing, so after restarting, the first
    // frame out is a[3].
    device.step(3);
    voice->stop();
    device.step(3);
    voice->start();
    auto out = device.step(1);
    EXPECT_NEAR(out[0], a[3] / 32768.0f, 1e-6);

    // Started: the playing buffer stays, the other is removed and reported on the next pass.
    voice->flushSourceBuffers();
    EXPECT_EQ(voice->getState().buffersQueued, 1u);
    EXPECT_TRUE(rec.ends.empty());
    device.step(1);
    EXPECT_EQ(rec.ends, (std::vector<void*>{&cb}));

    // Stopped: everything goes.
    voice->stop();
    voice->flushSourceBuffers();
    device.step(1);
    // ca, the buffer that was playing, is reported after cb.
    EXPECT_EQ(rec.ends, (std::vector<void*>{&cb, &ca}));
    EXPECT_EQ(voice->getState().buffersQueued, 0u);
}

TEST_F(MixerTest, DiscontinuityEndsTheStreamAfterTheLastBufferOrAtOnce) {
    auto a = ramp(4);
    voice->submitBuffer(bufferOf(a, nullptr));
    voice->discontinuity();
    voice->start();
    // discontinuity ends the stream after the last queued buffer, so there is no stream end after
    // 2 of its 4 frames and one after 6 frames.
    device.step(2);
    EXPECT_EQ(rec.streamEnds, 0);
    device.step(4);
    EXPECT_EQ(rec.streamEnds, 1);
    voice->discontinuity(); // nothing queued
    device.step(1);
    EXPECT_EQ(rec.streamEnds, 2);
}

TEST_F(MixerTest, LoopsRepeatTheRegionAndCountLoopEnds) {
    auto a = ramp(4, 100, 100);
    AudioBuffer b = bufferOf(a, nullptr);
    // Two loops play the 4 frames three times, 12 frames in all. A loop end follows each of the
    // first two passes, and the buffer ends once.
    b.loopCount = 2;
    voice->submitBuffer(b);
    voice->start();
    auto out = device.step(14);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i * 2], a[i % 4] / 32768.0f, 1e-6) << i;
    EXPECT_EQ(out[12 * 2], 0.0f);
    EXPECT_EQ(rec.loopEnds, 2);
    EXPECT_EQ(rec.ends.size(), 1u);

    AudioBuffer forever = bufferOf(a, nullptr);
    forever.loopCount = kLoopInfinite;
    voice->submitBuffer(forever);
    // After 4000 frames, a thousand passes, the infinitely looping buffer is still queued.
    device.step(4000);
    EXPECT_EQ(voice->getState().buffersQueued, 1u);
}

TEST_F(MixerTest, FrequencyRatioResamplesLinearlyAndIsClampedToTheMaximum) {
    auto a = ramp(8, 0, 1000);
    // At ratio 0.5 each output frame advances half an input frame. Frames 0, 1 and 2 therefore
    // land on input positions 0, 0.5 and 1, and linear interpolation reads 0, 500 and 1000; out[2]
    // is output frame 1's left sample.
    voice->setFrequencyRatio(0.5f);
    voice->submitBuffer(bufferOf(a, nullptr));
    voice->start();
    auto out = device.step(4);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[2], 500 / 32768.0f, 1e-6); // halfway between frames 0 and 1
    EXPECT_NEAR(out[4], 1000 / 32768.0f, 1e-6);

    // A ratio of 8 is held at the voice's maximum of 2.
    voice->setFrequencyRatio(8.0f);
    EXPECT_FLOAT_EQ(voice->getFrequencyRatio(), 2.0f);
}

TEST_F(MixerTest, VolumesScaleAndTheMixIsClamped) {
    // 16384 is 0.5 at full scale, so volume 0.5 gives 0.25.
    std::vector<s16> loud(4, 16384);
    voice->submitBuffer(bufferOf(loud, nullptr));
    voice->setVolume(0.5f);
    voice->start();
    EXPECT_NEAR(device.step(1)[0], 0.25f, 1e-6);
    // 0.5 × 8 = 4, which the mix clamps to 1.0.
    voice->setVolume(8.0f);
    EXPECT_EQ(device.step(1)[0], 1.0f);
    voice->setVolume(1.0f);
    // Master volume scales the mix like the voice volume, giving 0.5 × 0.5 = 0.25.
    device.mixer().setMasterVolume(0.5f);
    EXPECT_NEAR(device.step(1)[0], 0.25f, 1e-6);
}

TEST(Mixer, RefusesBadFormatsAndBuffers) {
    Mixer mixer(48000, 2);
    // 0 channels, 999 Hz, 200001 Hz and 12-bit samples are all refused, while 200000 Hz with 8
    // bits is accepted.
    EXPECT_EQ(mixer.createSourceVoice({0, 8000, 16}, 2.0f, nullptr), nullptr);
    EXPECT_EQ(mixer.createSourceVoice({1, 999, 16}, 2.0f, nullptr), nullptr);
    EXPECT_EQ(mixer.createSourceVoice({1, 200001, 16}, 2.0f, nullptr), nullptr);
    EXPECT_EQ(mixer.createSourceVoice({1, 8000, 12}, 2.0f, nullptr), nullptr);
    SourceVoice* v = mixer.createSourceVoice({2, 200000, 8}, 2.0f, nullptr);
    ASSERT_NE(v, nullptr);
    u8 data[8] = {};
    AudioBuffer b;
    b.audioData = data;
    // An 8-bit stereo frame is 2 bytes, so 8 bytes hold 4 frames, and playBegin 3 leaves room for
    // only one.
    b.audioBytes = 1; // less than one frame
    EXPECT_FALSE(v->submitBuffer(b));
    b.audioBytes = 8;
    b.playBegin = 3;
    b.playLength = 2; // runs past the 4 frames
    EXPECT_FALSE(v->submitBuffer(b));
    b.playLength = 1;
    EXPECT_TRUE(v->submitBuffer(b));
    // Only the accepted voice counts, and destroy removes it from the mixer.
    EXPECT_EQ(mixer.getVoiceCount(), 1);
    v->destroy();
    EXPECT_EQ(mixer.getVoiceCount(), 0);
}

TEST(Mixer, EightBitStereoMapsChannels) {
    NullAudioDevice device(8000, 2);
    SourceVoice* v = device.mixer().createSourceVoice({2, 8000, 8}, 1.0f, nullptr);
    // Unsigned 8-bit samples centre on 128, so 0 maps to -1 and 255 to 127/128. The first byte
    // goes to the left channel and the second to the right.
    const u8 data[2] = {0, 255};
    AudioBuffer b;
    b.audioData = data;
    b.audioBytes = 2;
    v->submitBuffer(b);
    v->start();
    auto out = device.step(1);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 127 / 128.0f);
}
