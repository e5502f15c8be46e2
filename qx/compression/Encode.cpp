// Stored, run-length and LZ encoders.
#include <cstring>
#include <memory>

#include "qx/compression/Compression.h"
#include "qx/compression/EncodeCommon.h"

namespace qx::compression {

namespace detail {

u32 writeHeader(u8* out, u8 typeAndParameter, u32 size) {
    out[0] = typeAndParameter;
    if (size >= ExtendedSizeThreshold) {
        out[1] = out[2] = out[3] = 0;
        out[4] = u8(size);
        out[5] = u8(size >> 8);
        out[6] = u8(size >> 16);
        out[7] = u8(size >> 24);
        return 8;
    }
    out[1] = u8(size);
    out[2] = u8(size >> 8);
    out[3] = u8(size >> 16);
    return 4;
}

void padToFour(u8* out, u32 size) {
    for (u32 i = size; i & 3; ++i)
        out[i] = 0;
}

} // namespace detail

using detail::padToFour;
using detail::writeHeader;

u32 storeUncompressed(const void* source, u32 size, void* destination) {
    if (!source || !destination)
        return 0;
    u8* out = static_cast<u8*>(destination);
    const u32 header = writeHeader(out, TypeStored, size);
    if (size)
        std::memmove(out + header, source, size);
    return size;
}

u32 compressRL(const void* source, u32 size, void* destination) {
    if (!source || !destination || size == 0)
        return 0;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    u32 op = writeHeader(out, TypeRL, size);
    u32 ip = 0;
    while (ip < size) {
        // Literals up to 128, or up to where three equal bytes start a run.
        u32 count = 0;
        bool run = false;
        while (count < 128 && ip + count < size) {
            const u32 p = ip + count;
            if (p + 2 < size && in[p] == in[p + 1] && in[p] == in[p + 2]) {
                run = true;
                break;
            }
            ++count;
        }
        if (count) {
            if (op + count + 1 >= size)
                return 0;
            out[op++] = u8(count - 1);
            std::memcpy(out + op, in + ip, count);
            op += count;
            ip += count;
        }
        if (run) {
            u32 length = 3;
            while (length < 130 && ip + length < size && in[ip + length] == in[ip])
                ++length;
            if (op + 2 >= size)
                return 0;
            out[op++] = u8((length - 3) | 0x80);
            out[op++] = in[ip];
            ip += length;
        }
    }
    padToFour(out, op);
    return op;
}

namespace {

// Match finder over a 4096-byte window. Positions are chained by a hash of
// their first three bytes, oldest to newest, so a search visits only
// positions that can match and finds exactly what a walk over every window
// position would: the longest match, the oldest among equally long ones.
class LZMatcher {
public:
    static constexpr u32 Window = 4096;
    static constexpr u32 HashBits = 14;

    LZMatcher(const u8* data, u32 size)
        : data_(data), size_(size), storage_(new s32[2 * (1u << HashBits) + Window]) {
        heads_ = storage_.get();
        tails_ = heads_ + (1u << HashBits);
        next_ = tails_ + (1u << HashBits);
        std::memset(heads_, 0xFF, 2 * (1u << HashBits) * sizeof(s32));
    }

    // Adds count positions from p on to the window.
    void add(u32 p, u32 count) {
        for (u32 end = p + count; p < end; ++p) {
            if (p >= Window)
                remove(p - Window);
            if (p + 2 >= size_)
                continue; // never a match candidate
            const u32 h = hash(p);
            next_[p & (Window - 1)] = -1;
            if (tails_[h] < 0)
                heads_[h] = s32(p);
            else
                next_[tails_[h] & (Window - 1)] = s32(p);
            tails_[h] = s32(p);
        }
    }

    // Longest match for position p of at most maxLength bytes; 0 when none
    // of 3 bytes or more.
    u32 find(u32 p, u32 maxLength, u32& distance) const {
        const u32 rest = size_ - p;
        if (rest < 3)
            return 0;
        const u32 limit = rest < maxLength ? rest : maxLength;
        const u8* at = data_ + p;
        u32 best = 0;
        for (s32 c = heads_[hash(p)]; c >= 0; c = next_[c & (Window - 1)]) {
            if (p - u32(c) < 2)
                break; // distance 1 is never used
            const u8* cand = data_ + c;
            if (best >= 3 && cand[best] != at[best])
                continue; // cannot be strictly longer
            if (cand[0] != at[0] || cand[1] != at[1] || cand[2] != at[2])
                continue;
            const u32 length = extend(cand, at, limit);
            if (length > best) {
                best = length;
                distance = p - u32(c);
                if (best == limit)
                    break;
            }
        }
        return best >= 3 ? best : 0;
    }

private:
    u32 hash(u32 p) const {
        const u32 v = u32(data_[p]) | (u32(data_[p + 1]) << 8) | (u32(data_[p + 2]) << 16);
        return (v * 2654435761u) >> (32 - HashBits);
    }

    void remove(u32 q) {
        if (q + 2 >= size_)
            return;
        // The oldest window position heads its chain.
        const u32 h = hash(q);
        const s32 following = next_[q & (Window - 1)];
        heads_[h] = following;
        if (following < 0)
            tails_[h] = -1;
    }

    static u32 extend(const u8* cand, const u8* at, u32 limit) {
        u32 length = 3;
        while (length + 8 <= limit) {
            u64 a, b;
            std::memcpy(&a, cand + length, 8);
            std::memcpy(&b, at + length, 8);
            if (const u64 diff = a ^ b)
                return length + u32(__builtin_ctzll(diff) >> 3);
            length += 8;
        }
        while (length < limit && cand[length] == at[length])
            ++length;
        return length;
    }

    const u8* data_;
    u32 size_;
    std::unique_ptr<s32[]> storage_;
    s32* heads_;
    s32* tails_;
    s32* next_;
};

} // namespace

u32 compressLZ(const void* source, u32 size, void* destination, bool extended) {
    if (!source || !destination || size == 0)
        return 0;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    u32 op = writeHeader(out, extended ? TypeLZ | 1 : TypeLZ, size);
    const u32 maxLength = extended ? 65808 : 18;
    LZMatcher matcher(in, size);
    u32 ip = 0;
    while (ip < size) {
        const u32 flagAt = op++;
        u32 flags = 0;
        int tokens = 0;
        for (; tokens < 8 && ip < size; ++tokens) {
            u32 distance = 0;
            const u32 length = matcher.find(ip, maxLength, distance);
            if (length == 0) {
                if (op + 1 >= size)
                    return 0;
                flags <<= 1;
                out[op++] = in[ip];
                matcher.add(ip, 1);
                ++ip;
                continue;
            }
            // The size check covers the first two bytes of a reference only.
            if (op + 2 >= size)
                return 0;
            flags = (flags << 1) | 1;
            const u32 d = distance - 1;
            if (!extended) {
                out[op++] = u8(((length - 3) << 4) | (d >> 8));
                out[op++] = u8(d);
            } else if (length <= 16) {
                out[op++] = u8(((length - 1) << 4) | (d >> 8));
                out[op++] = u8(d);
            } else if (length <= 272) {
                const u32 v = length - 17;
                out[op++] = u8(v >> 4);
                out[op++] = u8(((v & 0xF) << 4) | (d >> 8));
                out[op++] = u8(d);
            } else {
                const u32 v = length - 273;
                out[op++] = u8(0x10 | (v >> 12));
                out[op++] = u8(v >> 4);
                out[op++] = u8(((v & 0xF) << 4) | (d >> 8));
                out[op++] = u8(d);
            }
            matcher.add(ip, length);
            ip += length;
        }
        out[flagAt] = u8(flags << (8 - tokens));
    }
    padToFour(out, op);
    return op;
}

} // namespace qx::compression
