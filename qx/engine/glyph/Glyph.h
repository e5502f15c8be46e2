#pragma once
// One character image of a glyph set: alpha pixels kept in memory so that
// measuring and drawing need no texture access. A glyph's top row lies
// (height - descent) rows above the baseline.
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Texture.h"

#include <vector>

namespace qx::engine::glyph {

using renderer::ColorRGBA;
using renderer::TextureLock;
using renderer::TexturePtr;

// The alpha above which a glyph pixel counts as ink when glyphs are measured.
// The game sets it from its configuration before it loads its glyph sets.
extern u8 alphaThreshold;

class Glyph {
public:
    Glyph(u16 code, u16 width, u16 height, u16 advance)
        : code(code), width(width), height(height), advance(advance) {}
    virtual ~Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Rows above the baseline: height - descent.
    virtual s32 getAscent() const = 0;
    // -descent.
    virtual s32 getBottom() const = 0;
    // Writes the glyph's pixels with alpha above 0 into the target, baseline
    // at y: colour red, green and blue with the pixel's own alpha. Pixels are
    // written, not blended; those outside the surface are skipped.
    virtual void draw(s32 x, s32 y, TextureLock& target, const ColorRGBA& color) const = 0;
    // Every pixel becomes 0.
    virtual void clear() = 0;
    // Leading pixels of the row whose alpha is not above the threshold; width
    // for an empty row (and for a row outside the glyph).
    virtual s32 getLeftEmpty(s32 row) const = 0;
    // The smallest getLeftEmpty over all rows, at most width.
    virtual s32 getLeftBearing() const;
    // Trailing pixels of the row that count as empty: alpha not above the
    // threshold with useThreshold, else alpha 0 only; width for an empty row.
    virtual s32 getRightEmpty(s32 row, bool useThreshold) const = 0;
    // The smallest getRightEmpty over all rows, at most width.
    virtual s32 getRightBearing(bool useThreshold) const;
    // height - descent, the row index of the baseline.
    virtual s32 getBaselineRow() const = 0;
    // Debug hooks; they print nothing.
    virtual void dump() const;
    virtual void dumpRow(s32 row) const;

    u16 code;
    u16 width;
    u16 height;
    u16 advance;
};

// What both alpha layouts share: the descent, and measuring and drawing
// through Pixels::getAlpha (alpha 0..255 of one pixel, 0 outside the glyph).
template <typename Pixels>
class AlphaGlyph : public Glyph {
public:
    AlphaGlyph(u16 code, u16 width, u16 height, s16 descent, u16 advance)
        : Glyph(code, width, height, advance), descent(descent) {}

    s32 getAscent() const override { return s32(height) - descent; }
    s32 getBottom() const override { return -s32(descent); }
    void draw(s32 x, s32 y, TextureLock& target, const ColorRGBA& color) const override;
    s32 getLeftEmpty(s32 row) const override;
    s32 getRightEmpty(s32 row, bool useThreshold) const override;
    s32 getBaselineRow() const override { return s32(height) - descent; }

    s16 getDescent() const { return descent; }

protected:
    s16 descent;
};

// 4-bit alpha: width / 4 16-bit words per row; the first pixel of a word in
// bits 12..15, then 8..11, 4..7, 0..3. A value v is alpha v x 17.
class GlyphAlpha4 : public AlphaGlyph<GlyphAlpha4> {
public:
    // words holds height x (width / 4) words; width must be a multiple of 4.
    GlyphAlpha4(u16 code, u16 width, u16 height, s16 descent, u16 advance, std::vector<u16> words);

    void clear() override;
    s32 getRightEmpty(s32 row, bool useThreshold) const override;

    // Alpha (0..255) of one pixel; 0 outside the glyph.
    u8 getAlpha(s32 column, s32 row) const;

private:
    std::vector<u16> words;
};

// 8-bit alpha: width x height bytes, row after row.
class GlyphAlpha8 : public AlphaGlyph<GlyphAlpha8> {
public:
    GlyphAlpha8(u16 code, u16 width, u16 height, s16 descent, u16 advance, std::vector<u8> pixels);

    void clear() override;

    u8 getAlpha(s32 column, s32 row) const;

protected:
    std::vector<u8> pixels;
};

// An image glyph: a texture reached in text through a custom key. Its size
// is the texture's, its advance its width, and it measures as a solid box.
class CustomGlyph : public GlyphAlpha8 {
public:
    CustomGlyph(u16 code, const TexturePtr& texture, s16 descent);

    // Copies the texture's pixels whose alpha is above 5 as white with that
    // alpha, clipped to the target; the text colour is not used.
    void draw(s32 x, s32 y, TextureLock& target, const ColorRGBA& color) const override;

    const TexturePtr& getTexture() const { return texture; }

private:
    TexturePtr texture;
};

} // namespace qx::engine::glyph
