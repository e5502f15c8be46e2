/*
 * Builds a glyph set from a binary file: a header of glyph count, point size and bit depth, then
 * per glyph its code, width, height, descent, advance and pixel bytes. Glyphs go into a map keyed
 * by code, and the set's metrics (X height and bottom, largest ascent, lowest bottom) are gathered
 * while they are read. After reading, image glyphs can be registered under text keys in the custom
 * code range, and text can then be rewritten to use those codes. Kerning is a separate two-level
 * table that defaults to 0.
 */
#include "qx/engine/glyph/GlyphSet.h"

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/str/Utf.h"
#include "qx/xml/XmlDocument.h"

#include <algorithm>
#include <cstring>

namespace qx::engine::glyph {

namespace {

// Little-endian reads over a file's bytes that never run past the end.
class ByteReader {
public:
    ByteReader(const u8* data, size_t size) : data(data), size(size) {}
    bool u16le(u16& out) {
        // pos never exceeds size, so the subtraction cannot wrap, and unlike pos + 2 it cannot
        // overflow.
        if (size - pos < 2) return false;
        out = u16(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool s16le(s16& out) {
        u16 v;
        if (!u16le(v)) return false;
        out = s16(v);
        return true;
    }
    const u8* take(size_t count) {
        // On a short read nothing is consumed and the caller gets null.
        if (size - pos < count) return nullptr;
        const u8* p = data + pos;
        pos += count;
        return p;
    }

private:
    const u8* data;
    size_t size;
    size_t pos = 0;
};

} // namespace

GlyphSet::GlyphSet(const char* fileName, s32 charSpacing, s32 wordWidth, s16 lineSpacing)
    : charSpacing(u16(charSpacing)), lineSpacing(u16(lineSpacing)), wordWidth(u16(wordWidth)) {
    read(fileName);
}

GlyphSet::~GlyphSet() = default;

namespace {

// Point sizes below 16 count as 16: size 10 allows 64 rows, size 24 allows 96.
s32 maxGlyphHeight(s16 pointSize) { return 4 * std::max<s32>(pointSize, 16); }

} // namespace

void GlyphSet::read(const char* fileName) {
    if (!fileName) return;
    fs::FilePtr file = fs::open(fileName, fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    if (!file) {
        fs::reportMissingDataFile(fileName);
        return;
    }
    code::BufferPtr content = fs::getFileContent(file);
    if (!content) return;
    // A negative buffer size reads as empty.
    ByteReader in(content->getData(), size_t(std::max(content->getSize(), 0)));

    // A cut-short header leaves an empty set with zero metrics.
    if (!in.u16le(glyphCount) || !in.s16le(pointSize) || !in.u16le(depth)) {
        glyphCount = 0;
        pointSize = 0;
        depth = 0;
    }
    for (u32 n = 0; n < glyphCount; ++n) {
        if (depth != 4 && depth != 8) break;
        u16 code = 0, width = 0, height = 0, advance = 0;
        s16 descent = 0;
        // A record cut short ends the set: the glyphs before it stay.
        if (!in.u16le(code) || !in.u16le(width) || !in.u16le(height) || !in.s16le(descent) ||
            !in.u16le(advance))
            break;
        std::unique_ptr<Glyph> glyph;
        if (depth == 8) {
            const size_t bytes = size_t(width) * height;
            const u8* p = in.take(bytes);
            if (!p) break;
            glyph = std::make_unique<GlyphAlpha8>(code, width, height, descent, advance,
                                                  std::vector<u8>(p, p + bytes));
        } else {
            // Two pixels per byte: width 8 takes 4 bytes a row.
            const size_t bytes = size_t(height) * (width / 2);
            const u8* p = in.take(bytes);
            if (!p) break;
            // Rows of four-pixel words: a width that is not a multiple of 4
            // cannot be laid out, so such a glyph is skipped.
            if (width % 4 != 0) continue;
            std::vector<u16> words(bytes / 2);
            for (size_t i = 0; i < words.size(); ++i) words[i] = u16(p[2 * i] | (p[2 * i + 1] << 8));
            glyph = std::make_unique<GlyphAlpha4>(code, width, height, descent, advance, std::move(words));
        }
        // A glyph far taller than the set's point size is not a letter of it
        // (a zero-width one costs no pixel bytes, yet every measure would walk
        // its rows): skipped like one that cannot be laid out.
        if (height > maxGlyphHeight(pointSize)) continue;
        const s32 ascent = glyph->getAscent();
        const s32 bottom = glyph->getBottom();
        // With a duplicate code the first glyph stays, and the later one is dropped without
        // touching the metrics.
        if (!glyphs.emplace(code, std::move(glyph)).second) continue;
        if (code == 88) {
            // An "X" that does not reach above the baseline gives no height.
            fontHeight = u16(std::max(ascent, 0));
            xBottom = s16(bottom);
        }
        maxAscent = s16(std::max<s32>(maxAscent, ascent));
        minBottom = s16(std::min<s32>(minBottom, bottom));
    }
    // When no X glyph set a height, the point size stands in, or 0 if it is negative.
    if (fontHeight == 0) fontHeight = u16(std::max<s32>(pointSize, 0));
    // Without a glyph for code 63 the fallback becomes 32, which getGlyph treats as no fallback.
    if (!glyphs.count(63)) unknownChar = 32;
    blankChars.insert(0x00A0);
}

const Glyph* GlyphSet::getGlyph(u16 c) const {
    // Code 32 and blank codes never resolve to a glyph, even when the file holds one for them.
    if (c == 32 || blankChars.count(c)) return nullptr;
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second.get();
    if (unknownChar == 32) return nullptr;
    it = glyphs.find(unknownChar);
    return it != glyphs.end() ? it->second.get() : nullptr;
}

u16 GlyphSet::addCustomGlyph(const std::string& key, const TexturePtr& texture) {
    const std::u16string wideKey = str::utf8ToUtf16(key);
    u16 code;
    auto known = customKeys.find(wideKey);
    if (known != customKeys.end()) {
        code = known->second;
    } else {
        // Codes are handed out in order of registration, so the second new key gets CUSTOM_FIRST +
        // 1; once the range is full the result is 0 and nothing is added.
        const size_t next = size_t(CUSTOM_FIRST) + customKeys.size();
        if (next > CUSTOM_LAST) return 0;
        code = u16(next);
        customKeys[wideKey] = code;
    }
    // The image is centred on the middle of the lowercase "x".
    s32 descent = 0;
    const Glyph* reference = blankChars.count(120) ? nullptr : getGlyph(120);
    // Texture height 32 with an x 14 rows high gives descent 9: the image spans 23 rows above the
    // baseline down to 9 below.
    if (reference && texture) descent = (texture->getHeight() - s32(reference->height)) / 2;
    // Registering a known key again replaces its image, and this replaces any glyph already held
    // under the code.
    glyphs[code] = std::make_unique<CustomGlyph>(code, texture, s16(descent));
    return code;
}

void GlyphSet::loadCustomGlyphs(const std::string& xmlFile) {
    xml::XmlDocument document(xmlFile, fs::DATA_FILE_SYSTEM);
    const xml::XmlNode* root = document.getRoot();
    if (!root) return;
    for (const xml::XmlNode* node = root->firstChild; node; node = node->nextSibling) {
        // Non-glyph nodes, and textures that fail to load, are passed over.
        if (node->name != "glyph") continue;
        TexturePtr texture =
            renderer::TextureCache::get(node->getAttribute("image"), node->getAttribute("namespace"), false, 0);
        if (texture) addCustomGlyph(node->getAttribute("name"), texture);
    }
}

std::u16string GlyphSet::replaceCustomKeys(const std::u16string& text) const {
    std::u16string result = text;
    for (const auto& [key, code] : customKeys) {
        if (key.empty()) continue;
        const std::u16string replacement(1, char16_t(code));
        // The search resumes one past the single replacement character, so it never rescans text
        // that was just inserted.
        for (size_t at = result.find(key); at != std::u16string::npos; at = result.find(key, at + 1))
            result.replace(at, key.size(), replacement);
    }
    return result;
}

std::u16string GlyphSet::replacePrivateUseChars(const std::u16string& text) const {
    std::u16string result = text;
    for (char16_t& c : result)
        if (isCustomGlyphCode(u16(c))) c = char16_t(unknownChar);
    return result;
}

// A later call for the same pair overwrites the amount.
void GlyphSet::setKerning(u16 first, u16 second, s32 amount) { kerning[first][second] = amount; }

s32 GlyphSet::getKerning(u16 first, u16 second) const {
    auto a = kerning.find(first);
    if (a == kerning.end()) return 0;
    auto b = a->second.find(second);
    return b == a->second.end() ? 0 : b->second;
}

} // namespace qx::engine::glyph
