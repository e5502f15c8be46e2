// Sound banks (".xsb"): cue lines checked against the loaded categories.
#include "fuzz/SoundBanks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::fuzz::startSound();
    qx::audio::player::Xact3Player player(qx::fuzz::kSoundSystem, qx::fs::DATA_FILE_SYSTEM);
    if (!player.init("audio/game.xgs")) return 0;
    player.loadSoundBank(qx::fuzz::putInput("audio/in.xsb", data, size));
    qx::fuzz::exercise(player);
    return 0;
}
