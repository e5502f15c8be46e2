#pragma once
// RIFF/WAVE files with PCM (tag 1, 8 or 16 bits) or IMA ADPCM (tag 17) data,
// either tag given directly or as the sub-format of the extensible form.
// The chunk parser hands the sample data to a format decoder, which decodes
// whole blocks; every sample then goes through a SampleConverter.
#include "qx/audio/codec/Decoder.h"
#include "qx/audio/codec/DecoderOutput.h"
#include "qx/audio/codec/ImaAdpcm.h"
#include "qx/fs/File.h"

#include <memory>
#include <vector>

namespace qx::audio::codec::wav {

constexpr s32 TAG_PCM = 1;
constexpr s32 TAG_IMA_ADPCM = 17;
constexpr s32 TAG_EXTENSIBLE = 0xFFFE;

struct WavFormat {
    s32 formatTag = 0;
    s32 channels = 0;
    s32 sampleRate = 0;
    s32 bytesPerSecond = 0;
    s32 blockAlign = 0;
    s32 bitsPerSample = 0;
};

class WavFormatDecoder {
public:
    WavFormatDecoder(fs::FilePtr file, const WavFormat* format) : file(std::move(file)), format(format) {}
    virtual ~WavFormatDecoder() = default;
    virtual void readFact(s32 chunkSize) { (void)chunkSize; }
    virtual void readExtraFormat(s32 extraSize) { (void)extraSize; }
    virtual void setDataChunk(s32 dataSize) = 0;
    virtual s32 getSampleCount() = 0; // over all channels
    virtual s32 getFrameCount() = 0;
    virtual s32 getBlockSamples() = 0;
    virtual s32 getBlockFrames() = 0;
    virtual s32 getSampleFormat() = 0;
    virtual s32 getBlockBufferSize() = 0; // bytes of one decoded block, all channels
    // Decodes up to `blocks` blocks; channel c into buffers[c]. Frames decoded.
    virtual s32 decodeBlocksPerChannel(void** buffers, s32 blocks) = 0;
    // The same, interleaved.
    virtual s32 decodeBlocksInterleaved(void* buffer, s32 blocks) = 0;
    virtual bool rewind() = 0;
    // False when the header values cannot be decoded safely.
    virtual bool isUsable() = 0;

protected:
    fs::FilePtr file;
    const WavFormat* format;
    s32 dataStart = 0;
};

class WavFormatDecoderPcm : public WavFormatDecoder {
public:
    using WavFormatDecoder::WavFormatDecoder;
    void setDataChunk(s32 dataSize) override;
    s32 getSampleCount() override { return totalSamples; }
    s32 getFrameCount() override { return totalFrames; }
    s32 getBlockSamples() override { return blockSamples; }
    s32 getBlockFrames() override { return blockFrames; }
    s32 getSampleFormat() override;
    s32 getBlockBufferSize() override;
    s32 decodeBlocksPerChannel(void** buffers, s32 blocks) override;
    s32 decodeBlocksInterleaved(void* buffer, s32 blocks) override;
    bool rewind() override;
    bool isUsable() override;

private:
    s32 readFrames(void* buffer, s32 blocks);

    s32 totalSamples = 0;
    s32 totalFrames = 0;
    s32 blockSamples = 0;
    s32 blockFrames = 0;
    s32 framesRead = 0;
    std::vector<u8> scratch;
};

class WavFormatDecoderImaAdpcm : public WavFormatDecoder {
public:
    using WavFormatDecoder::WavFormatDecoder;
    void readFact(s32 chunkSize) override;
    void readExtraFormat(s32 extraSize) override;
    void setDataChunk(s32 dataSize) override;
    s32 getSampleCount() override { return totalSamples; }
    s32 getFrameCount() override { return totalFrames; }
    s32 getBlockSamples() override { return samplesPerBlock * format->channels; }
    s32 getBlockFrames() override { return blockFrames; }
    s32 getSampleFormat() override { return FORMAT_S16; }
    s32 getBlockBufferSize() override { return blockFrames * format->channels * 2; }
    s32 decodeBlocksPerChannel(void** buffers, s32 blocks) override;
    s32 decodeBlocksInterleaved(void* buffer, s32 blocks) override;
    bool rewind() override;
    bool isUsable() override;

private:
    void updateCounts();
    // Decodes one block; sample (frame, channel) goes to out[channel][frame * stride].
    s32 decodeBlock(s16* const* out, s32 stride);

    s32 totalSamples = 0;
    s32 totalFrames = 0;
    s32 samplesPerBlock = 0;  // per channel, as the format chunk gives it
    s32 blockFrames = 0;
    s32 blockCount = 0;
    s32 blockIndex = 0;
    std::vector<ImaState> states;
    std::vector<u8> blockBytes;
};

class WavDecoder : public Decoder {
public:
    WavDecoder(const std::string& path, s32 fileSystemId);

    s32 getChannelCount() override { return formatDecoder ? format.channels : 0; }
    s32 getSampleRate() override { return formatDecoder ? format.sampleRate : 0; }
    s32 getBitsPerSample() override { return formatDecoder ? format.bitsPerSample : 0; }
    s32 getFrameCount() override { return formatDecoder ? formatDecoder->getFrameCount() : 0; }
    s32 getSampleFormat() override { return formatDecoder ? formatDecoder->getSampleFormat() : 0; }
    s32 readPerChannel(s32 format, void** buffers, s32 channels, s32 frames, s32 offset) override;
    s32 readInterleaved(s32 format, void* buffer, s32 channels, s32 frames, s32 offset) override;
    bool rewind() override;

private:
    void parse();
    s32 read(s32 targetFormat, const DecoderOutput& out, s32 frames, bool interleaved);

    fs::FilePtr file;
    WavFormat format;
    s16 extraFormatSize = 0;
    std::unique_ptr<WavFormatDecoder> formatDecoder;
    std::vector<u8> leftover;        // one decoded block, split per channel
    std::vector<void*> leftoverChannels;
    s32 leftoverFrames = 0;
    s32 leftoverPosition = 0;
    std::vector<u8> bulk;            // whole blocks of one read
    std::vector<void*> bulkChannels;
};

} // namespace qx::audio::codec::wav
