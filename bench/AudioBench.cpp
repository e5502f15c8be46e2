// The mixer's cost per device buffer and the decoders' cost per second of audio.
#include "tests/qx/audio/AudioFixtures.h"

#include "platform/audio/Device.h"
#include "qx/audio/codec/qxadpcm/QXAdpcmDecoder.h"
#include "qx/audio/codec/wav/WavDecoder.h"
#include "qx/fs/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

namespace {

// 16 looping mono 44.1 kHz voices resampled into a 48 kHz stereo mix, 1024 frames.
void BM_MixSixteenVoices(benchmark::State& state) {
    // A device with no output hardware, mixing at 48 kHz into two channels, so the voices' 44.1
    // kHz mono data has to be resampled and spread to stereo on every render.
    platform::audio::NullAudioDevice device(48000, 2);
    const auto samples = qx::audio::test::sine(44100, 440.0, 44100);
    for (int i = 0; i < 16; ++i) {
        auto* voice = device.mixer().createSourceVoice({1, 44100, 16}, 2.0f, nullptr);
        platform::audio::AudioBuffer b;
        b.audioData = reinterpret_cast<const u8*>(samples.data());
        // The length is in bytes, two per sample, matching the 16 bits per sample declared for the
        // voice.
        b.audioBytes = static_cast<u32>(samples.size() * 2);
        // Infinite looping keeps every voice playing however many iterations the benchmark runs,
        // so each render mixes all 16.
        b.loopCount = platform::audio::kLoopInfinite;
        voice->submitBuffer(b);
        // Each voice gets its own ratio, from 0.9 for the first to 1.05 for the sixteenth, so no
        // two resample in step.
        voice->setFrequencyRatio(0.9f + 0.01f * i);
        voice->start();
    }
    // 1024 frames times two interleaved channels.
    std::vector<f32> out(1024 * 2);
    for (auto _ : state) {
        device.mixer().render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are mixed frames, so the reported rate is frames per second of wall time.
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixSixteenVoices);

// One second (44100 frames) of mono audio decoded to 16-bit per iteration.
template <typename Decoder>
void decodeSecond(benchmark::State& state, const qx::audio::test::Bytes& bytes) {
    auto fs = qx::fs::MemoryFileSystem::create(91);
    fs->addFile("a", bytes);
    Decoder decoder("a", 91);
    std::vector<s16> out(44100);
    for (auto _ : state) {
        // A short read means the four seconds of source ran out. Rewinding outside the timing
        // keeps the seek cost out of the result, though the short read itself is still timed.
        if (decoder.readInterleaved(qx::audio::codec::FORMAT_S16, out.data(), 1, 44100, 0) < 44100) {
            state.PauseTiming();
            decoder.rewind();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
}

void BM_DecodeQXAdpcmSecond(benchmark::State& state) {
    const auto file = qx::audio::test::qxadpcmFile({qx::audio::test::sine(44100 * 4, 440.0, 44100)}, 44100);
    decodeSecond<qx::audio::codec::qxadpcm::QXAdpcmDecoder>(state, file.bytes);
}
BENCHMARK(BM_DecodeQXAdpcmSecond);

void BM_DecodeWavImaSecond(benchmark::State& state) {
    const auto file = qx::audio::test::wavImaMono(qx::audio::test::sine(44100 * 4, 440.0, 44100), 505, 44100);
    decodeSecond<qx::audio::codec::wav::WavDecoder>(state, file.bytes);
}
BENCHMARK(BM_DecodeWavImaSecond);

} // namespace
