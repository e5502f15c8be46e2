/*
 * Exercises the sound-effect generator from source text to output. It checks that bad bank and
 * tune sources fail with the line and message expected, and that note names map to frequencies. It
 * also checks rendered lengths, that looping cues wrap cleanly, the sound-bank text written for
 * the cues, and that Ogg encoding yields bytes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/sfxgen/Sfx.h"

using namespace tools::sfx;

// Each source must be refused, with a message naming the offending line where there is one; "has
// no sound" and the missing header are whole-source faults with no line.
TEST(SfxTest, BadSourcesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"cue a\n", "line 1: expected 'sfxgen-bank 1'"},
        {"sfxgen-bank 1\n  square len=1\n", "line 2: a segment before the first cue"},
        {"sfxgen-bank 1\ncue a\n  sine len=1\n", "line 3: expected square, triangle or noise"},
        {"sfxgen-bank 1\ncue a\n  square len=-1\n", "line 3: bad setting 'len=-1'"},
        {"sfxgen-bank 1\ncue a\n  square vol=2\n", "line 3: bad setting 'vol=2'"},
        {"sfxgen-bank 1\ncue a\n  square\ncue a\n", "line 4: cue 'a' appears twice"},
        {"sfxgen-bank 1\ncue a limit=0\n", "line 2: bad cue setting 'limit=0'"},
        {"sfxgen-bank 1\ncue a\n", "cue 'a' has no sound"},
        {"sfxgen-bank 1\nrate 100\n", "line 2: rate must be 8000 to 48000"},
        {"", "missing header 'sfxgen-bank 1'"},
    };
    // A fresh Bank for each case, so no case sees cues left by an earlier one.
    for (const Case& c : cases) {
        Bank bank;
        std::string error;
        EXPECT_FALSE(parseBank(c.text, bank, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Tune sources report their errors with the line number too: a note that does not read, and a
    // voice line for a voice never declared.
    Tune tune;
    std::string error;
    EXPECT_FALSE(parseTune("sfxgen-tune 1\nvoice v square\nv: H4/1\n", tune, error));
    EXPECT_EQ(error, "line 3: bad note 'H4/1' (NOTE/BEATS, e.g. C#4/0.5, -/1 rests)");
    EXPECT_FALSE(parseTune("sfxgen-tune 1\nw: C4/1\n", tune, error));
    EXPECT_EQ(error, "line 2: unknown voice 'w'");
}

// Note names give frequencies in hertz: A4 is 440 and enharmonic spellings agree. "-" is a rest at
// 0, and a name with no octave gives -1.
TEST(SfxTest, NotesAndLengths) {
    EXPECT_FLOAT_EQ(noteHz("A4"), 440.0f);
    EXPECT_NEAR(noteHz("C4"), 261.63f, 0.01f);
    EXPECT_NEAR(noteHz("F#5"), noteHz("Gb5"), 0.01f);
    EXPECT_EQ(noteHz("-"), 0.0f);
    EXPECT_EQ(noteHz("C"), -1.0f);

    Tune tune;
    std::string error;
    ASSERT_TRUE(parseTune("sfxgen-tune 1 # comment\nrate 8000\ntempo 120\nvoice v triangle\n"
                          "v: C#4/1 -/0.5 # half a beat of rest\nv: A4/0.5\n",
                          tune, error))
        << error;
    // Both "v:" lines feed the same voice: 1 + 0.5 + 0.5 beats make 2 beats, each 0.5 s at 120
    // bpm, so 1 s at 8000 samples a second.
    EXPECT_EQ(renderTune(tune).size(), 8000u); // two beats at 120 bpm
}

TEST(SfxTest, LoopsWrapWithoutASeam) {
    Bank bank;
    std::string error;
    // In "hum" the square starts at 0.9 s and lasts 0.2 s, so the cue ends at 1.1 s, which is 8800
    // samples at rate 8000.
    ASSERT_TRUE(parseBank("sfxgen-bank 1\nrate 8000\ncue hum loop\n"
                          "  triangle len=1 hz=100 vol=0.5 attack=0 release=0\n"
                          "  square at=0.9 len=0.2 hz=400 vol=0.2 attack=0 release=0\n"
                          "cue wind loop\n  noise len=0.5 hz=300 tremolo=3:0.5\n",
                          bank, error))
        << error;
    // A loop lasts until its last segment ends.
    EXPECT_EQ(renderCue(bank.cues[0], bank.rate, 1).size(), 8000u * 11 / 10);
    // Filtered noise with a wobble ends where it starts.
    const std::vector<f32> wind = renderCue(bank.cues[1], bank.rate, 1);
    // A loop that jumps in level between its last and first sample would click when repeated.
    EXPECT_LT(std::abs(wind.back() - wind.front()), 0.05f);
    // Each cue appears with its loop flag and a waves name equal to the cue name.
    EXPECT_EQ(soundBankText(bank), "qxsnd-soundbank 1\n# Made by sfxgen.\ncue hum loop waves=hum\ncue wind loop waves=wind\n");
    EXPECT_FALSE(oggFile(wind, 1, bank.rate, 0.1f).empty());
}
