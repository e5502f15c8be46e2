// Glyph sets (".glyph"): the glyph records, then the measuring and line
// breaking every text goes through.
#include "fuzz/FuzzSupport.h"
#include "qx/engine/glyph/GlyphSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qx::engine::glyph::GlyphSet;
    GlyphSet set(qx::fuzz::putInput("in.glyph", data, size).c_str(), 1, 4, 2);
    const std::u16string text = u"Hello, World? The quick brown fox jumps over the lazy dog.";
    set.getStringPixelWidth(text);
    set.getCharIndexAtWidth(text, 40);
    std::vector<std::u16string> lines;
    set.wordWrap(text, lines, 64, 2, 2);
    std::vector<std::u16string> pages;
    set.splitIntoPages(text + u"\\p" + text, pages, 64, 48, 1, 1, 1, 1, false);
    return 0;
}
