// Wave banks (".xwb"): wave lines and the audio files they name.
#include "fuzz/SoundBanks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::fuzz::startSound();
    qx::audio::player::Xact3Player player(qx::fuzz::kSoundSystem, qx::fs::DATA_FILE_SYSTEM);
    if (!player.init("")) return 0;
    qx::fuzz::dataFiles().addFile("audio/cues.xsb", std::string("qxsnd-soundbank 1\ncue a waves=a,b\n"));
    player.loadSoundBank("audio/cues.xsb");
    player.loadWaveBank(qx::fuzz::putInput("audio/in.xwb", data, size), false);
    qx::fuzz::exercise(player);
    return 0;
}
