/*
 * Measures and draws glyphs whose pixels are alpha values held in memory. AlphaGlyph reaches each
 * layout's getAlpha by casting itself to its Pixels type, so the 4-bit and 8-bit layouts share one
 * set of row walks and one drawing loop. The walks compare against the shared alphaThreshold.
 * CustomGlyph keeps an all-opaque 8-bit buffer for measuring but draws from its texture instead.
 */
#include "qx/engine/glyph/Glyph.h"

#include <algorithm>
#include <utility>

namespace qx::engine::glyph {

// Read by every left walk, and by right walks that ask for the threshold.
u8 alphaThreshold = 96;

s32 Glyph::getLeftBearing() const {
    // Without columns every row is empty: nothing to walk.
    if (width == 0) return 0;
    // Starting at width means an all-empty glyph, or one with no rows, gives width.
    s32 best = width;
    for (s32 row = 0; row < s32(height); ++row) best = std::min(best, getLeftEmpty(row));
    return best;
}

s32 Glyph::getRightBearing(bool useThreshold) const {
    if (width == 0) return 0;
    s32 best = width;
    for (s32 row = 0; row < s32(height); ++row) best = std::min(best, getRightEmpty(row, useThreshold));
    return best;
}

void Glyph::dump() const {
    for (s32 row = 0; row < s32(height); ++row) dumpRow(row);
}

void Glyph::dumpRow(s32) const {}

namespace {

// Shared pixel walks over any alpha source.
template <typename AlphaAt>
s32 leftEmpty(s32 width, s32 height, s32 row, AlphaAt alphaAt) {
    if (row < 0 || row >= height) return width;
    for (s32 x = 0; x < width; ++x)
        if (alphaAt(x, row) > alphaThreshold) return x;
    return width;
}

template <typename AlphaAt>
s32 rightEmpty(s32 width, s32 height, s32 row, bool useThreshold, AlphaAt alphaAt) {
    if (row < 0 || row >= height) return width;
    const u8 limit = useThreshold ? alphaThreshold : 0;
    // Width 8 with the last ink at x = 5 gives 8 - 1 - 5 = 2 empty pixels.
    for (s32 x = width - 1; x >= 0; --x)
        if (alphaAt(x, row) > limit) return width - 1 - x;
    return width;
}

template <typename AlphaAt>
void drawPixels(s32 width, s32 height, s32 descent, s32 x, s32 y, TextureLock& target,
                const ColorRGBA& color, AlphaAt alphaAt) {
    // With y = 100, height 12 and descent 3 the top is row 91, and the baseline falls on glyph row
    // 9, which is height - descent.
    const s32 top = y + descent - height;
    for (s32 row = 0; row < height; ++row) {
        const s32 ty = top + row;
        // Only rows are clipped here; columns are passed to setPixel as they are.
        if (ty < 0 || ty >= target.getHeight()) continue;
        for (s32 column = 0; column < width; ++column) {
            const u8 a = alphaAt(column, row);
            if (a > 0) target.setPixel(x + column, ty, ColorRGBA(color.r, color.g, color.b, a));
        }
    }
}

} // namespace

template <typename Pixels>
void AlphaGlyph<Pixels>::draw(s32 x, s32 y, TextureLock& target, const ColorRGBA& color) const {
    // Pixels must derive from AlphaGlyph<Pixels> for this cast to reach its getAlpha.
    const auto* pixels = static_cast<const Pixels*>(this);
    drawPixels(width, height, descent, x, y, target, color, [pixels](s32 c, s32 r) { return pixels->getAlpha(c, r); });
}

template <typename Pixels>
s32 AlphaGlyph<Pixels>::getLeftEmpty(s32 row) const {
    const auto* pixels = static_cast<const Pixels*>(this);
    return leftEmpty(width, height, row, [pixels](s32 c, s32 r) { return pixels->getAlpha(c, r); });
}

template <typename Pixels>
s32 AlphaGlyph<Pixels>::getRightEmpty(s32 row, bool useThreshold) const {
    const auto* pixels = static_cast<const Pixels*>(this);
    return rightEmpty(width, height, row, useThreshold, [pixels](s32 c, s32 r) { return pixels->getAlpha(c, r); });
}

// ---------------------------------------------------------------- 4-bit alpha

GlyphAlpha4::GlyphAlpha4(u16 code, u16 width, u16 height, s16 descent, u16 advance, std::vector<u16> words)
    : AlphaGlyph(code, width, height, descent, advance), words(std::move(words)) {
    // Resizing to the layout's size pads or trims the given words, so getAlpha never indexes past
    // the vector.
    this->words.resize(size_t(width / 4) * height, 0);
}

u8 GlyphAlpha4::getAlpha(s32 column, s32 row) const {
    // Columns past the last full word read 0; for width 10 only columns 0 to 7 are readable.
    if (column < 0 || row < 0 || column >= s32(width) - s32(width) % 4 || row >= s32(height)) return 0;
    const u16 word = words[size_t(row) * (width / 4) + size_t(column / 4)];
    const u32 shift = 12 - 4 * u32(column % 4);
    // Column 5 lies in word 1 at shift 8, bits 8 to 11; a nibble of 15 gives 255 and 6 gives 102.
    return u8(((word >> shift) & 0xF) * 17);
}

void GlyphAlpha4::clear() { std::fill(words.begin(), words.end(), u16(0)); }

s32 GlyphAlpha4::getRightEmpty(s32 row, bool useThreshold) const {
    // Below width 4 a row holds no word, so every row is empty and the walk is skipped.
    if (width <= 3) return width;
    return AlphaGlyph::getRightEmpty(row, useThreshold);
}

// ---------------------------------------------------------------- 8-bit alpha

GlyphAlpha8::GlyphAlpha8(u16 code, u16 width, u16 height, s16 descent, u16 advance, std::vector<u8> pixels)
    : AlphaGlyph(code, width, height, descent, advance), pixels(std::move(pixels)) {
    this->pixels.resize(size_t(width) * height, 0);
}

u8 GlyphAlpha8::getAlpha(s32 column, s32 row) const {
    if (column < 0 || row < 0 || column >= s32(width) || row >= s32(height)) return 0;
    return pixels[size_t(row) * width + size_t(column)];
}

void GlyphAlpha8::clear() { std::fill(pixels.begin(), pixels.end(), u8(0)); }

// The template members are defined in this file, so both layouts are instantiated here.
template class AlphaGlyph<GlyphAlpha4>;
template class AlphaGlyph<GlyphAlpha8>;

// ---------------------------------------------------------------- custom image

namespace {
// A null texture gives size 0; larger sides are clamped to the u16 range.
u16 textureSide(const TexturePtr& texture, bool wide) {
    if (!texture) return 0;
    const s32 side = wide ? texture->getWidth() : texture->getHeight();
    return u16(std::clamp(side, 0, 0xFFFF));
}
} // namespace

// Every pixel is 255, so both bearings measure 0 and the glyph counts as a solid box.
CustomGlyph::CustomGlyph(u16 code, const TexturePtr& texture, s16 descent)
    : GlyphAlpha8(code, textureSide(texture, true), textureSide(texture, false), descent,
                  textureSide(texture, true),
                  std::vector<u8>(size_t(textureSide(texture, true)) * textureSide(texture, false), 255)),
      texture(texture) {}

void CustomGlyph::draw(s32 x, s32 y, TextureLock& target, const ColorRGBA&) const {
    if (!texture) return;
    const s32 top = y + descent - s32(height);
    const s32 left = std::max(x, 0);
    const s32 clippedTop = std::max(top, 0);
    // For x = -3, width 10 and a target 100 wide: left is 0, w is 7 and fromX is 3.
    const s32 w = std::min(x + s32(width), target.getWidth()) - left;
    const s32 h = std::min(top + s32(height), target.getHeight()) - clippedTop;
    if (w <= 0 || h <= 0) return;
    // The part of the image cut off at the left or the top is skipped.
    const s32 fromX = left - x;
    const s32 fromY = clippedTop - top;
    TextureLock source = texture->lock();
    // Nothing is drawn when the source texture cannot be locked.
    if (!source.isLocked()) return;
    ColorRGBA pixel;
    for (s32 i = 0; i < h; ++i) {
        for (s32 j = 0; j < w; ++j) {
            // A pixel the source cannot return is left unwritten.
            if (!source.getPixel(fromX + j, fromY + i, pixel)) continue;
            if (pixel.a > 5) target.setPixel(left + j, clippedTop + i, ColorRGBA(255, 255, 255, pixel.a));
        }
    }
}

} // namespace qx::engine::glyph
