// Huffman encoder: builds the code tree from symbol counts, lays it out as
// the table of byte pairs the decoders walk (child offsets of 6 bits), then
// writes the codes as big-endian bit words stored little-endian.
#include <algorithm>
#include <cstring>
#include <memory>

#include "qx/compression/Compression.h"
#include "qx/compression/EncodeCommon.h"

namespace qx::compression {

namespace {

struct Node {
    u64 frequency = 0;
    s32 parent = -1;
    s32 child[2] = {-1, -1}; // left (bit 0), right (bit 1)
    u64 code = 0;
    u32 codeBits = 0;
    u32 subtreePairs = 0; // table pairs the subtree of an inner node needs
};

// Where a node is referred to from: a byte of a placed pair.
struct Pending {
    bool pending = false;
    s32 node = -1;
};

struct Pair {
    Pending side[2]; // left, right
};

class HuffmanEncoder {
public:
    HuffmanEncoder(u32 width) : width_(width), symbols_(1u << width), nodes_(new Node[2 * 256]) {}

    // Builds the tree; false when there is no symbol.
    bool build(const u8* in, u32 size) {
        for (u32 i = 0; i < size; ++i) {
            if (width_ == 4) {
                ++nodes_[in[i] & 0xF].frequency;
                ++nodes_[in[i] >> 4].frequency;
            } else {
                ++nodes_[in[i]].frequency;
            }
        }
        count_ = symbols_;
        for (;;) {
            const s32 a = smallest(-1);
            if (a < 0)
                return false;
            const s32 b = smallest(a);
            if (b < 0) {
                if (count_ == symbols_) { // a single symbol: both children are it
                    root_ = newNode(a, a);
                } else {
                    root_ = a;
                }
                break;
            }
            newNode(a, b);
        }
        assignCodes(root_, 0, 0);
        return true;
    }

    // Lays the tree out into table_; answers the pair count, 0 when an
    // offset would not fit in 6 bits.
    u32 layout() {
        pairs_ = 1;
        table_[1] = 0;
        pairTable_[0].side[1] = {true, root_};
        for (;;) {
            u32 pendingCount = 0;
            for (u32 i = 0; i < pairs_; ++i)
                for (const Pending& p : pairTable_[i].side)
                    pendingCount += p.pending;
            if (pendingCount == 0)
                return pairs_;

            // Tightest slack over the pending children in scan order: a
            // subtree of s pairs placed first keeps every later offset in
            // range when s fits it.
            s32 slack = 64;
            {
                s32 j = 0;
                for (u32 i = 0; i < pairs_; ++i)
                    for (const Pending& p : pairTable_[i].side)
                        if (p.pending) {
                            slack = std::min(slack, 64 - j - s32(pairs_ - i));
                            ++j;
                        }
            }
            s32 chosenPair = -1, chosenSide = -1;
            for (u32 i = 0; i < pairs_; ++i)
                for (int s = 0; s < 2; ++s) {
                    const Pending& p = pairTable_[i].side[s];
                    if (!p.pending)
                        continue;
                    const s32 need = s32(nodes_[p.node].subtreePairs);
                    if (need + s32(pendingCount) <= 64 && need <= slack) {
                        chosenPair = s32(i);
                        chosenSide = s;
                    }
                }
            if (chosenPair >= 0) {
                const u32 first = pairs_;
                if (!place(u32(chosenPair), chosenSide))
                    return 0;
                // The rest of the subtree, breadth first from its own pair.
                for (u32 q = first; q < pairs_; ++q)
                    for (int s = 0; s < 2; ++s)
                        if (pairTable_[q].side[s].pending && !place(q, s))
                            return 0;
                continue;
            }
            // Nothing fits whole: place one pair under the first pair with a pending child.
            for (u32 i = 0; i < pairs_; ++i) {
                const Pending* sides = pairTable_[i].side;
                if (!sides[0].pending && !sides[1].pending)
                    continue;
                const u32 left = sides[0].pending ? nodes_[sides[0].node].subtreePairs : 0;
                const bool right = sides[1].pending && nodes_[sides[1].node].subtreePairs > left;
                if (!place(i, right ? 1 : 0))
                    return 0;
                break;
            }
        }
    }

    u32 width() const { return width_; }
    const u8* table() const { return table_; }
    const Node& symbol(u32 s) const { return nodes_[s]; }

private:
    // The parentless node of smallest non-zero frequency other than skip,
    // lowest index among equals; -1 when none.
    s32 smallest(s32 skip) const {
        s32 best = -1;
        for (u32 i = 0; i < count_; ++i) {
            const Node& n = nodes_[i];
            if (s32(i) == skip || n.parent >= 0 || n.frequency == 0)
                continue;
            if (best < 0 || n.frequency < nodes_[best].frequency)
                best = s32(i);
        }
        return best;
    }

    s32 newNode(s32 left, s32 right) {
        const s32 id = s32(count_++);
        Node& n = nodes_[id];
        n.child[0] = left;
        n.child[1] = right;
        n.frequency = nodes_[left].frequency + (left == right ? 0 : nodes_[right].frequency);
        nodes_[left].parent = id;
        nodes_[right].parent = id;
        return id;
    }

    bool isSymbol(s32 node) const { return u32(node) < symbols_; }

    void assignCodes(s32 node, u64 code, u32 bits) {
        Node& n = nodes_[node];
        if (isSymbol(node)) {
            if (n.codeBits == 0) { // a lone symbol is both children of the root
                n.code = code;
                n.codeBits = bits;
            }
            return;
        }
        n.subtreePairs = 1;
        for (int b = 0; b < 2; ++b) {
            assignCodes(n.child[b], code * 2 + u64(b), bits + 1);
            if (!isSymbol(n.child[b]))
                n.subtreePairs += nodes_[n.child[b]].subtreePairs;
        }
    }

    // Gives the pending child at (pair, side) the next pair.
    bool place(u32 pair, int side) {
        const u32 at = pairs_++;
        const u32 offset = at - pair - 1;
        if (offset > 63)
            return false;
        Pending& slot = pairTable_[pair].side[side];
        const Node& n = nodes_[slot.node];
        u8 v = u8(offset);
        for (int b = 0; b < 2; ++b) {
            const s32 c = n.child[b];
            if (isSymbol(c)) {
                v |= u8(0x80 >> b);
                table_[at * 2 + u32(b)] = u8(c);
                pairTable_[at].side[b] = {};
            } else {
                table_[at * 2 + u32(b)] = 0;
                pairTable_[at].side[b] = {true, c};
            }
        }
        table_[pair * 2 + u32(side)] = v;
        slot.pending = false;
        return true;
    }

    u32 width_;
    u32 symbols_;
    std::unique_ptr<Node[]> nodes_;
    u32 count_ = 0;
    s32 root_ = -1;
    u8 table_[512] = {};
    Pair pairTable_[256] = {};
    u32 pairs_ = 0;
};

} // namespace

u32 compressHuffman(const void* source, u32 size, void* destination, bool fourBitSymbols) {
    if (!source || !destination || size == 0)
        return 0;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    const u32 width = fourBitSymbols ? 4 : 8;
    auto encoder = std::make_unique<HuffmanEncoder>(width);
    if (!encoder->build(in, size))
        return 0;
    const u32 pairs = encoder->layout();
    if (pairs == 0)
        return 0;

    const u32 header = detail::writeHeader(out, u8(TypeHuffman | width), size);
    const u32 tableBytes = pairs * 2;
    if (header + tableBytes >= size)
        return 0;
    std::memcpy(out + header, encoder->table(), tableBytes);
    out[header] = u8(pairs - 1);
    u32 op = header + tableBytes;
    while (op & 3) { // pad the table; two bytes are one more pair
        out[op++] = 0;
        out[op++] = 0;
        ++out[header];
    }
    if (op >= size)
        return 0;
    const u32 budget = size - op;

    const u32 dataStart = op;
    u64 bits = 0;
    u32 bitCount = 0;
    auto put = [&](const Node& s) {
        u32 left = s.codeBits;
        while (left) {
            const u32 n = left > 32 ? 32 : left;
            left -= n;
            bits = (bits << n) | ((s.code >> left) & ((u64(1) << n) - 1));
            bitCount += n;
            while (bitCount >= 8) {
                if (op - dataStart + 1 >= budget)
                    return false;
                bitCount -= 8;
                out[op++] = u8(bits >> bitCount);
            }
        }
        return true;
    };
    for (u32 i = 0; i < size; ++i) {
        if (width == 4) {
            if (!put(encoder->symbol(in[i] & 0xF)) || !put(encoder->symbol(in[i] >> 4)))
                return 0;
        } else if (!put(encoder->symbol(in[i]))) {
            return 0;
        }
    }
    if (bitCount) {
        if (op - dataStart + 1 >= budget)
            return 0;
        out[op++] = u8(bits << (8 - bitCount));
    }
    detail::padToFour(out, op);
    op = (op + 3) & ~3u;
    for (u32 i = dataStart; i < op; i += 4) {
        std::swap(out[i], out[i + 3]);
        std::swap(out[i + 1], out[i + 2]);
    }
    return op;
}

} // namespace qx::compression
