#pragma once
// A sound-bank player over the null audio back end, with one small wave file
// on the data file system for wave banks to name.
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/audio/Device.h"
#include "qx/audio/player/Xact3Player.h"
#include "qx/snd/XAudio2SoundSystem.h"

namespace qx::fuzz {

constexpr s32 kSoundSystem = 70;

// Registers the sound system and the wave file once.
inline void startSound() {
    static const bool started = [] {
        platform::audio::setBackend(platform::audio::Backend::Null);
        static auto system = snd::XAudio2SoundSystem::create(kSoundSystem);
        // 16-bit mono PCM, 8 frames.
        const u8 wave[] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0,
                           0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
        dataFiles().addFile("audio/w.wav", std::vector<u8>(std::begin(wave), std::end(wave)));
        dataFiles().addFile("audio/game.xgs", std::string("qxsnd-settings 1\ncategory Effects\ncategory Ambient 0.5\n"));
        return system != nullptr;
    }();
    (void)started;
}

// Plays and stops every cue name the bank might hold, then a few frames.
inline void exercise(audio::player::Xact3Player& player) {
    for (const char* cue : {"a", "jump", "forest_falls"}) {
        player.playCue(cue);
        player.stopCue(cue);
    }
    player.update(0.1f);
}

} // namespace qx::fuzz
