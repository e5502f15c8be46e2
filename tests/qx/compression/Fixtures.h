#pragma once
// Small writers for hand-made compressed blocks: a test states a block as a
// header line plus its body in hex, e.g. block(0x30, 5, "84 61").
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace qx::compression::test {

using Bytes = std::vector<u8>;

// "61 62 63" -> {0x61, 0x62, 0x63}; spaces and '|' separate, nothing else is allowed.
inline Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '|' || c == '\n')
            continue;
        digits += c;
        if (digits.size() == 2) {
            out.push_back(u8(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

// Header (type | parameter, 24-bit size) followed by the body bytes.
inline Bytes block(u8 typeAndParameter, u32 size, const std::string& body) {
    Bytes out{typeAndParameter, u8(size), u8(size >> 8), u8(size >> 16)};
    const Bytes b = hex(body);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Header with the extended u32 size after a 24-bit size of 0.
inline Bytes extendedBlock(u8 typeAndParameter, u32 size, const std::string& body) {
    Bytes out{typeAndParameter, 0, 0, 0, u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    const Bytes b = hex(body);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes repeat(u8 value, size_t count) { return Bytes(count, value); }

// Level-like test data: tile bytes with runs and repeated rows.
inline Bytes levelLike(size_t size, u32 seed = 1) {
    Bytes out;
    out.reserve(size);
    u32 state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (out.size() < size) {
        const u32 pick = next() % 10;
        if (pick < 4) { // a run of one tile
            out.insert(out.end(), 2 + next() % 40, u8(next() % 16));
        } else if (pick < 7 && out.size() > 64) { // repeat of an earlier row
            const size_t len = 8 + next() % 56;
            const size_t from = out.size() - 1 - next() % std::min<size_t>(out.size() - 1, 3000);
            for (size_t i = 0; i < len; ++i)
                out.push_back(out[from + i]);
        } else { // scattered tiles
            for (u32 i = 0, n = 1 + next() % 12; i < n; ++i)
                out.push_back(u8(next() % 48));
        }
    }
    out.resize(size);
    return out;
}

} // namespace qx::compression::test
