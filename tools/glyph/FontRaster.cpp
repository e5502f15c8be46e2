/*
 * Turns a font file into glyph images with FreeType. rasterise opens the font, sets the point size
 * at 72 dpi so one point is one pixel, renders each requested code to an 8-bit grey bitmap and
 * copies it into a GlyphImage. The code list helpers build that input from UTF-8 text or from the
 * printable ASCII range. Library and Face release their handles on every return path, early
 * failures included.
 */
#include "tools/glyph/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "qx/str/Utf.h"

#include <algorithm>
#include <memory>
#include <set>

namespace qx::tools::glyph {

namespace {

// error may be null, in which case only false is returned.
bool rasterFail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

struct Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle) FT_Done_FreeType(handle);
    }
};

struct Face {
    FT_Face handle = nullptr;
    ~Face() {
        if (handle) FT_Done_Face(handle);
    }
};

} // namespace

std::vector<u16> codesFromUtf8(const std::string& text) {
    std::vector<u16> codes;
    std::set<u16> seen;
    for (char16_t c : str::utf8ToUtf16(text)) {
        // Units of a surrogate pair stand for characters beyond 0xFFFF.
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
        // Keeps the first occurrence of each code in text order.
        if (seen.insert(u16(c)).second) codes.push_back(u16(c));
    }
    return codes;
}

// Unlike codesFromUtf8, duplicates are kept in text order.
std::vector<u16> codesInOrder(const std::string& text) {
    std::vector<u16> codes;
    for (char16_t c : str::utf8ToUtf16(text))
        if (c != 0 && (c < 0xD800 || c > 0xDFFF)) codes.push_back(u16(c));
    return codes;
}

std::vector<u16> defaultCodes() {
    std::vector<u16> codes;
    // 33 to 126 leaves out space, which rasterise skips anyway.
    for (u16 c = 33; c <= 126; ++c) codes.push_back(c);
    return codes;
}

bool rasterise(const RasterOptions& options, GlyphFileData& out, std::string* error, std::vector<u16>* missing) {
    if (options.depth != 4 && options.depth != 8) return rasterFail(error, "depth must be 4 or 8");
    if (options.pointSize <= 0 || options.pointSize > 1000) return rasterFail(error, "point size must be 1 to 1000");
    Library library;
    if (FT_Init_FreeType(&library.handle) != 0) return rasterFail(error, "FreeType cannot start");
    Face face;
    if (FT_New_Face(library.handle, options.fontPath.c_str(), 0, &face.handle) != 0)
        return rasterFail(error, "cannot open the font " + options.fontPath);
    // The size is in 26.6 fixed point, so points are times 64; at 72 dpi a 12-point size gives a
    // 12-pixel em.
    if (FT_Set_Char_Size(face.handle, 0, FT_F26Dot6(options.pointSize) * 64, 72, 72) != 0)
        return rasterFail(error, "the font cannot be set to size " + std::to_string(options.pointSize));

    // Reset only after the font is open, so earlier failures leave out untouched.
    out = GlyphFileData();
    out.pointSize = s16(options.pointSize);
    out.depth = options.depth;
    for (u16 code : options.codes) {
        // Space has no ink; it is skipped and not reported as missing.
        if (code == 32) continue;
        const FT_UInt index = FT_Get_Char_Index(face.handle, code);
        // Glyph index 0 means the font lacks the code; such codes, and ones that fail to load or
        // render, are listed in missing instead of ending the run.
        if (index == 0 || FT_Load_Glyph(face.handle, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face.handle->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            if (missing) missing->push_back(code);
            continue;
        }
        const FT_GlyphSlot slot = face.handle->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty bitmap is accepted whatever its pixel mode.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0)
            return rasterFail(error, "FreeType gave a bitmap that is not 8-bit grey");
        // A glyph image starts at the pen: ink right of the pen keeps its
        // distance as empty columns.
        const s32 leftPad = std::max(slot->bitmap_left, 0);
        GlyphImage g;
        g.code = code;
        // With bitmap_left 2 and a bitmap 5 wide the image is 7 wide; a negative bitmap_left adds
        // no padding.
        g.width = u16(leftPad + s32(bitmap.width));
        g.height = u16(bitmap.rows);
        // Rows below the baseline: 10 rows with bitmap_top 8 give a descent of 2.
        g.descent = s16(s32(bitmap.rows) - slot->bitmap_top);
        // The 26.6 advance is rounded to whole pixels, so 832 gives (832 + 32) >> 6 = 13; negative
        // advances become 0.
        g.advance = u16(std::max<long>((slot->advance.x + 32) >> 6, 0));
        g.alpha.assign(size_t(g.width) * g.height, 0);
        for (u32 y = 0; y < bitmap.rows; ++y) {
            // Rows are stepped by pitch, not width, because FreeType rows can be padded.
            const u8* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            for (u32 x = 0; x < bitmap.width; ++x) g.alpha[size_t(y) * g.width + leftPad + x] = row[x];
        }
        if (options.depth == 4) padWidthTo4(g);
        out.glyphs.push_back(std::move(g));
    }
    // Succeeds even when codes were missing; the caller learns of them only through missing.
    return true;
}

} // namespace qx::tools::glyph
