#pragma once
// sfxgen's library: readable sources of synthesised sounds and what they
// render to (see SfxFormat.md beside this file).
//  - A bank source lists cues, each made of segments (square, triangle or
//    noise, with a pitch or filter sweep and an envelope); it compiles into
//    the engine's sound-bank text files and one WAV file per cue.
//  - A tune source lists voices and their notes; it renders to one mono
//    buffer, written as Ogg Vorbis (music and jingles).
// A looping cue or tune is rendered so that its end meets its start.
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::sfx {

enum class Shape { Square, Triangle, Noise };

// One sound in a cue or one voice's timbre.
struct Segment {
    Shape shape = Shape::Square;
    f32 at = -1.0f;        // start (seconds); -1: after the previous segment
    f32 seconds = 0.1f;
    f32 from = 440.0f;     // pitch in Hz; for noise the low-pass cutoff
    f32 to = 440.0f;
    f32 volume = 0.5f;
    f32 attack = 0.005f;
    f32 release = 0.02f;
    f32 duty = 0.5f;       // square waves
    f32 tremoloHz = 0.0f;  // volume wobble
    f32 tremoloDepth = 0.0f;
};

struct Cue {
    std::string name;
    std::string category;
    bool loop = false;
    s32 limit = 0; // 0: none
    std::vector<Segment> segments;
};

struct Bank {
    s32 rate = 22050;
    std::vector<Cue> cues;
};

struct Voice {
    std::string name;
    Segment timbre;
    struct Note {
        f32 hz = 0;     // 0: rest
        f32 beats = 1;
    };
    std::vector<Note> notes;
};

struct Tune {
    s32 rate = 22050;
    f32 tempo = 120.0f; // beats per minute
    bool loop = false;
    std::vector<Voice> voices;
};

// Parsers: false with "line N: fault" in error on any bad line.
bool parseBank(const std::string& text, Bank& out, std::string& error);
bool parseTune(const std::string& text, Tune& out, std::string& error);

// A note name ("C4", "F#5", "Bb3") as Hz; 0 for a rest ("-"); -1 when bad.
f32 noteHz(const std::string& name);

// Mono samples -1..1 at the given rate. Noise is seeded by `seed` so the
// build is reproducible.
std::vector<f32> renderCue(const Cue& cue, s32 rate, u32 seed);
std::vector<f32> renderTune(const Tune& tune);

std::vector<u8> wavFile(const std::vector<f32>& samples, s32 rate);
// Interleaved samples as Ogg Vorbis; empty when the encoder refuses the
// channels or the rate.
std::vector<u8> oggFile(const std::vector<f32>& interleaved, s32 channels, s32 rate, f32 quality);

// The engine's sound-bank and wave-bank text for a bank whose waves lie in
// the folder `waveDir` (relative to the wave bank) as <cue>.wav.
std::string soundBankText(const Bank& bank);
std::string waveBankText(const Bank& bank, const std::string& waveDir);

} // namespace tools::sfx
