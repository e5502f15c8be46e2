// audiosmoke: plays a generated playlist (an intro once, then a looping body)
// and a sound-bank cue through the SDL audio device, to hear the mixer.
//
//   audiosmoke [seconds]
//
// SDL_AUDIODRIVER picks the output; with "disk" (and SDL_DISKAUDIOFILE) the
// mix goes to a raw float file that sox can measure.
#include "qx/audio/player/QXIMPlayer.h"
#include "qx/audio/player/Xact3Player.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/snd/XAudio2SoundSystem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A mono 16-bit WAV file of a sine tone.
std::vector<u8> toneWav(f64 hz, f64 seconds, s32 rate = 44100) {
    // The frame count truncates: 0.5 s at 44100 Hz gives 22050 frames, which is 44100 bytes of
    // data.
    const s32 frames = static_cast<s32>(seconds * rate);
    std::vector<u8> out;
    // Little-endian writers; u32le emits the low 16 bits before the high ones.
    auto u16le = [&](u32 v) { out.push_back(static_cast<u8>(v)); out.push_back(static_cast<u8>(v >> 8)); };
    auto u32le = [&](u32 v) { u16le(v & 0xFFFF); u16le(v >> 16); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // The RIFF size is 36 plus the data bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header.
    tag("RIFF"); u32le(36 + static_cast<u32>(frames) * 2); tag("WAVE");
    // PCM format 1, one channel and the rate, then a byte rate of rate * 2, block align 2 and 16
    // bits per sample, as fits mono 16-bit samples.
    tag("fmt "); u32le(16); u16le(1); u16le(1); u32le(static_cast<u32>(rate)); u32le(static_cast<u32>(rate) * 2);
    u16le(2); u16le(16);
    tag("data"); u32le(static_cast<u32>(frames) * 2);
    // Amplitude 8000 stays well under the 16-bit limit, and the cast through s16 keeps negative
    // samples as their two's-complement bits.
    for (s32 i = 0; i < frames; ++i)
        u16le(static_cast<u16>(static_cast<s16>(8000.0 * std::sin(2.0 * 3.14159265358979 * hz * i / rate))));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const f64 seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    auto files = qx::fs::MemoryFileSystem::create(90);
    files->addFile("music/intro.wav", toneWav(440.0, 0.5));
    files->addFile("music/body.wav", toneWav(660.0, 1.0));
    // The playlist plays intro.wav, then repeats body.wav through the 'loop' label; its names
    // match the files added under music/, the root it sets.
    files->addFile("music/Smoke.qxim", std::string("root=music/;\nintro.wav\nloop:\nbody.wav\ngoto loop\n"));
    // The cue 'blip' names the category Effects set here and the wave 'blip', which the wave bank
    // maps to blip.wav.
    files->addFile("audio/smoke.xgs", std::string("qxsnd-settings 1\ncategory Effects 0.5\n"));
    files->addFile("audio/smoke.xsb", std::string("qxsnd-soundbank 1\ncue blip category=Effects waves=blip\n"));
    files->addFile("audio/smoke.xwb", std::string("qxsnd-wavebank 1\nwave blip blip.wav\n"));
    files->addFile("audio/blip.wav", toneWav(1320.0, 0.1));

    auto system = qx::snd::XAudio2SoundSystem::create(0);
    if (!system) {
        std::fprintf(stderr, "audiosmoke: no audio device\n");
        return 1;
    }
    qx::audio::player::QXIMPlayer music(90, 0);
    if (!music.play("music/Smoke.qxim", 1)) {
        std::fprintf(stderr, "audiosmoke: the playlist did not start\n");
        return 1;
    }
    qx::audio::player::Xact3Player effects(0, 90);
    // The settings go first, then the sound bank and the wave bank; the first call that fails ends
    // the chain and its error is printed.
    if (!effects.init("audio/smoke.xgs") || !effects.loadSoundBank("audio/smoke.xsb") ||
        !effects.loadWaveBank("audio/smoke.xwb", true)) {
        std::fprintf(stderr, "audiosmoke: %s\n", effects.getLastError().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    s32 cues = 0;
    for (;;) {
        const f64 elapsed = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds) break;
        // A cue is due at 0.25 s, 1.25 s, 2.25 s and so on. cues rises only when playCue succeeds,
        // so a refused cue is tried again on the next pass.
        if (elapsed >= cues * 1.0 + 0.25 && effects.playCue("blip")) ++cues;
        music.update();
        // 0.01 s matches the 10 ms sleep between passes.
        effects.update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    music.stop();
    std::printf("audiosmoke: played %.1f s of music and %d cues on %s\n", seconds, cues,
                system->getDevice()->backend() == platform::audio::Backend::Sdl ? "SDL" : "the null device");
    return 0;
}
