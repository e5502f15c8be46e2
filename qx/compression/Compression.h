#pragma once
// Compressed blocks: a 4-byte header (type in the high nibble of byte 0, a
// parameter in its low nibble, a 24-bit little-endian size; a size of 0 means
// a u32 size follows at offset 4) and a body in one of five formats: stored,
// LZ (standard or extended lengths), Huffman (4- or 8-bit symbols),
// run-length and a running-sum difference filter.
//
// Two kinds of decoders:
// - bounded ones, told the block length and the destination size; they never
//   read or write outside either, refuse malformed input and say why. Use
//   these for anything that comes from a file.
// - the one-call forms (block, destination), which trust their input: they
//   do nothing for a null argument, a block that is not 4-byte aligned or a
//   header they cannot decode, and otherwise assume the block is whole and
//   the destination holds the uncompressed size.
#include <cstddef>
#include <vector>

#include "qx/code/Types.h"

namespace qx::compression {

// Header type values (byte 0 & 0xF0).
inline constexpr u8 TypeStored = 0x00;
inline constexpr u8 TypeLZ = 0x10;
inline constexpr u8 TypeHuffman = 0x20;
inline constexpr u8 TypeRL = 0x30;
inline constexpr u8 TypeDiff = 0x80;

// Sizes from this one on are written with the extended (8-byte) header.
inline constexpr u32 ExtendedSizeThreshold = 0x1000000;

// ---------------------------------------------------------------------------
// Header helpers

u8 getCompressionType(const void* block);   // 0 for null
u32 getUncompressedSize(const void* block); // 0 for null

// What went wrong in a bounded decode.
enum class Result : u8 {
    Ok,
    NullArgument,        // block or destination is null
    Truncated,           // the block ends before its header or body does
    BadHeader,           // wrong type for this decoder or unsupported parameter
    TooLarge,            // announced size above what the caller allows
    DestinationTooSmall, // the destination cannot hold the announced size
    Corrupt,             // body is malformed (reference before the output start, bad tree...)
};
const char* describe(Result result);

struct BlockHeader {
    u8 type = 0;        // byte 0 & 0xF0
    u8 parameter = 0;   // byte 0 & 0x0F
    u32 size = 0;       // uncompressed size
    u32 headerSize = 0; // 4, or 8 with the extended size
};

// Reads a header from the first blockLength bytes of block.
Result readHeader(const void* block, size_t blockLength, BlockHeader& header);

// ---------------------------------------------------------------------------
// Bounded decoders. Each decodes exactly header.size bytes into destination
// (destinationSize must be at least that; nothing past it is touched) and
// answers Ok, or a failure with the destination partly written. The block
// need not be aligned. The type-specific ones refuse a block of another type.

Result uncompress(const void* block, size_t blockLength, void* destination, size_t destinationSize);
Result copyStored(const void* block, size_t blockLength, void* destination, size_t destinationSize);
Result uncompressLZ(const void* block, size_t blockLength, void* destination, size_t destinationSize);
Result uncompressHuffman(const void* block, size_t blockLength, void* destination, size_t destinationSize);
Result uncompressRL(const void* block, size_t blockLength, void* destination, size_t destinationSize);
Result unfilterDiff(const void* block, size_t blockLength, void* destination, size_t destinationSize);

// A bound on the bytes a block of blockLength bytes with this header can
// expand to, from the best case of its body format; an announced size above
// it cannot be decoded from the block.
u64 maxExpandedSize(const BlockHeader& header, size_t blockLength);

// Reads the header, refuses a size above maxSize or above what the block can
// expand to (Truncated) before allocating anything, sizes out to the
// uncompressed size and decodes into it. out is empty on failure.
Result uncompressToBuffer(const void* block, size_t blockLength, u32 maxSize, std::vector<u8>& out);

// ---------------------------------------------------------------------------
// One-call decoders (trusting; see above). The destination must hold the
// uncompressed size.

void uncompress(const void* block, void* destination);
void copyStored(const void* block, void* destination);
void uncompressLZ(const void* block, void* destination);
void uncompressHuffman(const void* block, void* destination);
void uncompressRL(const void* block, void* destination);
void unfilterDiff(const void* block, void* destination);

// ---------------------------------------------------------------------------
// Encoders. The destination must hold size + 4 bytes; they give up before
// the block would reach the source size, may finish a token past it and pad
// to a multiple of 4. Each answers the block size (run-length and LZ without
// that padding, Huffman with it), or 0 when the block would not be smaller
// than the source or the source is empty.
// storeUncompressed writes the header and the data (its destination must
// hold size + 4, or size + 8 from ExtendedSizeThreshold on) and answers size.

u32 storeUncompressed(const void* source, u32 size, void* destination);
u32 compressRL(const void* source, u32 size, void* destination);
u32 compressLZ(const void* source, u32 size, void* destination, bool extended);
u32 compressHuffman(const void* source, u32 size, void* destination, bool fourBitSymbols);

// ---------------------------------------------------------------------------
// Incremental decoders: initialise a context for a destination, then feed
// consecutive chunks of one block. Each call answers the byte count still to
// produce, 0 when the block is complete, or a failure:
//   -1 bad or incomplete header in the chunk,
//   -2 the announced size exceeds the destination size given to init,
//   -3 block complete with more than 32 bytes of the chunk left over,
//   -4 a run or reference longer than what remains,
//   -5 corrupt data (a Huffman table out of bounds, an LZ reference before
//      the start of the output).
// Set forcedSize after init to decode only the first forcedSize bytes.
// The init forms without a destination size trust the destination to hold
// the announced size.

struct ContextRL {
    u8* destination = nullptr; // next byte to write
    s32 remaining = 0;
    s32 forcedSize = 0;
    u16 runLength = 0;
    u8 tokenFlags = 0;
    u8 headerBytesLeft = 8;
    // Bounds kept beside the decoding state.
    u32 capacity = 0; // destination size, 0 for unbounded
};

struct ContextLZ {
    u8* destination = nullptr;
    s32 remaining = 0;
    s32 forcedSize = 0;
    s32 referenceValue = 0;
    u8 tokenBytesLeft = 0;
    u8 flags = 0;
    u8 flagsLeft = 0;
    u8 headerBytesLeft = 8;
    u8 extended = 0;
    u8* start = nullptr; // first byte of the destination
    u32 capacity = 0;
};

struct ContextHuffman {
    u32* destination = nullptr;
    s32 remaining = 0;
    s32 forcedSize = 0;
    u8* treeCursor = nullptr;
    u32 inputBits = 0;
    u32 outputWord = 0;
    s16 treeSize = -1;
    u8 inputBitCount = 0;
    u8 outputBitCount = 0;
    u8 symbolWidth = 0;
    u8 headerBytesLeft = 8;
    u8 tree[512] = {};
    u16 treeBytes = 0; // tree table bytes gathered so far
    u32 capacity = 0;
};

void initContextRL(ContextRL* context, void* destination);
void initContextLZ(ContextLZ* context, void* destination);
void initContextHuffman(ContextHuffman* context, void* destination);
void initContextRL(ContextRL* context, void* destination, u32 destinationSize);
void initContextLZ(ContextLZ* context, void* destination, u32 destinationSize);
void initContextHuffman(ContextHuffman* context, void* destination, u32 destinationSize);

s32 readUncompressedRL(ContextRL* context, const void* data, u32 length);
s32 readUncompressedLZ(ContextLZ* context, const void* data, u32 length);
s32 readUncompressedHuffman(ContextHuffman* context, const void* data, u32 length);

bool isFinishedRL(const ContextRL* context);
bool isFinishedLZ(const ContextLZ* context);
bool isFinishedHuffman(const ContextHuffman* context);

// ---------------------------------------------------------------------------
// Bit fields

// (data[index] >> shift) & ((1 << width) - 1)
s32 getBits(const u8* data, s32 index, s32 shift, s32 width);
// Replaces those bits of data[index] with value << shift (value is not masked).
void setBits(u8* data, s32 index, s32 shift, s32 width, s32 value);
// Element index of an array of width-bit values (1 to 32) packed least significant bit first.
u32 getPackedValue(const u8* data, s32 width, s32 index);
void setPackedValue(u8* data, s32 width, s32 index, u32 value);

} // namespace qx::compression
