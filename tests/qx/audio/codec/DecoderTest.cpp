/*
 * Tests the WIIV, QXADPCM, WAV and Ogg decoders against files built in memory by the fixture
 * writers; the define above the include turns on the fixture's Ogg writers. Each test stores bytes
 * in a memory file system and opens a decoder by path and the test id. It then checks the header
 * getters, reads through readInterleaved or readPerChannel, and compares against samples the
 * fixtures predict. A refused file shows as zero channels, and reads from it return zero frames.
 */
#define QX_AUDIO_FIXTURES_OGG
#include "tests/qx/audio/AudioFixtures.h"

#include "qx/audio/codec/ogg/OggDecoder.h"
#include "qx/audio/codec/qxadpcm/QXAdpcmDecoder.h"
#include "qx/audio/codec/wav/WavDecoder.h"
#include "qx/audio/codec/wiive/WiiveDecoder.h"
#include "qx/fs/MemoryFileSystem.h"

#include <gtest/gtest.h>

using namespace qx::audio;
using namespace qx::audio::codec;
using namespace qx::audio::test;

namespace {

// Each test gets its own memory file system, so files added by one test are not seen by another.
struct Decoders : ::testing::Test {
    std::shared_ptr<qx::fs::MemoryFileSystem> fs = qx::fs::MemoryFileSystem::create();
    s32 id = qx::fs::MemoryFileSystem::TEST_ID;
    void add(const std::string& path, const Bytes& bytes) { fs->addFile(path, bytes); }
};

// Reads `chunk` frames at a time and stops at the first short read; for example 301 frames in
// chunks of 33 take nine full reads (297) and one of 4. If the frames run out on a chunk boundary,
// a final read returns 0 and ends the loop.
std::vector<s16> readAllS16(Decoder& d, s32 channels, s32 chunk = 64) {
    std::vector<s16> out;
    std::vector<s16> buf(static_cast<size_t>(chunk * channels));
    for (;;) {
        // Only n * channels samples of the buffer are copied, since the rest may hold stale data
        // from an earlier read; the last argument 0 is the frame offset into the output.
        const s32 n = d.readInterleaved(FORMAT_S16, buf.data(), channels, chunk, 0);
        out.insert(out.end(), buf.begin(), buf.begin() + n * channels);
        if (n < chunk) return out;
    }
}

} // namespace

// The high 16 bits are the major number and the low 16 bits the minor, both printed in decimal:
// 0x000A gives "10".
TEST(DecoderBase, FormatVersion) {
    EXPECT_EQ(formatVersion(0x00010000), "1.0");
    EXPECT_EQ(formatVersion(0x0002000A), "2.10");
}

// ---------------------------------------------------------------- WIIV

TEST_F(Decoders, WiiveRejectsBadHeaders) {
    // Each case changes one field of an otherwise valid one-channel, four-sample spec, so a
    // refusal can be tied to that field.
    struct Case {
        const char* name;
        void (*change)(WiiveSpec&);
    } cases[] = {
        {"tag", [](WiiveSpec& s) { s.formatTag[0] = 'X'; }},
        {"bits", [](WiiveSpec& s) { s.bits = 24; }},
        {"version", [](WiiveSpec& s) { s.version = 0x00020000; }},
        {"no channels", [](WiiveSpec& s) { s.channels = 0; }},
        {"empty block", [](WiiveSpec& s) { s.blockLength = 0; }},
        {"block beyond the file", [](WiiveSpec& s) { s.declaredBlockLength = 100000; }},
    };
    // One path is added for every case; each decoder must report no channels and read nothing.
    for (const Case& c : cases) {
        WiiveSpec spec;
        spec.samples = {{1, 2, 3, 4}};
        c.change(spec);
        add("bad.wiive", wiiveFile(spec));
        wiive::WiiveDecoder d("bad.wiive", id);
        EXPECT_EQ(d.getChannelCount(), 0) << c.name;
        s16 out[4];
        EXPECT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 4, 0), 0) << c.name;
    }
    wiive::WiiveDecoder missing("missing.wiive", id);
    EXPECT_EQ(missing.getChannelCount(), 0);
}

TEST_F(Decoders, WiiveDecodesBigEndianAndUnsignedSamples) {
    WiiveSpec s16spec;
    s16spec.chunkBeforeFormat = true;
    s16spec.extraFormatBytes = 4;
    // With blocks of 4, the fifth sample opens a second refill padded with three zeros, giving 8
    // frames. The leading junk chunk and 4 extra format bytes must be skipped.
    s16spec.samples = {{0x1234, -2, 3, 4, 5}};
    add("a.wiive", wiiveFile(s16spec));
    wiive::WiiveDecoder d("a.wiive", id);
    ASSERT_EQ(d.getChannelCount(), 1);
    EXPECT_EQ(d.getSampleRate(), 8000);
    EXPECT_EQ(d.getFrameCount(), 8); // two refills of four
    EXPECT_EQ(d.getSampleFormat(), FORMAT_S16);
    s16 out[8] = {};
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 8, 0), 8);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[4], 5);

    WiiveSpec u8spec;
    u8spec.bits = 8;
    u8spec.channels = 2;
    u8spec.blockLength = 2;
    // Unsigned 8-bit values centre on 0x80: 0x80 gives 0.0, 0xFF gives 127/128 = 0.9921875 and
    // 0x00 gives -1.0.
    u8spec.samples = {{0x80, 0xFF}, {0x00, 0x40}};
    add("b.wiive", wiiveFile(u8spec));
    wiive::WiiveDecoder b("b.wiive", id);
    ASSERT_EQ(b.getChannelCount(), 2);
    f32 left[2], right[2];
    void* buffers[2] = {left, right};
    ASSERT_EQ(b.readPerChannel(FORMAT_FLOAT, buffers, 2, 2, 0), 2);
    EXPECT_FLOAT_EQ(left[0], 0.0f);
    EXPECT_FLOAT_EQ(left[1], 0.9921875f);
    EXPECT_FLOAT_EQ(right[0], -1.0f);
    ASSERT_TRUE(b.rewind());
    s16 mono[2];
    ASSERT_EQ(b.readInterleaved(FORMAT_S16, mono, 1, 2, 0), 2); // the second channel is dropped
    EXPECT_EQ(mono[0], 0);
    // As S16 an 8-bit value is shifted up eight bits after centring: (0xFF - 128) * 256 = 32512.
    EXPECT_EQ(mono[1], 32512);
}

TEST_F(Decoders, WiiveRewindsOnlyAtTheEnd) {
    WiiveSpec spec;
    spec.blockLength = 2;
    spec.samples = {{10, 20, 30, 40}};
    add("r.wiive", wiiveFile(spec));
    wiive::WiiveDecoder d("r.wiive", id);
    s16 out[8];
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 1, 0), 1);
    // After one of four frames the decoder is mid-stream, so rewind is refused and the next read
    // resumes at 20.
    EXPECT_FALSE(d.rewind());
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 4, 0), 3);
    EXPECT_EQ(out[0], 20);
    EXPECT_TRUE(d.rewind());
    // Starting at frame offset 1, the four frames fill out[1] through out[4] and out[0] is left
    // untouched.
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 6, 1), 4); // at frame offset 1
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[4], 40);
}

// ---------------------------------------------------------------- QXADPCM

TEST_F(Decoders, QXAdpcmDecodesRewindsAndRepeats) {
    // 301 mono codes pack into 151 bytes, the last with a zero high nibble; the fixture's expected
    // samples come from decoding the same codes.
    auto file = qxadpcmFile({sine(301)});
    add("m.qxadpcm", file.bytes);
    qxadpcm::QXAdpcmDecoder d("m.qxadpcm", id);
    ASSERT_EQ(d.getChannelCount(), 1);
    EXPECT_EQ(d.getFrameCount(), 301);
    EXPECT_EQ(d.getBitsPerSample(), 16);
    // Reads of an odd number of codes carry the pending high nibble along.
    const auto first = readAllS16(d, 1, 33);
    EXPECT_EQ(first, file.decoded[0]);
    // The first pass read to the end, so rewind succeeds, and a different chunk size must give the
    // same samples.
    ASSERT_TRUE(d.rewind());
    EXPECT_EQ(readAllS16(d, 1, 64), first);
}

TEST_F(Decoders, QXAdpcmStereoIntoMonoAndRewindMidway) {
    // Reading stereo into one channel drops the right channel, yet its decoding must advance too:
    // the per-channel read below expects right[i] to match decoded[1][i + 10].
    auto file = qxadpcmFile({sine(50, 300), sine(50, 900)});
    add("s.qxadpcm", file.bytes);
    qxadpcm::QXAdpcmDecoder d("s.qxadpcm", id);
    ASSERT_EQ(d.getChannelCount(), 2);
    s16 mono[10];
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, mono, 1, 10, 0), 10);
    EXPECT_FALSE(d.rewind());
    s16 left[40], right[40];
    void* buffers[2] = {left, right};
    ASSERT_EQ(d.readPerChannel(FORMAT_S16, buffers, 2, 40, 0), 40);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(mono[i], file.decoded[0][static_cast<size_t>(i)]);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(left[i], file.decoded[0][static_cast<size_t>(i + 10)]);
        EXPECT_EQ(right[i], file.decoded[1][static_cast<size_t>(i + 10)]);
    }
}

TEST_F(Decoders, QXAdpcmRejectsBadHeaders) {
    // Offset 7 is the magic's final byte and offset 12 the low byte of the channel count (8 magic
    // bytes plus 4 of frame count); with one channel, zeroing it leaves 0.
    auto good = qxadpcmFile({sine(8)}).bytes;
    Bytes badMagic = good;
    badMagic[7] = 'X';
    Bytes noChannels = good;
    noChannels[12] = 0;
    ByteWriter tooMany;
    tooMany.bytes.assign({'Q', 'X', 'A', 'D', 'P', 'C', 'M', 0});
    // 65 channels are refused even though the file is padded with room for 65 four-byte channel
    // headers and 40 bytes of codes.
    tooMany.u32le(1).u32le(65).u32le(8000);
    tooMany.bytes.resize(tooMany.bytes.size() + 65 * 4 + 40);
    for (const Bytes& b : {badMagic, noChannels, tooMany.bytes}) {
        add("x.qxadpcm", b);
        qxadpcm::QXAdpcmDecoder d("x.qxadpcm", id);
        EXPECT_EQ(d.getChannelCount(), 0);
    }
}

// ---------------------------------------------------------------- WAV

TEST_F(Decoders, WavPcmConvertsAndSkipsOtherChunks) {
    // Conversion to U8 keeps the high byte and adds 128: -32768 gives 0, 0 gives 128, 32767 gives
    // 255 and 256 gives 129. Eight data bytes at block align 4 make 2 frames, so the read returns
    // 2 of the 8 asked.
    Bytes data = pcm16Bytes({-32768, 0, 32767, 256});
    add("list.wav", riffWave({{"fmt ", fmtChunk(1, 2, 22050, 4, 16)},
                              {"LIST", Bytes{'I', 'N', 'F', 'O', 0, 0}},
                              {"data", data}}));
    wav::WavDecoder d("list.wav", id);
    ASSERT_EQ(d.getChannelCount(), 2);
    EXPECT_EQ(d.getSampleRate(), 22050);
    EXPECT_EQ(d.getFrameCount(), 2);
    u8 out[4];
    ASSERT_EQ(d.readInterleaved(FORMAT_U8, out, 2, 8, 0), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 129);

    // An odd-sized chunk, with its pad byte or without it.
    for (const Bytes& pad : {Bytes{'a', 'b', 'c', 0}, Bytes{'a', 'b', 'c'}}) {
        ByteWriter w;
        w.tag("WAVE").chunk("fmt ", fmtChunk(1, 1, 8000, 2, 16));
        // The size 3 is written by hand because chunk() would count the pad byte; both layouts
        // must still find the two frames of the data chunk.
        w.tag("LIST").u32le(3).raw(pad).chunk("data", pcm16Bytes({7, 8}));
        ByteWriter riff;
        riff.tag("RIFF").u32le(static_cast<u32>(w.bytes.size())).raw(w.bytes);
        add("odd.wav", riff.bytes);
        wav::WavDecoder odd("odd.wav", id);
        EXPECT_EQ(odd.getFrameCount(), 2) << pad.size();
    }

    // Conversion to S16 centres on 128 and shifts up eight bits: 0 gives -32768, 128 gives 0 and
    // 255 gives 32512.
    add("u8.wav", wavPcm8(1, 8000, Bytes{0, 128, 255}));
    wav::WavDecoder e("u8.wav", id);
    s16 left[3];
    void* buffers[1] = {left};
    ASSERT_EQ(e.readPerChannel(FORMAT_S16, buffers, 1, 3, 0), 3);
    EXPECT_EQ(left[0], -32768);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 32512);
}

TEST_F(Decoders, WavRejectsWhatItCannotDecode) {
    const Bytes data = pcm16Bytes({1, 2, 3, 4});
    ByteWriter fact;
    fact.u32le(4);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"float", riffWave({{"fmt ", fmtChunk(3, 1, 8000, 4, 32)}, {"data", data}})},
        {"24-bit PCM", riffWave({{"fmt ", fmtChunk(1, 1, 8000, 3, 24)}, {"data", data}})},
        {"no channels", riffWave({{"fmt ", fmtChunk(1, 0, 8000, 2, 16)}, {"data", data}})},
        {"no block align", riffWave({{"fmt ", fmtChunk(1, 1, 8000, 0, 16)}, {"data", data}})},
        {"4-bit PCM", riffWave({{"fmt ", fmtChunk(1, 1, 8000, 1, 4)}, {"data", data}})},
        {"data before fmt", riffWave({{"data", data}, {"fmt ", fmtChunk(1, 1, 8000, 2, 16)}})},
        {"no data", riffWave({{"fmt ", fmtChunk(1, 1, 8000, 2, 16)}})},
        {"IMA without samples per block",
         riffWave({{"fmt ", fmtChunk(17, 1, 8000, 256, 4)}, {"fact", fact.bytes}, {"data", data}})},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    // A refused file must report no channels and no frames, read nothing and refuse rewind.
    for (const auto& c : cases) {
        add("bad.wav", c.file);
        wav::WavDecoder d("bad.wav", id);
        EXPECT_EQ(d.getChannelCount(), 0) << c.name;
        EXPECT_EQ(d.getFrameCount(), 0) << c.name;
        s16 out[4];
        EXPECT_EQ(d.readInterleaved(FORMAT_S16, out, 1, 4, 0), 0) << c.name;
        EXPECT_FALSE(d.rewind()) << c.name;
    }

    // IMA blocks that claim more frames than their bytes hold.
    ByteWriter spb;
    // A mono 256-byte IMA block holds a 4-byte header and 252 bytes of nibbles, which is 1 + 504 =
    // 505 frames, so 2000 samples per block cannot fit.
    spb.u16le(2000);
    add("big.wav", riffWave({{"fmt ", fmtChunk(17, 1, 8000, 256, 4, &spb.bytes)},
                             {"fact", fact.bytes},
                             {"data", Bytes(256)}}));
    wav::WavDecoder big("big.wav", id);
    EXPECT_EQ(big.getChannelCount(), 0);

    // A "fact" before "fmt " is ignored.
    add("fact.wav", riffWave({{"fact", fact.bytes}, {"fmt ", fmtChunk(1, 1, 8000, 2, 16)}, {"data", data}}));
    wav::WavDecoder f("fact.wav", id);
    // The file is accepted despite the misplaced "fact", and the count is 4, the 8 data bytes at 2
    // bytes a frame.
    EXPECT_EQ(f.getFrameCount(), 4);
}

TEST_F(Decoders, WavImaReadsWholeBlocksAndKeepsTheRest) {
    const auto pcm = sine(2020); // four blocks of 505
    // For 505 frames a block needs (504 + 7) / 8 = 63 groups, so each mono block is 4 + 63 * 4 =
    // 256 bytes; 2020 frames make exactly four blocks.
    auto file = wavImaMono(pcm, 505);
    add("ima.wav", file.bytes);
    wav::WavDecoder d("ima.wav", id);
    ASSERT_EQ(d.getChannelCount(), 1);
    EXPECT_EQ(d.getFrameCount(), 2020);
    EXPECT_EQ(d.getSampleFormat(), FORMAT_S16);
    std::vector<s16> out(1000);
    // One whole block, then 495 frames of a second one; 10 stay.
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out.data(), 1, 1000, 0), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), file.decoded.begin()));
    std::vector<s16> left(1020);
    void* buffers[1] = {left.data()};
    // The 10 frames kept from the second block plus the third and fourth blocks give 1020.
    ASSERT_EQ(d.readPerChannel(FORMAT_S16, buffers, 1, 1020, 0), 1020);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), file.decoded.begin() + 1000));
    // The last block is a full one: 2020 is a multiple of 505.
    ASSERT_EQ(d.readInterleaved(FORMAT_S16, out.data(), 1, 1000, 0), 0);
    EXPECT_TRUE(d.rewind());
    EXPECT_EQ(readAllS16(d, 1, 300), file.decoded);
}

TEST_F(Decoders, WavImaShortLastBlock) {
    const auto pcm = sine(600);
    auto file = wavImaMono(pcm, 505);
    add("short.wav", file.bytes);
    wav::WavDecoder d("short.wav", id);
    // 600 frames are one block of 505 and 95 frames of a padded second block; the decoder must
    // stop at 600 and not emit the padding.
    EXPECT_EQ(readAllS16(d, 1, 128), file.decoded);
    EXPECT_EQ(file.decoded.size(), 600u);
}

TEST_F(Decoders, WavStereoImaAsSoxWritesIt) {
    // 505 frames per 512-byte stereo block, "fact" counting frames; three
    // whole blocks and a short last one.
    const std::vector<std::vector<s16>> pcm = {sine(1615, 440.0), sine(1615, 1000.0, 8000, 9000.0)};
    const auto file = wavIma(pcm, 505);
    // Two channels of a 4-byte header and 63 four-byte groups each give 2 * 256 = 512; 1615 is 3 *
    // 505 + 100.
    ASSERT_EQ(file.blockAlign, 512u);
    add("stereo.wav", file.bytes);
    wav::WavDecoder d("stereo.wav", id);
    ASSERT_EQ(d.getChannelCount(), 2);
    EXPECT_EQ(d.getFrameCount(), 1615);
    const std::vector<s16> got = readAllS16(d, 2, 100);
    ASSERT_EQ(got.size(), 2u * 1615u);
    s32 worst = 0;
    for (size_t f = 0; f < 1615; ++f)
        for (size_t c = 0; c < 2; ++c) {
            // Interleaved output puts frame f of channel c at f * 2 + c, and must match the
            // fixture's decoding exactly.
            ASSERT_EQ(got[f * 2 + c], file.decoded[c][f]) << "frame " << f << " channel " << c;
            if (f >= 32) worst = std::max(worst, std::abs(got[f * 2 + c] - pcm[c][f]));
        }
    EXPECT_LT(worst, 1200) << "past the encoder's first steps the decoding follows the source";

    // Per channel, across the block boundaries.
    ASSERT_TRUE(d.rewind());
    std::vector<s16> left(1615), right(1615);
    void* buffers[2] = {left.data(), right.data()};
    // One call spans all four blocks, so the per-channel path must also carry leftovers across
    // block boundaries.
    ASSERT_EQ(d.readPerChannel(FORMAT_S16, buffers, 2, 1615, 0), 1615);
    EXPECT_EQ(left, file.decoded[0]);
    EXPECT_EQ(right, file.decoded[1]);
}

TEST_F(Decoders, WavExtensibleFormatDecodesItsSubFormat) {
    const std::vector<s16> interleaved = {100, -100, 2000, -2000, 32767, -32768};
    const Bytes pcmData = pcm16Bytes(interleaved);
    const std::vector<std::vector<s16>> ima = {sine(600, 440.0), sine(600, 300.0)};
    const auto imaFile = wavIma(ima, 505, true);
    std::vector<s16> imaInterleaved;
    // Interleaves the two expected channels frame by frame to match readAllS16's output.
    for (size_t f = 0; f < 600; ++f) imaInterleaved.insert(imaInterleaved.end(), {imaFile.decoded[0][f], imaFile.decoded[1][f]});

    Bytes badGuid = extensibleFmtChunk(1, 2, 8000, 4, 16, 16);
    // Flipping a bit in the identifier's last byte leaves the sub-format number valid but the
    // identifier unknown.
    badGuid.back() ^= 1;
    Bytes shortExtension = extensibleFmtChunk(1, 2, 8000, 4, 16, 16);
    // Byte 16 of the format payload is the extension size, written as 22; 20 makes it too short.
    shortExtension[16] = 20;
    const struct {
        const char* name;
        Bytes file;
        std::vector<s16> expected;  // empty: refused
    } cases[] = {
        {"PCM", riffWave({{"fmt ", extensibleFmtChunk(1, 2, 8000, 4, 16, 16)}, {"data", pcmData}}), interleaved},
        {"IMA ADPCM", imaFile.bytes, imaInterleaved},
        {"float", riffWave({{"fmt ", extensibleFmtChunk(3, 2, 8000, 8, 32, 32)}, {"data", pcmData}}), {}},
        {"unknown identifier", riffWave({{"fmt ", badGuid}, {"data", pcmData}}), {}},
        {"extension too short", riffWave({{"fmt ", shortExtension}, {"data", pcmData}}), {}},
        {"chunk too short", riffWave({{"fmt ", fmtChunk(0xFFFE, 2, 8000, 4, 16)}, {"data", pcmData}}), {}},
    };
    for (const auto& c : cases) {
        add("ext.wav", c.file);
        wav::WavDecoder d("ext.wav", id);
        EXPECT_EQ(d.getChannelCount(), c.expected.empty() ? 0 : 2) << c.name;
        // A refused file reads as an empty vector, which is what an empty expected list stands
        // for.
        EXPECT_EQ(readAllS16(d, 2), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------- Ogg

TEST_F(Decoders, OggDecodesMonoIntoStereoWithSilenceAndRewinds) {
    add("tone.ogg", oggSine(1, 22050, 5000));
    ogg::OggDecoder d("tone.ogg", id);
    ASSERT_EQ(d.getChannelCount(), 1);
    EXPECT_EQ(d.getSampleRate(), 22050);
    EXPECT_EQ(d.getBitsPerSample(), 32);
    EXPECT_EQ(d.getSampleFormat(), FORMAT_FLOAT);
    // The frame count is reported as 0 for Ogg rather than the 5000 frames encoded.
    EXPECT_EQ(d.getFrameCount(), 0);
    // Prefilling with 7.0 shows that the second output channel is actually written with silence,
    // not left as it was.
    std::vector<f32> out(2000 * 2, 7.0f);
    ASSERT_EQ(d.readInterleaved(FORMAT_FLOAT, out.data(), 2, 2000, 0), 2000);
    f32 peak = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i * 2 + 1)], 0.0f);
        peak = std::max(peak, std::fabs(out[static_cast<size_t>(i * 2)]));
    }
    // The sine was encoded at amplitude 0.5, so a peak above 0.3 shows the first channel carries
    // the tone.
    EXPECT_GT(peak, 0.3f);
    EXPECT_FALSE(d.rewind()); // not at the end yet
    std::vector<s16> rest(10000);
    // 2000 of 5000 frames were read, so 3000 remain.
    EXPECT_EQ(d.readInterleaved(FORMAT_S16, rest.data(), 1, 10000, 0), 3000);
    ASSERT_TRUE(d.rewind());
    // The codec keeps its state across the rewind, so the last block of the
    // first pass overlaps into the second: no gap, a few frames more.
    const s32 again = d.readInterleaved(FORMAT_S16, rest.data(), 1, 10000, 0);
    EXPECT_GE(again, 5000);
    EXPECT_LE(again, 5000 + 2048);
}

TEST_F(Decoders, OggRejectsOtherData) {
    // 5000 bytes of one repeated value are not an Ogg stream, so the decoder reports no channels
    // and reads nothing; a missing file is refused the same way.
    add("bad.ogg", Bytes(5000, 0x42));
    ogg::OggDecoder d("bad.ogg", id);
    EXPECT_EQ(d.getChannelCount(), 0);
    f32 out[4];
    EXPECT_EQ(d.readInterleaved(FORMAT_FLOAT, out, 1, 4, 0), 0);
    ogg::OggDecoder missing("none.ogg", id);
    EXPECT_EQ(missing.getChannelCount(), 0);
}
