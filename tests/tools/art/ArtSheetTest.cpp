/*
 * Checks the art sheet description language by parsing a description, rendering it to an image and
 * reading pixels back. Cells sit side by side, so cell N starts at x = N times the cell width.
 * Shapes can be reused, shifted, mirrored or used to erase. Texts are drawn from font files; a
 * text marked with a language is rendered only into that language's copy. Parse and render errors
 * must name their line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tools/art/ArtSheet.h"

using namespace tools::art;

namespace {

// Parses and renders in one step; a failure marks the test failed but still returns the image, so
// a bad description also shows up in the pixel checks.
Image draw(const std::string& text) {
    Sheet sheet;
    Image image;
    std::string error;
    EXPECT_TRUE(parse(text, sheet, error)) << error;
    EXPECT_TRUE(render(sheet, image, error)) << error;
    return image;
}

// Compares all four channels, alpha included, so a pixel matches kClear only when it is fully
// transparent black.
bool same(const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

const Colour kRed{200, 0, 0, 255};
const Colour kClear{0, 0, 0, 0};

} // namespace

TEST(ArtSheetTest, ShapesFillWithADarkerOutlineInTheirCell) {
    // With the cell width as the first number, two 8 x 8 cells make a 16 x 8 image, and the box in
    // cell 1 covers x 10 to 13 and y 2 to 4.
    const Image image = draw("sheet 8 8 2 1\n"
                             "colour red 200 0 0\n"
                             "cell 1 # a 4 x 3 box\n"
                             "  rect 2 2 4 3 red\n"
                             "cell 0\n"
                             "  rect 0 0 3 3 #00ff00 plain\n"
                             "  rect 1 1 1 1 red shine\n");
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    // Cell 1 starts at x 8: edge pixels of the box are outline, the inside fill.
    EXPECT_TRUE(same(image.at(10, 2), darker(kRed)));
    EXPECT_TRUE(same(image.at(13, 4), darker(kRed)));
    EXPECT_TRUE(same(image.at(11, 3), kRed));
    // x 14 lies just right of the box and x 9 just left of it, so both stay empty.
    EXPECT_TRUE(same(image.at(14, 3), kClear));
    EXPECT_TRUE(same(image.at(9, 3), kClear));
    // Plain parts have no outline; a shine is the lighter tone.
    EXPECT_TRUE(same(image.at(0, 0), (Colour{0, 255, 0, 255})));
    EXPECT_TRUE(same(image.at(1, 1), lighter(kRed)));
}

TEST(ArtSheetTest, ShapesAreReusedShiftedAndMirrored) {
    // 'two' places 'dot' at its own spot and again shifted by (2, 1), so one use of 'two' marks
    // two pixels and the mirrored use marks two more.
    const Image image = draw("sheet 10 4 1 1\n"
                             "shape dot\n"
                             "  rect 1 1 1 1 #102030 plain\n"
                             "shape two\n"
                             "  use dot 0 0\n"
                             "  use dot 2 1\n"
                             "cell 0\n"
                             "  use two 0 0\n"
                             "  use two 0 0 mirror\n");
    // (1,1) and (3,2); mirrored within the 10-pixel cell: (8,1) and (6,2).
    for (auto [x, y] : {std::pair{1, 1}, {3, 2}, {8, 1}, {6, 2}})
        EXPECT_EQ(image.at(x, y).a, 255) << x << "," << y;
    EXPECT_EQ(image.at(2, 1).a, 0);
    EXPECT_EQ(image.at(7, 2).a, 0);
}

// An erasing part, or every part of a shape used to erase, clears what lies
// under it (outline included) and leaves the rest of the cell.
TEST(ArtSheetTest, ErasingPartsClearWhatIsUnderThem) {
    // A half-transparent grey fills the cell first; then the box's 2 x 2 area at (1, 1) and the
    // column x = 6 are erased.
    const Image image = draw("sheet 8 4 1 1\n"
                             "shape box\n"
                             "  rect 1 1 2 2 #102030\n"
                             "cell 0\n"
                             "  rect 0 0 8 4 #80808080 plain\n"
                             "  use box 0 0 erase\n"
                             "  rect 6 0 1 4 #000000 erase\n"
                             "  rect 2 2 1 1 #ff0000 plain\n");
    for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {1, 2}, {6, 0}, {6, 3}})
        EXPECT_TRUE(same(image.at(x, y), kClear)) << x << "," << y;
    EXPECT_TRUE(same(image.at(2, 2), (Colour{255, 0, 0, 255}))); // drawn after the erasing
    // Alpha 128 comes from the last byte of #80808080 and marks pixels that no erasing reached.
    EXPECT_EQ(image.at(0, 0).a, 128);
    EXPECT_EQ(image.at(3, 1).a, 128);
    EXPECT_EQ(image.at(7, 2).a, 128);
}

// Each case counts as failing at either parse or render, and the message only has to contain the
// expected text. For example, 'sheet 2048 8 4 1' asks for four 2048-pixel cells, 8192 pixels
// across, over the 4096 limit. The 'loop' shape uses itself, so it nests past the limit of 8.
TEST(ArtSheetTest, MistakesAreReportedWithTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"cell 0\n", "line 1: 'sheet' comes before the cells"},
        {"sheet 8 8 1 1\ncell 1\n", "line 2: cell N, N from 0 to 0"},
        {"sheet 8 8 1 1\ncell 0\nellipse 1 2 3 red\n", "line 3: 'ellipse' takes 4 numbers"},
        {"sheet 8 8 1 1\ncell 0\nrect 1 2 3 4 nocolour\n", "line 3: 'rect' needs a colour"},
        {"sheet 8 8 1 1\ncell 0\npoly 1 1 2 2 #ffffff\n", "three points at least"},
        {"sheet 8 8 1 1\ncell 0\nuse ghost 0 0\n", "line 3: unknown shape 'ghost'"},
        {"sheet 8 8 1 1\nshape loop\nuse loop 0 0\ncell 0\nuse loop 0 0\n", "nest deeper than 8"},
        {"sheet 2048 8 4 1\n", "at most 4096 pixels"},
        {"sheet 8 8 1 1\ncell 0\ntext 1 2 12 #ffffff DejaVuSans.ttf middle Hi\n", "line 3: text X Y SIZE"},
        {"sheet 8 8 1 1\ncell 0\ntext 1 2 12 #ffffff ../x.ttf left Hi\n", "a font is a file name"},
        {"sheet 8 8 1 1\ncell 0\ntext 1 2 12 #ffffff NoSuchFont.ttf left Hi\n", "line 3: cannot open the font"},
        {"sheet 8 8 1 1\ncell 0\ntext:DE 1 2 12 #ffffff DejaVuSans.ttf left Hi\n", "line 3: a text's language is a"},
        {"sheet 8 8 1 1\ncell 0\ntext:deu 1 2 12 #ffffff DejaVuSans.ttf left Hi\n", "two-letter code"},
        // A longer translation must not be cut off at the cell's side.
        {"sheet 48 16 2 1\ncell 1\ntext 24 14 12 #ffffff DejaVuSans.ttf centre Much too long\n",
         "line 3: the text 'Much too long' runs past the side of its cell"},
        {"sheet 48 16 1 1\ncell 0\ntext 40 14 12 #ffffff DejaVuSans.ttf left Hi\n", "runs past the side"},
    };
    // In the last two cases the cell is 48 pixels wide: 'Much too long' centred at 24 spreads past
    // the cell's sides, and 'Hi' starting at 40 has only 8 pixels left before the edge.
    for (const auto& c : cases) {
        Sheet sheet;
        Image image;
        std::string error;
        EXPECT_FALSE(parse(c.text, sheet, error) && render(sheet, image, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

// Each cell is 64 x 32, so the image is 128 wide, and both texts sit on the baseline y = 24 at
// size 20.
TEST(ArtSheetTest, TextIsDrawnFromTheFontAlongItsBaseline) {
    // The same word left-aligned in cell 0 and centred on the middle of cell 1.
    const Image image = draw("sheet 64 32 2 1\n"
                             "colour ink 10 20 30\n"
                             "cell 0\n"
                             "  text 2 24 20 ink DejaVuSans-Bold.ttf left Pib\n"
                             "cell 1\n"
                             "  text 32 24 20 ink DejaVuSans-Bold.ttf centre Pib\n");
    // Finds the inked box of one cell, with left and right measured from the cell's own start so
    // the two cells compare directly. It also checks that every inked pixel keeps the ink's
    // colour, so edges differ only in alpha. The first inked pixel replaces the starting values
    // 1000 and -1.
    auto inkBox = [&](s32 from, s32 to, s32& left, s32& right, s32& bottom) {
        left = 1000, right = -1, bottom = -1;
        for (s32 y = 0; y < image.height; ++y)
            for (s32 x = from; x < to; ++x) {
                const Colour c = image.at(x, y);
                if (c.a == 0)
                    continue;
                EXPECT_TRUE(c.r == 10 && c.g == 20 && c.b == 30) << x << "," << y;
                left = std::min(left, x - from), right = std::max(right, x - from), bottom = std::max(bottom, y);
            }
    };
    s32 left0, right0, bottom0, left1, right1, bottom1;
    inkBox(0, 64, left0, right0, bottom0);
    inkBox(64, 128, left1, right1, bottom1);
    ASSERT_GT(right0, left0 + 20) << "three letters of 20 pixels";
    // Written from x 2, the first ink may sit a few pixels right of the pen start, so 2 to 5 is
    // accepted.
    EXPECT_GE(left0, 2);
    EXPECT_LE(left0, 5);
    EXPECT_EQ(bottom0, 23) << "nothing below the baseline (no descenders)";
    EXPECT_EQ(bottom1, 23);
    // Equal widths show the centred copy is the same word, only moved; its midpoint must then lie
    // within 2 pixels of x 32.
    EXPECT_EQ(right1 - left1, right0 - left0);
    EXPECT_LE(std::abs((left1 + right1) / 2 - 32), 2) << "centred on its anchor";
}

TEST(ArtSheetTest, TextsMarkedWithALanguageAreDrawnOnlyIntoThatLanguagesCopy) {
    // One 96-pixel cell with an opaque bar on rows 28 to 31 and the same spot carrying an English
    // and a German text.
    const char* description = "sheet 96 32 1 1\n"
                              "colour ink 10 20 30\n"
                              "cell 0\n"
                              "  rect 0 28 96 4 ink plain\n"
                              "  text:en 48 24 20 ink DejaVuSans-Bold.ttf centre High\n"
                              "  text:de 48 24 20 ink DejaVuSans-Bold.ttf centre Höhe\n";
    Sheet sheet;
    std::string error;
    ASSERT_TRUE(parse(description, sheet, error)) << error;
    EXPECT_EQ(sheet.languages, (std::set<std::string>{"de", "en"}));
    // Ink above the bar.
    auto inked = [](const Image& image, s32 rows) {
        // Counts pixels with any alpha in the first `rows` rows; 28 stops just above the bar.
        s32 n = 0;
        for (s32 y = 0; y < rows; ++y)
            for (s32 x = 0; x < image.width; ++x)
                n += image.at(x, y).a != 0;
        return n;
    };
    Image english, german, neither;
    ASSERT_TRUE(render(sheet, english, error, "en")) << error;
    ASSERT_TRUE(render(sheet, german, error, "de")) << error;
    ASSERT_TRUE(render(sheet, neither, error)) << error;
    EXPECT_EQ(inked(neither, 28), 0) << "marked texts stay out of the copy without language";
    // More than 60 inked pixels shows the text was drawn, and the differing pixel arrays show each
    // copy got its own word.
    EXPECT_GT(inked(english, 28), 60);
    EXPECT_GT(inked(german, 28), 60);
    EXPECT_NE(english.rgba, german.rgba);
    // Both copies share the unmarked parts.
    for (s32 x = 0; x < 96; ++x)
        EXPECT_TRUE(same(english.at(x, 30), german.at(x, 30)) && english.at(x, 30).a == 255) << x;
}
