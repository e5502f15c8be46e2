/*
 * Tests the sound registry's free functions and XAudio2SoundSystem on top of the platform audio
 * devices. A recording FakeSystem checks the registry's rules: one system per identifier, and
 * neutral false or zero answers from empty handles or handles whose system is gone. It also covers
 * pitch and decibel conversions, and argument checks that run before the system is asked. Most
 * remaining tests switch to the Null backend, whose device is stepped by hand so voices and
 * streams can be followed frame by frame. A smoke test plays through SDL when a device opens.
 */
#include "qx/snd/XAudio2SoundSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace qx::snd;
using platform::audio::NullAudioDevice;

namespace {

// A sound system that records what reaches it.
struct FakeSystem : SoundSystem {
    // Passes the identifier to the base, which the registry tests register under.
    explicit FakeSystem(s32 id) : SoundSystem(id) {}
    // ratio and volume hold the last values set, so tests can read exactly what the registry's
    // conversions sent down.
    f32 ratio = 1.0f;
    f32 volume = 1.0f;
    int setDataCalls = 0;
    // Puts itself in the voice's data pointer; destroyVoice clears it again.
    bool createVoice(const VoicePtr& v, s32) override { v->data = this; return true; }
    bool destroyVoice(Voice* v) override { v->data = nullptr; return true; }
    bool playVoice(const VoicePtr&, bool) override { return true; }
    bool stopVoice(const VoicePtr&) override { return true; }
    bool isVoicePlaying(const VoicePtr&) override { return true; }
    BufferPtr getVoiceBuffer(const VoicePtr&) override { return {}; }
    bool setVoiceBuffer(const VoicePtr&, const BufferPtr&) override { return true; }
    f32 getVoicePlaybackRatio(const VoicePtr&) override { return ratio; }
    bool setVoicePlaybackRatio(const VoicePtr&, f32 r) override { ratio = r; return true; }
    f32 getVoiceVolume(const VoicePtr&) override { return volume; }
    bool setVoiceVolume(const VoicePtr&, f32 v) override { volume = v; return true; }
    bool createBuffer(const BufferPtr&) override { return true; }
    bool destroyBuffer(Buffer*) override { return true; }
    bool setBufferData(const BufferPtr&, const void*, s32, s32, s32, s32, bool) override {
        ++setDataCalls;
        return true;
    }
    // Fixed nonzero answers show that a call reached this system, rather than getting the
    // registry's neutral 0.
    s32 getBufferFrameCount(const BufferPtr&) override { return 7; }
    s32 getBufferChannelCount(const BufferPtr&) override { return 1; }
    s32 getBufferBitsPerSample(const BufferPtr&) override { return 16; }
    s32 getBufferSampleRate(const BufferPtr&) override { return 8000; }
    bool isStreamPlaying(const StreamPtr&) override { return true; }
    bool isStreamPaused(const StreamPtr&) override { return false; }
};

// Frames counting up from 1, in 16-bit mono; `total` frames in all.
struct CountingSource : StreamSource {
    CountingSource(s32 total, s32 perBuffer, s32 rate = 8000) : total(total), perBuffer(perBuffer), rate(rate) {}
    s32 total, perBuffer, rate;
    s32 delivered = 0;
    int reads = 0;
    s32 readPerChannel(s32 frames, s32 channels, void** buffers) override {
        return readInterleaved(frames, channels, buffers[0]);
    }
    s32 readInterleaved(s32 frames, s32, void* buffer) override {
        ++reads;
        // Clamps to what is left; once total frames are delivered, every read returns 0.
        s32 n = std::min(frames, total - delivered);
        // One sample per frame is written because the source reports a single channel.
        for (s32 i = 0; i < n; ++i) static_cast<s16*>(buffer)[i] = static_cast<s16>(delivered + i + 1);
        delivered += n;
        return n;
    }
    s32 getBitsPerSample() override { return 16; }
    s32 getFramesPerBuffer() override { return perBuffer; }
    s32 getSampleRate() override { return rate; }
    s32 getChannelCount() override { return 1; }
};

// Selects the Null platform backend for each test and sets Sdl back afterwards.
struct NullBackend : ::testing::Test {
    void SetUp() override { platform::audio::setBackend(platform::audio::Backend::Null); }
    void TearDown() override { platform::audio::setBackend(platform::audio::Backend::Sdl); }
};

} // namespace

TEST(SoundRegistry, SecondRegistrationFailsAndLeavesTheFirst) {
    auto first = std::make_unique<FakeSystem>(40);
    ASSERT_TRUE(registerSoundSystem(first.get(), 40));
    // A null system is refused even on a free identifier.
    EXPECT_FALSE(registerSoundSystem(nullptr, 41));
    {
        FakeSystem second(40);
        EXPECT_FALSE(registerSoundSystem(&second, 40));
        // The failed registration leaves the object unmarked, so its destruction at the end of the
        // block must leave identifier 40 to the first system.
        EXPECT_FALSE(second.registered);
    } // its destructor must not remove the first
    EXPECT_EQ(getSoundSystem(40), first.get());
    // Destroying the registered system takes it out of the registry.
    first.reset();
    EXPECT_FALSE(isSoundSystemRegistered(40));
}

TEST(SoundRegistry, HandlesAnswerNeutrallyWhenEmptyOrTheirSystemIsGone) {
    auto system = std::make_unique<FakeSystem>(42);
    registerSoundSystem(system.get(), 42);
    VoicePtr voice = createVoice(42, 0);
    BufferPtr buffer = createBuffer(42);
    ASSERT_TRUE(voice && buffer);
    EXPECT_TRUE(isVoicePlaying(voice));
    EXPECT_EQ(getBufferFrameCount(buffer), 7);
    // The system is destroyed while the voice and buffer handles are still held.
    system.reset();

    // Each query runs on the orphaned handle and on an empty one, and both must give false, 0 or
    // an empty pointer.
    for (const VoicePtr& v : {voice, VoicePtr()}) {
        EXPECT_FALSE(playVoice(v, true));
        EXPECT_FALSE(isVoicePlaying(v));
        EXPECT_EQ(getVoicePitch(v), 0.0f);
        EXPECT_EQ(getVoiceVolume(v), 0.0f);
        EXPECT_FALSE(getVoiceBuffer(v));
    }
    for (const BufferPtr& b : {buffer, BufferPtr()}) {
        EXPECT_EQ(getBufferFrameCount(b), 0);
        EXPECT_EQ(getBufferSampleRate(b), 0);
    }
    EXPECT_FALSE(playStream(StreamPtr()));
    EXPECT_EQ(getStreamVolume(StreamPtr()), 0.0f);
    // Identifier 42 is free again, so creating a voice and reading the master volume give neutral
    // answers.
    EXPECT_FALSE(createVoice(42, 0));
    EXPECT_EQ(getMasterVolume(42), 0.0f);
}

TEST(SoundRegistry, PitchAndDecibelConversions) {
    FakeSystem system(43);
    registerSoundSystem(&system, 43);
    VoicePtr voice = createVoice(43, 0);
    // Pitch is in semitones derived from the ratio, so ratio 1.0 reads as 0.
    EXPECT_FLOAT_EQ(getVoicePitch(voice), 0.0f);
    // Plus 12 semitones gives ratio 2^(12/12) = 2; minus 12 gives 0.5.
    setVoicePitch(voice, 12.0f);
    EXPECT_FLOAT_EQ(system.ratio, 2.0f);
    setVoicePitch(voice, -12.0f);
    EXPECT_FLOAT_EQ(system.ratio, 0.5f);
    EXPECT_FLOAT_EQ(getVoicePitch(voice), -12.0f);
    EXPECT_FLOAT_EQ(getVoiceVolumeDB(voice), 0.0f);
    // -6.0206 dB equals 20*log10(0.5), so the linear volume sent becomes 0.5.
    setVoiceVolumeDB(voice, -6.0206f);
    EXPECT_NEAR(system.volume, 0.5f, 1e-4);
}

TEST(SoundRegistry, ArgumentChecksComeBeforeTheSystem) {
    FakeSystem system(44);
    registerSoundSystem(&system, 44);
    BufferPtr buffer = createBuffer(44);
    const s16 data[4] = {};
    // Zero frames, zero channels, zero bits, zero rate and null data are each refused;
    // setDataCalls staying 0 shows the system was never asked.
    EXPECT_FALSE(setBufferData(buffer, data, 0, 1, 16, 8000, false));
    EXPECT_FALSE(setBufferData(buffer, data, 4, 0, 16, 8000, false));
    EXPECT_FALSE(setBufferData(buffer, data, 4, 1, 0, 8000, false));
    EXPECT_FALSE(setBufferData(buffer, data, 4, 1, 16, 0, false));
    EXPECT_FALSE(setBufferData(buffer, nullptr, 4, 1, 16, 8000, false));
    EXPECT_EQ(system.setDataCalls, 0);
    EXPECT_TRUE(setBufferData(buffer, data, 4, 1, 16, 8000, false));
    // A null stream source is refused as well.
    EXPECT_FALSE(openStream(nullptr, 44));
}

TEST_F(NullBackend, CreateRegistersAndRefusesATakenIdentifier) {
    auto system = XAudio2SoundSystem::create(50);
    ASSERT_TRUE(system);
    EXPECT_EQ(getSoundSystem(50), system.get());
    // create registers under the identifier, so a second create on 50 fails and leaves the first
    // in place.
    EXPECT_FALSE(XAudio2SoundSystem::create(50));
    EXPECT_EQ(getSoundSystem(50), system.get());
    // Master volume is clamped, so 1.5 reads back as 1.0.
    setMasterVolume(50, 1.5f);
    EXPECT_EQ(getMasterVolume(50), 1.0f);
}

TEST_F(NullBackend, BufferFormatsAndRates) {
    auto system = XAudio2SoundSystem::create(51);
    BufferPtr buffer = createBuffer(51);
    std::vector<u8> data(64);
    // Three channels, 24 bits, rate 999 and rate 200001 are refused, while rates of 1000 and
    // 200000 are accepted.
    EXPECT_FALSE(setBufferData(buffer, data.data(), 4, 3, 16, 8000, false));
    EXPECT_FALSE(setBufferData(buffer, data.data(), 4, 2, 24, 8000, false));
    EXPECT_FALSE(setBufferData(buffer, data.data(), 4, 1, 16, 999, false));
    EXPECT_FALSE(setBufferData(buffer, data.data(), 4, 1, 16, 200001, false));
    EXPECT_TRUE(setBufferData(buffer, data.data(), 4, 1, 16, 1000, false));
    EXPECT_TRUE(setBufferData(buffer, data.data(), 4, 2, 8, 200000, true));
    // The getters report the last data set: 4 frames, 2 channels, 8 bits at 200000.
    EXPECT_EQ(getBufferFrameCount(buffer), 4);
    EXPECT_EQ(getBufferChannelCount(buffer), 2);
    EXPECT_EQ(getBufferBitsPerSample(buffer), 8);
    EXPECT_EQ(getBufferSampleRate(buffer), 200000);

    // Stream sources are held to the same rate bounds as buffers.
    CountingSource slow(10, 10, 999), fast(10, 10, 200001), ok(10, 10, 1000);
    EXPECT_FALSE(openStream(&slow, 51));
    EXPECT_FALSE(openStream(&fast, 51));
    EXPECT_TRUE(openStream(&ok, 51));
}

TEST_F(NullBackend, VoicePlaysPausesStopsAndPlaysAgain) {
    auto system = XAudio2SoundSystem::create(52);
    // On the Null device, step mixes the given number of frames and returns the output samples as
    // floats.
    auto* device = static_cast<NullAudioDevice*>(system->getDevice());
    BufferPtr buffer = createBuffer(52);
    // 8192 becomes 8192/32768 = 0.25 as a float, and the 0.5 volume set below halves that to
    // 0.125.
    std::vector<s16> samples(48, 8192); // 1 ms at 48 kHz
    ASSERT_TRUE(setBufferData(buffer, samples.data(), 48, 1, 16, 48000, false));
    VoicePtr voice = createVoice(52, 0);
    // A voice without a buffer cannot play.
    EXPECT_FALSE(playVoice(voice, false)); // no buffer yet
    ASSERT_TRUE(setVoiceBuffer(voice, buffer));
    EXPECT_EQ(getVoiceBuffer(voice), buffer);
    EXPECT_EQ(getVoicePlaybackFrequency(voice), 48000);
    // Frequency is relative to the buffer's rate: 24000 over 48000 gives ratio 0.5.
    EXPECT_TRUE(setVoicePlaybackFrequency(voice, 24000));
    EXPECT_FLOAT_EQ(getVoicePlaybackRatio(voice), 0.5f);
    // Back to 1.0, so output frames line up with input frames for the checks below.
    setVoicePlaybackRatio(voice, 1.0f);
    setVoiceVolume(voice, 0.5f);

    ASSERT_TRUE(playVoice(voice, false));
    EXPECT_TRUE(isVoicePlaying(voice));
    EXPECT_FALSE(playVoice(voice, false)); // already playing
    // The buffer cannot be swapped while the voice plays.
    EXPECT_FALSE(setVoiceBuffer(voice, buffer));
    EXPECT_TRUE(pauseVoice(voice));
    EXPECT_TRUE(isVoicePaused(voice));
    // A paused voice adds nothing, so the mix is silent.
    auto out = device->step(8);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(resumeVoice(voice));
    EXPECT_FALSE(isVoicePaused(voice));
    out = device->step(8);
    // After resume, 0.25 times volume 0.5 gives 0.125.
    EXPECT_NEAR(out[0], 0.125f, 1e-6);

    // A stopped voice can be played again.
    EXPECT_TRUE(stopVoice(voice));
    EXPECT_FALSE(isVoicePlaying(voice));
    ASSERT_TRUE(playVoice(voice, false));
    // 100 frames exceed the 48-frame buffer, so a non-looping voice reaches its end.
    device->step(100); // past the end: the end-of-stream notice clears the flag
    EXPECT_FALSE(isVoicePlaying(voice));

    // With looping on, 1000 frames, many times the buffer's length, still leave it playing.
    ASSERT_TRUE(playVoice(voice, true));
    device->step(1000);
    EXPECT_TRUE(isVoicePlaying(voice)); // loops until stopped
}

TEST_F(NullBackend, StreamRefillsTwoBuffersAndEndsOnTheEmptyRead) {
    auto system = XAudio2SoundSystem::create(53);
    auto* device = static_cast<NullAudioDevice*>(system->getDevice());
    // 48 kHz source into a 48 kHz mixer; two buffers of exactly 100 frames.
    CountingSource source(200, 100, 48000);
    StreamPtr stream = openStream(&source, 53);
    ASSERT_TRUE(stream);
    // The backend's per-stream state, read to watch voiceStarted and endOfData.
    auto* data = static_cast<XAudio2SoundSystem::StreamData*>(stream->data);
    // update returns false until play has been called.
    EXPECT_FALSE(stream->update()); // not playing
    ASSERT_TRUE(stream->play());
    EXPECT_FALSE(stream->play());
    EXPECT_TRUE(stream->isPlaying());
    // play fills both buffers up front, one read of 100 frames each.
    EXPECT_EQ(source.reads, 2);
    EXPECT_TRUE(data->voiceStarted);

    auto out = device->step(100);
    // Two output samples per frame, so frame 99 starts at index 99*2; the frames carry 1 to 100
    // scaled by 1/32768.
    EXPECT_NEAR(out[0], 1 / 32768.0f, 1e-7);
    EXPECT_NEAR(out[99 * 2], 100 / 32768.0f, 1e-7);
    // Consuming the first buffer lets update refill it; the third read returns 0 because all 200
    // frames are out, which sets endOfData.
    ASSERT_TRUE(stream->update()); // the empty read marks the last queued buffer
    EXPECT_EQ(source.reads, 3);
    EXPECT_TRUE(data->endOfData);
    ASSERT_TRUE(stream->update());
    // Once endOfData is set, update reads no further.
    EXPECT_EQ(source.reads, 3); // no further reads
    out = device->step(100);
    // The second buffer holds frames 101 to 200, so its last sample is 200/32768.
    EXPECT_NEAR(out[99 * 2], 200 / 32768.0f, 1e-7);
    device->step(1);
    // One step past the data ends the voice, yet the stream reports playing until stopped.
    EXPECT_FALSE(data->voiceStarted);
    EXPECT_TRUE(stream->isPlaying()); // until stopped
    EXPECT_TRUE(stream->stop());
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(NullBackend, ShortStreamEndsAndPauseResumeVolume) {
    auto system = XAudio2SoundSystem::create(54);
    auto* device = static_cast<NullAudioDevice*>(system->getDevice());
    // 30 frames is less than one 100-frame buffer, so the short first read already marks the end
    // of data.
    CountingSource source(30, 100, 48000);
    StreamPtr stream = openStream(&source, 54);
    ASSERT_TRUE(stream->play());
    auto* data = static_cast<XAudio2SoundSystem::StreamData*>(stream->data);
    EXPECT_TRUE(data->endOfData);
    EXPECT_EQ(source.reads, 1);

    EXPECT_TRUE(stream->pause());
    // pause and resume can each be repeated and still return true.
    EXPECT_TRUE(stream->pause());
    EXPECT_TRUE(isStreamPaused(stream));
    device->step(50);
    // While paused, the 30 queued frames are not consumed.
    EXPECT_TRUE(data->voiceStarted); // nothing consumed while paused
    EXPECT_TRUE(stream->resume());
    EXPECT_TRUE(stream->resume());
    device->step(50);
    // 50 frames after resume pass the 30 queued, so the voice ends.
    EXPECT_FALSE(data->voiceStarted);

    // 16777216 is 2^24 and is accepted, while the next float, 16777218, is refused.
    EXPECT_TRUE(setStreamVolume(stream, 16777216.0f));
    EXPECT_FALSE(setStreamVolume(stream, 16777218.0f));
    EXPECT_EQ(getStreamVolume(stream), 16777216.0f);
    // Decibels round-trip: -6.0206 dB gives a linear 0.5 and reads back the same.
    EXPECT_TRUE(setStreamVolumeDB(stream, -6.0206f));
    EXPECT_NEAR(getStreamVolume(stream), 0.5f, 1e-4);
    EXPECT_NEAR(getStreamVolumeDB(stream), -6.0206f, 1e-3);
}

TEST_F(NullBackend, HandlesOutliveTheirSystem) {
    auto system = XAudio2SoundSystem::create(55);
    CountingSource source(10, 10);
    StreamPtr stream = openStream(&source, 55);
    VoicePtr voice = createVoice(55, 0);
    BufferPtr buffer = createBuffer(55);
    const s16 samples[4] = {};
    setBufferData(buffer, samples, 4, 1, 16, 8000, false);
    setVoiceBuffer(voice, buffer);
    // Dropping this handle leaves the voice holding the buffer's last reference while the system
    // is destroyed.
    buffer.reset(); // the voice keeps the last reference
    system.reset();
    EXPECT_FALSE(stream->play());
    EXPECT_FALSE(playVoice(voice, false));
    // Destroying the system clears the stream's backend data.
    EXPECT_EQ(stream->data, nullptr);
}

TEST(SoundSystemSmoke, PlaysThroughTheSdlDevice) {
    // SDL's dummy driver unless the caller picked one: no sound card needed.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto system = XAudio2SoundSystem::create(56);
    // Skipped rather than failed when no SDL device opens.
    if (!system) GTEST_SKIP() << "no SDL audio device";
    // Without the NullBackend fixture, the Sdl backend is in use.
    EXPECT_EQ(system->getDevice()->backend(), platform::audio::Backend::Sdl);
    // One 480-frame buffer at 48 kHz, which is 10 ms of sound.
    CountingSource source(480, 480, 48000);
    StreamPtr stream = openStream(&source, 56);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->play());
    EXPECT_TRUE(stream->stop());
}
