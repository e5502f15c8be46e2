#pragma once
// Drains an audio decoder through both read forms into bounded buffers, then
// rewinds it and reads again: what the players do with a file.
#include <vector>

#include "qx/audio/codec/Decoder.h"

namespace qx::fuzz {

inline void drainDecoder(audio::codec::Decoder& decoder) {
    constexpr s32 kMaxChannels = 64;
    constexpr s32 kFrames = 512;
    constexpr s32 kMaxFrames = 1 << 20;  // a longer file is read in part
    const s32 channels = decoder.getChannelCount();
    decoder.getSampleRate();
    decoder.getBitsPerSample();
    decoder.getFrameCount();
    decoder.getSampleFormat();
    if (channels <= 0 || channels > kMaxChannels) return;
    std::vector<s16> interleaved(size_t(kFrames) * size_t(channels));
    s32 total = 0;
    for (s32 got = 1; got > 0 && total < kMaxFrames; total += got)
        got = decoder.readInterleaved(audio::codec::FORMAT_S16, interleaved.data(), channels, kFrames, 0);
    if (!decoder.rewind()) return;
    std::vector<std::vector<f32>> planes(size_t(channels), std::vector<f32>(static_cast<size_t>(kFrames)));
    std::vector<void*> buffers;
    for (auto& p : planes) buffers.push_back(p.data());
    total = 0;
    for (s32 got = 1; got > 0 && total < kMaxFrames; total += got)
        got = decoder.readPerChannel(audio::codec::FORMAT_FLOAT, buffers.data(), channels, kFrames, 0);
}

} // namespace qx::fuzz
