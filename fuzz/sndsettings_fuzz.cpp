// Sound global settings (".xgs"): category lines and volumes.
#include "fuzz/SoundBanks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::fuzz::startSound();
    qx::audio::player::Xact3Player player(qx::fuzz::kSoundSystem, qx::fs::DATA_FILE_SYSTEM);
    // The categories are exercised only when the input's settings loaded.
    if (!player.init(qx::fuzz::putInput("audio/in.xgs", data, size))) return 0;
    // "a" is a name the input may or may not define, beside two game category names.
    for (const char* category : {"Effects", "Ambient", "a"}) {
        player.setCategoryVolume(category, 0.5f);
        player.pauseCategory(category);
        player.resumeCategory(category);
    }
    return 0;
}
