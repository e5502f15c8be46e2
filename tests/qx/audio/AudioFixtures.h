#pragma once
// Writers of small audio files for tests: WIIV, QXADPCM, RIFF/WAVE (PCM and
// IMA ADPCM) and Ogg Vorbis (through libvorbisenc).
#include "qx/audio/codec/ImaAdpcm.h"
#include "qx/code/Types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef QX_AUDIO_FIXTURES_OGG
#include "tools/sfxgen/Sfx.h"
#endif

namespace qx::audio::test {

using Bytes = std::vector<u8>;

struct ByteWriter {
    Bytes bytes;
    ByteWriter& tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); return *this; }
    ByteWriter& u8v(u32 v) { bytes.push_back(static_cast<u8>(v)); return *this; }
    ByteWriter& u16le(u32 v) { u8v(v); return u8v(v >> 8); }
    ByteWriter& u32le(u32 v) { u16le(v & 0xFFFF); return u16le(v >> 16); }
    ByteWriter& raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
    ByteWriter& chunk(const char* id, const Bytes& payload) { return tag(id).u32le(static_cast<u32>(payload.size())).raw(payload); }
};

// A sine wave of `frames` 16-bit samples at `hz` cycles per `rate`.
inline std::vector<s16> sine(s32 frames, f64 hz = 440.0, s32 rate = 8000, f64 amplitude = 12000.0) {
    std::vector<s16> v(static_cast<size_t>(frames));
    for (s32 i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = static_cast<s16>(amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate));
    return v;
}

// ---------------------------------------------------------------- WIIV
struct WiiveSpec {
    s32 channels = 1;
    s32 rate = 8000;
    s32 bits = 16;
    s32 blockLength = 4;
    std::vector<std::vector<s32>> samples; // per channel; 8-bit values are unsigned
    char formatTag[2] = {'Q', 'X'};
    u32 version = 0x00010000;
    bool chunkBeforeFormat = false; // an unrelated chunk first
    u32 extraFormatBytes = 0;       // beyond the 24-byte format payload
    s32 declaredBlockLength = -1;   // the header's value when not -1
};

// Refills of one block per channel; the last refill is padded with silence.
inline Bytes wiiveFile(const WiiveSpec& s) {
    const size_t frames = s.samples.empty() ? 0 : s.samples[0].size();
    const s32 bytes = s.bits / 8;
    Bytes data;
    const size_t step = static_cast<size_t>(s.blockLength > 0 ? s.blockLength : 1);
    for (size_t start = 0; start < frames; start += step)
        for (s32 c = 0; c < s.channels; ++c)
            for (s32 i = 0; i < s.blockLength; ++i) {
                const size_t f = start + static_cast<size_t>(i);
                const auto& ch = s.samples[static_cast<size_t>(c)];
                const s32 v = f < ch.size() ? ch[f] : (bytes == 1 ? 128 : 0);
                if (bytes == 1) {
                    data.push_back(static_cast<u8>(v));
                } else { // big-endian
                    data.push_back(static_cast<u8>(v >> 8));
                    data.push_back(static_cast<u8>(v));
                }
            }
    ByteWriter fmt;
    fmt.bytes = {static_cast<u8>(s.formatTag[0]), static_cast<u8>(s.formatTag[1])};
    fmt.u16le(static_cast<u32>(s.channels)).u32le(static_cast<u32>(s.rate)).u32le(0).u16le(0)
        .u16le(static_cast<u32>(s.bits)).u32le(s.version)
        .u32le(static_cast<u32>(s.declaredBlockLength != -1 ? s.declaredBlockLength : s.blockLength));
    fmt.bytes.resize(fmt.bytes.size() + s.extraFormatBytes, 0xEE);
    ByteWriter w;
    w.tag("WIIV");
    if (s.chunkBeforeFormat) w.chunk("junk", Bytes{1, 2, 3});
    // The format chunk's size counts its payload less the last eight bytes.
    w.tag("fmt ").u32le(16 + s.extraFormatBytes).raw(fmt.bytes);
    w.chunk("data", data);
    return w.bytes;
}

// ---------------------------------------------------------------- QXADPCM
struct QXAdpcmFile {
    Bytes bytes;
    std::vector<std::vector<s16>> decoded; // what a decoder must deliver, per channel
};

inline QXAdpcmFile qxadpcmFile(const std::vector<std::vector<s16>>& pcm, s32 rate = 8000) {
    const u32 channels = static_cast<u32>(pcm.size());
    const u32 frames = channels ? static_cast<u32>(pcm[0].size()) : 0;
    ByteWriter w;
    w.bytes.assign({'Q', 'X', 'A', 'D', 'P', 'C', 'M', 0});
    w.u32le(frames).u32le(channels).u32le(static_cast<u32>(rate));
    std::vector<codec::ImaState> enc(channels), dec(channels);
    for (u32 c = 0; c < channels; ++c) w.u16le(0).u8v(0).u8v(0);
    QXAdpcmFile out;
    out.decoded.resize(channels);
    std::vector<u8> codes;
    for (u32 f = 0; f < frames; ++f)
        for (u32 c = 0; c < channels; ++c) {
            const u8 code = codec::encodeImaSample(enc[c], pcm[c][f]);
            codes.push_back(code);
            out.decoded[c].push_back(codec::decodeImaNibble(dec[c], code));
        }
    for (size_t i = 0; i < codes.size(); i += 2)
        w.u8v(codes[i] | ((i + 1 < codes.size() ? codes[i + 1] : 0) << 4));
    out.bytes = w.bytes;
    return out;
}

// ---------------------------------------------------------------- WAV
inline Bytes fmtChunk(u32 tag, u32 channels, u32 rate, u32 blockAlign, u32 bits, const Bytes* extra = nullptr) {
    ByteWriter w;
    w.u16le(tag).u16le(channels).u32le(rate).u32le(rate * blockAlign).u16le(blockAlign).u16le(bits);
    if (extra) w.u16le(static_cast<u32>(extra->size())).raw(*extra);
    return w.bytes;
}

struct Chunk {
    const char* id;
    Bytes payload;
};

inline Bytes riffWave(const std::vector<Chunk>& chunks) {
    ByteWriter body;
    body.tag("WAVE");
    for (const Chunk& c : chunks) body.chunk(c.id, c.payload);
    ByteWriter w;
    w.tag("RIFF").u32le(static_cast<u32>(body.bytes.size())).raw(body.bytes);
    return w.bytes;
}

inline Bytes pcm16Bytes(const std::vector<s16>& interleaved) {
    ByteWriter w;
    for (s16 v : interleaved) w.u16le(static_cast<u16>(v));
    return w.bytes;
}

inline Bytes wavPcm16(s32 channels, s32 rate, const std::vector<s16>& interleaved) {
    const u32 align = static_cast<u32>(channels) * 2;
    return riffWave({{"fmt ", fmtChunk(1, static_cast<u32>(channels), static_cast<u32>(rate), align, 16)},
                     {"data", pcm16Bytes(interleaved)}});
}

inline Bytes wavPcm8(s32 channels, s32 rate, const Bytes& interleaved) {
    return riffWave({{"fmt ", fmtChunk(1, static_cast<u32>(channels), static_cast<u32>(rate),
                                       static_cast<u32>(channels), 8)},
                     {"data", interleaved}});
}

// The extensible format chunk (tag 0xFFFE) naming `subFormat` in the
// standard base identifier; `samples` is its valid-bits or samples-per-block
// field.
inline Bytes extensibleFmtChunk(u32 subFormat, u32 channels, u32 rate, u32 blockAlign, u32 bits, u32 samples) {
    ByteWriter w;
    w.u16le(0xFFFE).u16le(channels).u32le(rate).u32le(rate * blockAlign).u16le(blockAlign).u16le(bits);
    w.u16le(22).u16le(samples).u32le(channels == 2 ? 3 : 4);
    w.u32le(subFormat).raw({0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return w.bytes;
}

// IMA ADPCM in WAV blocks of `blockFrames` frames per channel, laid out as
// sox and ffmpeg write it: each block starts with a 4-byte header per
// channel (first sample, step index), then groups of 4 bytes (8 samples) per
// channel in turn; the samples-per-block field and the "fact" count are per
// channel. The last block is stored whole (padded). `decoded` gets what a
// decoder must deliver, per channel.
struct ImaWav {
    Bytes bytes;
    std::vector<std::vector<s16>> decoded;
    u32 blockAlign = 0;
};

inline ImaWav wavIma(const std::vector<std::vector<s16>>& pcm, s32 blockFrames, bool extensible = false,
                     s32 rate = 8000) {
    const size_t channels = pcm.size();
    const size_t frames = pcm[0].size();
    const u32 groups = static_cast<u32>((blockFrames - 1 + 7) / 8);
    const u32 align = static_cast<u32>(channels) * (4 + groups * 4);
    ImaWav out;
    out.blockAlign = align;
    out.decoded.resize(channels);
    std::vector<codec::ImaState> enc(channels);
    Bytes data;
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockFrames)) {
        ByteWriter header;
        std::vector<Bytes> codes(channels);  // per channel, one nibble a byte
        for (size_t c = 0; c < channels; ++c) {
            // The encoder keeps its step index across blocks, as real ones do.
            codec::ImaState& e = enc[c];
            e.predictor = pcm[c][start];
            codec::ImaState dec = e;
            header.u16le(static_cast<u16>(pcm[c][start])).u8v(static_cast<u32>(e.index)).u8v(0);
            out.decoded[c].push_back(pcm[c][start]);
            for (s32 i = 1; i < blockFrames; ++i) {
                const size_t f = start + static_cast<size_t>(i);
                const u8 code = codec::encodeImaSample(e, f < frames ? pcm[c][f] : 0);
                codes[c].push_back(code);
                const s16 d = codec::decodeImaNibble(dec, code);
                if (f < frames) out.decoded[c].push_back(d);
            }
            codes[c].resize(groups * 8, 0);
        }
        data.insert(data.end(), header.bytes.begin(), header.bytes.end());
        for (u32 g = 0; g < groups; ++g)
            for (size_t c = 0; c < channels; ++c)
                for (u32 k = 0; k < 8; k += 2)
                    data.push_back(static_cast<u8>(codes[c][g * 8 + k] | (codes[c][g * 8 + k + 1] << 4)));
    }
    ByteWriter extra;
    extra.u16le(static_cast<u32>(blockFrames));
    ByteWriter fact;
    fact.u32le(static_cast<u32>(frames));
    const u32 ch = static_cast<u32>(channels);
    const Bytes fmt = extensible ? extensibleFmtChunk(17, ch, static_cast<u32>(rate), align, 4, static_cast<u32>(blockFrames))
                                 : fmtChunk(17, ch, static_cast<u32>(rate), align, 4, &extra.bytes);
    out.bytes = riffWave({{"fmt ", fmt}, {"fact", fact.bytes}, {"data", data}});
    return out;
}

struct ImaWavMono {
    Bytes bytes;
    std::vector<s16> decoded;
};

inline ImaWavMono wavImaMono(const std::vector<s16>& pcm, s32 blockFrames, s32 rate = 8000) {
    ImaWav w = wavIma({pcm}, blockFrames, false, rate);
    return {std::move(w.bytes), std::move(w.decoded[0])};
}

#ifdef QX_AUDIO_FIXTURES_OGG
// ---------------------------------------------------------------- Ogg
// Interleaved float samples as Ogg Vorbis (quality 0.3), through sfxgen's encoder.
inline Bytes oggFile(s32 channels, s32 rate, const std::vector<f32>& interleaved) {
    return tools::sfx::oggFile(interleaved, channels, rate, 0.3f);
}

// A quiet sine of `frames` frames in every channel.
inline Bytes oggSine(s32 channels, s32 rate, s32 frames) {
    std::vector<f32> v(static_cast<size_t>(frames * channels));
    for (s32 i = 0; i < frames; ++i)
        for (s32 c = 0; c < channels; ++c)
            v[static_cast<size_t>(i * channels + c)] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / rate);
    return oggFile(channels, rate, v);
}
#endif

} // namespace qx::audio::test
