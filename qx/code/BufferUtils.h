#pragma once
// Big-endian counted values in a memory block, read and written on a cursor
// with a count of bytes remaining; both advance together.
#include <string>

#include "qx/code/Types.h"

namespace qx::code::bufferutils {

// High byte first. Fewer than 2 bytes left: remaining = 0, result 0, cursor kept.
u16 readU16(const u8*& cursor, u32& remaining);
// u16 length, then the bytes. A length beyond what remains skips the rest and gives "".
std::string readString(const u8*& cursor, u32& remaining);
// u16 byte count, then count / 2 units high byte first. A count beyond what
// remains skips the rest; an odd count skips that many bytes; both give "".
std::u16string readWString(const u8*& cursor, u32& remaining);
// u16 length, then the bytes. The stored length is always the number of bytes
// that follow it: a text longer than 65535 bytes or than the room left is cut
// and its length says so. No room for the length sets remaining to 0.
void writeString(const std::string& text, u8*& cursor, u32& remaining);

} // namespace qx::code::bufferutils
