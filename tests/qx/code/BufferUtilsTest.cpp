// Big-endian counted values in memory blocks.
#include <gtest/gtest.h>

#include <vector>

#include "qx/code/BufferUtils.h"

using namespace qx::code;

// Traced: 12 34 reads as 0x1234; 00 03 then "abc"; 00 04 counts bytes, not characters, so 00 68 00
// E9 is two big-endian UTF-16 units, "h" and U+00E9. That leaves the single byte AB.
TEST(BufferUtils, Reads) {
    const std::vector<u8> data = {0x12, 0x34, 0, 3, 'a', 'b', 'c', 0, 4, 0, 'h', 0x00, 0xE9, 0xAB};
    const u8* cursor = data.data();
    u32 remaining = static_cast<u32>(data.size());
    EXPECT_EQ(bufferutils::readU16(cursor, remaining), 0x1234);
    EXPECT_EQ(bufferutils::readString(cursor, remaining), "abc");
    EXPECT_EQ(bufferutils::readWString(cursor, remaining), u"h\u00e9");
    EXPECT_EQ(remaining, 1u);
    const u8* before = cursor;
    // With one byte left, readU16 answers 0 and zeroes remaining but does not move the cursor.
    EXPECT_EQ(bufferutils::readU16(cursor, remaining), 0);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(cursor, before);
}

// A count of 5 with only 2 bytes after it gives "" and skips to the end: remaining 0, cursor at
// offset 4.
TEST(BufferUtils, ReadsPastTheEndSkipTheRest) {
    const std::vector<u8> text = {0, 5, 'a', 'b'};
    const u8* cursor = text.data();
    u32 remaining = 4;
    EXPECT_EQ(bufferutils::readString(cursor, remaining), "");
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(cursor, text.data() + 4);

    // An odd byte count of 3 cannot hold whole UTF-16 units. The read answers empty but still
    // skips those 3 bytes, leaving only 'z'.
    const std::vector<u8> odd = {0, 3, 0, 'a', 'b', 'z'};
    cursor = odd.data();
    remaining = 6;
    EXPECT_EQ(bufferutils::readWString(cursor, remaining), u"");
    EXPECT_EQ(remaining, 1u) << "an odd count skips that many bytes";
    EXPECT_EQ(*cursor, 'z');
}

TEST(BufferUtils, WrittenLengthAlwaysMatchesTheBytesThatFollow) {
    // The written length is the text size capped by room minus the 2 count bytes and by 65535. For
    // example, {8, 6}: 6 - 2 = 4; {5, 2}: room for the count only, so the count is 0.
    const struct { std::size_t textSize; u32 room; u32 expectedLength; } cases[] = {
        {3, 10, 3},           // fits
        {8, 6, 4},            // cut short by the room
        {70000, 80000, 65535},  // longer than a u16 counts
        {5, 2, 0},            // room for the length only
    };
    for (const auto& c : cases) {
        std::vector<u8> block(c.room + 4, 0xEE);
        u8* cursor = block.data();
        u32 remaining = c.room;
        bufferutils::writeString(std::string(c.textSize, 'q'), cursor, remaining);
        const u32 written = static_cast<u32>(cursor - block.data());
        EXPECT_EQ(written, 2 + c.expectedLength) << c.textSize;
        EXPECT_EQ(remaining, c.room - written);
        // The block is 4 bytes longer than the room, so a write past the room would change this
        // byte.
        EXPECT_EQ(block[c.room], 0xEE) << "nothing beyond the room";

        const u8* in = block.data();
        u32 left = written;
        // Reading back exactly the written bytes gives the cut text and uses all of them, so the
        // count always agrees with the bytes after it.
        EXPECT_EQ(bufferutils::readString(in, left), std::string(c.expectedLength, 'q'));
        EXPECT_EQ(left, 0u);
    }
    // With room 1, not even the count fits. Nothing is written and remaining drops to 0.
    std::vector<u8> one(1, 0xEE);
    u8* cursor = one.data();
    u32 remaining = 1;
    bufferutils::writeString("abc", cursor, remaining);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(one[0], 0xEE);
}
