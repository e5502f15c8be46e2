/*
 * Exercises the game's audio manager on the null audio backend, whose device mixes only when a
 * test steps it, so samples can be read exactly. Each test puts banks, music and jingles into an
 * in-memory data file system, either small texts with constant waves or the audio the build made;
 * make then creates the manager and finds its device. A constant wave of value v sounds at v /
 * 32768 times its category's volume, so levels trace directly: 16384 at volume 0.5 gives 0.25.
 * SetUp must pick the null backend before make runs, and TearDown destroys the manager before
 * restoring the SDL backend.
 */
#define QX_AUDIO_FIXTURES_OGG
#include "tests/qx/audio/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pibwren/audio/AudioManager.h"
#include "qx/audio/player/MusicPlayer.h"
#include "qx/audio/player/SoundPlayer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/snd/XAudio2SoundSystem.h"

using namespace pibwren::audio;
using qx::audio::test::oggFile;
using qx::audio::test::wavPcm16;

namespace {

// The rate of every test wave; 48000 / 60 gives the 800 frames the mix test renders per update.
constexpr s32 kRate = 48000;

// A mono wave holding one value, long enough to sound through a test.
std::vector<u8> constant(s16 value, s32 frames = 20000) {
    return wavPcm16(1, kRate, std::vector<s16>(static_cast<size_t>(frames), value));
}

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // make casts the device to NullAudioDevice, which holds only while this backend is chosen
        // before the manager is created.
        platform::audio::setBackend(platform::audio::Backend::Null);
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    }
    void TearDown() override {
        AudioManager::destroy();
        platform::audio::setBackend(platform::audio::Backend::Sdl);
    }

    void addBanks() {
        // Ambient's 0.5 here is the category volume until a test sets another.
        files->addFile("audio/pibwren.xgs", "qxsnd-settings 1\ncategory Effects\ncategory Ambient 0.5\n");
        files->addFile("audio/sfx.xsb", "qxsnd-soundbank 1\ncue jump category=Effects waves=jump\n");
        files->addFile("audio/ambient.xsb", "qxsnd-soundbank 1\n"
                                            "cue forest_falls category=Ambient loop waves=forest\n"
                                            "cue creepy_castle category=Ambient loop waves=castle\n");
        files->addFile("audio/sfx.xwb", "qxsnd-wavebank 1\nwave jump sfx/jump.wav\n");
        files->addFile("audio/ambient.xwb", "qxsnd-wavebank 1\nwave forest a/forest.wav\nwave castle a/castle.wav\n");
        // Value 16384 sounds at 0.5 of full scale, 8192 at 0.25 and 4096 at 0.125.
        files->addFile("audio/sfx/jump.wav", constant(16384));
        files->addFile("audio/a/forest.wav", constant(8192));
        files->addFile("audio/a/castle.wav", constant(4096));
    }
    void addMusic() {
        // Forest jumps back to its label and so loops; Title plays once.
        files->addFile("audio/music/Forest.qxim", "root=audio/music/;\nloop:\nforest.wav\ngoto loop\n");
        files->addFile("audio/music/Title.qxim", "root=audio/music/;\nforest.wav\n");
        files->addFile("audio/music/forest.wav", constant(16384));
        files->addFile("audio/jingles/LevelComplete.ogg", oggFile(1, kRate, std::vector<f32>(4000, 0.5f)));
    }
    // The sounds the build made, as the game reads them.
    void addBuiltAudio() {
        // QX_BINARY_DIR is the build folder; names are taken relative to data, with forward
        // slashes, as the game asks for them.
        const std::filesystem::path data = QX_BINARY_DIR "/data";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "audio")) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files->addFile(std::filesystem::relative(entry.path(), data).generic_string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
    }
    AudioManager& make() {
        AudioManager::create();
        AudioManager* audio = AudioManager::getInstance();
        // Both casts rely on sound system 0 being the XAudio2 one over the null backend's device.
        device = static_cast<platform::audio::NullAudioDevice*>(
            static_cast<qx::snd::XAudio2SoundSystem*>(qx::snd::getSoundSystem(0))->getDevice());
        return *audio;
    }
    // Mixes one frame and returns its first sample, the left channel.
    f32 next() { return device->step(1)[0]; }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    platform::audio::NullAudioDevice* device = nullptr;
};

} // namespace

TEST_F(AudioManagerTest, CuesPlayInTheirCategoryAtTheProductOfTheVolumes) {
    addBanks();
    AudioManager& audio = make();
    ASSERT_TRUE(audio.getEffectsPlayer());
    audio.setVolume(Effects, 0.5f);
    EXPECT_EQ(audio.getVolume(Effects), 0.5f);
    audio.playCue(CUE_JUMP);
    // Jump's 0.5 times the Effects volume of 0.5.
    EXPECT_NEAR(next(), 0.25f, 1e-4);
    audio.stop(Effects);
    EXPECT_EQ(next(), 0.0f);
    // -1 and CUE_COUNT lie outside the cues: they have no name, and playing them stays silent.
    for (s32 cue : {-1, s32(CUE_COUNT)}) {
        EXPECT_EQ(getCueName(cue), nullptr);
        audio.playCue(cue);
        EXPECT_EQ(next(), 0.0f) << cue;
    }
    audio.playCue(CUE_GENERIC_BLEEP); // named, but not in this bank
    EXPECT_EQ(next(), 0.0f);
}

TEST_F(AudioManagerTest, AmbienceChangesWithTheWorld) {
    addBanks();
    AudioManager& audio = make();
    audio.playAmbient(AMBIENT_FOREST_FALLS);
    EXPECT_NEAR(next(), 0.125f, 1e-4); // 0.25 x the settings' 0.5
    // Setting Ambient to 1 replaces the settings' 0.5, so forest's 0.25 sounds in full.
    audio.setVolume(Ambient, 1.0f);
    EXPECT_NEAR(next(), 0.25f, 1e-4);
    audio.pause(Ambient);
    EXPECT_EQ(next(), 0.0f);
    audio.resume(Ambient);
    EXPECT_NEAR(next(), 0.25f, 1e-4);
    audio.stop(Ambient); // a loop fades out over the next 0.3 s of updates
    EXPECT_NEAR(next(), 0.25f, 1e-4);
    // Six updates of 0.05 s make up the 0.3 s of fade.
    for (s32 frame = 0; frame < 6; ++frame)
        audio.update(0.05f);
    EXPECT_EQ(next(), 0.0f);
    audio.playAmbient(AMBIENT_CREEPY_CASTLE);
    // Castle's 4096 at the Ambient volume of 1, which is still set.
    EXPECT_NEAR(next(), 0.125f, 1e-4);
    audio.stop(Ambient);
    for (s32 frame = 0; frame < 6; ++frame)
        audio.update(0.05f);
    EXPECT_STREQ(getAmbienceName(9), "<unknown>");
    audio.playAmbient(9);
    EXPECT_EQ(next(), 0.0f);
}

TEST_F(AudioManagerTest, MusicAndJinglesExcludeEachOther) {
    addBanks();
    addMusic();
    AudioManager& audio = make();
    qx::audio::player::MusicPlayer* music = audio.getMusicPlayer();
    qx::audio::player::MusicPlayer* jingles = audio.getJinglePlayer();
    ASSERT_TRUE(music && jingles);

    // A track fades in over 0.5 s of updates from its start (a long frame
    // counts 0.05 s); the category volume scales it throughout.
    ASSERT_TRUE(audio.playMusic("Forest"));
    audio.setVolume(Music, 0.25f);
    // The music player's volume follows the category's.
    EXPECT_EQ(music->volume, 0.25f);
    device->step(1);
    EXPECT_NEAR(next(), 0.0f, 1e-3);
    audio.update(0.05f);
    device->step(1);
    // 0.05 s of the 0.5 s fade gives 0.1: 0.1 x 0.5 wave x 0.25 volume = 0.0125.
    EXPECT_NEAR(next(), 0.0125f, 1e-3);
    // After this update the fade stands at 0.2: 0.2 x 0.5 x 0.25 = 0.025.
    audio.update(1.0f);
    device->step(1);
    EXPECT_NEAR(next(), 0.025f, 1e-3);
    // Eight more 0.05 s updates bring the elapsed time to 0.5 s, where the fade reaches 1: 0.5 x
    // 0.25 = 0.125.
    for (s32 frame = 0; frame < 8; ++frame)
        audio.update(0.05f);
    EXPECT_EQ(music->fadeValue, 1.0f);
    device->step(1);
    EXPECT_NEAR(next(), 0.125f, 1e-3);

    audio.playJingle(JINGLE_LEVEL_COMPLETE);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(jingles->isPlaying());
    EXPECT_EQ(jingles->getCurrentFile(), "audio/jingles/LevelComplete.ogg");

    EXPECT_TRUE(audio.playMusic("Forest"));
    EXPECT_FALSE(jingles->isPlaying());
    audio.playTitleMusic(TITLE_MUSIC);
    EXPECT_EQ(music->getCurrentFile(), "audio/music/Title.qxim");

    audio.pause(Music);
    EXPECT_TRUE(music->isPaused());
    audio.resume(Music);
    EXPECT_FALSE(music->isPaused());
    audio.update(1.0f / 60);

    EXPECT_FALSE(audio.playMusic("Missing"));
    // A name that leaves the music folder is refused, just like a missing one.
    EXPECT_FALSE(audio.playMusic("../jingles/LevelComplete"));
}

TEST_F(AudioManagerTest, MissingBanksLeaveMusicAndJingles) {
    addMusic();
    AudioManager& audio = make();
    EXPECT_FALSE(audio.getEffectsPlayer());
    // With no banks these calls do nothing, and the music still plays.
    audio.playCue(CUE_JUMP);
    audio.setVolume(Effects, 0.5f);
    audio.playAmbient(AMBIENT_WINTER);
    EXPECT_TRUE(audio.playMusic("Forest"));
    for (s32 frame = 0; frame < 10; ++frame)
        audio.update(0.05f);
    device->step(1);
    // Ten 0.05 s updates finish the 0.5 s fade, and the forest wave sounds at its full 0.5.
    EXPECT_NEAR(next(), 0.5f, 1e-3);
}

TEST_F(AudioManagerTest, TheBuiltBanksHoldEveryCueMusicAndJingle) {
    addBuiltAudio();
    AudioManager& audio = make();
    qx::audio::player::SoundPlayer* effects = audio.getEffectsPlayer();
    ASSERT_TRUE(effects) << "the built banks do not load";
    for (s32 cue = 0; cue < CUE_COUNT; ++cue) {
        EXPECT_TRUE(effects->playCue(getCueName(cue))) << getCueName(cue);
        effects->stopCue(getCueName(cue));
    }
    for (s32 ambience = 0; ambience < AMBIENT_COUNT; ++ambience) {
        EXPECT_TRUE(effects->playCue(getAmbienceName(ambience))) << getAmbienceName(ambience);
        audio.stop(Ambient);
    }
    for (const char* name : {"ForestFalls1", "CreepyCastle1", "SlimySewer1", "BubbleBarrage1", "Title", "Credits"})
        EXPECT_TRUE(audio.playMusic(name)) << name;
    for (s32 jingle = 0; jingle < JINGLE_COUNT; ++jingle) {
        audio.playJingle(jingle);
        EXPECT_TRUE(audio.getJinglePlayer()->isPlaying()) << getJingleFile(jingle);
    }
}

namespace {

// Peak and RMS of the left channel; the RMS over the samples above 2% of the
// peak, so a short sound's silence around it does not count.
struct Level {
    f32 peak = 0.0f, rms = 0.0f;
};
// Samples are interleaved left and right, so even indices are the left channel; with a peak of
// 0.5, only samples above 0.01 count toward the RMS.
Level levelOf(const std::vector<f32>& stereo) {
    Level level;
    for (size_t i = 0; i < stereo.size(); i += 2)
        level.peak = std::max(level.peak, std::abs(stereo[i]));
    f64 sum = 0.0;
    s64 count = 0;
    for (size_t i = 0; i < stereo.size(); i += 2)
        if (std::abs(stereo[i]) > 0.02f * level.peak) {
            sum += f64(stereo[i]) * stereo[i];
            ++count;
        }
    // Only an all-silent block leaves count at 0, and its RMS is then 0.
    level.rms = count ? f32(std::sqrt(sum / f64(count))) : 0.0f;
    return level;
}

// An amplitude ratio in decibels: 2 gives about 6.02, and 3 dB is a ratio of about 1.41.
f32 decibels(f32 ratio) { return 20.0f * std::log10(ratio); }

} // namespace

// The built mix at equal category volumes (the player's two settings scale
// music and sounds alike): a menu sound, even three starting on one frame (the
// menus bleep for a selection and a click at once), stays clear of full scale
// over the loudest tune; what the player must hear in a level sits at least
// 3 dB over the loudest level's tune and ambience together.
TEST_F(AudioManagerTest, TheBuiltMixKeepsMenuSoundsUnderFullScaleAndGameSoundsOverTheMusic) {
    addBuiltAudio();
    AudioManager& audio = make();
    ASSERT_TRUE(audio.getEffectsPlayer());
    for (s32 category : {Effects, Jingles, Music, Ambient}) // as the game sets them from the two settings
        audio.setVolume(category, 1.0f);
    // 800 frames make 1/60 s at 48 kHz. Each block is followed by one update of 1/60 s, so fades
    // advance in step with the rendered sound.
    constexpr s32 BLOCK = kRate / 60;
    auto render = [&](f32 seconds) {
        std::vector<f32> out;
        for (s32 done = 0; done < s32(seconds * kRate); done += BLOCK) {
            const std::vector<f32> block = device->step(BLOCK);
            out.insert(out.end(), block.begin(), block.end());
            audio.update(1.0f / 60);
        }
        return out;
    };
    auto settle = [&] { render(0.5f); }; // start fades and stop fades done
    auto music = [&](const char* name) {
        EXPECT_TRUE(audio.playMusic(name)) << name;
        settle();
        // Measured over 6 s after the settle; the tune is then stopped for the next measurement.
        const Level level = levelOf(render(6.0f));
        audio.stop(Music);
        return level;
    };
    // A world's ambiences play together and are measured as one; the settle after stopping leaves
    // silence for what follows.
    auto ambience = [&](const std::vector<s32>& ambiences) {
        for (s32 a : ambiences)
            audio.playAmbient(a);
        const Level level = levelOf(render(6.0f));
        audio.stop(Ambient);
        settle();
        return level.rms;
    };
    auto cue = [&](s32 id) {
        // One second from the cue's start; the RMS covers only where it sounds, above the 2% cut.
        audio.playCue(id);
        return levelOf(render(1.0f));
    };

    f32 loudestPeak = 0.0f;
    // The menu tunes only raise the peak the menu sounds are checked against.
    for (const char* name : {"Title", "Credits"})
        loudestPeak = std::max(loudestPeak, music(name).peak);
    struct World {
        const char* music;
        std::vector<s32> ambience; // a world's ambience, and the waterfall that joins it
    };
    const World worlds[] = {
        {"ForestFalls1", {AMBIENT_FOREST_FALLS, AMBIENT_WATERFALL}},
        {"ForestFalls1", {AMBIENT_WINTER, AMBIENT_WATERFALL}},
        {"CreepyCastle1", {AMBIENT_CREEPY_CASTLE}},
        {"SlimySewer1", {AMBIENT_SLIMY_SEWER}},
        {"BubbleBarrage1", {AMBIENT_BUBBLE_BARRAGE}},
        {"TestLab1", {AMBIENT_TESTLAB}},
    };
    f32 loudestBed = 0.0f;
    for (const World& world : worlds) {
        const Level tune = music(world.music);
        // Tune and ambience add as powers: RMS values of 0.06 and 0.08 make a bed of 0.1.
        const f32 bed = std::sqrt(tune.rms * tune.rms + std::pow(ambience(world.ambience), 2.0f));
        loudestPeak = std::max(loudestPeak, tune.peak);
        loudestBed = std::max(loudestBed, bed);
    }
    // A bed that sounds gives the ratio below its meaning; a silent one would divide by 0.
    EXPECT_GT(loudestBed, 0.05f);

    for (s32 id : {CUE_GENERIC_BLEEP, CUE_POSITIVE_BLEEP, CUE_NEGATIVE_BLEEP, CUE_ITEM_SWITCH, CUE_PAUSE,
                   CUE_CANNOT_USE_ITEM})
        EXPECT_LE(3.0f * cue(id).peak + loudestPeak, 0.95f) << getCueName(id);
    for (s32 id : {CUE_FOOTSTEPS, CUE_FOOTSTEPS_GRASS, CUE_FOOTSTEPS_WOOD, CUE_FOOTSTEPS_SEWER, CUE_CLIMB,
                   CUE_HIT_GROUND, CUE_HIT_GROUND_GRASS, CUE_HIT_GROUND_SEWER, CUE_GRAB_EGG, CUE_GRAB_EGG_GLADOS,
                   CUE_BRIDGE_BUILDER, CUE_CRATE_CREATE, CUE_BRICK_SWITCH, CUE_BUBBLE_SUIT, CUE_SHOT,
                   CUE_FREEZE_O_MATIC, CUE_TELEWARP, CUE_CLOAK, CUE_GHOST_TRAP, CUE_SNAIL_SUCKER})
        EXPECT_GE(decibels(cue(id).rms / loudestBed), 3.0f) << getCueName(id);
}
