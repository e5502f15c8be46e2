/*
 * Turns glyph records into the little-endian ".glyph" byte format and parses it back, with helpers
 * that read and write whole files. The header is three 16-bit words: glyph count, point size and
 * depth. Each glyph then has five words (code, width, height, descent, advance) followed by its
 * pixels. Depth 8 stores one alpha byte per pixel; depth 4 packs four pixels into each word and
 * needs widths that are multiples of 4, which padWidthTo4 provides before writing. The reader
 * expands the packed levels back to 8-bit alpha.
 */
#include "tools/glyph/GlyphFile.h"

#include <fstream>
#include <iterator>

namespace qx::tools::glyph {

namespace {

// Low byte first; 0x1234 is written as 0x34 then 0x12.
void put16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v & 0xFF));
    out.push_back(u8(v >> 8));
}

// Writes the message only when a sink is given and always returns false, so callers can return
// fail(...) directly.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

} // namespace

void padWidthTo4(GlyphImage& glyph) {
    // Rounds the width up to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
    const u16 width = u16((glyph.width + 3) / 4 * 4);
    if (width == glyph.width) return;
    // The buffer starts zeroed, so the added right-hand columns are transparent; the copy goes
    // cell by cell because the row stride changes.
    std::vector<u8> alpha(size_t(width) * glyph.height, 0);
    for (s32 y = 0; y < glyph.height; ++y)
        for (s32 x = 0; x < glyph.width; ++x) alpha[size_t(y) * width + size_t(x)] = glyph.at(x, y);
    glyph.width = width;
    glyph.alpha = std::move(alpha);
}

bool writeGlyphFile(const GlyphFileData& data, std::vector<u8>& out, std::string* error) {
    if (data.depth != 4 && data.depth != 8) return fail(error, "depth must be 4 or 8");
    if (data.glyphs.size() > 0xFFFF) return fail(error, "more than 65535 glyphs");
    // A failure inside the glyph loop returns with out already holding part of the file.
    out.clear();
    put16(out, u16(data.glyphs.size()));
    // The signed size is stored as its 16-bit pattern; the reader casts it back to s16, so
    // negative values survive the round trip (descent too).
    put16(out, u16(data.pointSize));
    put16(out, data.depth);
    for (const GlyphImage& g : data.glyphs) {
        if (g.alpha.size() != size_t(g.width) * g.height)
            return fail(error, "glyph " + std::to_string(g.code) + ": pixel count does not match its size");
        if (data.depth == 4 && g.width % 4 != 0)
            return fail(error, "glyph " + std::to_string(g.code) + ": width is not a multiple of 4");
        put16(out, g.code);
        put16(out, g.width);
        put16(out, g.height);
        put16(out, u16(g.descent));
        put16(out, g.advance);
        if (data.depth == 8) {
            out.insert(out.end(), g.alpha.begin(), g.alpha.end());
            continue;
        }
        for (s32 y = 0; y < g.height; ++y) {
            for (s32 x = 0; x < g.width; x += 4) {
                u16 word = 0;
                // Pixel k goes to bits 12-4k, so the first pixel of the four takes the top nibble.
                // For alphas 255,0,0,0 quantise4 gives 15,0,0,0, the word is 0xF000, and the bytes
                // written are 0x00, 0xF0.
                for (s32 k = 0; k < 4; ++k) word = u16(word | (quantise4(g.at(x + k, y)) << (12 - 4 * k)));
                put16(out, word);
            }
        }
    }
    return true;
}

bool readGlyphFile(const std::vector<u8>& bytes, GlyphFileData& out, std::string* error) {
    size_t pos = 0;
    auto get16 = [&](u16& v) {
        // Written as a remaining-length test rather than pos + 2 > size. This holds because pos
        // never passes size.
        if (bytes.size() - pos < 2) return false;
        v = u16(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return true;
    };
    u16 count = 0, size = 0, depth = 0;
    if (!get16(count) || !get16(size) || !get16(depth)) return fail(error, "the header is cut short");
    if (depth != 4 && depth != 8) return fail(error, "unsupported depth " + std::to_string(depth));
    // out is reset only once the header is valid; a later failure leaves it holding the glyphs
    // read so far.
    out = GlyphFileData();
    out.pointSize = s16(size);
    out.depth = depth;
    for (u32 n = 0; n < count; ++n) {
        GlyphImage g;
        u16 descent = 0;
        if (!get16(g.code) || !get16(g.width) || !get16(g.height) || !get16(descent) || !get16(g.advance))
            return fail(error, "glyph record " + std::to_string(n) + " is cut short");
        g.descent = s16(descent);
        // At depth 4 each row takes width/2 bytes (four pixels per two bytes): width 8, height 3
        // needs 12 bytes.
        const size_t need = depth == 8 ? size_t(g.width) * g.height : size_t(g.height) * (g.width / 2);
        if (bytes.size() - pos < need) return fail(error, "the pixels of glyph " + std::to_string(g.code) + " are cut short");
        if (depth == 4 && g.width % 4 != 0)
            return fail(error, "glyph " + std::to_string(g.code) + ": width is not a multiple of 4");
        g.alpha.resize(size_t(g.width) * g.height);
        if (depth == 8) {
            std::copy(bytes.begin() + std::ptrdiff_t(pos), bytes.begin() + std::ptrdiff_t(pos + need), g.alpha.begin());
        } else {
            size_t i = 0;
            for (size_t w = 0; w < need / 2; ++w) {
                const u16 word = u16(bytes[pos + 2 * w] | (bytes[pos + 2 * w + 1] << 8));
                // Each level n becomes n*17, so 15 gives 255 and 8 gives 136, the values quantise4
                // maps back to n.
                for (s32 k = 0; k < 4; ++k) g.alpha[i++] = u8(((word >> (12 - 4 * k)) & 0xF) * 17);
            }
        }
        pos += need;
        out.glyphs.push_back(std::move(g));
    }
    return true;
}

bool loadFile(const std::string& path, std::vector<u8>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reads the whole file as raw bytes; the only failure reported is a file that cannot be
    // opened.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool saveFile(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Truncates any existing file; success is judged by the stream state after the write.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace qx::tools::glyph
