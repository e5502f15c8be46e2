/*
 * Reads the header and per-channel starting states once in the constructor, then decodes codes one
 * after another across reads. An odd trailing nibble is carried from one read into the next. After
 * readStates the file stands at the start of the code stream, which rewind relies on. channels
 * stays 0 unless every header check passes, and then read and rewind refuse.
 */
#include "qx/audio/codec/qxadpcm/QXAdpcmDecoder.h"

#include "qx/fs/FileFunctions.h"

#include <algorithm>
#include <cstring>

namespace qx::audio::codec::qxadpcm {

namespace {
// 8 bytes of magic plus three 32-bit fields; the per-channel states follow at this offset.
constexpr s32 kStatesOffset = 20;
}

QXAdpcmDecoder::QXAdpcmDecoder(const std::string& path, s32 fileSystemId) {
    file = fs::open(path, fs::MODE_READ, fileSystemId);
    if (!file) return;
    char magic[8];
    u32 frames = 0, ch = 0, rate = 0;
    if (fs::read(file, magic, 8) != 8 || std::memcmp(magic, "QXADPCM\0", 8) != 0) return;
    if (!fs::readU32(file, &frames) || !fs::readU32(file, &ch) || !fs::readU32(file, &rate)) return;
    // The rate must fit in s32, while an oversized frame count is clamped below rather than
    // refused.
    if (ch == 0 || ch > static_cast<u32>(kMaxChannels) || rate > 0x7fffffff) return;
    states.resize(ch);
    if (!readStates()) return;
    channels = static_cast<s32>(ch);
    sampleRate = static_cast<s32>(rate);
    frameCount = frames > 0x7fffffffu ? 0x7fffffff : static_cast<s32>(frames);
}

bool QXAdpcmDecoder::readStates() {
    if (!fs::seek(file, kStatesOffset, fs::ORIGIN_BEGIN)) return false;
    for (ImaState& s : states) {
        u8 raw[4];
        if (fs::read(file, raw, 4) != 4) return false;
        s.predictor = static_cast<s16>(raw[0] | (raw[1] << 8));
        // The index byte is read as signed, so 0xFF becomes -1 and clamps to 0.
        s.index = clampImaIndex(static_cast<s8>(raw[2]));
    }
    return true;
}

s32 QXAdpcmDecoder::read(s32 format, const DecoderOutput& out, s32 frames) {
    if (channels == 0 || !out.valid() || frames <= 0) return 0;
    const s32 n = std::min(frameCount - framesDecoded, frames);
    if (n <= 0) return 0;
    // Example with 3 channels: a 1-frame read needs 3 codes, reads 2 bytes and leaves the fourth
    // nibble pending. The next 1-frame read uses that nibble first, then reads 1 byte for the
    // other two codes.
    const s64 codes = static_cast<s64>(n) * channels;
    const s64 fromFile = codes - (havePending ? 1 : 0);
    const s64 byteCount = (fromFile + 1) / 2;
    if (byteCount > 0x7fffffff) return 0;
    bytes.resize(static_cast<size_t>(byteCount));
    if (byteCount > 0 &&
        fs::read(file, bytes.data(), static_cast<s32>(byteCount)) != static_cast<s32>(byteCount))
        return 0;

    const SampleConverter* converter = getSampleConverter(FORMAT_S16, format);
    // Every file channel is decoded so its state stays in step, but only the first `written`
    // channels are stored.
    const s32 written = std::min(out.channels, channels);
    s64 nibble = 0; // index of the next code among the bytes just read
    for (s32 frame = 0; frame < n; ++frame) {
        for (s32 c = 0; c < channels; ++c) {
            u8 code;
            if (havePending) {
                code = pending;
                havePending = false;
            } else {
                const u8 byte = bytes[static_cast<size_t>(nibble / 2)];
                code = (nibble & 1) ? (byte >> 4) : (byte & 0x0F);
                ++nibble;
            }
            const s16 sample = decodeImaNibble(states[static_cast<size_t>(c)], code);
            if (c < written) out.put(converter, &sample, 0, frame, c);
        }
    }
    if (nibble & 1) { // the last byte's high nibble opens the next read
        havePending = true;
        pending = bytes.back() >> 4;
    }
    framesDecoded += n;
    return n;
}

bool QXAdpcmDecoder::rewind() {
    if (channels == 0 || fs::getPosition(file) != fs::getLength(file)) return false;
    if (!readStates()) return false;
    framesDecoded = 0;
    havePending = false;
    return true;
}

} // namespace qx::audio::codec::qxadpcm
