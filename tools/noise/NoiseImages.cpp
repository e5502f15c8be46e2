#include "tools/noise/NoiseImages.h"

#include <algorithm>
#include <cmath>

namespace tools::noise {

namespace {

// A small LCG of its own, so the bytes never depend on the library.
struct Lcg {
    uint64_t state;
    explicit Lcg(uint32_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    float unit() { return float(next() & 0xFFFFFF) / float(0xFFFFFF); }
};

// Value noise over a wrapping lattice of `cells` points per axis.
struct Lattice {
    int cells;
    std::vector<float> values;
    Lattice(int cells, Lcg& random) : cells(cells), values(size_t(cells) * cells * cells) {
        for (float& v : values) v = random.unit();
    }
    float at(int x, int y, int z) const {
        auto wrap = [&](int v) { return ((v % cells) + cells) % cells; };
        return values[(size_t(wrap(z)) * cells + wrap(y)) * cells + wrap(x)];
    }
    float sample(float x, float y, float z) const {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y)), z0 = int(std::floor(z));
        auto fade = [](float t) { return t * t * (3.0f - 2.0f * t); };
        const float fx = fade(x - float(x0)), fy = fade(y - float(y0)), fz = fade(z - float(z0));
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        float plane[2];
        for (int dz = 0; dz < 2; ++dz) {
            const float a = lerp(at(x0, y0, z0 + dz), at(x0 + 1, y0, z0 + dz), fx);
            const float b = lerp(at(x0, y0 + 1, z0 + dz), at(x0 + 1, y0 + 1, z0 + dz), fx);
            plane[dz] = lerp(a, b, fy);
        }
        return lerp(plane[0], plane[1], fz);
    }
};

uint32_t toByte(float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

} // namespace

std::vector<uint32_t> make(Style style, int width, int height, int depth, uint32_t seed) {
    std::vector<uint32_t> out(size_t(width) * height * depth, 0xFF000000u);
    Lcg random(seed);
    if (style == Style::Random) {
        for (uint32_t& texel : out) texel = random.next() | 0xFF000000u;
        return out;
    }
    if (style == Style::Jitter) {
        // Each channel 0.3 to 0.7: a screen effect that moves the picture by
        // (value - 0.5) moves it at most 0.4 of its reach, never wildly.
        for (uint32_t& texel : out) {
            texel = 0xFF000000u;
            for (int shift : {16, 8, 0})
                texel |= toByte(0.3f + 0.4f * random.unit()) << shift;
        }
        return out;
    }
    if (style == Style::Mask) {
        const float cx = float(width) * 0.5f, cy = float(height) * 0.5f, radius = float(width) * 0.5f;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / radius;
                const float t = std::clamp((1.0f - d) / 0.6f, 0.0f, 1.0f);
                const uint32_t v = toByte(t * t * (3.0f - 2.0f * t));
                for (int z = 0; z < depth; ++z)
                    out[(size_t(z) * height + y) * width + x] = 0xFF000000u | v << 16 | v << 8 | v;
            }
        return out;
    }
    // Red, green and alpha: two octaves, a coarse lattice of 4 and a finer
    // one of 8 (the screen effects move the picture by red and green, so it
    // sways in broad, slow waves). Blue: the finer lattices of 8 and 16,
    // stretched over the whole range and steepened towards its ends: the
    // forest's falls lighten and darken by it, in clear patches small
    // enough to show along a fall two cells wide.
    auto put = [&](int channel, int x, int y, int z, float value) {
        uint32_t& texel = out[(size_t(z) * height + y) * width + x];
        const int shift = channel == 3 ? 24 : 16 - 8 * channel;
        texel = (texel & ~(0xFFu << shift)) | toByte(value) << shift;
    };
    for (int channel = 0; channel < 4; ++channel) {
        const bool fine = channel == 2;
        const int octaves[2] = {fine ? 8 : 4, fine ? 16 : 8};
        const float weights[2] = {fine ? 0.6f : 0.65f, fine ? 0.4f : 0.35f};
        const Lattice first(octaves[0], random), second(octaves[1], random);
        std::vector<float> values(out.size());
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const float u = float(x) / float(width), v = float(y) / float(height), w = float(z) / float(depth);
                    values[(size_t(z) * height + y) * width + x] =
                        weights[0] * first.sample(u * float(octaves[0]), v * float(octaves[0]), w * float(octaves[0])) +
                        weights[1] * second.sample(u * float(octaves[1]), v * float(octaves[1]), w * float(octaves[1]));
                }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const float lowest = *low, range = std::max(*high - *low, 1e-6f);
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const float value = values[(size_t(z) * height + y) * width + x];
                    // Steepened twice: most of the blue lies near 0 or 1.
                    const float t = (value - lowest) / range, once = t * t * (3.0f - 2.0f * t);
                    put(channel, x, y, z, fine ? once * once * (3.0f - 2.0f * once) : value);
                }
    }
    return out;
}

std::string encodeDds(int width, int height, int depth, const std::vector<uint32_t>& argb) {
    std::string out;
    auto u32v = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto zeros = [&](int n) { out.append(size_t(n), '\0'); };
    const bool volume = depth > 1;
    out += "DDS ";
    u32v(124);
    u32v(0x1007 | (volume ? 0x800000u : 0u)); // caps, height, width, pixel format, pitch (, depth)
    u32v(uint32_t(height));
    u32v(uint32_t(width));
    u32v(uint32_t(width) * 4);
    u32v(volume ? uint32_t(depth) : 0);
    u32v(1);
    zeros(44);
    u32v(32);
    u32v(0x41); // RGB with alpha
    u32v(0);
    u32v(32);
    u32v(0x00FF0000);
    u32v(0x0000FF00);
    u32v(0x000000FF);
    u32v(0xFF000000);
    u32v(0x1000);
    u32v(volume ? 0x200000u : 0u);
    zeros(12);
    for (uint32_t p : argb) u32v(p);
    return out;
}

bool parseStyle(const std::string& name, Style& style) {
    if (name == "smooth") style = Style::Smooth;
    else if (name == "random") style = Style::Random;
    else if (name == "jitter") style = Style::Jitter;
    else if (name == "mask") style = Style::Mask;
    else return false;
    return true;
}

} // namespace tools::noise
