// One-call decoders on hand-made blocks, bounded and trusting.
#include <gtest/gtest.h>

#include "qx/compression/Compression.h"
#include "tests/qx/compression/Fixtures.h"

namespace qx::compression {
namespace {

using namespace test;

// Repeats unit and cuts to length, so pattern("ab", 583) ends in 'a'.
std::string pattern(const std::string& unit, size_t length) {
    std::string s;
    while (s.size() < length)
        s += unit;
    s.resize(length);
    return s;
}

struct Case {
    const char* name;
    Bytes block;
    Bytes expected;
};

// The two cases with empty blocks are filled in by allBlocks; all the others come from block(type,
// size, body), which builds the header.
std::vector<Case> handMadeBlocks() {
    return {
        {"stored", block(0x00, 3, "61 62 63"), text("abc")},
        {"rl literal, run, literal", block(0x30, 11, "02 61 62 63 | 84 78 | 00 7A"), text("abcxxxxxxxz")},
        {"rl longest tokens", {}, {}}, // built in allBlocks
        {"lz literals and one reference", block(0x10, 10, "10 | 61 62 63 | 30 02 | 64"), text("abcabcabcd")},
        {"lz eight literals then a block",
         block(0x10, 18, "00 | 61 62 63 64 65 66 67 68 | 80 | 50 07 | 69 6A"), text("abcdefghabcdefghij")},
        {"lz distance 1 repeats the last byte", block(0x10, 6, "40 | 61 | 20 00"), text("aaaaaa")},
        {"lz longest standard reference, farthest distance",
         {}, {}}, // built in allBlocks
        {"lz extended: 2, 3 and 4-byte references",
         block(0x11, 584, "3E | 61 62 | F0 01 | 00 00 01 | 0F F0 01 | 10 00 00 01 | 20 01 | 63"),
         text(pattern("ab", 583) + "c")},
        {"lz extended longest reference", block(0x11, 65810, "20 | 61 62 | 1F FF F0 01"), text(pattern("ab", 65810))},
        {"huffman 8-bit, two symbols", block(0x28, 8, "01 C0 61 62 | 00 00 00 61"), text("abbaaaab")},
        {"huffman 8-bit, size not a multiple of 4", block(0x28, 5, "02 80 61 C0 62 63 | 00 00 00 5A"), text("abcab")},
        {"huffman 4-bit, low nibble first", block(0x24, 2, "02 80 01 C0 02 03 | 00 00 00 58"), hex("21 13")},
        {"diff bytes", block(0x80, 4, "01 01 01 FF"), hex("01 02 03 02")},
        {"diff parameter 2 is bytes", block(0x82, 4, "01 01 01 FF"), hex("01 02 03 02")},
        {"diff 16-bit little-endian units", block(0x81, 4, "01 00 FF FF"), hex("01 00 00 00")},
        {"diff 16-bit odd size", block(0x81, 3, "01 00 02"), hex("01 00 03")},
        {"diff extended size", extendedBlock(0x80, 3, "05 05 05"), hex("05 0A 0F")},
        {"rl extended size", extendedBlock(0x30, 4, "81 09"), hex("09 09 09 09")},
    };
}

// Fills in the two cases whose bodies are easier to build in code.
std::vector<Case> allBlocks() {
    std::vector<Case> cases = handMadeBlocks();
    for (Case& c : cases) {
        // Cases are matched by name, so this name must stay in step with the one in handMadeBlocks
        // or the case keeps an empty block.
        if (std::string(c.name) == "rl longest tokens") {
            // 128 literals (token 7F), then a run of 130 (token FF).
            Bytes lits(128);
            for (int i = 0; i < 128; ++i)
                lits[i] = u8(i);
            // The announced size 258 is the 128 literals plus the run of 130.
            c.block = block(0x30, 258, "7F") + lits + hex("FF 41");
            c.expected = lits + repeat(0x41, 130);
        } else if (std::string(c.name) == "lz longest standard reference, farthest distance") {
            // 4096 bytes as literals, then an 18-byte reference 4096 back.
            Bytes data(4096);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = u8(i * 7 + i / 256);
            Bytes body;
            for (size_t i = 0; i < data.size(); i += 8) {
                // A flag byte of 0 before each group of 8 marks all eight as literals, so 4096
                // bytes take 512 groups.
                body.push_back(0);
                body.insert(body.end(), data.begin() + long(i), data.begin() + long(i) + 8);
            }
            c.block = block(0x10, 4096 + 18, "") + body + hex("80 | FF FF");
            // The 18-byte reference 4096 back starts at offset 0, so the output ends by repeating
            // the first 18 bytes.
            c.expected = data + Bytes(data.begin(), data.begin() + 18);
        }
    }
    return cases;
}

TEST(CompressionHeader, TypeAndSize) {
    const Bytes b = block(0x11, 0x123456, "");
    // The type is the high nibble, so the LZ block with parameter 1 (0x11) reports type 0x10.
    EXPECT_EQ(getCompressionType(b.data()), 0x10);
    EXPECT_EQ(getUncompressedSize(b.data()), 0x123456u);
    const Bytes ext = extendedBlock(0x20, 0x01000000, "");
    // The extended 8-byte header holds a size that 24 bits cannot: 0x01000000 is 16777216.
    EXPECT_EQ(getUncompressedSize(ext.data()), 16777216u);
    EXPECT_EQ(getCompressionType(nullptr), 0);
    EXPECT_EQ(getUncompressedSize(nullptr), 0u);

    BlockHeader h;
    EXPECT_EQ(readHeader(ext.data(), ext.size(), h), Result::Ok);
    EXPECT_EQ(h.type, 0x20);
    EXPECT_EQ(h.parameter, 0);
    EXPECT_EQ(h.size, 0x01000000u);
    EXPECT_EQ(h.headerSize, 8u);
    // An extended header needs 8 bytes and a plain one 4, so 7 and 3 bytes are both Truncated.
    EXPECT_EQ(readHeader(ext.data(), 7, h), Result::Truncated);
    EXPECT_EQ(readHeader(b.data(), 3, h), Result::Truncated);
}

TEST(CompressionDecode, HandMadeBlocksBoundedAndTrusting) {
    for (const Case& c : allBlocks()) {
        SCOPED_TRACE(c.name);
        // Exactly sized destination: the sanitizer build catches a write past it.
        Bytes out(c.expected.size());
        // The bounded form checks both lengths and answers a Result; the trusting form below takes
        // no lengths and must give the same bytes.
        ASSERT_EQ(uncompress(c.block.data(), c.block.size(), out.data(), out.size()), Result::Ok);
        EXPECT_EQ(out, c.expected);

        Bytes trusting(c.expected.size());
        uncompress(c.block.data(), trusting.data());
        EXPECT_EQ(trusting, c.expected);
    }
}

TEST(CompressionDecode, TypedDecodersDispatchAndRefuseOtherTypes) {
    const Bytes rl = block(0x30, 4, "81 09");
    Bytes out(4);
    EXPECT_EQ(uncompressRL(rl.data(), rl.size(), out.data(), out.size()), Result::Ok);
    EXPECT_EQ(out, hex("09 09 09 09"));
    // Each typed decoder accepts only its own type and answers BadHeader for the others without
    // decoding.
    EXPECT_EQ(uncompressLZ(rl.data(), rl.size(), out.data(), out.size()), Result::BadHeader);
    EXPECT_EQ(uncompressHuffman(rl.data(), rl.size(), out.data(), out.size()), Result::BadHeader);
    EXPECT_EQ(unfilterDiff(rl.data(), rl.size(), out.data(), out.size()), Result::BadHeader);
    EXPECT_EQ(copyStored(rl.data(), rl.size(), out.data(), out.size()), Result::BadHeader);
}

TEST(CompressionDecode, EveryTruncationFailsCleanly) {
    for (const Case& c : allBlocks()) {
        SCOPED_TRACE(c.name);
        // Every length for small blocks, a spread of them for large ones.
        const size_t step = c.block.size() > 1000 ? 97 : 1;
        for (size_t length = 0; length < c.block.size(); length += step) {
            // A copy of exactly that length, so reading past it is caught.
            const Bytes cut(c.block.begin(), c.block.begin() + long(length));
            Bytes out(c.expected.size());
            // Any result but Ok passes; the check is that no cut decodes.
            EXPECT_NE(uncompress(cut.data(), cut.size(), out.data(), out.size()), Result::Ok) << length;
        }
    }
}

TEST(CompressionDecode, MalformedBlocksAreRefused) {
    struct Bad {
        const char* name;
        Bytes block;
        Result expected;
    };
    const Bad cases[] = {
        {"lz reference before any output", block(0x10, 4, "80 | 20 00"), Result::Corrupt},
        {"lz reference reaching before the start", block(0x10, 4, "40 | 61 | 00 01"), Result::Corrupt},
        {"lz parameter 2", block(0x12, 1, "00 61"), Result::BadHeader},
        {"huffman child outside the table", block(0x28, 4, "01 C5 61 62 | 00 00 00 00"), Result::Corrupt},
        {"huffman inner node leading outside", block(0x28, 4, "01 00 61 62 | 00 00 00 00"), Result::Corrupt},
        {"huffman width 3", block(0x23, 4, "01 C0 61 62 | 00 00 00 00"), Result::BadHeader},
        {"huffman width 0", block(0x20, 4, "01 C0 61 62 | 00 00 00 00"), Result::BadHeader},
        {"unknown type", block(0x50, 1, "61"), Result::BadHeader},
        {"stored body shorter than its size", block(0x00, 4, "61 62"), Result::Truncated},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 size = getUncompressedSize(c.block.data());
        // Four guard bytes of 0xEE lie past the announced size, while only size bytes are offered
        // as the destination.
        Bytes out(size + 4, 0xEE);
        // Each malformed block must give its specific Result, not just a failure.
        EXPECT_EQ(uncompress(c.block.data(), c.block.size(), out.data(), size), c.expected);
        EXPECT_EQ(out[size], 0xEE); // nothing beyond the destination size
    }
}

// The trusting forms return no Result. Blocks they cannot decode leave the destination exactly as
// it was.
TEST(CompressionDecode, TrustingFormsIgnoreWhatTheyCannotDecode) {
    Bytes out(8, 0xEE);
    const Bytes untouched = out;
    // Unaligned block: the same stored block one byte into the buffer.
    const Bytes stored = block(0x00, 3, "61 62 63");
    // One byte in front puts the block at an odd address; both calls then write nothing.
    Bytes shifted = Bytes{0} + stored;
    uncompress(shifted.data() + 1, out.data());
    copyStored(shifted.data() + 1, out.data());
    EXPECT_EQ(out, untouched);
    // Unknown type, unsupported Huffman width, null arguments.
    uncompress(block(0x50, 1, "61").data(), out.data());
    uncompressHuffman(block(0x23, 4, "01 C0 61 62 | 00 00 00 00").data(), out.data());
    uncompress(nullptr, out.data());
    uncompress(stored.data(), nullptr);
    EXPECT_EQ(out, untouched);
}

TEST(CompressionDecode, DestinationTooSmallIsRefusedBeforeWriting) {
    const Bytes b = block(0x30, 11, "02 61 62 63 | 84 78 | 00 7A");
    Bytes out(10, 0xEE);
    // The announced 11 bytes do not fit in 10, so the call refuses before writing; the buffer
    // stays all 0xEE.
    EXPECT_EQ(uncompress(b.data(), b.size(), out.data(), out.size()), Result::DestinationTooSmall);
    EXPECT_EQ(out, Bytes(10, 0xEE));
    EXPECT_EQ(uncompress(nullptr, 0, out.data(), out.size()), Result::NullArgument);
    EXPECT_EQ(uncompress(b.data(), b.size(), nullptr, 11), Result::NullArgument);
}

TEST(CompressionDecode, BufferDecodeRefusesOversizedAnnouncementsFirst) {
    std::vector<u8> out{1, 2, 3};
    // Announces 4 GiB - 1 in an 8-byte block: refused by size, nothing allocated.
    const Bytes huge = extendedBlock(0x00, 0xFFFFFFFFu, "");
    // The announcement is checked against the 1 MiB limit before anything is allocated, and the
    // output vector is emptied on refusal.
    EXPECT_EQ(uncompressToBuffer(huge.data(), huge.size(), 1u << 20, out), Result::TooLarge);
    EXPECT_TRUE(out.empty());

    const Bytes b = block(0x30, 11, "02 61 62 63 | 84 78 | 00 7A");
    // The block announces 11 bytes, so a limit of 10 is TooLarge and 11 is Ok.
    EXPECT_EQ(uncompressToBuffer(b.data(), b.size(), 10, out), Result::TooLarge);
    EXPECT_EQ(uncompressToBuffer(b.data(), b.size(), 11, out), Result::Ok);
    EXPECT_EQ(out, text("abcxxxxxxxz"));
    // A block cut by one byte fails as Truncated and again leaves the output empty.
    EXPECT_EQ(uncompressToBuffer(b.data(), b.size() - 1, 11, out), Result::Truncated);
    EXPECT_TRUE(out.empty());
}

TEST(CompressionDecode, BufferDecodeRefusesSizesTheBodyCannotReach) {
    // The densest blocks of every format still decode...
    for (const Case& c : allBlocks()) {
        SCOPED_TRACE(c.name);
        std::vector<u8> out;
        // With a 16 MiB limit every hand-made block decodes, so the size bound never refuses a
        // block that really reaches its size.
        ASSERT_EQ(uncompressToBuffer(c.block.data(), c.block.size(), 1u << 24, out), Result::Ok);
        EXPECT_EQ(out, c.expected);
    }
    // ...while a few bytes announcing megabytes are refused before any is made.
    for (u8 type : {0x00, 0x10, 0x11, 0x24, 0x28, 0x30, 0x80}) {
        SCOPED_TRACE(int(type));
        // The same short body under each type announces 0xFFFFFF bytes, far more than a few body
        // bytes can expand to.
        const Bytes b = block(type, 0xFFFFFF, "01 C0 61 62 | 00 00 00 00");
        BlockHeader h;
        ASSERT_EQ(readHeader(b.data(), b.size(), h), Result::Ok);
        // maxExpandedSize bounds what a body of this length could produce; an announced size above
        // it is refused as Truncated before the output is made.
        EXPECT_LT(maxExpandedSize(h, b.size()), h.size);
        std::vector<u8> out{1};
        EXPECT_EQ(uncompressToBuffer(b.data(), b.size(), 1u << 24, out), Result::Truncated);
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
} // namespace qx::compression
