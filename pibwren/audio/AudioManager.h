#pragma once
// The game's one front end to sound. It owns the engine's sound system
// (identifier 0) and three players: a playlist player for the music, an Ogg
// player for the jingles and a sound-bank player for effects and world
// ambience ("audio/pibwren.xgs", "audio/ambient.xsb"/".xwb",
// "audio/sfx.xsb"/".xwb"). Game code names a SoundCueID, an ambience or
// jingle number, a music name or an AudioCategory; the manager turns them
// into engine calls. Music and jingles exclude each other; ambience and
// effects play beside either. Every operation is silent when the player it
// needs is missing (no audio device, or a missing or rejected bank file).
#include <memory>
#include <string>

#include "qx/code/Types.h"

namespace qx::snd {
class XAudio2SoundSystem;
}
namespace qx::audio::player {
class MusicPlayer;
class SoundPlayer;
} // namespace qx::audio::player

namespace pibwren::audio {

enum AudioCategory : s32 {
    Effects = 0,
    Jingles = 1,
    Music = 2,
    Ambient = 3,
};

enum SoundCueID : s32 {
    CUE_APPEAR, CUE_BRICK_HIT_GROUND, CUE_BRICK_HIT_GROUND_SEWER, CUE_BRICK_SWITCH, CUE_BRIDGE_BUILDER,
    CUE_BUBBLE_SUIT, CUE_BUBBLE_SUIT_DISABLE, CUE_CANNOT_USE_ITEM, CUE_CLIMB, CUE_CRATE_CREATE, CUE_CRATE_FALL,
    CUE_CRATE_FALL_SEWER, CUE_DISAPPEAR, CUE_FLY, CUE_FOOTSTEPS, CUE_FOOTSTEPS_GRASS, CUE_FOOTSTEPS_WOOD,
    CUE_FOOTSTEPS_SEWER, CUE_FREEZE_MISS, CUE_FREEZE_O_MATIC, CUE_GENERIC_BLEEP, CUE_GHOST_IN_LAVA,
    CUE_GHOST_IN_TRAP, CUE_GHOST_TRAP, CUE_GRAB_EGG, CUE_HIT_GROUND, CUE_HIT_GROUND_GRASS, CUE_HIT_GROUND_SEWER,
    CUE_HIT_MONSTER, CUE_HIT_SPIKES, CUE_ITEM_SWITCH, CUE_JUMP, CUE_NEGATIVE_BLEEP, CUE_PAUSE, CUE_POSITIVE_BLEEP,
    CUE_SHOT, CUE_SNAIL_SUCKER, CUE_SNAILSUCK, CUE_SWIM, CUE_TELEWARP, CUE_TELEWARP_ACTIVATE, CUE_TELEWARP_CHOOSE,
    CUE_PIB_IN_LAVA, CUE_WATER, CUE_WATER_IN, CUE_WATER_OUT, CUE_REWIND, CUE_REWIND_STOP, CUE_CLOAK, CUE_DECLOAK,
    CUE_GRAB_EGG_GLADOS, CUE_PIB_IN_SUN, CUE_PIB_REACHED_SNOW_SPOT,
    CUE_COUNT
};

// Ambience numbers (cues of the ambient bank).
enum Ambience : s32 {
    AMBIENT_FOREST_FALLS, AMBIENT_CREEPY_CASTLE, AMBIENT_SLIMY_SEWER, AMBIENT_BUBBLE_BARRAGE,
    AMBIENT_WATERFALL, AMBIENT_TESTLAB, AMBIENT_WINTER,
    AMBIENT_COUNT
};

enum Jingle : s32 { JINGLE_LEVEL_COMPLETE, JINGLE_PIB_DIES, JINGLE_COUNT };
enum TitleTrack : s32 { TITLE_MUSIC, CREDITS_MUSIC };

// The cue's name; null outside 0 .. CUE_COUNT - 1.
const char* getCueName(s32 cue);
// "<unknown>" for a number without a name.
const char* getAmbienceName(s32 ambience);
const char* getJingleFile(s32 jingle);
// "Effects", "Jingles", "Music", "Ambient"; "" for any other value.
const char* getCategoryName(s32 category);

class AudioManager {
public:
    static void create();
    static void destroy();
    static AudioManager* getInstance();

    // Ticks the players; a music track also fades in over its first 0.5 s
    // (the music player's fade value, under the Music volume).
    void update(f32 seconds);
    void setVolume(s32 category, f32 volume);
    f32 getVolume(s32 category) const;
    void stop(s32 category);
    void pause(s32 category);
    void resume(s32 category);
    void playCue(s32 cue);
    void stopCue(s32 cue);
    void playAmbient(s32 ambience);
    // False without a music player or when the playlist cannot be played.
    bool playMusic(const std::string& name);
    void playTitleMusic(s32 track);
    void playJingle(s32 jingle);

    // The players (null when missing), for the game's fades and for tests.
    qx::audio::player::MusicPlayer* getMusicPlayer() const { return musicPlayer.get(); }
    qx::audio::player::MusicPlayer* getJinglePlayer() const { return jinglePlayer.get(); }
    qx::audio::player::SoundPlayer* getEffectsPlayer() const { return effectsPlayer.get(); }

    ~AudioManager();

private:
    AudioManager(std::shared_ptr<qx::snd::XAudio2SoundSystem> system,
                 std::unique_ptr<qx::audio::player::MusicPlayer> music,
                 std::unique_ptr<qx::audio::player::SoundPlayer> effects,
                 std::unique_ptr<qx::audio::player::MusicPlayer> jingles);
    // The stream call on the Music or Jingles player, the bank call on the
    // Effects or Ambient category.
    void onCategory(s32 category, bool (qx::audio::player::MusicPlayer::*streamCall)(),
                    bool (qx::audio::player::SoundPlayer::*bankCall)(const std::string&));
    void stopJingle();
    void stopMusic();
    // Plays a playlist from its start, fading in (see update).
    bool startMusic(const std::string& path);

    std::shared_ptr<qx::snd::XAudio2SoundSystem> soundSystem;
    std::unique_ptr<qx::audio::player::MusicPlayer> musicPlayer;
    std::unique_ptr<qx::audio::player::SoundPlayer> effectsPlayer;
    std::unique_ptr<qx::audio::player::MusicPlayer> jinglePlayer;
    f32 musicVolume = 1.0f, jingleVolume = 1.0f, effectsVolume = 1.0f, ambientVolume = 1.0f;
};

} // namespace pibwren::audio
