// Music playlists (".qxim"): entries, labels, jumps and settings, then the
// walk through them a looping piece of music makes.
#include "fuzz/SoundBanks.h"
#include "qx/audio/player/QXIMPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::fuzz::startSound();
    qx::audio::player::QXIMPlayer player(qx::fs::DATA_FILE_SYSTEM, qx::fuzz::kSoundSystem);
    if (!player.play(qx::fuzz::putInput("audio/in.qxim", data, size), true)) return 0;
    s16 frames[2 * 64];
    for (int i = 0; i < 8; ++i) player.readInterleaved(64, 2, frames);
    for (int i = 0; i < 16 && player.advanceEntry(); ++i) {}
    player.jumpToLabel("loop");
    player.stop();
    return 0;
}
