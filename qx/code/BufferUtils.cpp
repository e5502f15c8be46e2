/*
 * Reads and writes big-endian, length-prefixed values over a shared cursor and remaining count,
 * and moves both by the same amount each time. When a read or write runs short, remaining is set
 * to 0, so later calls on the same cursor give empty or zero values instead of reading past the
 * block.
 */
#include "qx/code/BufferUtils.h"

namespace qx::code::bufferutils {

u16 readU16(const u8*& cursor, u32& remaining) {
    if (remaining < 2) {
        remaining = 0;
        return 0;
    }
    // Bytes 0x12 0x34 give 0x1234.
    const u16 value = static_cast<u16>((cursor[0] << 8) | cursor[1]);
    cursor += 2;
    remaining -= 2;
    return value;
}

std::string readString(const u8*& cursor, u32& remaining) {
    // A short read leaves remaining at 0 and length at 0, so the check below passes and an empty
    // string is returned without moving the cursor.
    const u16 length = readU16(cursor, remaining);
    if (length > remaining) {
        cursor += remaining;
        remaining = 0;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(cursor), length);
    cursor += length;
    remaining -= length;
    return text;
}

std::u16string readWString(const u8*& cursor, u32& remaining) {
    const u16 count = readU16(cursor, remaining);
    if (count > remaining) {
        cursor += remaining;
        remaining = 0;
        return {};
    }
    // An odd count is skipped whole, so the cursor still lands on the next field.
    if (count % 2 != 0) {
        cursor += count;
        remaining -= count;
        return {};
    }
    std::u16string text;
    text.reserve(count / 2);
    // count is even here, so i + 1 stays below count and inside the bytes checked above.
    for (u32 i = 0; i < count; i += 2)
        text.push_back(static_cast<char16_t>((cursor[i] << 8) | cursor[i + 1]));
    cursor += count;
    remaining -= count;
    return text;
}

void writeString(const std::string& text, u8*& cursor, u32& remaining) {
    if (remaining < 2) {
        remaining = 0;
        return;
    }
    // The length written is the number of bytes that follow it: the text is
    // cut to what the u16 can count and to the room left.
    u32 length = text.size() > 0xFFFF ? 0xFFFFu : static_cast<u32>(text.size());
    // remaining is at least 2 here, so remaining - 2 cannot wrap. For example, 5 bytes of text
    // with 4 bytes left store length 2 and the first 2 bytes.
    if (length > remaining - 2)
        length = remaining - 2;
    cursor[0] = static_cast<u8>(length >> 8);
    cursor[1] = static_cast<u8>(length);
    cursor += 2;
    remaining -= 2;
    for (u32 i = 0; i < length; ++i)
        cursor[i] = static_cast<u8>(text[i]);
    cursor += length;
    remaining -= length;
}

} // namespace qx::code::bufferutils
