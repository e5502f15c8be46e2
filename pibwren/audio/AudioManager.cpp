/*
 * Owns the game's sound: one XAudio2 sound system and three players, a stream player for music, an
 * Ogg player for jingles and a bank player for effects and ambience, held in a singleton made by
 * create and deleted by destroy. Game code names sounds by integer ids that the tables below turn
 * into cue, ambience, jingle and category names. Music and jingles exclude each other: starting
 * either stops the other. The public calls check their player for null, so a machine without a
 * sound system, or with banks that failed to load, runs silent.
 */
#include "pibwren/audio/AudioManager.h"

#include "pibwren/utils/Paths.h"
#include "qx/audio/player/OggPlayer.h"
#include "qx/audio/player/QXIMPlayer.h"
#include "qx/audio/player/Xact3Player.h"
#include "qx/snd/XAudio2SoundSystem.h"

#include <algorithm>

namespace pibwren::audio {

namespace {

// Both ids are 0 and are passed to every player; the players and the sound system must agree on
// them.
constexpr s32 SOUND_SYSTEM_ID = 0;
constexpr s32 DATA_FILE_SYSTEM_ID = 0;

// getInstance returns null before create and after destroy.
AudioManager* gInstance = nullptr;

// Indexed by cue id, so the order must follow the header's cue enum.
constexpr const char* CUE_NAMES[CUE_COUNT] = {
    "appear", "brick-hit-ground", "brick-hit-ground-sewer", "brick-switch", "bridge-builder", "bubble-suit",
    "bubble-suit-disable", "cannot-use-item", "climb", "crate-create", "crate-fall", "crate-fall-sewer",
    "disappear", "fly", "footsteps", "footsteps-grass", "footsteps-wood", "footsteps-sewer", "freeze-miss",
    "freeze-o-matic", "generic-bleep", "ghost-in-lava", "ghost-in-trap", "ghost-trap", "grab-egg", "hit-ground",
    "hit-ground-grass", "hit-ground-sewer", "hit-monster", "hit-spikes", "item-switch", "jump", "negative-bleep",
    "pause", "positive-bleep", "shot", "snail-sucker", "snailsuck", "swim", "telewarp", "telewarp-activate",
    "telewarp-choose", "pib-in-lava", "water", "water-in", "water-out", "rewind", "rewind-stop", "cloak",
    "decloak", "grab-egg-glados", "pib-in-sun", "pib-reached-snow-spot",
};

constexpr const char* AMBIENCE_NAMES[AMBIENT_COUNT] = {
    "forest_falls", "creepy_castle", "slimy_sewer", "bubble_barrage", "waterfall", "testlab", "winter",
};

constexpr const char* JINGLE_FILES[JINGLE_COUNT] = {"LevelComplete.ogg", "PibwrenDies.ogg"};

// Indexed by the category enum, whose values run from 0 to Ambient; getCategoryName and the
// category calls rely on that.
constexpr const char* CATEGORY_NAMES[] = {"Effects", "Jingles", "Music", "Ambient"};

constexpr const char* UNKNOWN = "<unknown>";

// A music track fades in over this long from its start (the player's fade
// value), so no track starts at full level at once; the game's own fades of
// the Music category act on top of it.
constexpr f32 MUSIC_START_FADE_SECONDS = 0.5f;
// At most this much of the fade per update: a long frame does not skip it.
constexpr f32 MUSIC_START_FADE_MAX_STEP = 0.05f;

// Every sound-bank file must load for the effects player to be used.
std::unique_ptr<qx::audio::player::SoundPlayer> loadEffectsPlayer() {
    // Xact3Player takes the sound-system id first, while the Ogg and QXIM players below take the
    // file-system id first.
    auto player = std::make_unique<qx::audio::player::Xact3Player>(SOUND_SYSTEM_ID, DATA_FILE_SYSTEM_ID);
    // && stops at the first failing file, and the whole player is then dropped, leaving effects
    // and ambience silent.
    const bool loaded = player->init("audio/pibwren.xgs") && player->loadSoundBank("audio/ambient.xsb") &&
                        player->loadSoundBank("audio/sfx.xsb") && player->loadWaveBank("audio/ambient.xwb", true) &&
                        player->loadWaveBank("audio/sfx.xwb", true);
    if (!loaded)
        return nullptr;
    return player;
}

} // namespace

const char* getCueName(s32 cue) { return cue >= 0 && cue < CUE_COUNT ? CUE_NAMES[cue] : nullptr; }

const char* getAmbienceName(s32 ambience) {
    return ambience >= 0 && ambience < AMBIENT_COUNT ? AMBIENCE_NAMES[ambience] : UNKNOWN;
}

const char* getJingleFile(s32 jingle) { return jingle >= 0 && jingle < JINGLE_COUNT ? JINGLE_FILES[jingle] : UNKNOWN; }

const char* getCategoryName(s32 category) { return category >= 0 && category <= Ambient ? CATEGORY_NAMES[category] : ""; }

void AudioManager::create() {
    if (gInstance)
        return;
    std::shared_ptr<qx::snd::XAudio2SoundSystem> system = qx::snd::XAudio2SoundSystem::create(SOUND_SYSTEM_ID);
    // Without a sound system the manager still exists with no players, so getInstance is non-null
    // and every call does nothing.
    if (!system) {
        gInstance = new AudioManager(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // The effects player may be null while music and jingles still play.
    std::unique_ptr<qx::audio::player::SoundPlayer> effects = loadEffectsPlayer();
    auto jingles = std::make_unique<qx::audio::player::OggPlayer>(DATA_FILE_SYSTEM_ID, SOUND_SYSTEM_ID);
    auto music = std::make_unique<qx::audio::player::QXIMPlayer>(DATA_FILE_SYSTEM_ID, SOUND_SYSTEM_ID);
    gInstance = new AudioManager(std::move(system), std::move(music), std::move(effects), std::move(jingles));
}

void AudioManager::destroy() {
    delete gInstance;
    gInstance = nullptr;
}

AudioManager* AudioManager::getInstance() { return gInstance; }

AudioManager::AudioManager(std::shared_ptr<qx::snd::XAudio2SoundSystem> system,
                           std::unique_ptr<qx::audio::player::MusicPlayer> music,
                           std::unique_ptr<qx::audio::player::SoundPlayer> effects,
                           std::unique_ptr<qx::audio::player::MusicPlayer> jingles)
    : soundSystem(std::move(system)), musicPlayer(std::move(music)), effectsPlayer(std::move(effects)),
      jinglePlayer(std::move(jingles)) {
    // setStream also stores 1 in each stream player's volume field, which the start fade in update
    // multiplies.
    setVolume(Music, 1.0f);
    setVolume(Jingles, 1.0f);
}

AudioManager::~AudioManager() {
    // Players are stopped and freed before the sound system, which is released last, after
    // everything built on its id.
    stopJingle();
    jinglePlayer.reset();
    if (effectsPlayer) {
        effectsPlayer->stopCategory(CATEGORY_NAMES[Effects]);
        effectsPlayer->stopCategory(CATEGORY_NAMES[Ambient]);
        effectsPlayer.reset();
    }
    stopMusic();
    musicPlayer.reset();
    soundSystem.reset();
}

void AudioManager::update(f32 seconds) {
    if (musicPlayer) {
        if (musicPlayer->fadeValue < 1.0f) {
            // At 60 updates per second the step is about 0.0167 / 0.5 = 0.033, so the fade takes
            // 30 updates; a 0.2 s frame is clamped to 0.05 / 0.5 = 0.1, and a negative time to 0.
            const f32 step = std::clamp(seconds, 0.0f, MUSIC_START_FADE_MAX_STEP) / MUSIC_START_FADE_SECONDS;
            musicPlayer->fadeValue = std::min(1.0f, musicPlayer->fadeValue + step);
            // The heard level is the category volume times the fade, so a setVolume during the
            // fade keeps the ramp.
            musicPlayer->setVolume(musicPlayer->volume * musicPlayer->fadeValue);
        }
        musicPlayer->update();
    }
    if (jinglePlayer)
        jinglePlayer->update();
    if (effectsPlayer)
        effectsPlayer->update(seconds);
}

void AudioManager::setVolume(s32 category, f32 volume) {
    auto setStream = [volume](qx::audio::player::MusicPlayer* player) {
        if (!player)
            return;
        player->volume = volume;
        player->setVolume(volume * player->fadeValue);
    };
    switch (category) {
    case Music:
        musicVolume = volume;
        setStream(musicPlayer.get());
        break;
    case Jingles:
        jingleVolume = volume;
        setStream(jinglePlayer.get());
        break;
    case Effects:
    case Ambient:
        (category == Effects ? effectsVolume : ambientVolume) = volume;
        if (effectsPlayer)
            effectsPlayer->setCategoryVolume(CATEGORY_NAMES[category], volume);
        break;
    // Unknown category ids are ignored; getVolume returns 0 for them.
    default:
        break;
    }
}

f32 AudioManager::getVolume(s32 category) const {
    switch (category) {
    case Music: return musicVolume;
    case Jingles: return jingleVolume;
    case Effects: return effectsVolume;
    case Ambient: return ambientVolume;
    default: return 0.0f;
    }
}

void AudioManager::stop(s32 category) {
    switch (category) {
    case Music:
        if (musicPlayer)
            musicPlayer->stop();
        break;
    case Jingles:
        stopJingle();
        break;
    case Effects:
    case Ambient:
        if (effectsPlayer)
            effectsPlayer->stopCategory(CATEGORY_NAMES[category]);
        break;
    default:
        break;
    }
}

void AudioManager::pause(s32 category) {
    onCategory(category, &qx::audio::player::MusicPlayer::pause, &qx::audio::player::SoundPlayer::pauseCategory);
}

void AudioManager::resume(s32 category) {
    onCategory(category, &qx::audio::player::MusicPlayer::resume, &qx::audio::player::SoundPlayer::resumeCategory);
}

void AudioManager::onCategory(s32 category, bool (qx::audio::player::MusicPlayer::*streamCall)(),
                              bool (qx::audio::player::SoundPlayer::*bankCall)(const std::string&)) {
    // Music and Jingles go to the stream call; Effects and Ambient go to the bank call with the
    // category name; any other id does nothing. The bool results are dropped.
    qx::audio::player::MusicPlayer* player = category == Music     ? musicPlayer.get()
                                             : category == Jingles ? jinglePlayer.get()
                                                                   : nullptr;
    if (player)
        (player->*streamCall)();
    else if ((category == Effects || category == Ambient) && effectsPlayer)
        (effectsPlayer.get()->*bankCall)(CATEGORY_NAMES[category]);
}

void AudioManager::playCue(s32 cue) {
    if (const char* name = getCueName(cue); name && effectsPlayer)
        effectsPlayer->playCue(name);
}

void AudioManager::stopCue(s32 cue) {
    if (const char* name = getCueName(cue); name && effectsPlayer)
        effectsPlayer->stopCue(name);
}

// An unknown ambience id sends "<unknown>" to the player as a cue name, whereas playCue drops
// unknown ids.
void AudioManager::playAmbient(s32 ambience) {
    if (effectsPlayer)
        effectsPlayer->playCue(getAmbienceName(ambience));
}

bool AudioManager::playMusic(const std::string& name) {
    // The jingle stops even when the name is then rejected and nothing plays.
    stopJingle();
    // The name comes from the level texts: it may only pick a playlist of the music folder.
    if (!musicPlayer || !utils::isSafeDataPath(name))
        return false;
    // A name of "forest" plays "audio/music/forest.qxim".
    return startMusic("audio/music/" + name + ".qxim");
}

void AudioManager::playTitleMusic(s32 track) {
    stopJingle();
    if (!musicPlayer)
        return;
    // Any other track value plays nothing, though the jingle has already stopped.
    if (track == TITLE_MUSIC)
        startMusic("audio/music/Title.qxim");
    else if (track == CREDITS_MUSIC)
        startMusic("audio/music/Credits.qxim");
}

bool AudioManager::startMusic(const std::string& path) {
    // Needs a non-null musicPlayer; both callers check it first.
    musicPlayer->fadeValue = 0.0f; // the start fade of update
    return musicPlayer->play(path, 1);
}

void AudioManager::playJingle(s32 jingle) {
    stopMusic();
    // An unknown jingle id gives the path "audio/jingles/<unknown>".
    if (jinglePlayer)
        jinglePlayer->play(std::string("audio/jingles/") + getJingleFile(jingle), 0);
}

void AudioManager::stopJingle() {
    if (jinglePlayer && jinglePlayer->isPlaying())
        jinglePlayer->stop();
}

void AudioManager::stopMusic() {
    if (musicPlayer && musicPlayer->isPlaying())
        musicPlayer->stop();
}

} // namespace pibwren::audio
