#pragma once
// "WIIV" files: the engine's chunked container with raw 8-bit (unsigned) or
// big-endian 16-bit samples, stored as refills of one block per channel.
#include "qx/audio/codec/Decoder.h"
#include "qx/audio/codec/DecoderOutput.h"
#include "qx/fs/File.h"

#include <vector>

namespace qx::audio::codec::wiive {

class WiiveDecoder : public OutputDecoder {
public:
    WiiveDecoder(const std::string& path, s32 fileSystemId);

    s32 getChannelCount() override { return channels; }
    s32 getSampleRate() override { return sampleRate; }
    s32 getBitsPerSample() override { return bitsPerSample; }
    s32 getFrameCount() override { return frameCount; }
    s32 getSampleFormat() override;
    bool rewind() override;

private:
    void parse();
    bool refillBlocks();
    s32 read(s32 format, const DecoderOutput& out, s32 frames) override;

    fs::FilePtr file;
    s32 channels = 0;
    s32 sampleRate = 0;
    s32 bitsPerSample = 0;
    s32 frameCount = 0;
    s32 blockLength = 0; // samples per channel block
    s32 dataStart = 0;
    s32 framesLeft = 0; // in the current refill
    struct Block {
        std::vector<u8> bytes;
        s32 cursor = 0;
        s32 bytesLeft = 0;
    };
    std::vector<Block> blocks;
};

} // namespace qx::audio::codec::wiive
