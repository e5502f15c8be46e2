#pragma once
// Rasterises characters of a TrueType font with FreeType into glyph-set
// records: 8-bit anti-aliased alpha at a point size (72 dots per inch, so a
// point is a pixel), the baseline from the font's metrics.
#include "tools/glyph/GlyphFile.h"

#include <string>
#include <vector>

namespace qx::tools::glyph {

struct RasterOptions {
    std::string fontPath;
    s32 pointSize = 12;
    u16 depth = 8; // 4 pads every image to a width that is a multiple of 4
    std::vector<u16> codes;
};

// The characters of a UTF-8 text, each once, in order; characters beyond
// 0xFFFF cannot be stored and are dropped.
std::vector<u16> codesFromUtf8(const std::string& text);
// Every character of a UTF-8 text in order, repeats kept (beyond 0xFFFF
// dropped as above).
std::vector<u16> codesInOrder(const std::string& text);
// Printable ASCII without the space: 33..126.
std::vector<u16> defaultCodes();

// The glyph records of the characters the font has (a space gets none: the
// glyph set draws it with its word width). Characters the font lacks go to
// missing when given. False with a message when the font cannot be opened or
// sized.
bool rasterise(const RasterOptions& options, GlyphFileData& out, std::string* error = nullptr,
               std::vector<u16>* missing = nullptr);

} // namespace qx::tools::glyph
