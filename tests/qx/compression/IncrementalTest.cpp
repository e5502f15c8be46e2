// Incremental decoders fed in chunks, against the one-call decoders.
#include <gtest/gtest.h>

#include <functional>

#include "qx/compression/Compression.h"
#include "tests/qx/compression/Fixtures.h"

namespace qx::compression {
namespace {

using namespace test;

// One decoder kind behind a common shape.
struct Kind {
    const char* name;
    std::function<void(void* dest, u32 capacity)> init;
    // read returns a negative code on failure. Otherwise, as the tests check, a read of the header
    // returns the whole output size, each later read returns the bytes still to produce, and 0
    // means done.
    std::function<s32(const u8*, u32)> read;
    std::function<void(s32 forced)> force;
    std::function<bool()> finished;
    std::function<u8*()> written; // next byte the decoder writes
};

// Holds one default-constructed context per decoder; each Kind uses only its own member.
struct Contexts {
    ContextRL rl;
    ContextLZ lz;
    ContextHuffman huffman;
};

// Selects by the type bits passed in, which callers get by masking the first byte with 0xF0. The
// lambdas capture c by reference, so c must outlive the Kind.
Kind kindFor(u8 type, Contexts& c) {
    switch (type) {
    case TypeRL:
        return {"rl", [&](void* d, u32 n) { initContextRL(&c.rl, d, n); },
                [&](const u8* p, u32 n) { return readUncompressedRL(&c.rl, p, n); },
                [&](s32 f) { c.rl.forcedSize = f; }, [&] { return isFinishedRL(&c.rl); },
                [&] { return c.rl.destination; }};
    case TypeLZ:
        return {"lz", [&](void* d, u32 n) { initContextLZ(&c.lz, d, n); },
                [&](const u8* p, u32 n) { return readUncompressedLZ(&c.lz, p, n); },
                [&](s32 f) { c.lz.forcedSize = f; }, [&] { return isFinishedLZ(&c.lz); },
                [&] { return c.lz.destination; }};
    // Every other type lands here. The Huffman destination is reinterpreted as u8* so that
    // written() supports the same byte-offset arithmetic as the others.
    default:
        return {"huffman", [&](void* d, u32 n) { initContextHuffman(&c.huffman, d, n); },
                [&](const u8* p, u32 n) { return readUncompressedHuffman(&c.huffman, p, n); },
                [&](s32 f) { c.huffman.forcedSize = f; }, [&] { return isFinishedHuffman(&c.huffman); },
                [&] { return reinterpret_cast<u8*>(c.huffman.destination); }};
    }
}

// Compresses into room for the input plus 4 bytes, then trims to the returned length. A return of
// 0 gives an empty block, which callers assert against. The option goes to LZ and Huffman only.
Bytes encoded(const Bytes& in, u8 type, bool option) {
    Bytes out(in.size() + 4);
    u32 n = 0;
    if (type == TypeRL)
        n = compressRL(in.data(), u32(in.size()), out.data());
    else if (type == TypeLZ)
        n = compressLZ(in.data(), u32(in.size()), out.data(), option);
    else
        n = compressHuffman(in.data(), u32(in.size()), out.data(), option);
    out.resize(n);
    return out;
}

struct Sample {
    Bytes block;
    Bytes expected;
};

// Four hand-written blocks plus five encodings of the same 6000-byte level data. The second hand
// block, 65810 bytes of output, has no written expectation and takes one from the one-call decoder
// below.
std::vector<Sample> samples() {
    const Bytes level = levelLike(6000, 21);
    std::vector<Sample> out = {
        {block(0x30, 11, "02 61 62 63 | 84 78 | 00 7A"), text("abcxxxxxxxz")},
        {block(0x11, 65810, "20 | 61 62 | 1F FF F0 01"), {}},
        {block(0x28, 5, "02 80 61 C0 62 63 | 00 00 00 5A"), text("abcab")},
        {block(0x24, 2, "02 80 01 C0 02 03 | 00 00 00 58"), hex("21 13")},
    };
    for (u8 type : {TypeRL, TypeLZ, TypeHuffman})
        for (bool option : {false, true})
            if (!(type == TypeRL && option))
                out.push_back({encoded(level, type, option), level});
    for (Sample& s : out) {
        if (s.expected.empty()) { // the long reference: the one-call decoder's output
            s.expected.resize(getUncompressedSize(s.block.data()));
            uncompress(s.block.data(), s.block.size(), s.expected.data(), s.expected.size());
        }
    }
    return out;
}

TEST(CompressionIncremental, ChunksOfAnySizeMatchTheOneCallDecoder) {
    for (const Sample& s : samples()) {
        ASSERT_FALSE(s.block.empty());
        // 1 << 30 is larger than every block, so the whole body goes in one read after the header.
        for (u32 chunk : {1u, 3u, 7u, 64u, 1u << 30}) {
            Contexts c;
            Kind k = kindFor(s.block[0] & 0xF0, c);
            SCOPED_TRACE(std::string(k.name) + " chunk " + std::to_string(chunk));
            Bytes out(s.expected.size());
            k.init(out.data(), u32(out.size()));
            // The whole header first, then the rest chunk by chunk.
            const u32 header = s.block[1] | s.block[2] | s.block[3] ? 4 : 8;
            // A zero 24-bit size marks the 8-byte extended header. Since | binds before ?:,
            // block(0x11, 65810, ...), with size bytes 12 01 01, takes 4.
            s32 r = k.read(s.block.data(), header);
            EXPECT_EQ(r, s32(s.expected.size()));
            for (u32 at = header; at < s.block.size(); at += chunk) {
                EXPECT_FALSE(k.finished());
                const u32 n = u32(std::min<size_t>(chunk, s.block.size() - at));
                r = k.read(s.block.data() + at, n);
                ASSERT_GE(r, 0);
                // The answer is what is still to produce.
                EXPECT_EQ(size_t(r), s.expected.size() - size_t(k.written() - out.data()));
                if (r == 0)
                    break;
            }
            // r stays positive if the block ran out before the output was complete.
            EXPECT_EQ(r, 0);
            EXPECT_TRUE(k.finished());
            EXPECT_EQ(out, s.expected);
        }
    }
}

TEST(CompressionIncremental, HeaderFailures) {
    Contexts c;
    Bytes out(64);
    const Bytes lz = block(0x10, 10, "10 | 61 62 63 | 30 02 | 64");
    initContextLZ(&c.lz, out.data());
    // -1 comes from two of the four header bytes, an LZ parameter of 2, a block of another type,
    // and Huffman parameters 0 and 6.
    EXPECT_EQ(readUncompressedLZ(&c.lz, lz.data(), 2), -1); // header cut
    initContextLZ(&c.lz, out.data());
    EXPECT_EQ(readUncompressedLZ(&c.lz, block(0x12, 10, "").data(), 4), -1);
    initContextRL(&c.rl, out.data());
    EXPECT_EQ(readUncompressedRL(&c.rl, lz.data(), 4), -1);
    initContextHuffman(&c.huffman, out.data());
    EXPECT_EQ(readUncompressedHuffman(&c.huffman, block(0x20, 4, "").data(), 4), -1);
    initContextHuffman(&c.huffman, out.data());
    EXPECT_EQ(readUncompressedHuffman(&c.huffman, block(0x26, 4, "").data(), 4), -1);
    // Larger than the destination given to init.
    initContextLZ(&c.lz, out.data(), 9);
    // A block of 10 bytes into a destination of 9 gives -2.
    EXPECT_EQ(readUncompressedLZ(&c.lz, lz.data(), u32(lz.size())), -2);
    // Null arguments.
    EXPECT_EQ(readUncompressedLZ(nullptr, lz.data(), 4), 0);
    // A null context or null input gives 0 rather than an error code, and a null context counts as
    // finished.
    EXPECT_EQ(readUncompressedLZ(&c.lz, nullptr, 4), 0);
    EXPECT_TRUE(isFinishedLZ(nullptr));
    EXPECT_TRUE(isFinishedRL(nullptr));
    EXPECT_TRUE(isFinishedHuffman(nullptr));
}

TEST(CompressionIncremental, BodyFailures) {
    struct Case {
        const char* name;
        Bytes block;
        s32 expected;
    } cases[] = {
        {"rl run past the end", block(0x30, 4, "84 78"), -4},
        {"lz reference past the end", block(0x10, 4, "40 | 61 | 00 01"), -5},
        {"lz reference longer than what remains", block(0x10, 4, "40 | 61 | F0 00"), -4},
        {"huffman child outside the table", block(0x28, 4, "01 C5 61 62 | 00 00 00 00"), -5},
        {"huffman 4-bit table too large", block(0x24, 4, "10 C0 61 62"), -5},
        {"trailing data", block(0x30, 4, "81 09") + repeat(0, 33), -3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Contexts c;
        Kind k = kindFor(t.block[0] & 0xF0, c);
        Bytes out(getUncompressedSize(t.block.data()));
        k.init(out.data(), u32(out.size()));
        EXPECT_EQ(k.read(t.block.data(), u32(t.block.size())), t.expected);
    }
    // 32 bytes left over are still accepted.
    Contexts c;
    Bytes out(4);
    initContextRL(&c.rl, out.data());
    const Bytes ok = block(0x30, 4, "81 09") + repeat(0, 32);
    // With 33 trailing zero bytes the read gives -3 and with 32 it gives 0, so up to 32 bytes
    // after the block are tolerated.
    EXPECT_EQ(readUncompressedRL(&c.rl, ok.data(), u32(ok.size())), 0);
}

TEST(CompressionIncremental, ForcedSizeTakesTheFirstBytes) {
    const Bytes level = levelLike(3000, 4);
    for (u8 type : {TypeRL, TypeLZ, TypeHuffman}) {
        Contexts c;
        Kind k = kindFor(type, c);
        SCOPED_TRACE(k.name);
        const Bytes blk = encoded(level, type, type == TypeLZ);
        ASSERT_FALSE(blk.empty());
        for (s32 forced : {1, 5, 1001}) {
            // Eight spare bytes filled with 0xEE show whether anything is written past the forced
            // size.
            Bytes out(u32(forced) + 8, 0xEE);
            // init resets the reused context before each forced size. Capacity 0 is passed here,
            // yet the read still succeeds once a forced size is set.
            k.init(out.data(), 0);
            k.force(forced);
            EXPECT_EQ(k.read(blk.data(), u32(blk.size())), 0); // leftovers allowed
            EXPECT_EQ(Bytes(out.begin(), out.begin() + forced), Bytes(level.begin(), level.begin() + forced));
            EXPECT_EQ(out[u32(forced)], 0xEE);
        }
    }
}

TEST(CompressionBits, FieldsAndPackedArrays) {
    u8 data[4] = {0xB6, 0, 0, 0}; // 1011 0110
    // 0xB6 >> 1 is 0x5B, whose low 3 bits are 011. The arguments are byte 0, bit offset 1 from the
    // least significant bit, and width 3.
    EXPECT_EQ(getBits(data, 0, 1, 3), 0b011);
    EXPECT_EQ(getBits(data, 0, 4, 4), 0xB);
    setBits(data, 0, 1, 3, 0b100);
    EXPECT_EQ(data[0], 0xB8);
    setBits(data, 1, 6, 2, 0x7); // not masked: bits above the field follow
    // 0x7 << 6 is 0x1C0; its low byte, 0xC0, lands in byte 1.
    EXPECT_EQ(data[1], 0xC0);

    // 5-bit values crossing byte boundaries, then a 32-bit one.
    u8 packed[8] = {};
    const u32 values[] = {31, 0, 17, 9, 30, 1};
    // Six 5-bit values take 30 bits across bytes 0 to 3, and elements 1, 3 and 4 cross a byte
    // boundary.
    for (s32 i = 0; i < 6; ++i)
        setPackedValue(packed, 5, i, values[i] | 0x20); // bits above the width are dropped
    for (s32 i = 0; i < 6; ++i)
        EXPECT_EQ(getPackedValue(packed, 5, i), values[i]);
    EXPECT_EQ(packed[0], 0x1F); // element 0 in the low bits of byte 0
    u8 wide[8] = {};
    setPackedValue(wide, 32, 1, 0xDEADBEEF);
    EXPECT_EQ(getPackedValue(wide, 32, 1), 0xDEADBEEFu);
    // Element 1, 32 bits wide, starts at byte 4 with its least significant byte first.
    EXPECT_EQ(wide[4], 0xEF);
}

} // namespace
} // namespace qx::compression
