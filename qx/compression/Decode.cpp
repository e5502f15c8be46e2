// Block header helpers and the one-call decoders, bounded and trusting.
//
// Every format has one body decoder that works on (body, body length,
// destination, size). The bounded entry points check the header, the block
// length and the destination size and hand the real lengths down; the
// trusting one-call forms hand down an unlimited body length, so both run
// the same code.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qx/compression/Compression.h"

namespace qx::compression {

namespace {

// Body length handed down by the trusting decoders: large enough never to
// stop them, small enough that index + token length cannot overflow.
constexpr size_t Unlimited = SIZE_MAX / 4;

inline u32 load32(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

inline u64 load64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void store64(u8* p, u64 v) { std::memcpy(p, &v, 8); }

bool isAligned(const void* block) { return (reinterpret_cast<uintptr_t>(block) & 3) == 0; }

// Copies len bytes from dist bytes back (dist >= 1, may overlap its own
// output). room is what the destination holds from out on; len <= room.
inline void copyReference(u8* out, u32 dist, u32 len, u32 room) {
    const u8* from = out - dist;
    if (dist >= 8 && len + 7 <= room) {
        // 8 bytes at a time; the last chunk may write up to 7 bytes past len,
        // still inside the destination, overwritten by what follows.
        for (u32 i = 0; i < len; i += 8)
            store64(out + i, load64(from + i));
        return;
    }
    for (u32 i = 0; i < len; ++i)
        out[i] = from[i];
}

Result decodeStored(const u8* body, size_t bodyLength, u8* out, u32 size) {
    if (bodyLength < size)
        return Result::Truncated;
    if (size)
        std::memcpy(out, body, size);
    return Result::Ok;
}

Result decodeRL(const u8* in, size_t inLength, u8* out, u32 size) {
    size_t ip = 0;
    u32 op = 0;
    while (op < size) {
        if (ip >= inLength)
            return Result::Truncated;
        const u32 token = in[ip++];
        const u32 left = size - op;
        if (token & 0x80) {
            if (ip >= inLength)
                return Result::Truncated;
            const u32 n = std::min((token & 0x7F) + 3, left);
            std::memset(out + op, in[ip++], n);
            op += n;
        } else {
            const u32 n = std::min((token & 0x7F) + 1, left);
            if (inLength - ip < n)
                return Result::Truncated;
            std::memcpy(out + op, in + ip, n);
            ip += n;
            op += n;
        }
    }
    return Result::Ok;
}

// Decodes one reference at in[ip]; answers its byte count (0 when the body
// ends inside it) and sets length and distance.
inline u32 readReference(const u8* in, size_t ip, size_t inLength, bool extended, u32& length, u32& distance) {
    if (inLength - ip < 2)
        return 0;
    const u32 b0 = in[ip], b1 = in[ip + 1];
    if (!extended) {
        length = (b0 >> 4) + 3;
        distance = ((b0 & 0xF) << 8 | b1) + 1;
        return 2;
    }
    const u32 n = b0 >> 4;
    if (n >= 2) {
        length = n + 1;
        distance = ((b0 & 0xF) << 8 | b1) + 1;
        return 2;
    }
    if (n == 0) {
        if (inLength - ip < 3)
            return 0;
        const u32 b2 = in[ip + 2];
        length = ((b0 & 0xF) << 4 | b1 >> 4) + 17;
        distance = ((b1 & 0xF) << 8 | b2) + 1;
        return 3;
    }
    if (inLength - ip < 4)
        return 0;
    const u32 b2 = in[ip + 2], b3 = in[ip + 3];
    length = ((b0 & 0xF) << 12 | b1 << 4 | b2 >> 4) + 273;
    distance = ((b2 & 0xF) << 8 | b3) + 1;
    return 4;
}

Result decodeLZ(const u8* in, size_t inLength, u8* out, u32 size, bool extended) {
    size_t ip = 0;
    u32 op = 0;
    while (op < size) {
        if (ip >= inLength)
            return Result::Truncated;
        u32 flags = in[ip++];
        // Eight literals in a row: one 8-byte copy when both sides have room.
        if (flags == 0 && size - op >= 8 && inLength - ip >= 8) {
            store64(out + op, load64(in + ip));
            ip += 8;
            op += 8;
            continue;
        }
        for (int bit = 0; bit < 8 && op < size; ++bit, flags <<= 1) {
            if (!(flags & 0x80)) {
                if (ip >= inLength)
                    return Result::Truncated;
                out[op++] = in[ip++];
                continue;
            }
            u32 length, distance;
            const u32 used = readReference(in, ip, inLength, extended, length, distance);
            if (!used)
                return Result::Truncated;
            ip += used;
            if (distance > op)
                return Result::Corrupt;
            const u32 room = size - op;
            length = std::min(length, room);
            copyReference(out + op, distance, length, room);
            op += length;
        }
    }
    return Result::Ok;
}

Result decodeHuffman(const u8* in, size_t inLength, u8* out, u32 size, u32 width) {
    if (width != 4 && width != 8)
        return Result::BadHeader;
    if (size == 0)
        return Result::Ok;
    if (inLength < 1)
        return Result::Truncated;
    const u8* table = in;
    const u32 tableLength = (u32(in[0]) + 1) * 2;
    if (inLength < tableLength)
        return Result::Truncated;
    const u32 perWord = (width & 7) + 4; // symbols per output word
    size_t ip = tableLength;
    u32 node = 1; // the root follows the size byte
    u32 word = 0;
    u32 count = 0;
    u32 op = 0;
    for (;;) {
        if (inLength - ip < 4)
            return Result::Truncated;
        u32 bits = load32(in + ip);
        ip += 4;
        for (int i = 0; i < 32; ++i, bits <<= 1) {
            const u32 b = bits >> 31;
            const u32 v = table[node];
            const u32 next = (node & ~1u) + (v & 0x3F) * 2 + 2 + b;
            if (next >= tableLength)
                return Result::Corrupt;
            if (!(v & (0x80u >> b))) {
                node = next;
                continue;
            }
            word = (word >> width) | (u32(table[next]) << (32 - width));
            node = 1;
            ++count;
            // A word is written when full, or as soon as it holds the last
            // bytes owed: the encoder's padding need not supply the rest, and
            // only those bytes are written.
            const u32 owed = size - op;
            if (count < perWord && count * width < std::min(owed, 4u) * 8)
                continue;
            const u32 n = std::min(owed, 4u);
            const u32 aligned = word >> (32 - count * width);
            count = 0;
            for (u32 k = 0; k < n; ++k)
                out[op + k] = u8(aligned >> (8 * k));
            op += n;
            if (op >= size)
                return Result::Ok;
        }
    }
}

Result decodeDiff(const u8* in, size_t inLength, u8* out, u32 size, bool wide) {
    if (inLength < size)
        return Result::Truncated;
    if (!wide) {
        u8 sum = 0;
        for (u32 i = 0; i < size; ++i) {
            sum = u8(sum + in[i]);
            out[i] = sum;
        }
        return Result::Ok;
    }
    u16 sum = 0;
    u32 i = 0;
    for (; i + 1 < size; i += 2) {
        sum = u16(sum + (in[i] | (in[i + 1] << 8)));
        out[i] = u8(sum);
        out[i + 1] = u8(sum >> 8);
    }
    if (i < size) // odd size: the low byte of the last unit only
        out[i] = u8(sum + in[i]);
    return Result::Ok;
}

Result decodeBody(const u8* block, size_t blockLength, const BlockHeader& h, u8* out) {
    const u8* body = block + h.headerSize;
    const size_t bodyLength = blockLength - h.headerSize;
    switch (h.type) {
    case TypeStored: return decodeStored(body, bodyLength, out, h.size);
    case TypeLZ: return decodeLZ(body, bodyLength, out, h.size, h.parameter != 0);
    case TypeHuffman: return decodeHuffman(body, bodyLength, out, h.size, h.parameter);
    case TypeRL: return decodeRL(body, bodyLength, out, h.size);
    case TypeDiff: return decodeDiff(body, bodyLength, out, h.size, h.parameter == 1);
    default: return Result::BadHeader;
    }
}

bool parameterAccepted(const BlockHeader& h) {
    switch (h.type) {
    case TypeStored:
    case TypeRL:
    case TypeDiff: return true;
    case TypeLZ: return h.parameter <= 1;
    case TypeHuffman: return h.parameter == 4 || h.parameter == 8;
    default: return false;
    }
}

// Bounded decode of a block that must be of the given type (or any known
// type when anyType).
Result decodeBounded(const void* block, size_t blockLength, void* destination, size_t destinationSize,
                     u8 type, bool anyType) {
    if (!block || !destination)
        return Result::NullArgument;
    BlockHeader h;
    const Result r = readHeader(block, blockLength, h);
    if (r != Result::Ok)
        return r;
    if ((!anyType && h.type != type) || !parameterAccepted(h))
        return Result::BadHeader;
    if (destinationSize < h.size)
        return Result::DestinationTooSmall;
    return decodeBody(static_cast<const u8*>(block), blockLength, h, static_cast<u8*>(destination));
}

// Trusting decode: nothing for null or unaligned arguments, else run the
// body decoder as if the block had no end.
void decodeTrusting(const void* block, void* destination, u8 type) {
    if (!block || !destination || !isAligned(block))
        return;
    BlockHeader h;
    readHeader(block, Unlimited, h);
    h.type = type;
    decodeBody(static_cast<const u8*>(block), Unlimited, h, static_cast<u8*>(destination));
}

} // namespace

u8 getCompressionType(const void* block) {
    return block ? static_cast<const u8*>(block)[0] & 0xF0 : 0;
}

u32 getUncompressedSize(const void* block) {
    if (!block)
        return 0;
    BlockHeader h;
    readHeader(block, Unlimited, h);
    return h.size;
}

const char* describe(Result result) {
    switch (result) {
    case Result::Ok: return "ok";
    case Result::NullArgument: return "missing block or destination";
    case Result::Truncated: return "block is truncated";
    case Result::BadHeader: return "unknown block type or parameter";
    case Result::TooLarge: return "uncompressed size is larger than allowed";
    case Result::DestinationTooSmall: return "destination is too small";
    case Result::Corrupt: return "block data is corrupt";
    }
    return "unknown result";
}

Result readHeader(const void* block, size_t blockLength, BlockHeader& header) {
    if (!block)
        return Result::NullArgument;
    const u8* b = static_cast<const u8*>(block);
    if (blockLength < 4)
        return Result::Truncated;
    header.type = b[0] & 0xF0;
    header.parameter = b[0] & 0x0F;
    header.size = u32(b[1]) | (u32(b[2]) << 8) | (u32(b[3]) << 16);
    header.headerSize = 4;
    if (header.size == 0) {
        if (blockLength < 8)
            return Result::Truncated;
        header.size = load32(b + 4);
        header.headerSize = 8;
    }
    return Result::Ok;
}

Result uncompress(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, 0, true);
}
Result copyStored(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, TypeStored, false);
}
Result uncompressLZ(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, TypeLZ, false);
}
Result uncompressHuffman(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, TypeHuffman, false);
}
Result uncompressRL(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, TypeRL, false);
}
Result unfilterDiff(const void* block, size_t blockLength, void* destination, size_t destinationSize) {
    return decodeBounded(block, blockLength, destination, destinationSize, TypeDiff, false);
}

u64 maxExpandedSize(const BlockHeader& header, size_t blockLength) {
    const u64 body = blockLength > header.headerSize ? blockLength - header.headerSize : 0;
    switch (header.type) {
    case TypeStored:
    case TypeDiff: return body;
    case TypeRL: return body * 65;                                   // 130 from 2 bytes
    case TypeLZ: return body * (header.parameter != 0 ? 16452 : 9); // 65,808 from 4 bytes, 18 from 2
    case TypeHuffman: return body * 8;                               // a symbol of up to 8 bits from each bit
    default: return 0;
    }
}

Result uncompressToBuffer(const void* block, size_t blockLength, u32 maxSize, std::vector<u8>& out) {
    out.clear();
    BlockHeader h;
    Result r = readHeader(block, blockLength, h);
    if (r != Result::Ok)
        return r;
    if (!parameterAccepted(h))
        return Result::BadHeader;
    if (h.size > maxSize)
        return Result::TooLarge;
    if (h.size == 0)
        return Result::Ok;
    // A small block that announces megabytes would otherwise have them
    // allocated and cleared before its body runs out.
    if (h.size > maxExpandedSize(h, blockLength))
        return Result::Truncated;
    out.resize(h.size);
    r = uncompress(block, blockLength, out.data(), out.size());
    if (r != Result::Ok)
        out.clear();
    return r;
}

void uncompress(const void* block, void* destination) {
    if (!block)
        return;
    const u8 type = getCompressionType(block);
    switch (type) {
    case TypeStored:
    case TypeLZ:
    case TypeHuffman:
    case TypeRL:
    case TypeDiff: decodeTrusting(block, destination, type); break;
    default: break;
    }
}
void copyStored(const void* block, void* destination) { decodeTrusting(block, destination, TypeStored); }
void uncompressLZ(const void* block, void* destination) { decodeTrusting(block, destination, TypeLZ); }
void uncompressHuffman(const void* block, void* destination) { decodeTrusting(block, destination, TypeHuffman); }
void uncompressRL(const void* block, void* destination) { decodeTrusting(block, destination, TypeRL); }
void unfilterDiff(const void* block, void* destination) { decodeTrusting(block, destination, TypeDiff); }

} // namespace qx::compression
