#pragma once
// The noise textures of the screen effects: tileable value noise and white
// noise in volumes and images, and the round light mask of the sewer.
// Every value comes from a seeded generator, so a build always makes the
// same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace tools::noise {

enum class Style { Smooth, Random, Jitter, Mask };

// width x height x depth texels of 0xAARRGGBB, slice after slice, rows top
// down. Smooth: value noise that wraps at every edge, each channel its own
// (red, green, alpha broad; blue fine and over the whole range);
// Random: each channel of each texel drawn alone; Jitter: the same, drawn
// from the middle band 77 to 179 only (a small, even unrest); Mask: white in the middle
// fading to black at a radius of half the width (depth 1 only), opaque.
std::vector<uint32_t> make(Style style, int width, int height, int depth, uint32_t seed);

// An uncompressed A8R8G8B8 DDS file; depth above 1 makes a volume texture.
std::string encodeDds(int width, int height, int depth, const std::vector<uint32_t>& argb);

// "smooth", "random", "jitter", "mask"; false for anything else.
bool parseStyle(const std::string& name, Style& style);

} // namespace tools::noise
