#pragma once
// Glyph sets for the tests, stated as small pictures: each row a string with
// '.' for alpha 0, '#' for 255 and a hex digit v for v x 17. The sets are
// written with the glyphtool file writer into a memory data file system.
#include "qx/engine/glyph/GlyphSet.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tests/support/ByteWriter.h"
#include "tools/glyph/GlyphFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::glyph::testing {

namespace build = qx::tools::glyph;

// The names the glyph tests use unqualified; a test file takes them all with
// `using namespace qx::engine::glyph::testing;`.
using namespace qx;
using namespace qx::engine;
using namespace qx::engine::glyph;
using renderer::ColorRGBA;
using renderer::Texture;
using renderer::TextureLock;
using renderer::TexturePtr;

struct Pic {
    u16 code;
    s16 descent;
    u16 advance;
    std::vector<std::string> rows;
};

inline u8 alphaOf(char c) {
    if (c == '#') return 255;
    if (c >= '0' && c <= '9') return u8((c - '0') * 17);
    if (c >= 'a' && c <= 'f') return u8((c - 'a' + 10) * 17);
    return 0;
}

inline build::GlyphImage image(const Pic& p) {
    build::GlyphImage g;
    g.code = p.code;
    g.height = u16(p.rows.size());
    g.width = p.rows.empty() ? 0 : u16(p.rows[0].size());
    g.descent = p.descent;
    g.advance = p.advance;
    for (const std::string& row : p.rows)
        for (char c : row) g.alpha.push_back(alphaOf(c));
    return g;
}

inline std::vector<u8> glyphFile(s16 pointSize, u16 depth, const std::vector<Pic>& pics) {
    build::GlyphFileData data;
    data.pointSize = pointSize;
    data.depth = depth;
    for (const Pic& p : pics) data.glyphs.push_back(image(p));
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(build::writeGlyphFile(data, bytes, &error)) << error;
    return bytes;
}

// A solid block glyph of width x height with the baseline under its last row
// less descent.
inline Pic block(u16 code, u16 width, u16 height, u16 advance, s16 descent = 0) {
    return Pic{code, descent, advance, std::vector<std::string>(height, std::string(width, '#'))};
}

// The "blocks" font: 'a'..'z' solid 4 x 5 blocks with advance 5, "X" 4 x 6,
// "." a 4 x 1 bar, "?" a 4 x 3 block; point size 8, depth 4.
inline std::vector<Pic> blockPics() {
    std::vector<Pic> pics;
    for (u16 c = 'a'; c <= 'z'; ++c) pics.push_back(block(c, 4, 5, 5));
    pics.push_back(block('X', 4, 6, 5));
    pics.push_back(block('.', 4, 1, 5));
    pics.push_back(block('?', 4, 3, 5));
    return pics;
}

// A data file system (0) in memory, and a renderer with a null device for
// the tests that draw.
class GlyphTest : public engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(files);
        alphaThreshold = 96;
    }
    void TearDown() override {
        RendererTest::TearDown();
        files.reset();
        alphaThreshold = 96;
    }
    std::unique_ptr<GlyphSet> load(const std::vector<u8>& bytes, s32 charSpacing = 0, s32 wordWidth = 3,
                                   s16 lineSpacing = 2) {
        files->addFile("localization/test.glyph", bytes);
        return std::make_unique<GlyphSet>("localization/test.glyph", charSpacing, wordWidth, lineSpacing);
    }
    std::unique_ptr<GlyphSet> blocks(s32 charSpacing = 1, s32 wordWidth = 3, s16 lineSpacing = 2) {
        return load(glyphFile(8, 4, blockPics()), charSpacing, wordWidth, lineSpacing);
    }
    std::shared_ptr<fs::MemoryFileSystem> files;
};

// The pixels of a locked target as text, one string a row: '.' for alpha 0,
// '#' for any other.
inline std::vector<std::string> inkRows(engine::renderer::TextureLock& lock) {
    std::vector<std::string> rows;
    for (s32 y = 0; y < lock.getHeight(); ++y) {
        std::string row;
        for (s32 x = 0; x < lock.getWidth(); ++x) {
            engine::renderer::ColorRGBA c;
            lock.getPixel(x, y, c);
            row += c.a ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// The smallest rectangle around the ink of a target; width 0 without ink.
inline math::PointRect inkBox(engine::renderer::TextureLock& lock) {
    s32 left = lock.getWidth(), top = lock.getHeight(), right = -1, bottom = -1;
    for (s32 y = 0; y < lock.getHeight(); ++y)
        for (s32 x = 0; x < lock.getWidth(); ++x) {
            engine::renderer::ColorRGBA c;
            if (lock.getPixel(x, y, c) && c.a) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0) return math::PointRect(0, 0, 0, 0);
    return math::PointRect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace qx::engine::glyph::testing
