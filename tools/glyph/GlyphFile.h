#pragma once
// Glyph-set files (".glyph") as plain records: the writer behind glyphtool
// and the fixture writer of the glyph tests, and a reader for inspecting a
// file. Rasterising a TrueType font into these records with FreeType lives in
// FontRaster.h.
#include "qx/code/Types.h"

#include <string>
#include <vector>

namespace qx::tools::glyph {

// One character image with 8-bit alpha, width x height bytes row after row.
struct GlyphImage {
    u16 code = 0;
    u16 width = 0;
    u16 height = 0;
    s16 descent = 0; // rows below the baseline
    u16 advance = 0;
    std::vector<u8> alpha;

    u8 at(s32 x, s32 y) const { return alpha[size_t(y) * width + size_t(x)]; }
};

struct GlyphFileData {
    s16 pointSize = 0;
    u16 depth = 8; // 4 or 8
    std::vector<GlyphImage> glyphs;
};

// The 4-bit value a depth-4 file stores for an alpha (nearest of v x 17).
inline u8 quantise4(u8 alpha) { return u8((alpha + 8) / 17); }

// The file's bytes. At depth 4 every alpha is rounded to the nearest of the
// sixteen levels and each glyph's width must be a multiple of 4 (widen the
// image first, padWidthTo4); false with a message otherwise.
bool writeGlyphFile(const GlyphFileData& data, std::vector<u8>& out, std::string* error = nullptr);

// Adds empty columns on the right until the width is a multiple of 4.
void padWidthTo4(GlyphImage& glyph);

// Parses a file's bytes (depth-4 pixels expand to 8-bit alpha); false with a
// message for a file that is cut short, has another depth or a depth-4 width
// that is not a multiple of 4.
bool readGlyphFile(const std::vector<u8>& bytes, GlyphFileData& out, std::string* error = nullptr);

bool loadFile(const std::string& path, std::vector<u8>& out);
bool saveFile(const std::string& path, const std::vector<u8>& bytes);

} // namespace qx::tools::glyph
