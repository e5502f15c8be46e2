// Text layout on the "blocks" font (solid 4 x 5 letters, advance 5, "X" 6
// high, "." a 4 x 1 bar, word width 3, character spacing 1, line spacing 2,
// so a line step of 8): measuring, glyph spacing, line breaking, wrapping,
// pages, truncation and block drawing into locked textures.
#include "GlyphFixture.h"

using namespace qx::engine::glyph::testing;

namespace {

using Lines = std::vector<std::u16string>;

TEST(Alignment, NamesMatchExactly) {
    const std::pair<const char*, Alignment> cases[] = {
        {"center", ALIGN_CENTER}, {"left", ALIGN_LEFT}, {"right", ALIGN_RIGHT}, {"top", ALIGN_TOP},
        {"bottom", ALIGN_BOTTOM}, {"Left", ALIGN_CENTER}, {"", ALIGN_CENTER},   {"middle", ALIGN_CENTER}};
    for (const auto& [name, alignment] : cases) EXPECT_EQ(getAlignmentFromName(name), alignment) << name;
    EXPECT_STREQ(getAlignmentName(ALIGN_BOTTOM), "bottom");
    EXPECT_STREQ(getAlignmentName(Alignment(9)), "<unknown>");
    EXPECT_TRUE(isHorizontalAlignment(ALIGN_RIGHT));
    EXPECT_FALSE(isHorizontalAlignment(ALIGN_TOP));
    EXPECT_TRUE(isVerticalAlignment(ALIGN_CENTER));
    EXPECT_TRUE(isVerticalAlignment(ALIGN_BOTTOM));
    EXPECT_FALSE(isVerticalAlignment(ALIGN_LEFT));
}

TEST_F(GlyphTest, SpacingPutsTheClosestInkCharSpacingApart) {
    auto set = load(glyphFile(8, 8,
                              {// An "L": ink in the left column, a foot to the right.
                               Pic{'L', 0, 5, {"#...", "#...", "####"}},
                               // An "o" with one empty column each side.
                               Pic{'o', 0, 6, {".##.", ".##."}},
                               // An apostrophe high up and a comma low down.
                               Pic{'\'', 0, 3, {".#.", ".#.", "...", "...", "..."}},
                               Pic{',', 1, 3, {"...", "...", ".#.", "#.."}}}),
                    2);
    const Glyph* L = set->getGlyph('L');
    const Glyph* o = set->getGlyph('o');
    // Shared rows (the two bottom ones): L's foot has no empty right column,
    // o's rows one empty left column; the o's ink starts 2 pixels after L's.
    EXPECT_EQ(set->getGlyphSpacing(L, o), -(1 - (4 - 5)));
    EXPECT_EQ(set->getStringPixelWidth(u"Lo"), 4 + 2 + 2);
    EXPECT_EQ(set->getGlyphSpacing(nullptr, o), 0);
    EXPECT_EQ(set->getGlyphSpacing(L, nullptr), 0);
    // No shared ink rows: the bearings bound the correction to one pixel
    // more than the gap between the bearings.
    const Glyph* q = set->getGlyph('\'');
    const Glyph* c = set->getGlyph(',');
    EXPECT_EQ(set->getGlyphSpacing(q, c), -(1 + 0 + 1 - 0));
    EXPECT_EQ(set->getAdvance(q), 5);
    EXPECT_EQ(set->getAdvance(nullptr), 3);
}

TEST_F(GlyphTest, WidthsIndexesAndHeights) {
    auto set = blocks();
    const struct {
        std::u16string text;
        s32 count;
        s32 width;
    } cases[] = {
        {u"", -1, 0},          {u"a", -1, 4},        {u"ab", -1, 9},    {u"ab cd", -1, 23},
        {u"ab cd", 2, 9},      {u"ab ", -1, 14},     {u"ab cd", 0, 0},  {std::u16string(u"a\0b", 3), -1, 4},
        {u"\u00A0a", -1, 3 + 4}, {u"ZZ", -1, 9} /* unknown characters draw "?" */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(set->getStringPixelWidth(c.text, c.count), c.width) << std::string(c.text.begin(), c.text.end());
    const u16 raw[] = {'a', 'b', ' ', 'c', 0, 'd'};
    EXPECT_EQ(set->getCharsPixelWidth(raw, -1), 18);
    EXPECT_EQ(set->getCharsPixelWidth(raw, 2), 9);

    // Running sums of advance + spacing: 6, 11, 14, 20.
    EXPECT_EQ(set->getCharIndexAtWidth(u"ab c", 10), 1);
    EXPECT_EQ(set->getCharIndexAtWidth(u"ab c", 11), 2);
    EXPECT_EQ(set->getCharIndexAtWidth(u"ab c", 20), -1);
    EXPECT_EQ(set->getCharIndexAtWidth(raw, 13), 2);

    EXPECT_EQ(set->getStringSize(u"ab", -1), math::Point2(9, 6));
    EXPECT_EQ(set->getTextHeight(0), 0);
    EXPECT_EQ(set->getTextHeight(1), 6);
    EXPECT_EQ(set->getTextHeight(3), 3 * 8 - 2);
    // Glyphs above the font height and below the baseline add to the height.
    auto tall = load(glyphFile(8, 4, {block('X', 4, 6, 5), block('l', 4, 9, 5), block('g', 4, 6, 5, 2)}));
    EXPECT_EQ(tall->getTextHeight(2), 2 * 8 - 2 + 3 + 2);
}

TEST_F(GlyphTest, WordWrapBreaksAtSpacesAndAlwaysMakesProgress) {
    auto set = blocks();
    const struct {
        std::u16string text;
        s32 width;
        Lines lines;
    } cases[] = {
        // Words of 19 pixels in a 20-pixel box (margins 3 and 2 off 25).
        {u"aaaa bbbb cccc", 25, {u"aaaa", u"bbbb", u"cccc"}},
        {u"aa b cccc", 25, {u"aa b", u"cccc"}},
        {u"one\n\ntwo\n", 40, {u"one", u"", u"two"}},
        {u"\n", 40, {u""}},
        // A word wider than the box is cut; a letter wider than the box
        // still goes on a line of its own.
        {u"abcdefgh", 25, {u"abc", u"def", u"gh"}},
        {u"abc", 8, {u"a", u"b", u"c"}},
    };
    for (const auto& c : cases) {
        Lines lines{u"kept"};
        set->wordWrap(c.text, lines, c.width, 3, 2);
        Lines expected{u"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected) << std::string(c.text.begin(), c.text.end());
    }
    // Advances that fit while the ink does not (a glyph that overhangs its
    // advance) still break.
    auto wide = load(glyphFile(8, 4, {Pic{'w', 0, 2, {"####"}}}));
    Lines lines;
    wide->wordWrap(u"ww", lines, 7, 0, 0);
    EXPECT_EQ(lines, (Lines{u"w", u"w"}));

    EXPECT_EQ(set->countWrappedLines(u"aaaa bbbb cccc", 25, 3, 2), 3);
    EXPECT_EQ(set->countWrappedLines(u"abc", 3, 0, 0), 3);
    EXPECT_EQ(set->countWrappedLines(u"ab\n", 40, 0, 0), 2);
}

TEST_F(GlyphTest, CountLinesStopsAtTheHeightButKeepsTheFirstLine) {
    auto set = blocks();
    const std::u16string text = u"aaaa bbbb cccc dddd";
    const struct {
        s32 height;
        s32 lines;
    } cases[] = {{100, 4}, {32, 4}, {31, 3}, {16, 2}, {15, 1}, {3, 1}};
    for (const auto& c : cases) {
        const std::u16string t = text;
        std::vector<u16> raw(t.begin(), t.end());
        raw.push_back(0);
        EXPECT_EQ(set->countLines(raw.data(), ALIGN_CENTER, 0, 24, c.height + 3, 2, 1, 2, 2), c.lines) << c.height;
    }
    // An overflowing letter takes a line of its own instead of stalling.
    const u16 wideText[] = {'a', 'b', 0};
    EXPECT_EQ(set->countLines(wideText, ALIGN_LEFT, 0, 2, 100, 0, 0, 0, 0), 2);
}

TEST_F(GlyphTest, PagesSplitAtMarkersAndDropBlankPages) {
    auto set = blocks();
    const struct {
        std::u16string text;
        s32 height;
        bool countEmpty;
        Lines pages;
    } cases[] = {
        {u"one\\p\\ptwo", 40, false, {u"one", u"two"}},
        // Two lines a page (height 16 + 4 margins); the pages follow the wrap.
        {u"aaaa bbbb cccc", 20, false, {u"aaaa\nbbbb", u"cccc"}},
        // A blank line at the top of a page is dropped; it counts only when
        // asked.
        {u"aaaa bbbb\n\ncccc dddd", 20, false, {u"aaaa\nbbbb", u"cccc\ndddd"}},
        {u"aaaa bbbb\n\ncccc dddd", 20, true, {u"aaaa\nbbbb", u"cccc", u"dddd"}},
        // Lower down a page an empty line is kept.
        {u"aaaa\n\nbbbb cccc", 20, false, {u"aaaa\n", u"bbbb\ncccc"}},
        {u"aaaa\n\nbbbb", 28, false, {u"aaaa\n\nbbbb"}},
        // Too little height still gives one line a page.
        {u"aaaa bbbb", 2, false, {u"aaaa", u"bbbb"}},
        {u"\\p", 40, false, {}},
    };
    for (const auto& c : cases) {
        Lines pages;
        set->splitIntoPages(c.text, pages, 25, c.height, 3, 1, 2, 3, c.countEmpty);
        EXPECT_EQ(pages, c.pages) << std::string(c.text.begin(), c.text.end());
    }
    // A set without height (no "X", point size 0, no line spacing) still pages.
    auto flat = load(glyphFile(0, 4, {block('a', 4, 1, 5)}), 0, 3, 0);
    Lines pages;
    flat->splitIntoPages(u"a a a", pages, 6, 2, 0, 0, 0, 0, false);
    EXPECT_EQ(pages, (Lines{u"a\na", u"a"}));
}

class TextDrawTest : public GlyphTest {
protected:
    void SetUp() override {
        GlyphTest::SetUp();
        start(64, 64);
    }
    TexturePtr target(s32 w, s32 h) {
        TexturePtr t = Texture::createBlank(u16(w), u16(h));
        t->lock().clear();
        return t;
    }
};

TEST_F(TextDrawTest, DrawStringPlacesGlyphsByTheirSpacingAndSkipsBlanks) {
    auto set = blocks();
    TexturePtr t = target(30, 8);
    TextureLock lock = t->lock();
    // Pens: a 1, b 6, a space of 3, "?" 15, c 20, a no-break space, "." 29
    // (its bar on the baseline row, cut at the edge).
    set->drawString(u"ab ?c\u00A0.", 1, 6, lock, ColorRGBA(9, 8, 7), -1);
    const std::vector<std::string> expected = {
        "..............................", ".####.####..........####......", ".####.####..........####......",
        ".####.####.....####.####......", ".####.####.....####.####......", ".####.####.....####.####.....#",
        "..............................", "..............................",
    };
    EXPECT_EQ(inkRows(lock), expected);
    ColorRGBA c;
    ASSERT_TRUE(lock.getPixel(1, 5, c));
    EXPECT_EQ(c, ColorRGBA(9, 8, 7, 255));

    // A count limits the characters; glyphs wholly outside are skipped.
    lock.clear();
    set->drawString(u"abc", -6, 6, lock, ColorRGBA(), 2);
    EXPECT_EQ(inkBox(lock), math::PointRect(0, 1, 3, 5));
    lock.clear();
    set->drawString(u"abc", 2, 40, lock, ColorRGBA());
    set->drawString(u"abc", 2, -1, lock, ColorRGBA());
    EXPECT_EQ(inkBox(lock).width, 0);
}

TEST_F(TextDrawTest, BlocksAreWrappedAlignedAndPlaced) {
    auto set = blocks();
    const std::u16string text = u"aaaa bbbb cccc";
    const struct {
        Alignment horizontal, vertical;
        s32 offsetY;
        math::PointRect rect; // as returned
        std::vector<s32> tops; // the first ink row of each line
        s32 left;              // the first ink column
    } cases[] = {
        {ALIGN_CENTER, ALIGN_CENTER, 0, {10, 3, 19, 22}, {4, 12, 20}, 10},
        {ALIGN_CENTER, ALIGN_CENTER, GlyphSet::NO_OFFSET, {10, 3, 19, 22}, {4, 12, 20}, 10},
        {ALIGN_RIGHT, ALIGN_BOTTOM, 0, {18, 6, 19, 22}, {7, 15, 23}, 18},
        {ALIGN_LEFT, ALIGN_TOP, 1, {2, 2, 19, 22}, {3, 11, 19}, 2},
        // Lines whose baseline is not below the top edge are not drawn.
        {ALIGN_LEFT, ALIGN_TOP, -9, {2, -8, 19, 22}, {1, 9}, 2},
    };
    for (const auto& c : cases) {
        TexturePtr t = target(40, 30);
        TextureLock lock = t->lock();
        const math::PointRect rect =
            set->drawMultiLineString(text, lock, ColorRGBA(), c.horizontal, c.vertical, c.offsetY, 2, 1, 3, 2);
        SCOPED_TRACE(std::string(getAlignmentName(c.horizontal)) + " " + getAlignmentName(c.vertical) + " " +
                     std::to_string(c.offsetY));
        EXPECT_EQ(rect, c.rect);
        const std::vector<std::string> rows = inkRows(lock);
        std::vector<s32> tops;
        for (s32 y = 0; y < 30; ++y)
            if (rows[y].find('#') != std::string::npos && (y == 0 || rows[y - 1].find('#') == std::string::npos))
                tops.push_back(y);
        EXPECT_EQ(tops, c.tops);
        const math::PointRect box = inkBox(lock);
        EXPECT_EQ(box.position.x, c.left);
        EXPECT_EQ(box.width, 19);
    }
}

TEST_F(TextDrawTest, SingleCentredLinesAndHeightLimits) {
    auto set = blocks();
    TexturePtr t = target(40, 30);
    {
        // One centred line takes fontHeight - 1 - xBottom: 5 rows.
        TextureLock lock = t->lock();
        EXPECT_EQ(set->drawMultiLineString(u"ab", lock, ColorRGBA(), ALIGN_CENTER, ALIGN_CENTER, 0, 0, 0, 0, 0),
                  math::PointRect(15, 13, 9, 5));
        EXPECT_EQ(inkBox(lock), math::PointRect(15, 14, 9, 5));
    }
    {
        // Four lines in 20 rows: two fit the step rule; the first always draws.
        TextureLock lock = t->lock();
        lock.clear();
        const math::PointRect rect =
            set->drawMultiLineString(u"a\nb\nc\nd", lock, ColorRGBA(), ALIGN_LEFT, ALIGN_TOP, 0, 0, 0, 0, 10);
        EXPECT_EQ(rect.height, 2 * 8 - 2);
        EXPECT_EQ(inkBox(lock), math::PointRect(0, 1, 4, 13));
        lock.clear();
        set->drawMultiLineString(u"a\nb", lock, ColorRGBA(), ALIGN_LEFT, ALIGN_TOP, 0, 0, 0, 0, 27);
        EXPECT_EQ(inkBox(lock), math::PointRect(0, 1, 4, 5));
    }
    {
        // A letter wider than the box still goes out, one a line.
        TextureLock lock = t->lock();
        lock.clear();
        set->drawMultiLineString(u"abc", lock, ColorRGBA(), ALIGN_LEFT, ALIGN_TOP, 0, 0, 0, 38, 0);
        EXPECT_EQ(inkBox(lock), math::PointRect(0, 1, 4, 21));
    }
    // A set without any height draws and returns instead of looping.
    auto flat = load(glyphFile(0, 4, {block('a', 4, 1, 5)}), 0, 3, 0);
    TextureLock lock = t->lock();
    lock.clear();
    flat->drawMultiLineString(u"a a a a", lock, ColorRGBA(), ALIGN_LEFT, ALIGN_TOP, 0, 0, 0, 36, 0);
    EXPECT_EQ(inkBox(lock).width, 4);
}

TEST_F(TextDrawTest, TruncatedLinesKeepTheLongestPrefixThatFitsBeforeTheDots) {
    // No character spacing: letters 4 wide each, "..." 12 wide.
    auto set = blocks(0);
    const std::u16string text(25, u'a'); // 100 pixels
    EXPECT_EQ(set->getStringPixelWidth(text), 100);
    EXPECT_EQ(set->getStringPixelWidth(u"..."), 12);
    // 62 pixels available: 12 letters (48) fit before the dots, 13 (52) not.
    const struct {
        Alignment horizontal, vertical;
        s32 left; // first ink column
        s32 baseline;
    } cases[] = {
        {ALIGN_LEFT, ALIGN_TOP, 2, 6},
        {ALIGN_CENTER, ALIGN_CENTER, 3, 12 - 3 + 6},
        {ALIGN_RIGHT, ALIGN_BOTTOM, 4, 24},
        {ALIGN_LEFT, Alignment(7), 2, 0 + 5},
    };
    for (const auto& c : cases) {
        TexturePtr t = target(66, 26);
        TextureLock lock = t->lock();
        set->drawTruncatedString(text, lock, ColorRGBA(), c.horizontal, c.vertical, c.vertical == 7 ? 5 : 0, 2, 0,
                                 2, 2);
        SCOPED_TRACE(getAlignmentName(c.horizontal));
        const std::vector<std::string> rows = inkRows(lock);
        const std::string letters = std::string(size_t(c.left), '.') + std::string(48, '#') + std::string(12, '#') +
                                    std::string(size_t(66 - c.left - 60), '.');
        const std::string above = std::string(size_t(c.left), '.') + std::string(48, '#') +
                                  std::string(size_t(66 - c.left - 48), '.');
        EXPECT_EQ(rows[size_t(c.baseline - 1)], letters);
        EXPECT_EQ(rows[size_t(c.baseline - 2)], above);
        EXPECT_EQ(inkBox(lock), math::PointRect(c.left, c.baseline - 5, 60, 5));
    }
    // A text that fits is drawn whole, aligned.
    TexturePtr t = target(66, 26);
    TextureLock lock = t->lock();
    set->drawTruncatedString(u"abc", lock, ColorRGBA(), ALIGN_CENTER, ALIGN_TOP, GlyphSet::NO_OFFSET, 2, 0, 2, 2);
    EXPECT_EQ(inkBox(lock), math::PointRect(2 + 25, 1, 12, 5));
}

} // namespace
