/*
 * Reads a chunked file that begins with a four-byte magic, takes its format from a "fmt " chunk
 * and its samples from the first "data" chunk after it, and skips any other chunk. The constructor
 * parses once and leaves the file at the first data byte. read then pulls one block per channel at
 * a time through refillBlocks and passes each sample, or silence where a channel ran short, to the
 * DecoderOutput through a SampleConverter.
 */
#include "qx/audio/codec/wiive/WiiveDecoder.h"

#include "qx/audio/codec/DecoderOutput.h"
#include "qx/fs/FileFunctions.h"

#include <cstring>

namespace qx::audio::codec::wiive {

namespace {
constexpr u32 kVersion = 0x00010000;
}

WiiveDecoder::WiiveDecoder(const std::string& path, s32 fileSystemId) {
    file = fs::open(path, fs::MODE_READ, fileSystemId);
    if (file) parse();
    // parse returns early on any bad header, which leaves dataStart at 0. Clearing channels then
    // makes read return 0 and rewind fail, even when a format chunk was accepted.
    if (dataStart == 0) channels = 0; // invalid: report nothing
}

void WiiveDecoder::parse() {
    char magic[4];
    if (fs::read(file, magic, 4) != 4 || std::memcmp(magic, "WIIV", 4) != 0) return;
    const s64 length = fs::getLength(file);
    bool haveFormat = false;
    for (;;) {
        char id[4];
        u32 size = 0;
        if (fs::read(file, id, 4) != 4 || !fs::readU32(file, &size)) return;
        const s64 payload = fs::getPosition(file);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            char tag[2];
            u16 ch = 0, unused16 = 0, bits = 0;
            u32 rate = 0, unused32 = 0, version = 0, block = 0;
            if (fs::read(file, tag, 2) != 2 || tag[0] != 'Q' || tag[1] != 'X') return;
            if (!fs::readU16(file, &ch) || !fs::readU32(file, &rate) || !fs::readU32(file, &unused32) ||
                !fs::readU16(file, &unused16) || !fs::readU16(file, &bits) ||
                !fs::readU32(file, &version) || !fs::readU32(file, &block))
                return;
            // Only 8-bit and 16-bit samples are decoded, and the version must equal kVersion
            // exactly.
            if ((bits != 8 && bits != 16) || version != kVersion) return;
            // The size counts the payload less its last eight bytes.
            if (size < 16) return;
            // These are the bytes one refill reads: a block of 4096 with 16 bits and 2 channels
            // gives 16384. A refill larger than the whole file is rejected.
            const s64 bytesPerRefill = static_cast<s64>(block) * (bits / 8) * ch;
            if (ch == 0 || block == 0 || bytesPerRefill > length) return;
            // The rate is stored as s32, so larger values fail the parse.
            if (rate > 0x7fffffff) return;
            channels = ch;
            sampleRate = static_cast<s32>(rate);
            bitsPerSample = bits;
            blockLength = static_cast<s32>(block);
            haveFormat = true;
            // The fixed fields just read take 24 bytes, which a size of 16 covers. A larger size
            // carries size - 16 extra bytes to skip, so a size of 20 seeks to payload + 28.
            if (size != 16) {
                const s64 next = payload + 24 + (static_cast<s64>(size) - 16);
                if (next > length || !fs::seek(file, static_cast<s32>(next), fs::ORIGIN_BEGIN)) return;
            }
        } else if (std::memcmp(id, "data", 4) == 0) {
            // A data chunk that comes before the format chunk fails the parse.
            if (!haveFormat) return;
            dataStart = static_cast<s32>(payload);
            // The frame count comes from the chunk size: 8000 bytes of 2 channels at 16 bits give
            // 2000 frames. Counts above the s32 maximum are clamped.
            const u32 frames = size / static_cast<u32>(channels * (bitsPerSample / 8));
            frameCount = frames > 0x7fffffffu ? 0x7fffffff : static_cast<s32>(frames);
            blocks.assign(static_cast<size_t>(channels), Block());
            for (Block& b : blocks) b.bytes.resize(static_cast<size_t>(blockLength) * (bitsPerSample / 8));
            // Returning here leaves the file at the first data byte, where the first refill reads.
            return;
        } else {
            const s64 next = payload + size;
            if (next > length || !fs::seek(file, static_cast<s32>(next), fs::ORIGIN_BEGIN)) return;
        }
    }
}

s32 WiiveDecoder::getSampleFormat() { return bitsPerSample == 8 ? FORMAT_U8 : FORMAT_S16; }

// Each refill reads one block per channel, back to back in channel order. A short read at the end
// of the file leaves that channel's bytesLeft smaller, and a failed read leaves it at zero.
// framesLeft is set to a full block either way, so read produces silence for the missing samples.
bool WiiveDecoder::refillBlocks() {
    if (fs::getPosition(file) >= fs::getLength(file)) return false;
    for (Block& b : blocks) {
        const s32 got = fs::read(file, b.bytes.data(), static_cast<s32>(b.bytes.size()));
        b.bytesLeft = got > 0 ? got : 0;
        b.cursor = 0;
    }
    framesLeft = blockLength;
    return true;
}

s32 WiiveDecoder::read(s32 format, const DecoderOutput& out, s32 frames) {
    if (channels == 0 || !out.valid() || frames <= 0) return 0;
    const s32 bytes = bitsPerSample / 8;
    const SampleConverter* converter = getSampleConverter(getSampleFormat(), format);
    // Channels beyond those out holds are still decoded, so their cursors keep advancing, but they
    // are not written.
    const s32 written = out.channels < channels ? out.channels : channels;
    s32 frame = 0;
    for (; frame < frames; ++frame) {
        if (framesLeft == 0 && !refillBlocks()) break;
        for (s32 c = 0; c < channels; ++c) {
            Block& b = blocks[static_cast<size_t>(c)];
            // A channel whose bytes ran out plays silence.
            u8 u8Sample = 128;
            s16 s16Sample = 0;
            if (b.bytesLeft >= bytes) {
                const u8* p = b.bytes.data() + b.cursor;
                // 16-bit samples are big-endian: the bytes 0x12, 0x34 give 0x1234.
                if (bytes == 1)
                    u8Sample = p[0];
                else
                    s16Sample = static_cast<s16>((p[0] << 8) | p[1]);
                b.cursor += bytes;
                b.bytesLeft -= bytes;
            }
            if (c < written) {
                if (bytes == 1)
                    out.put(converter, &u8Sample, 0, frame, c);
                else
                    out.put(converter, &s16Sample, 0, frame, c);
            }
        }
        --framesLeft;
    }
    // This is the number of frames produced, which is fewer than asked only when the data ran out.
    return frame;
}

bool WiiveDecoder::rewind() {
    // Rewinding succeeds only once the file position has reached the end of the file. framesLeft
    // of 0 then forces a refill from the first data byte on the next read.
    if (channels == 0 || fs::getPosition(file) != fs::getLength(file)) return false;
    if (!fs::seek(file, dataStart, fs::ORIGIN_BEGIN)) return false;
    framesLeft = 0;
    return true;
}

} // namespace qx::audio::codec::wiive
