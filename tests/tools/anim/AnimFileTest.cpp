/*
 * Checks the animation-set source format. Parsing text expands frame runs into single frames,
 * encode and decode round-trip the bytes, and toText round-trips back through parseText. Both
 * decode and parseText must refuse bad input with a message. compiled() parses the shared kSource,
 * and the first two tests reuse it.
 */
#include <gtest/gtest.h>

#include "tools/anim/AnimFile.h"

using namespace tools::anim;

namespace {

// Covers both loop forms ('loop 2' sets loop and its start, 'loopstart 5' sets only the start), a
// zero height, an empty texture name, a 'frames' run with hold and move, and a single frame at the
// largest duration, 255.
const char* kSource = R"(anim
base "sprites/test/"
# a comment
animation "walk"
  texture "sheet.png"
  size 32 0
  loop 2
  flip x
  frames 3 cells 4-5 hold 2 move 2 -1
  frame 0 cell 7 offset -3 4 alpha 128

animation "still"
  texture ""
  size 64 64
  loopstart 5
  frame 255 cell 0
)";

AnimFile compiled() {
    AnimFile file;
    std::string error;
    EXPECT_TRUE(parseText(kSource, file, error)) << error;
    return file;
}

} // namespace

TEST(AnimFileTest, SourceExpandsFramesAndRoundTripsThroughBytesAndText) {
    const AnimFile file = compiled();
    ASSERT_EQ(file.animations.size(), 2u);
    const Animation& walk = file.animations[0];
    EXPECT_EQ(walk.width, 32);
    EXPECT_EQ(walk.height, 0);
    EXPECT_TRUE(walk.loop);
    EXPECT_EQ(walk.loopStart, 2);
    EXPECT_TRUE(walk.flipX);
    EXPECT_FALSE(walk.flipY);
    ASSERT_EQ(walk.frames.size(), 5u);
    // 'cells 4-5 hold 2' gives each cell two frames (4, 4, 5, 5), then comes the single frame of
    // cell 7, five frames in all.
    const s16 cells[] = {4, 4, 5, 5, 7};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(walk.frames[i].cell, cells[i]) << i;
    // Read against the two source lines, the fields run duration, offset x and y, move x and y,
    // cell, alpha, with -1 as the alpha where the source gives none.
    EXPECT_EQ(walk.frames[1], (Frame{3, 0, 0, 2, -1, 4, -1}));
    EXPECT_EQ(walk.frames[4], (Frame{0, -3, 4, 0, 0, 7, 128}));
    EXPECT_FALSE(file.animations[1].loop);
    EXPECT_EQ(file.animations[1].loopStart, 5);

    const std::string bytes = encode(file);
    // Base path, count, then "walk": name, texture, sizes, loop, start, flips, frame count.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\0\x0d", 2));
    // Worked out: 2 + 13 for the base path "sprites/test/", 4 for the count, then each animation
    // as 19 fixed bytes, its name (4 or 5), its texture (9 or 0) and 13 bytes per frame.
    EXPECT_EQ(bytes.size(), 2 + 13 + 4 + (19 + 4 + 9 + 5 * 13) + (19 + 5 + 0 + 13));
    AnimFile back;
    std::string error;
    ASSERT_TRUE(decode(bytes, back, error)) << error;
    EXPECT_EQ(back, file);
    AnimFile again;
    ASSERT_TRUE(parseText(toText(back), again, error)) << error;
    EXPECT_EQ(again, file);
}

TEST(AnimFileTest, DecodeRefusesWhatDoesNotFit) {
    const std::string bytes = encode(compiled());
    std::string bad, error;
    AnimFile file;
    // Dropping the last byte cuts into the final frame of "still", the last animation written.
    EXPECT_FALSE(decode(bytes.substr(0, bytes.size() - 1), file, error));
    EXPECT_NE(error.find("of \"still\" does not fit"), std::string::npos) << error;
    EXPECT_FALSE(decode(bytes + "x", file, error));
    EXPECT_NE(error.find("left over"), std::string::npos) << error;
    bad = bytes;
    bad[16] = '\x7f'; // the animation count's top byte
    EXPECT_FALSE(decode(bad, file, error));
}

TEST(AnimFileTest, SourceErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"animation \"a\"\n", "line 1: the first statement is 'anim'"},
        {"anim\n", "a set needs at least one animation"},
        {"anim\nframe 1 cell 0\n", "line 2: 'frame' belongs to an animation"},
        {"anim\nanimation \"a\"\nframe 256 cell 0\n", "line 3: a duration must be"},
        {"anim\nanimation \"a\"\nframes 1 cells 5-4\n", "line 3: cells N or cells FIRST-LAST"},
        {"anim\nanimation \"a\"\nflip z\n", "line 3: flip x, flip y or flip xy"},
        {"anim\nanimation \"a\"\nframe 1 cell 0 spin 3\n", "line 3: unknown frame field 'spin'"},
    };
    for (const auto& c : cases) {
        AnimFile file;
        std::string error;
        EXPECT_FALSE(parseText(c.text, file, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
