// Stored, run-length and LZ encoders.
#include <algorithm>
#include <bit>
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

// Match finder over a 4096-byte window. It finds exactly what a walk over
// every window position would: the longest match, the oldest among equally
// long ones, never at distance 1.
//
// Positions whose first three bytes differ are chained by a hash of those
// bytes, oldest to newest, so a search visits only positions that can match.
// Positions inside runs of one byte (three or more equal bytes) are not
// chained one by one: each run is listed once, by its byte value and by its
// byte value with the byte that ends it, and a search for a position that
// starts with such a run settles whole runs at a time (see findInRuns).
class LZMatcher {
public:
    static constexpr u32 Window = 4096;
    static constexpr u32 RunSlots = 4096; // more than the runs a window can touch

    // The hash chains and the lists by run byte and end byte are sized to
    // the positions a window of this input holds (at most 2^14 chains and
    // 2^12 lists), so a small input does not set up and clear tables made
    // for a large one. Their size changes how positions share chains, not
    // what is found.
    LZMatcher(const u8* data, u32 size)
        : data_(data), size_(size),
          hashBits_(std::min<u32>(14, u32(std::bit_width(std::min(size, Window))) + 1)),
          endBucketBits_(std::clamp<u32>(u32(std::bit_width(std::min(size, Window))), 5, 13) - 1),
          storage_(new s32[storageWords()]) {
        const u32 hashes = 1u << hashBits_, endBuckets = 1u << endBucketBits_;
        s32* w = storage_.get();
        heads_ = w;
        tails_ = heads_ + hashes;
        next_ = tails_ + hashes;
        byByte_ = {next_ + Window, next_ + Window + 256, next_ + Window + 512};
        s32* e = next_ + Window + 512 + RunSlots;
        byEnd_ = {e, e + endBuckets, e + 2 * endBuckets};
        runStart_ = reinterpret_cast<u32*>(e + 2 * endBuckets + RunSlots);
        runLength_ = runStart_ + RunSlots;
        std::memset(heads_, 0xFF, 2 * hashes * sizeof(s32));
        std::memset(byByte_.head, 0xFF, 2 * 256 * sizeof(s32));
        std::memset(byEnd_.head, 0xFF, 2 * endBuckets * sizeof(s32));
    }

    // Adds count positions from p on to the window.
    void add(u32 p, u32 count) {
        for (u32 end = p + count; p < end; ++p) {
            if (p >= Window)
                remove(p - Window);
            if (p + 2 >= size_)
                continue; // never a match candidate
            if (inRun(p)) {
                if (p == 0 || data_[p - 1] != data_[p])
                    addRun(p);
                continue;
            }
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
    u32 find(u32 p, u32 maxLength, u32& distance) {
        const u32 rest = size_ - p;
        if (rest < 3)
            return 0;
        const u32 limit = rest < maxLength ? rest : maxLength;
        if (inRun(p)) {
            const u32 run = runAt(p);
            return findInRuns(p, run < limit ? run : limit, limit, distance);
        }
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
            const u32 length = extend(cand, at, 3, limit);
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
    u32 storageWords() const {
        return 2 * (1u << hashBits_) + Window + 2 * 256 + RunSlots + 2 * (1u << endBucketBits_) + RunSlots +
               2 * RunSlots;
    }

    // Runs listed oldest first: heads and tails per key, successor per run slot.
    struct RunList {
        s32* head;
        s32* tail;
        s32* next;

        void append(u32 key, s32 r) {
            next[r] = -1;
            if (tail[key] < 0)
                head[key] = r;
            else
                next[tail[key]] = r;
            tail[key] = r;
        }
        void popHead(u32 key) {
            head[key] = next[head[key]];
            if (head[key] < 0)
                tail[key] = -1;
        }
    };

    bool inRun(u32 p) const { return data_[p] == data_[p + 1] && data_[p] == data_[p + 2]; }

    u32 endKey(u8 b, u8 end) const { return ((u32(b) << 8 | end) * 2654435761u) >> (32 - endBucketBits_); }

    // A run's positions from the oldest in the window with three bytes of
    // it left; false once none is left.
    bool live(s32 r, u32 windowStart) const { return runStart_[r] + runLength_[r] - 3 >= windowStart; }

    // Search for a position p starting with `run` (capped at limit) bytes b.
    // The candidates are the positions of earlier runs of b with three or
    // more bytes left in their run. Within one run, seen from its oldest
    // position in the window with `left` bytes to its end:
    // - left < run: every position matches exactly its bytes left, the
    //   oldest most;
    // - otherwise the oldest matches `run` bytes, and only the position with
    //   exactly `run` bytes left ("aligned") can match further, and then
    //   only when the byte ending that run equals the one ending ours.
    // So: walk the runs of b until one has `run` bytes left, keeping the
    // longest shorter one; then walk only the runs that end like ours.
    u32 findInRuns(u32 p, u32 run, u32 limit, u32& distance) {
        const u8 b = data_[p];
        const u8* at = data_ + p;
        const u32 windowStart = p > Window ? p - Window : 0;
        u32 best = 0;
        auto offer = [&](u32 length, u32 c) {
            if (length > best) {
                best = length;
                distance = p - c;
            }
        };
        expire(windowStart);
        bool reached = false;
        for (s32 r = byByte_.head[b]; r >= 0; r = byByte_.next[r]) {
            const u32 start = runStart_[r], end = start + runLength_[r];
            const u32 oldest = start > windowStart ? start : windowStart;
            if (oldest + 2 > p)
                break; // this run and newer ones are too close
            const u32 left = end - oldest;
            if (left < run) {
                offer(left, oldest);
                continue;
            }
            offer(run, oldest);
            reached = true;
            break;
        }
        if (!reached || run == limit)
            return best >= 3 ? best : 0;

        const u8 ending = at[run];
        const u32 key = endKey(b, ending);
        for (s32 r = byEnd_.head[key]; r >= 0 && best < limit; r = byEnd_.next[r]) {
            const u32 start = runStart_[r], end = start + runLength_[r];
            if (data_[start] != b || data_[end] != ending)
                continue; // another key in this bucket
            const u32 oldest = start > windowStart ? start : windowStart;
            if (end - oldest < run)
                continue; // too short
            const u32 aligned = end - run;
            if (aligned + 2 > p)
                break; // newer runs are closer still
            if (at[best] != data_[aligned + best])
                continue; // cannot be strictly longer
            offer(extend(data_ + aligned, at, run + 1, limit), aligned);
        }
        return best >= 3 ? best : 0;
    }

    // Unlinks the runs that have no position left in a window starting at
    // windowStart. Runs leave in the order they came, each then heading its
    // lists, so every list holds only live runs afterwards.
    void expire(u32 windowStart) {
        for (; expired_ < runCount_; ++expired_) {
            const s32 r = s32(expired_ & (RunSlots - 1));
            if (live(r, windowStart))
                break;
            const u32 start = runStart_[r], end = start + runLength_[r];
            byByte_.popHead(data_[start]);
            if (end < size_)
                byEnd_.popHead(endKey(data_[start], data_[end]));
        }
    }

    void addRun(u32 start) {
        // Runs still live have three bytes or more in the last window and
        // start before this one: far fewer than RunSlots, so the slot taken
        // here is free.
        expire(start > Window ? start - Window : 0);
        const s32 r = s32(runCount_++ & (RunSlots - 1));
        runStart_[r] = start;
        runLength_[r] = runAt(start);
        byByte_.append(data_[start], r);
        const u32 end = start + runLength_[r];
        if (end < size_) // a run ending the input has no aligned position that extends
            byEnd_.append(endKey(data_[start], data_[end]), r);
    }

    // Bytes equal to data_[p] from p on. The last run measured answers for
    // every position inside it, so asking in increasing order reads each
    // byte once.
    u32 runAt(u32 p) {
        if (p >= runPos_ && p - runPos_ < runLen_)
            return runLen_ - (p - runPos_);
        u32 n = 1;
        while (p + n < size_ && data_[p + n] == data_[p])
            ++n;
        runPos_ = p;
        runLen_ = n;
        return n;
    }

    u32 hash(u32 p) const {
        const u32 v = u32(data_[p]) | (u32(data_[p + 1]) << 8) | (u32(data_[p + 2]) << 16);
        return (v * 2654435761u) >> (32 - hashBits_);
    }

    void remove(u32 q) {
        if (q + 2 >= size_ || inRun(q))
            return; // never chained
        // The oldest window position heads its chain.
        const u32 h = hash(q);
        const s32 following = next_[q & (Window - 1)];
        heads_[h] = following;
        if (following < 0)
            tails_[h] = -1;
    }

    // Match length of cand against at, known to be at least `length`.
    static u32 extend(const u8* cand, const u8* at, u32 length, u32 limit) {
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
    u32 hashBits_;
    u32 endBucketBits_;
    std::unique_ptr<s32[]> storage_;
    s32* heads_;
    s32* tails_;
    s32* next_;
    RunList byByte_;
    RunList byEnd_;
    u32* runStart_;
    u32* runLength_;
    u32 runCount_ = 0; // runs listed so far
    u32 expired_ = 0;  // runs unlinked so far
    u32 runPos_ = 0;
    u32 runLen_ = 0;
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
