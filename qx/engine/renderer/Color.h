#pragma once

#include "qx/code/Types.h"

namespace qx::engine::renderer {

// A colour of three 8-bit channels.
struct ColorRGB {
    u8 r = 255;
    u8 g = 255;
    u8 b = 255;

    constexpr ColorRGB() = default;
    constexpr ColorRGB(u8 red, u8 green, u8 blue) : r(red), g(green), b(blue) {}

    friend constexpr bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

// A colour of four 8-bit channels. On the device a colour is the A8R8G8B8
// word: alpha in the top byte, then red, green, blue.
struct ColorRGBA {
    u8 r = 255;
    u8 g = 255;
    u8 b = 255;
    u8 a = 255;

    constexpr ColorRGBA() = default;
    constexpr ColorRGBA(u8 red, u8 green, u8 blue, u8 alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit ColorRGBA(const ColorRGB& c, u8 alpha = 255)
        : r(c.r), g(c.g), b(c.b), a(alpha) {}

    // The A8R8G8B8 word of this colour.
    constexpr u32 toArgb() const {
        return (u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | u32(b);
    }
    static constexpr ColorRGBA fromArgb(u32 argb) {
        return ColorRGBA(u8(argb >> 16), u8(argb >> 8), u8(argb), u8(argb >> 24));
    }

    friend constexpr bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

} // namespace qx::engine::renderer
