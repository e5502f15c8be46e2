// Bit-field access inside bytes and packed arrays of narrow values.
#include "qx/compression/Compression.h"

namespace qx::compression {

namespace {
// Handles width 32 apart, because 1u << 32 would be undefined.
u32 lowMask(s32 width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
} // namespace

s32 getBits(const u8* data, s32 index, s32 shift, s32 width) {
    return s32((u32(data[index]) >> shift) & lowMask(width));
}

void setBits(u8* data, s32 index, s32 shift, s32 width, s32 value) {
    const u32 mask = lowMask(width) << shift;
    data[index] = u8((data[index] & ~mask) | (u32(value) << shift));
}

u32 getPackedValue(const u8* data, s32 width, s32 index) {
    // Bits are numbered from bit 0 of byte 0. For example, width 5 and index 3 start at bit 15,
    // which is byte 1 with shift 7, and 2 bytes are read.
    const u64 firstBit = u64(u32(index)) * u32(width);
    const u8* p = data + firstBit / 8;
    const u32 shift = u32(firstBit % 8);
    const u32 bytes = (shift + u32(width) + 7) / 8; // at most 5
    u64 v = 0;
    // The bytes are assembled little-endian, so the field sits at bit shift of v even when it
    // crosses byte boundaries.
    for (u32 i = 0; i < bytes; ++i)
        v |= u64(p[i]) << (8 * i);
    return u32((v >> shift) & lowMask(width));
}

void setPackedValue(u8* data, s32 width, s32 index, u32 value) {
    const u64 firstBit = u64(u32(index)) * u32(width);
    u8* p = data + firstBit / 8;
    const u32 shift = u32(firstBit % 8);
    const u32 bytes = (shift + u32(width) + 7) / 8;
    u64 v = 0;
    for (u32 i = 0; i < bytes; ++i)
        v |= u64(p[i]) << (8 * i);
    const u64 mask = u64(lowMask(width)) << shift;
    // Unlike setBits, the value is masked here, so only the field's own bits change.
    v = (v & ~mask) | ((u64(value) << shift) & mask);
    // Writing back every spanned byte keeps neighbouring fields intact, because their bits passed
    // through v unchanged.
    for (u32 i = 0; i < bytes; ++i)
        p[i] = u8(v >> (8 * i));
}

} // namespace qx::compression
