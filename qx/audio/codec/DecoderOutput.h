#pragma once
// Where a decoder's read writes: per-channel buffers or one interleaved
// buffer, each sample passed through the converter to the caller's format.
#include "qx/audio/codec/Decoder.h"
#include "qx/audio/codec/SampleConverter.h"

namespace qx::audio::codec {

struct DecoderOutput {
    // Per-channel destination.
    static DecoderOutput perChannel(void** buffers, s32 channels, s32 offset) {
        return {nullptr, buffers, channels, offset};
    }
    // Interleaved destination starting at frame offset.
    static DecoderOutput interleaved(void* buffer, s32 channels, s32 offset) {
        return {buffer, nullptr, channels, offset};
    }

    // Writes source[sourceIndex] as the destination's sample (frame, channel),
    // frame counted from the start of this read.
    void put(const SampleConverter* converter, const void* source, s32 sourceIndex, s32 frame,
             s32 channel) const {
        if (buffer)
            converter->convert(source, buffer, sourceIndex, (offset + frame) * channels + channel);
        else
            converter->convert(source, buffers[channel], sourceIndex, offset + frame);
    }

    bool valid() const { return (buffer || buffers) && channels > 0 && offset >= 0; }

    void* buffer;
    void** buffers;
    s32 channels;
    s32 offset;
};

// A decoder whose two read forms are one read into a DecoderOutput.
class OutputDecoder : public Decoder {
public:
    s32 readPerChannel(s32 format, void** buffers, s32 channels, s32 frames, s32 offset) final {
        return read(format, DecoderOutput::perChannel(buffers, channels, offset), frames);
    }
    s32 readInterleaved(s32 format, void* buffer, s32 channels, s32 frames, s32 offset) final {
        return read(format, DecoderOutput::interleaved(buffer, channels, offset), frames);
    }

protected:
    // Up to frames frames in the caller's format into out; the frames written.
    virtual s32 read(s32 format, const DecoderOutput& out, s32 frames) = 0;
};

} // namespace qx::audio::codec
