// Incremental decoders: a block fed in chunks of any size, the partial
// header, token or tree kept in a caller-owned context between calls.
#include <algorithm>
#include <cstring>

#include "qx/compression/Compression.h"

namespace qx::compression {

namespace {

constexpr s32 BadHeader = -1;
constexpr s32 DestinationTooSmall = -2;
constexpr s32 TrailingData = -3;
constexpr s32 TooLong = -4;
constexpr s32 Corrupt = -5;

// Largest byte count a chunk may leave unused after the block is complete.
constexpr u32 AllowedTrailing = 32;

// Header bytes shared by the three decoders. Answers 0 once the header is
// complete (or still incomplete with more bytes to come), or a failure.
// accept checks the first byte.
template <typename Context, typename Accept>
s32 takeHeaderByte(Context* c, u8 b, Accept accept) {
    const u32 index = 8u - c->headerBytesLeft;
    if (index == 0) {
        if (!accept(b))
            return BadHeader;
        c->remaining = 0;
    } else if (index < 4) {
        c->remaining = s32(u32(c->remaining) | (u32(b) << (8 * (index - 1))));
    } else {
        c->remaining = s32(u32(c->remaining) | (u32(b) << (8 * (index - 4))));
    }
    --c->headerBytesLeft;
    if (index == 3 && c->remaining != 0)
        c->headerBytesLeft = 0; // no extended size
    if (c->headerBytesLeft != 0)
        return 0;
    // Header complete: sizes beyond a signed 32-bit count are not supported.
    const u32 size = u32(c->remaining);
    if (size > 0x7FFFFFFFu)
        return BadHeader;
    if (c->forcedSize > 0 && u32(c->forcedSize) < size)
        c->remaining = c->forcedSize;
    if (c->capacity && u32(c->remaining) > c->capacity)
        return DestinationTooSmall;
    return 0;
}

// Takes header bytes from in[i] on until the header is complete; 0, or a
// failure (a chunk that ends inside the header is a bad header).
template <typename Context, typename Accept>
s32 takeHeader(Context* c, const u8* in, u32 length, u32& i, Accept accept) {
    while (c->headerBytesLeft) {
        if (i == length)
            return BadHeader;
        if (const s32 r = takeHeaderByte(c, in[i++], accept))
            return r;
    }
    return 0;
}

// Starts a context on a destination of destinationSize bytes (0 for
// unbounded); false, leaving it alone, without a context or destination.
template <typename Context>
bool startContext(Context* context, void* destination, u32 destinationSize) {
    if (!context || !destination)
        return false;
    *context = Context{};
    context->destination = static_cast<decltype(context->destination)>(destination);
    context->capacity = destinationSize;
    return true;
}

template <typename Context>
bool isFinished(const Context* c) {
    return !c || (c->headerBytesLeft == 0 && c->remaining <= 0);
}

// Answer once the block is complete with `left` chunk bytes unused.
template <typename Context>
s32 completed(const Context* c, u32 left) {
    return left > AllowedTrailing && c->forcedSize <= 0 ? TrailingData : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Run-length

void initContextRL(ContextRL* context, void* destination) { initContextRL(context, destination, 0); }

void initContextRL(ContextRL* context, void* destination, u32 destinationSize) {
    startContext(context, destination, destinationSize);
}

s32 readUncompressedRL(ContextRL* c, const void* data, u32 length) {
    if (!c || !data)
        return 0;
    const u8* in = static_cast<const u8*>(data);
    u32 i = 0;
    if (const s32 r = takeHeader(c, in, length, i, [](u8 b) { return b == 0x30; }))
        return r;
    while (i < length && c->remaining > 0) {
        if (c->runLength == 0) { // a token byte
            const u8 t = in[i++];
            c->tokenFlags = t;
            c->runLength = u16((t & 0x7F) + ((t & 0x80) ? 3 : 1));
            if (c->runLength > c->remaining) {
                if (c->forcedSize <= 0)
                    return TooLong;
                c->runLength = u16(c->remaining);
            }
            continue;
        }
        if (c->tokenFlags & 0x80) {
            std::memset(c->destination, in[i++], c->runLength);
            c->destination += c->runLength;
            c->remaining -= c->runLength;
            c->runLength = 0;
        } else {
            const u32 n = std::min<u32>(c->runLength, length - i);
            std::memcpy(c->destination, in + i, n);
            c->destination += n;
            c->remaining -= s32(n);
            c->runLength = u16(c->runLength - n);
            i += n;
        }
    }
    return c->remaining > 0 ? c->remaining : completed(c, length - i);
}

bool isFinishedRL(const ContextRL* c) { return isFinished(c); }

// ---------------------------------------------------------------------------
// LZ

namespace {
// tokenBytesLeft while the first byte of a reference is still to come.
constexpr u8 ReferenceStart = 0xFF;

u32 referenceBytes(bool extended, u32 firstByte) {
    if (!extended || firstByte >= 0x20)
        return 2;
    return firstByte < 0x10 ? 3 : 4;
}
} // namespace

void initContextLZ(ContextLZ* context, void* destination) { initContextLZ(context, destination, 0); }

void initContextLZ(ContextLZ* context, void* destination, u32 destinationSize) {
    if (startContext(context, destination, destinationSize))
        context->start = context->destination;
}

s32 readUncompressedLZ(ContextLZ* c, const void* data, u32 length) {
    if (!c || !data)
        return 0;
    const u8* in = static_cast<const u8*>(data);
    u32 i = 0;
    const s32 header = takeHeader(c, in, length, i, [c](u8 b) {
        c->extended = b & 0x0F;
        return (b & 0xF0) == 0x10 && (b & 0x0F) <= 1;
    });
    if (header)
        return header;
    while (i < length && c->remaining > 0) {
        const u8 b = in[i++];
        if (c->tokenBytesLeft == 0 && c->flagsLeft == 0) {
            c->flags = b;
            c->flagsLeft = 8;
            continue;
        }
        if (c->tokenBytesLeft == 0) {
            const bool reference = c->flags & 0x80;
            c->flags = u8(c->flags << 1);
            --c->flagsLeft;
            if (!reference) {
                *c->destination++ = b;
                --c->remaining;
                continue;
            }
            c->tokenBytesLeft = ReferenceStart;
        }
        // Reference bytes gather with the first byte in the top bits.
        const u32 total = referenceBytes(c->extended, c->tokenBytesLeft == ReferenceStart
                                                          ? b : u32(c->referenceValue) >> 24);
        if (c->tokenBytesLeft == ReferenceStart) {
            c->referenceValue = s32(u32(b) << 24);
            c->tokenBytesLeft = u8(total - 1);
            continue;
        }
        const u32 index = total - c->tokenBytesLeft;
        c->referenceValue = s32(u32(c->referenceValue) | (u32(b) << (24 - 8 * index)));
        if (--c->tokenBytesLeft)
            continue;

        const u32 v = u32(c->referenceValue);
        const u32 b0 = v >> 24, b1 = (v >> 16) & 0xFF, b2 = (v >> 8) & 0xFF, b3 = v & 0xFF;
        u32 len, distance;
        if (total == 2) {
            len = (b0 >> 4) + (c->extended ? 1 : 3);
            distance = ((b0 & 0xF) << 8 | b1) + 1;
        } else if (total == 3) {
            len = ((b0 & 0xF) << 4 | b1 >> 4) + 17;
            distance = ((b1 & 0xF) << 8 | b2) + 1;
        } else {
            len = ((b0 & 0xF) << 12 | b1 << 4 | b2 >> 4) + 273;
            distance = ((b2 & 0xF) << 8 | b3) + 1;
        }
        if (distance > u32(c->destination - c->start))
            return Corrupt;
        if (len > u32(c->remaining)) {
            if (c->forcedSize <= 0)
                return TooLong;
            len = u32(c->remaining);
        }
        const u8* from = c->destination - distance;
        for (u32 k = 0; k < len; ++k)
            c->destination[k] = from[k];
        c->destination += len;
        c->remaining -= s32(len);
    }
    return c->remaining > 0 ? c->remaining : completed(c, length - i);
}

bool isFinishedLZ(const ContextLZ* c) { return isFinished(c); }

// ---------------------------------------------------------------------------
// Huffman

void initContextHuffman(ContextHuffman* context, void* destination) { initContextHuffman(context, destination, 0); }

void initContextHuffman(ContextHuffman* context, void* destination, u32 destinationSize) {
    startContext(context, destination, destinationSize);
}

namespace {

// Every node reachable from the root has its children inside the table.
// Children always lie after their node, so the walk ends.
bool treeIsValid(const u8* tree, u32 tableLength) {
    bool seen[512] = {};
    u16 stack[512];
    u32 top = 0;
    stack[top++] = 1;
    seen[1] = true;
    while (top) {
        const u32 a = stack[--top];
        const u32 v = tree[a];
        const u32 base = (a & ~1u) + (v & 0x3F) * 2 + 2;
        if (base + 1 >= tableLength)
            return false;
        for (u32 b = 0; b < 2; ++b) {
            if (!(v & (0x80u >> b)) && !seen[base + b]) {
                seen[base + b] = true;
                stack[top++] = u16(base + b);
            }
        }
    }
    return true;
}

// Decodes the 32 bits of one input word; answers 0 or Corrupt.
s32 decodeWord(ContextHuffman* c, u32 bits) {
    const u32 w = c->symbolWidth;
    const u32 tableLength = (u32(c->treeSize) + 1) * 2;
    u8* out = reinterpret_cast<u8*>(c->destination);
    for (int k = 0; k < 32 && c->remaining > 0; ++k, bits <<= 1) {
        const u32 b = bits >> 31;
        const u32 a = u32(c->treeCursor - c->tree);
        const u32 v = *c->treeCursor;
        const u32 next = (a & ~1u) + (v & 0x3F) * 2 + 2 + b;
        if (next >= tableLength)
            return Corrupt;
        if (!(v & (0x80u >> b))) {
            c->treeCursor = c->tree + next;
            continue;
        }
        c->treeCursor = c->tree + 1;
        c->outputWord = (c->outputWord >> w) | (u32(c->tree[next]) << (32 - w));
        c->outputBitCount = u8(c->outputBitCount + w);
        // A word is written when full, or as soon as it holds the last bytes.
        const u32 owed = u32(c->remaining);
        if (c->outputBitCount < 32 && c->outputBitCount < std::min(owed, 4u) * 8)
            continue;
        const u32 word = c->outputWord >> (32 - c->outputBitCount);
        const u32 n = std::min(owed, 4u);
        for (u32 j = 0; j < n; ++j)
            out[j] = u8(word >> (8 * j));
        out += n;
        c->destination = reinterpret_cast<u32*>(out);
        c->remaining -= s32(n);
        c->outputWord = 0;
        c->outputBitCount = 0;
    }
    return 0;
}

} // namespace

s32 readUncompressedHuffman(ContextHuffman* c, const void* data, u32 length) {
    if (!c || !data)
        return 0;
    const u8* in = static_cast<const u8*>(data);
    u32 i = 0;
    const s32 header = takeHeader(c, in, length, i, [c](u8 b) {
        c->symbolWidth = b & 0x0F;
        return (b & 0xF0) == 0x20 && (c->symbolWidth == 4 || c->symbolWidth == 8);
    });
    if (header)
        return header;
    while (i < length && c->remaining > 0) {
        const u8 b = in[i++];
        if (c->treeSize < 0) {
            c->treeSize = b;
            c->tree[0] = b;
            c->treeBytes = 1;
            if (c->symbolWidth == 4 && b > 15)
                return Corrupt;
            continue;
        }
        const u32 tableLength = (u32(c->treeSize) + 1) * 2;
        if (c->treeBytes < tableLength) {
            c->tree[c->treeBytes++] = b;
            if (c->treeBytes == tableLength) {
                if (!treeIsValid(c->tree, tableLength))
                    return Corrupt;
                c->treeCursor = c->tree + 1;
            }
            continue;
        }
        c->inputBits |= u32(b) << c->inputBitCount;
        c->inputBitCount = u8(c->inputBitCount + 8);
        if (c->inputBitCount < 32)
            continue;
        const u32 bits = c->inputBits;
        c->inputBits = 0;
        c->inputBitCount = 0;
        if (const s32 r = decodeWord(c, bits))
            return r;
    }
    return c->remaining > 0 ? c->remaining : completed(c, length - i);
}

bool isFinishedHuffman(const ContextHuffman* c) { return isFinished(c); }

} // namespace qx::compression
