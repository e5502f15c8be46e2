#pragma once
// "QXADPCM" files: a small header with per-channel IMA states, then one
// continuous stream of 4-bit IMA ADPCM codes, channels interleaved per frame,
// two codes per byte, low nibble first.
#include "qx/audio/codec/Decoder.h"
#include "qx/audio/codec/DecoderOutput.h"
#include "qx/audio/codec/ImaAdpcm.h"
#include "qx/fs/File.h"

#include <vector>

namespace qx::audio::codec::qxadpcm {

// Files with more channels are refused.
constexpr s32 kMaxChannels = 64;

class QXAdpcmDecoder : public OutputDecoder {
public:
    QXAdpcmDecoder(const std::string& path, s32 fileSystemId);

    s32 getChannelCount() override { return channels; }
    s32 getSampleRate() override { return sampleRate; }
    s32 getBitsPerSample() override { return channels ? 16 : 0; }
    s32 getFrameCount() override { return frameCount; }
    s32 getSampleFormat() override { return FORMAT_S16; }
    bool rewind() override;

private:
    bool readStates();
    s32 read(s32 format, const DecoderOutput& out, s32 frames) override;

    fs::FilePtr file;
    s32 channels = 0;
    s32 sampleRate = 0;
    s32 frameCount = 0;
    s32 framesDecoded = 0;
    std::vector<ImaState> states;
    bool havePending = false; // the high nibble of the last byte read is still to decode
    u8 pending = 0;
    std::vector<u8> bytes; // one read's codes
};

} // namespace qx::audio::codec::qxadpcm
