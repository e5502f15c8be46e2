#pragma once
// Decoders deliver the frames of one audio file in the sample format and
// channel layout the caller asks for. A file that is missing or malformed
// gives a decoder that reports 0 channels and delivers nothing.
#include "qx/code/Types.h"

#include <string>

namespace qx::audio::codec {

// Sample format codes.
constexpr s32 FORMAT_S8 = 0;
constexpr s32 FORMAT_U8 = 1; // 128 is silence
constexpr s32 FORMAT_S16 = 2;
constexpr s32 FORMAT_FLOAT = 3; // -1.0 .. 1.0

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual s32 getChannelCount() = 0;
    virtual s32 getSampleRate() = 0;
    virtual s32 getBitsPerSample() = 0;
    virtual s32 getFrameCount() = 0; // 0 when the format does not say
    virtual s32 getSampleFormat() = 0;
    // Up to frames frames; channel c goes to buffers[c] from element offset.
    // Destination channels beyond the file's are left alone, file channels
    // beyond the destination's are dropped. Returns the frames written.
    virtual s32 readPerChannel(s32 format, void** buffers, s32 channels, s32 frames, s32 offset) = 0;
    // The same into one interleaved buffer, from frame offset.
    virtual s32 readInterleaved(s32 format, void* buffer, s32 channels, s32 frames, s32 offset) = 0;
    // Back to the first frame; only once the data was read to the end.
    virtual bool rewind() = 0;
};

// "high.low" of a 16.16 version number (0x00010000 gives "1.0").
std::string formatVersion(u32 version);

} // namespace qx::audio::codec
