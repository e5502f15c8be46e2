/*
 * Walks a RIFF WAVE file's chunks, builds a format decoder for PCM or IMA ADPCM from the format
 * chunk, and stops at the first usable data chunk. The format decoder delivers whole blocks of
 * blockFrames frames, per channel or interleaved. WavDecoder::read converts whole blocks straight
 * from a bulk buffer and sends the remainder through a one-block leftover buffer. parse calls
 * readExtraFormat and readFact before setDataChunk, then isUsable and getBlockBufferSize. Without
 * a usable data chunk the format decoder is dropped and nothing is read.
 */
#include "qx/audio/codec/wav/WavDecoder.h"

#include "qx/fs/FileFunctions.h"

#include <algorithm>
#include <cstring>

namespace qx::audio::codec::wav {

namespace {

s32 clampToS32(u32 v) { return v > 0x7fffffffu ? 0x7fffffff : static_cast<s32>(v); }

bool seekTo(const fs::FilePtr& file, s64 position) {
    // Positions past the end are refused, so a corrupt chunk size ends parsing instead of seeking
    // beyond the file.
    if (position < 0 || position > fs::getLength(file)) return false;
    return fs::seek(file, static_cast<s32>(position), fs::ORIGIN_BEGIN);
}

// Where the chunk after one of `size` bytes at `payload` starts. RIFF pads
// odd-sized chunks with a zero byte; files written without it are read too.
s64 nextChunk(const fs::FilePtr& file, s64 payload, u32 size) {
    const s64 end = payload + size;
    // Example: a 7-byte chunk with payload at 100 ends at 107. If byte 107 is 0 and bytes 108..111
    // are printable, as a chunk id would be, the next chunk starts at 108.
    if ((size & 1) == 0 || !seekTo(file, end)) return end;
    u8 bytes[5];
    if (fs::read(file, bytes, 5) != 5 || bytes[0] != 0) return end;
    for (int i = 1; i < 5; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return end;
    return end + 1;
}

// The data was read to its end (the end of the file, or of the data chunk
// when other chunks follow it).
bool atEnd(const fs::FilePtr& file, bool dataDone) {
    return dataDone || fs::getPosition(file) == fs::getLength(file);
}

// The format tag named by an extensible format's sub-format identifier (a
// tag in the first two bytes of the standard base identifier), or 0. The file
// stands after the first 16 bytes of a format chunk of `size` bytes.
u16 extensibleSubFormat(const fs::FilePtr& file, u32 size) {
    static constexpr u8 kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    u16 extra = 0, samples = 0;
    u32 channelMask = 0;
    u8 guid[16];
    // 40 bytes are the 16 common ones, 2 for the extra size and 22 extensible ones.
    if (size < 40 || !fs::readU16(file, &extra) || extra < 22) return 0;
    if (!fs::readU16(file, &samples) || !fs::readU32(file, &channelMask) || fs::read(file, guid, 16) != 16) return 0;
    // The sample count and channel mask are read past but not used.
    if (std::memcmp(guid + 2, kBase, sizeof(kBase)) != 0) return 0;
    return static_cast<u16>(guid[0] | (guid[1] << 8));
}

} // namespace

// ---------------------------------------------------------------- PCM

void WavFormatDecoderPcm::setDataChunk(s32 dataSize) {
    // The data payload's start, kept for rewind.
    dataStart = fs::getPosition(file);
    const s32 bytes = format->bitsPerSample / 8;
    if (bytes <= 0 || format->channels <= 0) return;
    // Example: 16-bit stereo with blockAlign 4 and 1000 data bytes gives 500 samples, 250 frames,
    // and blocks of 2 samples or 1 frame.
    totalSamples = dataSize / bytes;
    totalFrames = totalSamples / format->channels;
    blockSamples = format->blockAlign / bytes;
    blockFrames = blockSamples / format->channels;
}

s32 WavFormatDecoderPcm::getSampleFormat() {
    // In WAV, 8-bit PCM is unsigned and 16-bit PCM is signed.
    if (format->bitsPerSample == 8) return FORMAT_U8;
    if (format->bitsPerSample == 16) return FORMAT_S16;
    return -1; // no converter knows it
}

s32 WavFormatDecoderPcm::getBlockBufferSize() {
    return blockFrames * format->channels * (format->bitsPerSample / 8);
}

bool WavFormatDecoderPcm::isUsable() {
    // WavDecoder::read divides by blockFrames, so a block must hold at least one frame.
    return (format->bitsPerSample == 8 || format->bitsPerSample == 16) && blockFrames >= 1;
}

s32 WavFormatDecoderPcm::readFrames(void* buffer, s32 blocks) {
    const s32 frameBytes = format->channels * (format->bitsPerSample / 8);
    // Capped by the frames left in the data chunk, so chunks after it are never read as audio.
    const s64 wanted = std::min<s64>(totalFrames - framesRead, static_cast<s64>(blocks) * blockFrames);
    if (wanted <= 0) return 0;
    const s32 got = fs::read(file, buffer, static_cast<s32>(wanted * frameBytes));
    if (got <= 0) return 0;
    // A trailing partial frame is read but not counted: 7 bytes of 16-bit stereo count as 1 frame.
    const s32 frames = got / frameBytes;
    framesRead += frames;
    return frames;
}

s32 WavFormatDecoderPcm::decodeBlocksInterleaved(void* buffer, s32 blocks) { return readFrames(buffer, blocks); }

s32 WavFormatDecoderPcm::decodeBlocksPerChannel(void** buffers, s32 blocks) {
    const s32 bytes = format->bitsPerSample / 8;
    const s32 channels = format->channels;
    // PCM is stored interleaved, so it is read whole into scratch and then split. Sample c of
    // frame f lands at byte f * bytes of buffers[c].
    scratch.resize(static_cast<size_t>(blocks) * getBlockBufferSize());
    const s32 frames = readFrames(scratch.data(), blocks);
    for (s32 f = 0; f < frames; ++f)
        for (s32 c = 0; c < channels; ++c)
            std::memcpy(static_cast<u8*>(buffers[c]) + static_cast<size_t>(f) * bytes,
                        scratch.data() + (static_cast<size_t>(f) * channels + c) * bytes, static_cast<size_t>(bytes));
    return frames;
}

bool WavFormatDecoderPcm::rewind() {
    if (!atEnd(file, framesRead >= totalFrames)) return false;
    if (!fs::seek(file, dataStart, fs::ORIGIN_BEGIN)) return false;
    framesRead = 0;
    return true;
}

// ---------------------------------------------------------------- IMA ADPCM

void WavFormatDecoderImaAdpcm::readExtraFormat(s32 extraSize) {
    u16 value = 0;
    // The first two extra bytes give the per-channel samples per block. The caller's seek skips
    // any further extra bytes.
    if (extraSize >= 2 && fs::readU16(file, &value)) samplesPerBlock = value;
    updateCounts();
}

void WavFormatDecoderImaAdpcm::readFact(s32 chunkSize) {
    u32 count = 0;
    // updateCounts runs after both the format and fact chunks, so the counts reflect whichever
    // arrived last.
    if (chunkSize >= 4 && fs::readU32(file, &count)) totalFrames = clampToS32(count);
    updateCounts();
}

// The samples-per-block value and the "fact" count are per channel: a
// 512-byte stereo block holds 505 frames.
void WavFormatDecoderImaAdpcm::updateCounts() {
    const s32 channels = format->channels;
    if (channels <= 0) return;
    blockFrames = samplesPerBlock;
    // Example: 1000 frames at 505 per block give (1000 + 504) / 505 = 2 blocks.
    totalSamples = static_cast<s32>(std::min<s64>(static_cast<s64>(totalFrames) * channels, 0x7fffffff));
    blockCount = samplesPerBlock > 0
                     ? static_cast<s32>((static_cast<s64>(totalFrames) + samplesPerBlock - 1) / samplesPerBlock)
                     : 0;
}

void WavFormatDecoderImaAdpcm::setDataChunk(s32) {
    // The chunk size is not needed, because the block and frame counts come from the format and
    // fact chunks.
    dataStart = fs::getPosition(file);
    states.assign(static_cast<size_t>(std::max(format->channels, 0)), ImaState());
    blockBytes.assign(static_cast<size_t>(std::max(format->blockAlign, 0)), 0);
}

bool WavFormatDecoderImaAdpcm::isUsable() {
    const s32 channels = format->channels;
    const s32 headerBytes = 4 * channels;
    if (samplesPerBlock <= 0 || blockFrames < 1 || format->blockAlign <= headerBytes) return false;
    // A block must hold the frames it claims: one in the header, eight per
    // group of four bytes per channel.
    const s32 groups = (format->blockAlign - headerBytes) / headerBytes;
    return blockFrames <= 1 + groups * 8;
}

s32 WavFormatDecoderImaAdpcm::decodeBlock(s16* const* out, s32 stride) {
    if (blockIndex >= blockCount) return 0;
    const s32 channels = format->channels;
    const bool last = blockIndex == blockCount - 1;
    s32 frames = blockFrames;
    // With 1000 frames at 505 per block, the last block holds 1000 % 505 = 495 frames.
    if (last && totalFrames % blockFrames != 0) frames = totalFrames % blockFrames;
    const s32 got = fs::read(file, blockBytes.data(), format->blockAlign);
    // Only the last block may come up short; a short earlier block ends decoding.
    if (got < format->blockAlign && !last) return 0;
    // The last block may be stored short: decode what it holds.
    const s32 headerBytes = 4 * channels;
    if (got < headerBytes) return 0;
    // Example: mono with 100 bytes read allows at most 1 + (96 / 4) * 8 = 193 frames.
    frames = std::min(frames, 1 + (got - headerBytes) / headerBytes * 8);
    ++blockIndex;
    for (s32 c = 0; c < channels; ++c) {
        const u8* h = blockBytes.data() + 4 * c;
        ImaState& s = states[static_cast<size_t>(c)];
        // Each channel's 4-byte header holds its first sample (little-endian) and the step index,
        // and its fourth byte is unused. That sample is output as frame 0.
        s.predictor = static_cast<s16>(h[0] | (h[1] << 8));
        s.index = clampImaIndex(h[2]);
        if (frames > 0) out[c][0] = static_cast<s16>(s.predictor);
    }
    for (s32 f = 1; f < frames; ++f) {
        // Later frames come in groups of 8, and each group holds 4 bytes per channel, channel by
        // channel, low nibble first. In stereo, frame 1 uses the low nibble of byte 8 for channel
        // 0 and of byte 12 for channel 1, and frame 9 starts the next group at byte 16.
        const s32 group = (f - 1) / 8;
        const s32 k = (f - 1) % 8;
        for (s32 c = 0; c < channels; ++c) {
            const u8 byte = blockBytes[static_cast<size_t>(headerBytes + group * headerBytes + c * 4 + k / 2)];
            const u8 code = (k & 1) ? (byte >> 4) : (byte & 0x0F);
            // stride is 1 for separate channel buffers and the channel count for interleaved
            // output.
            out[c][static_cast<size_t>(f) * stride] = decodeImaNibble(states[static_cast<size_t>(c)], code);
        }
    }
    return frames;
}

s32 WavFormatDecoderImaAdpcm::decodeBlocksPerChannel(void** buffers, s32 blocks) {
    const s32 channels = format->channels;
    std::vector<s16*> out(static_cast<size_t>(channels));
    s32 produced = 0;
    for (s32 b = 0; b < blocks; ++b) {
        // Each block is written after the frames already produced. A short block means the data
        // ended, so the loop stops.
        for (s32 c = 0; c < channels; ++c) out[static_cast<size_t>(c)] = static_cast<s16*>(buffers[c]) + produced;
        const s32 n = decodeBlock(out.data(), 1);
        produced += n;
        if (n < blockFrames) break;
    }
    return produced;
}

s32 WavFormatDecoderImaAdpcm::decodeBlocksInterleaved(void* buffer, s32 blocks) {
    const s32 channels = format->channels;
    std::vector<s16*> out(static_cast<size_t>(channels));
    s32 produced = 0;
    for (s32 b = 0; b < blocks; ++b) {
        for (s32 c = 0; c < channels; ++c)
            out[static_cast<size_t>(c)] = static_cast<s16*>(buffer) + static_cast<size_t>(produced) * channels + c;
        const s32 n = decodeBlock(out.data(), channels);
        produced += n;
        if (n < blockFrames) break;
    }
    return produced;
}

bool WavFormatDecoderImaAdpcm::rewind() {
    if (!atEnd(file, blockIndex >= blockCount)) return false;
    if (!fs::seek(file, dataStart, fs::ORIGIN_BEGIN)) return false;
    blockIndex = 0;
    return true;
}

// ---------------------------------------------------------------- WavDecoder

WavDecoder::WavDecoder(const std::string& path, s32 fileSystemId) {
    file = fs::open(path, fs::MODE_READ, fileSystemId);
    if (file) parse();
}

void WavDecoder::parse() {
    char id[4];
    u32 size = 0;
    // The RIFF size is read past but not used; chunks are followed until reading a chunk header
    // fails.
    if (fs::read(file, id, 4) != 4 || std::memcmp(id, "RIFF", 4) != 0) return;
    if (!fs::readU32(file, &size)) return;
    if (fs::read(file, id, 4) != 4 || std::memcmp(id, "WAVE", 4) != 0) return;
    for (;;) {
        if (fs::read(file, id, 4) != 4 || !fs::readU32(file, &size)) break;
        const s64 payload = fs::getPosition(file);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            u16 tag = 0, channels = 0, align = 0, bits = 0;
            u32 rate = 0, bytesPerSecond = 0;
            if (formatDecoder || size < 16) break; // a second or truncated format
            if (!fs::readU16(file, &tag) || !fs::readU16(file, &channels) || !fs::readU32(file, &rate) ||
                !fs::readU32(file, &bytesPerSecond) || !fs::readU16(file, &align) || !fs::readU16(file, &bits))
                break;
            if (channels == 0 || align == 0) break;
            if (tag == TAG_EXTENSIBLE) {
                // The real format tag sits in the sub-format identifier.
                tag = extensibleSubFormat(file, size);
                if (tag == 0 || !seekTo(file, payload + 16)) break;
            }
            // The format decoders keep this member's address, so it must stay in place for as long
            // as they exist.
            format = {tag, channels, clampToS32(rate), clampToS32(bytesPerSecond), align, bits};
            // PCM must be 8 or 16 bits; IMA ADPCM states 4 and never divides by it.
            if (tag == TAG_PCM && (bits == 8 || bits == 16))
                formatDecoder = std::make_unique<WavFormatDecoderPcm>(file, &format);
            else if (tag == TAG_IMA_ADPCM)
                formatDecoder = std::make_unique<WavFormatDecoderImaAdpcm>(file, &format);
            else
                break;
            if (size > 16) {
                u16 extra = 0;
                if (!fs::readU16(file, &extra)) break;
                extraFormatSize = static_cast<s16>(extra);
                formatDecoder->readExtraFormat(extra);
                // Skips whatever extra bytes readExtraFormat left unread.
                if (!seekTo(file, payload + 18 + extra)) break;
            }
        } else if (std::memcmp(id, "fact", 4) == 0) {
            // Without a format there is nothing to read it for.
            if (formatDecoder) formatDecoder->readFact(clampToS32(size));
            // The next chunk is found from payload, so it does not matter how much readFact
            // consumed.
            if (!seekTo(file, nextChunk(file, payload, size))) break;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!formatDecoder) break;
            formatDecoder->setDataChunk(clampToS32(size));
            // A data chunk whose format cannot be decoded ends parsing.
            if (!formatDecoder->isUsable()) break;
            const s32 blockBytes = formatDecoder->getBlockBufferSize();
            // The leftover block is one buffer split evenly between channels. Example: 16-bit
            // stereo PCM with one-frame blocks gives 4 bytes, 2 per channel.
            const s32 part = blockBytes / format.channels;
            leftover.assign(static_cast<size_t>(blockBytes), 0);
            leftoverChannels.resize(static_cast<size_t>(format.channels));
            for (s32 c = 0; c < format.channels; ++c)
                leftoverChannels[static_cast<size_t>(c)] = leftover.data() + static_cast<size_t>(c) * part;
            // The file is left at the start of the data payload.
            return; // the decoder is ready
        } else if (!seekTo(file, nextChunk(file, payload, size))) {
            break;
        }
    }
    formatDecoder.reset(); // no usable data: invalid
}

s32 WavDecoder::read(s32 targetFormat, const DecoderOutput& out, s32 frames, bool interleaved) {
    if (!formatDecoder || !out.valid() || frames <= 0) return 0;
    const SampleConverter* converter = getSampleConverter(formatDecoder->getSampleFormat(), targetFormat);
    const s32 fileChannels = format.channels;
    // File channels beyond the destination's are decoded but never delivered.
    const s32 channels = std::min(fileChannels, out.channels);
    const s32 blockFrames = formatDecoder->getBlockFrames();
    s32 delivered = 0;

    // Hands out frames still held from a block decoded by an earlier read, before anything new is
    // decoded.
    auto fromLeftover = [&] {
        for (; leftoverPosition < leftoverFrames && delivered < frames; ++leftoverPosition, ++delivered)
            for (s32 c = 0; c < channels; ++c)
                out.put(converter, leftoverChannels[static_cast<size_t>(c)], leftoverPosition, delivered, c);
    };
    fromLeftover();

    // Only whole blocks are decoded straight into bulk. Example: with 505-frame blocks, 1200
    // frames wanted and nothing held, 2 blocks give 1010 frames here.
    const s32 blocks = (frames - delivered) / blockFrames;
    if (blocks > 0) {
        const s32 blockBytes = formatDecoder->getBlockBufferSize();
        bulk.resize(static_cast<size_t>(blocks) * blockBytes);
        s32 got;
        if (interleaved) {
            got = formatDecoder->decodeBlocksInterleaved(bulk.data(), blocks);
            for (s32 f = 0; f < got; ++f)
                for (s32 c = 0; c < channels; ++c)
                    out.put(converter, bulk.data(), f * fileChannels + c, delivered + f, c);
        } else {
            // bulk is split into one equal region per file channel for the per-channel decode.
            const size_t part = bulk.size() / static_cast<size_t>(fileChannels);
            bulkChannels.resize(static_cast<size_t>(fileChannels));
            for (s32 c = 0; c < fileChannels; ++c)
                bulkChannels[static_cast<size_t>(c)] = bulk.data() + static_cast<size_t>(c) * part;
            got = formatDecoder->decodeBlocksPerChannel(bulkChannels.data(), blocks);
            for (s32 f = 0; f < got; ++f)
                for (s32 c = 0; c < channels; ++c)
                    out.put(converter, bulkChannels[static_cast<size_t>(c)], f, delivered + f, c);
        }
        delivered += got;
        // Fewer frames than asked means the data ended, so no leftover block is tried.
        if (got < blocks * blockFrames) return delivered; // end of the data
    }

    if (delivered < frames) {
        // The remainder comes from one more block decoded into the leftover buffer. In the
        // example, 190 of its 505 frames are delivered and 315 wait for the next read.
        const s32 got = formatDecoder->decodeBlocksPerChannel(leftoverChannels.data(), 1);
        leftoverFrames = std::max(got, 0);
        leftoverPosition = 0;
        fromLeftover();
    }
    return delivered;
}

s32 WavDecoder::readPerChannel(s32 targetFormat, void** buffers, s32 ch, s32 frames, s32 offset) {
    return read(targetFormat, DecoderOutput::perChannel(buffers, ch, offset), frames, false);
}

s32 WavDecoder::readInterleaved(s32 targetFormat, void* buffer, s32 ch, s32 frames, s32 offset) {
    return read(targetFormat, DecoderOutput::interleaved(buffer, ch, offset), frames, true);
}

bool WavDecoder::rewind() {
    if (!formatDecoder || !formatDecoder->rewind()) return false;
    // Otherwise frames held from before the rewind would be delivered first.
    leftoverFrames = 0;
    leftoverPosition = 0;
    return true;
}

} // namespace qx::audio::codec::wav
