#pragma once
// A bitmap font read from a ".glyph" file, with its layout metrics, custom
// image glyphs, kerning pairs and the characters it draws as blanks, and the
// text operations that measure, break and draw strings into locked textures.
//
// File (little-endian, no signature): u16 glyph count, s16 point size, u16
// depth (4 or 8); then per glyph u16 code, u16 width, u16 height, s16
// descent, u16 advance and its pixels: width x height bytes at depth 8,
// height x width / 2 bytes (little-endian 16-bit words, four pixels each,
// width a multiple of 4) at depth 4.
//
// Texts are UTF-16; every operation on a wide string first replaces the
// custom keys. The character-array forms stop at a 0 unit or after count
// units (-1: no limit).
#include "qx/code/Types.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/engine/glyph/Glyph.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qx::engine::glyph {

class GlyphSet {
public:
    static constexpr u16 CUSTOM_FIRST = 0xE000;
    static constexpr u16 CUSTOM_LAST = 0xF8FF;
    // offsetY argument that stands for 0.
    static constexpr s32 NO_OFFSET = 4096;

    // Reads fileName on the data file system; a file that cannot be opened
    // leaves the set empty. Each value is kept in 16 bits.
    GlyphSet(const char* fileName, s32 charSpacing, s32 wordWidth, s16 lineSpacing);
    ~GlyphSet();
    GlyphSet(const GlyphSet&) = delete;
    GlyphSet& operator=(const GlyphSet&) = delete;

    // Null for a space and for the blank characters; else the glyph of c,
    // else that of the unknown character (unless it is a space).
    const Glyph* getGlyph(u16 c) const;

    void setCharSpacing(s32 spacing) { charSpacing = u16(spacing); }
    void setLineSpacing(s32 spacing) { lineSpacing = u16(spacing); }
    void setWordWidth(s32 width) { wordWidth = u16(width); }
    void setUnknownChar(u16 c) { unknownChar = c; }
    u16 getUnknownChar() const { return unknownChar; }
    u16 getDepth() const { return depth; }

    // Metrics the game reads for its line heights and baselines.
    s16 getPointSize() const { return pointSize; }
    u16 getLineSpacing() const { return lineSpacing; }
    // The ascent of "X", or the point size without one.
    u16 getFontHeight() const { return fontHeight; }
    // The largest ascent of all glyphs.
    s16 getMaxAscent() const { return maxAscent; }
    s16 getMinBottom() const { return minBottom; }
    s16 getXBottom() const { return xBottom; }
    u16 getCharSpacing() const { return charSpacing; }
    u16 getWordWidth() const { return wordWidth; }
    // The count the file declared.
    u16 getGlyphCount() const { return glyphCount; }

    // Characters that draw nothing, like a space (0x00A0 after loading).
    void addBlankChar(u16 c) { blankChars.insert(c); }
    bool isBlankChar(u16 c) const { return blankChars.count(c) != 0; }

    // 0xE000..0xF8FF, where custom glyphs live.
    static bool isCustomGlyphCode(u16 c) { return c >= CUSTOM_FIRST && c <= CUSTOM_LAST; }
    // The code of the key's image glyph: a new key gets the next free code,
    // a known key keeps its code and takes the new image. 0 when the
    // private-use range is used up.
    u16 addCustomGlyph(const std::string& key, const TexturePtr& texture);
    // Adds the "glyph" elements (attributes "namespace", "image", "name") of
    // an XML file on the data file system; images not in the texture cache
    // are skipped.
    void loadCustomGlyphs(const std::string& xmlFile);
    std::u16string replaceCustomKeys(const std::u16string& text) const;
    // Characters 0xE000..0xF8FF become the unknown character.
    std::u16string replacePrivateUseChars(const std::u16string& text) const;

    void setKerning(u16 first, u16 second, s32 amount);
    s32 getKerning(u16 first, u16 second) const;

    // ---------------------------------------------------------------- layout

    // advance + character spacing, or the word width without a glyph.
    s32 getAdvance(const Glyph* glyph) const;
    // Pen correction before current when it follows previous: their closest
    // ink pixels end up charSpacing apart (bounded by the bearings).
    s32 getGlyphSpacing(const Glyph* previous, const Glyph* current) const;

    s32 getCharsPixelWidth(const u16* text, s32 count) const;
    s32 getStringPixelWidth(const std::u16string& text, s32 count = -1) const;
    math::Point2 getStringSize(const std::u16string& text, s32 count) const;
    // Index of the first character whose addition makes the running width
    // exceed width; -1 when everything fits.
    s32 getCharIndexAtWidth(const u16* text, s32 width) const;
    s32 getCharIndexAtWidth(const std::u16string& text, s32 width) const;
    s32 getTextHeight(s32 lines) const;

    // One line with its baseline at y.
    void drawChars(const u16* text, s32 x, s32 y, TextureLock& target, const ColorRGBA& color, s32 count) const;
    void drawString(const std::u16string& text, s32 x, s32 y, TextureLock& target, const ColorRGBA& color,
                    s32 count = -1) const;

    s32 countLines(const u16* text, Alignment horizontal, s32 offsetY, s32 width, s32 height, s32 marginLeft,
                   s32 marginTop, s32 marginRight, s32 marginBottom) const;
    // Breaks the text into the box of the target less the margins and draws
    // the lines that fit; the rectangle the block takes.
    math::PointRect drawMultiLineString(const std::u16string& text, TextureLock& target, const ColorRGBA& color,
                                        Alignment horizontal, Alignment vertical, s32 offsetY, s32 marginLeft,
                                        s32 marginTop, s32 marginRight, s32 marginBottom) const;
    // One line; when it is too wide, its longest prefix that fits followed
    // by "...".
    void drawTruncatedString(const std::u16string& text, TextureLock& target, const ColorRGBA& color,
                             Alignment horizontal, Alignment vertical, s32 offsetY, s32 marginLeft,
                             s32 marginTop, s32 marginRight, s32 marginBottom) const;
    s32 countWrappedLines(const std::u16string& text, s32 width, s32 marginLeft, s32 marginRight) const;
    // Appends the lines of the text wrapped at spaces to the width.
    void wordWrap(const std::u16string& text, std::vector<std::u16string>& lines, s32 width, s32 marginLeft,
                  s32 marginRight) const;
    // Cuts at "\p" markers, wraps and groups the lines into pages of the
    // height; blank pages are dropped.
    void splitIntoPages(const std::u16string& text, std::vector<std::u16string>& pages, s32 width, s32 height,
                        s32 marginLeft, s32 marginTop, s32 marginRight, s32 marginBottom,
                        bool countEmptyLines) const;

private:
    struct Line {
        size_t start = 0;
        size_t length = 0;
        size_t next = 0;   // where the following line starts
        bool last = false; // the text is used up after it
    };

    void read(const char* fileName);
    // Width of text[0, count), the span forms behind the public ones.
    s32 widthOf(const char16_t* text, size_t count) const;
    // A running sum of advances and spacings ended by the glyph last (null
    // for a blank) as a width in pixels.
    s32 inkWidth(s32 sum, const Glyph* last) const;
    s32 indexAtWidth(const char16_t* text, size_t count, s32 width) const;
    void drawSpan(const char16_t* text, size_t count, s32 x, s32 y, TextureLock& target,
                  const ColorRGBA& color) const;
    Line breakLine(const std::u16string& text, size_t from, s32 availableWidth) const;
    s32 lineStep() const;
    s32 countLinesIn(const std::u16string& text, s32 availableWidth, s32 availableHeight) const;

    u16 glyphCount = 0;
    u16 fontHeight = 0;
    s16 xBottom = 0;
    s16 maxAscent = 0;
    s16 minBottom = 0;
    s16 pointSize = 0;
    u16 depth = 0;
    u16 charSpacing = 0;
    u16 lineSpacing = 0;
    u16 wordWidth = 0;
    u16 unknownChar = 63;
    std::map<u16, std::unique_ptr<Glyph>> glyphs;
    std::map<std::u16string, u16> customKeys;
    std::set<u16> blankChars;
    std::map<u16, std::map<u16, s32>> kerning;
};

} // namespace qx::engine::glyph
