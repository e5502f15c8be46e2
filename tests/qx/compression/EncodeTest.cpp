// Encoders: exact output for small inputs, the LZ search against a plain
// model of it, and round trips through the bounded decoders.
#include <gtest/gtest.h>

#include <string>

#include "qx/compression/Compression.h"
#include "tests/qx/compression/Fixtures.h"

namespace qx::compression {
namespace {

using namespace test;

// Encodes with the given encoder into a destination of exactly size + 4
// bytes; answers the block cut to the returned size (empty when 0).
template <typename Encode>
Bytes encode(const Bytes& in, Encode fn) {
    Bytes out(in.size() + 4);
    const u32 n = fn(in.data(), u32(in.size()), out.data());
    out.resize(n);
    return out;
}

Bytes lz(const Bytes& in, bool extended = false) {
    return encode(in, [&](const void* s, u32 n, void* d) { return compressLZ(s, n, d, extended); });
}
Bytes rl(const Bytes& in) { return encode(in, compressRL); }
Bytes huffman(const Bytes& in, bool fourBit) {
    return encode(in, [&](const void* s, u32 n, void* d) { return compressHuffman(s, n, d, fourBit); });
}

Bytes decoded(const Bytes& blk) {
    Bytes out(getUncompressedSize(blk.data()));
    EXPECT_EQ(uncompress(blk.data(), blk.size(), out.data(), out.size()), Result::Ok);
    return out;
}

TEST(CompressionEncodeRL, ExactTokens) {
    EXPECT_TRUE(rl(text("aaa")).empty()); // would not be smaller
    EXPECT_EQ(rl(repeat('v', 200)), block(0x30, 200, "FF 76 | C3 76"));
    EXPECT_EQ(rl(text("abcd") + repeat('x', 40)), block(0x30, 44, "03 61 62 63 64 | A5 78"));
    // Literal runs stop at 128 bytes.
    Bytes distinct(130);
    for (int i = 0; i < 130; ++i)
        distinct[i] = u8(i);
    const Bytes in = distinct + repeat(0, 200);
    const Bytes out = rl(in);
    ASSERT_GE(out.size(), 4u + 129 + 2);
    EXPECT_EQ(out[4], 0x7F);
    EXPECT_EQ(out[4 + 129], 0x01);
    EXPECT_EQ(decoded(out), in);
}

TEST(CompressionEncodeLZ, ExactOutputShapes) {
    // A run: two literals, a distance-2 reference, then the oldest (farthest) equal match.
    EXPECT_EQ(lz(repeat('a', 40)), block(0x10, 40, "30 | 61 61 | F0 01 | F0 13 | 61 61"));
    // Four equal bytes are four literals; abab... is one distance-2 reference.
    EXPECT_EQ(lz(text("aaaabcdcdcdcdcdcdcdcdcdcdcdcd")),
              block(0x10, 29, "01 | 61 61 61 61 62 63 64 | F0 01 | 80 | 10 13"));
    EXPECT_EQ(lz(text("abababab") + repeat('x', 20)), block(0x10, 28, "24 | 61 62 | 30 01 | 78 78 | F0 01"));
    EXPECT_TRUE(lz(text("aaaaa")).empty());
}

TEST(CompressionEncodeLZ, ExtendedLengthForms) {
    struct Case {
        size_t run;
        const char* body;
    } cases[] = {
        {2 + 16, "20 | 61 61 | F0 01"},
        {2 + 17, "20 | 61 61 | 00 00 01"},
        {2 + 272, "20 | 61 61 | 0F F0 01"},
        {2 + 273, "20 | 61 61 | 10 00 00 01"},
        {2 + 65808, "20 | 61 61 | 1F FF F0 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        EXPECT_EQ(lz(repeat('a', c.run), true), block(0x11, u32(c.run), c.body));
    }
}

TEST(CompressionEncode, IncompressibleInputsAnswerZero) {
    Bytes distinct(128);
    for (int i = 0; i < 128; ++i)
        distinct[i] = u8(i * 37);
    EXPECT_TRUE(lz(distinct).empty());
    EXPECT_TRUE(lz(distinct, true).empty());
    EXPECT_TRUE(rl(distinct).empty());
    EXPECT_TRUE(lz(Bytes{}).empty());
    EXPECT_TRUE(rl(Bytes{}).empty());
}

TEST(CompressionEncode, ExtendedHeaderFrom16MiB) {
    const Bytes in(0x1000000, 0);
    const Bytes out = lz(in, true);
    ASSERT_GT(out.size(), 8u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), hex("11 00 00 00 | 00 00 00 01"));
    EXPECT_EQ(decoded(out), in);

    Bytes stored(in.size() + 8);
    EXPECT_EQ(storeUncompressed(in.data(), u32(in.size()), stored.data()), 0x1000000u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), hex("00 00 00 00 | 00 00 00 01"));
}

TEST(CompressionEncode, StoredBlock) {
    Bytes out(7);
    EXPECT_EQ(storeUncompressed("abc", 3, out.data()), 3u);
    EXPECT_EQ(out, block(0x00, 3, "61 62 63"));
}

// The LZ search as a plain walk over every window position, oldest first,
// with the encoder's token and size rules; the real encoder must match it.
Bytes lzModel(const Bytes& in, bool extended) {
    const u32 size = u32(in.size());
    Bytes out(size + 4, 0);
    out[0] = extended ? 0x11 : 0x10;
    out[1] = u8(size);
    out[2] = u8(size >> 8);
    out[3] = u8(size >> 16);
    u32 op = 4, p = 0;
    const u32 maxLength = extended ? 65808 : 18;
    while (p < size) {
        const u32 flagAt = op++;
        u32 flags = 0;
        int tokens = 0;
        for (; tokens < 8 && p < size; ++tokens) {
            u32 best = 0, bestDistance = 0;
            const u32 rest = size - p;
            if (rest >= 3) {
                for (u32 c = p > 4096 ? p - 4096 : 0; p - c >= 2; ++c) {
                    if (in[c] != in[p] || in[c + 1] != in[p + 1] || in[c + 2] != in[p + 2])
                        continue;
                    u32 length = 3;
                    while (length < rest && length < maxLength && in[c + length] == in[p + length])
                        ++length;
                    if (length > best) {
                        best = length;
                        bestDistance = p - c;
                    }
                    if (best == maxLength || best == rest)
                        break;
                }
            }
            if (best < 3) {
                if (op + 1 >= size)
                    return {};
                flags <<= 1;
                out[op++] = in[p++];
                continue;
            }
            if (op + 2 >= size)
                return {};
            flags = flags << 1 | 1;
            const u32 d = bestDistance - 1;
            if (!extended) {
                out[op++] = u8((best - 3) << 4 | d >> 8);
            } else if (best <= 16) {
                out[op++] = u8((best - 1) << 4 | d >> 8);
            } else if (best <= 272) {
                out[op++] = u8((best - 17) >> 4);
                out[op++] = u8(((best - 17) & 0xF) << 4 | d >> 8);
            } else {
                out[op++] = u8(0x10 | (best - 273) >> 12);
                out[op++] = u8((best - 273) >> 4);
                out[op++] = u8(((best - 273) & 0xF) << 4 | d >> 8);
            }
            out[op++] = u8(d);
            p += best;
        }
        out[flagAt] = u8(flags << (8 - tokens));
    }
    out.resize(op);
    return out;
}

std::string sampleText(size_t size) {
    static const char* words[] = {"the ", "level ", "egg ", "Pib ", "walks ", "along ", "a ", "bridge ",
                                  "and ", "crate ", "teleport ", "over ", "\n", "switch ", "brick "};
    std::string s;
    u32 state = 7;
    while (s.size() < size) {
        state = state * 1103515245u + 12345u;
        s += words[(state >> 16) % 15];
    }
    s.resize(size);
    return s;
}

TEST(CompressionEncodeLZ, MatchesThePlainSearch) {
    // Many short runs of few values, more runs than the encoder keeps slots
    // for, between runs of a value seen only at both ends.
    const Bytes ends = repeat(9, 5) + text("ab") + repeat(9, 4) + text("cd") + repeat(9, 6);
    Bytes shortRuns = ends + repeat(9, 7) + text("z");
    for (u32 state = 5, value = 0; shortRuns.size() < 20000;) {
        state = state * 1103515245u + 12345u;
        value = (value + 1 + (state >> 20) % 4) % 5;
        shortRuns.insert(shortRuns.end(), 3 + (state >> 16) % 2, u8(value));
    }
    shortRuns = shortRuns + repeat(9, 7) + text("z") + ends + text("xyz") + ends;
    // Runs of few values, often ended by one of a few other bytes.
    Bytes endedRuns;
    for (u32 state = 1; endedRuns.size() < 12000;) {
        auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
        const u32 value = next() % 3, length = 3 + next() % 5;
        endedRuns.insert(endedRuns.end(), length, u8(value));
        if (next() % 3 == 0)
            endedRuns.push_back(u8(10 + next() % 3));
    }
    const Bytes inputs[] = {levelLike(9000, 3), text(sampleText(9000)), repeat(7, 300) + levelLike(5000, 9),
                            shortRuns, endedRuns};
    for (const Bytes& in : inputs) {
        for (bool extended : {false, true}) {
            SCOPED_TRACE(extended);
            const Bytes expected = lzModel(in, extended);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(lz(in, extended), expected);
        }
    }
}

TEST(CompressionEncode, RoundTripsThroughTheBoundedDecoders) {
    const Bytes inputs[] = {levelLike(70000, 5), text(sampleText(50000)), repeat(1, 5000)};
    for (const Bytes& in : inputs) {
        for (const Bytes& blk : {lz(in), lz(in, true), rl(in), huffman(in, false), huffman(in, true)}) {
            if (blk.empty())
                continue; // run-length on text does not pay
            EXPECT_LT(blk.size(), in.size());
            EXPECT_EQ(decoded(blk), in);
        }
    }
}

TEST(CompressionEncodeHuffman, ExactOutputForTwoSymbols) {
    // a 5 times, b 3 times: b is the smaller, so the left child (code 0).
    // Table: size byte 1, root (both children symbols, offset 0), pair 'b' 'a'.
    // Codes of "abbaaaab": 1 0 0 1 1 1 1 0 = 0x9E per repetition.
    const Bytes in = text("abbaaaababbaaaababbaaaababbaaaab");
    EXPECT_EQ(huffman(in, false), block(0x28, 32, "01 C0 62 61 | 9E 9E 9E 9E"));
}

TEST(CompressionEncodeHuffman, TableIsPaddedToWholeWords) {
    // Three symbols: a table of 3 pairs padded to 4, so the size byte says 3.
    const Bytes in = text(std::string(40, 'a') + std::string(20, 'b') + std::string(20, 'c'));
    const Bytes out = huffman(in, false);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(Bytes(out.begin() + 10, out.begin() + 12), hex("00 00"));
    EXPECT_EQ(out.size() % 4, 0u);
    EXPECT_EQ(decoded(out), in);
}

TEST(CompressionEncodeHuffman, OddShapesRoundTrip) {
    // One symbol only; every byte value; a skewed count that makes a deep tree.
    Bytes skewed;
    u32 a = 1, b = 1;
    for (int s = 0; s < 22; ++s) {
        skewed.insert(skewed.end(), a, u8(s * 11));
        const u32 c = a + b;
        a = b;
        b = c;
    }
    Bytes all;
    for (int r = 0; r < 40; ++r)
        for (int v = 0; v < 256; ++v)
            all.push_back(u8(v * (r % 3 + 1) + (v < 16 ? 0 : r % 7)));
    const Bytes inputs[] = {repeat('z', 100), skewed, all, levelLike(20000, 11)};
    for (const Bytes& in : inputs) {
        for (bool fourBit : {false, true}) {
            SCOPED_TRACE(fourBit);
            const Bytes out = huffman(in, fourBit);
            if (out.empty())
                continue; // not smaller; the other inputs must pass
            EXPECT_EQ(decoded(out), in);
        }
    }
    EXPECT_FALSE(huffman(repeat('z', 100), false).empty());
    EXPECT_FALSE(huffman(skewed, false).empty());
    EXPECT_TRUE(huffman(Bytes{}, false).empty());
}

} // namespace
} // namespace qx::compression
