#pragma once
// The hash of a name: h = h x a + c, a = a x 378551, from h = 0 and a = 63689,
// over the name's bytes taken as signed 8-bit numbers, modulo 2^Bits. Hashes
// compare as unsigned numbers.
#include <compare>
#include <string_view>

#include "qx/code/Types.h"

namespace qx::math::hash {

template <int Bits>
struct Hash;

template <>
struct Hash<32> {
    u32 value = 0;

    constexpr Hash() = default;
    constexpr explicit Hash(u32 v) : value(v) {}
    constexpr explicit Hash(std::string_view name) : value(of(name)) {}

    static constexpr u32 of(std::string_view name) {
        u32 h = 0;
        u32 a = 63689;
        for (char c : name) {
            h = h * a + static_cast<u32>(static_cast<s32>(static_cast<s8>(c)));
            a *= 378551u;
        }
        return h;
    }

    constexpr auto operator<=>(const Hash&) const = default;
};

} // namespace qx::math::hash
