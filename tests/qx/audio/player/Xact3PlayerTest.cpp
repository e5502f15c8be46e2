/*
 * Loads text settings, sound banks and wave banks into Xact3Player from an in-memory file system,
 * then plays cues by name through the null audio device. The settings file defines categories;
 * Effects has no number and plays at full volume, while Ambient plays at 0.5. Each sound bank maps
 * cues to a category, a loop flag, an instance limit and wave names. Each wave bank maps wave
 * names to WAV files relative to the bank's directory. init must succeed before any bank loads.
 * Cue objects can be kept, dropped or outlive the player, and update drives the fade-out of
 * stopped loops.
 */
#include "tests/qx/audio/AudioFixtures.h"

#include "qx/audio/player/Xact3Player.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/snd/XAudio2SoundSystem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qx::audio;
using namespace qx::audio::player;
using namespace qx::audio::test;

namespace {

constexpr s32 kBankSnd = 70;
constexpr s32 kBankRate = 48000;

struct SoundBanks : ::testing::Test {
    void SetUp() override {
        platform::audio::setBackend(platform::audio::Backend::Null);
        system = qx::snd::XAudio2SoundSystem::create(kBankSnd);
        ASSERT_TRUE(system);
        device = static_cast<platform::audio::NullAudioDevice*>(system->getDevice());
        // The "# categories" line is a comment.
        fs->addFile("audio/game.xgs", "qxsnd-settings 1\n# categories\ncategory Effects\ncategory Ambient 0.5\n");
        fs->addFile("audio/sfx.xsb",
                    "qxsnd-soundbank 1\n"
                    "cue jump category=Effects waves=jump\n"
                    "cue shot category=Effects limit=1 waves=long\n"
                    "cue both category=Effects waves=jump\n");
        fs->addFile("audio/ambient.xsb",
                    "qxsnd-soundbank 1\ncue forest_falls category=Ambient loop waves=wind\ncue both waves=long\n");
        // The path holds a space and resolves to audio/waves/jump one.wav, beside the bank file.
        fs->addFile("audio/sfx.xwb", "qxsnd-wavebank 1\nwave jump waves/jump one.wav\nwave long waves/long.wav\n");
        fs->addFile("audio/ambient.xwb", "qxsnd-wavebank 1\nwave wind waves/wind.wav\n");
        // The constant samples give known levels: jump 8192 is 0.25, long 4096 is 0.125, and wind
        // 16384 is 0.5. Long is 10000 frames, so it outlasts every check here.
        fs->addFile("audio/waves/jump one.wav", wavPcm16(1, kBankRate, std::vector<s16>(100, 8192)));
        fs->addFile("audio/waves/long.wav", wavPcm16(1, kBankRate, std::vector<s16>(10000, 4096)));
        fs->addFile("audio/waves/wind.wav", wavPcm16(1, kBankRate, std::vector<s16>(50, 16384)));
    }
    void TearDown() override { platform::audio::setBackend(platform::audio::Backend::Sdl); }

    bool loadAll(Xact3Player& p) {
        // The chain stops at the first load that fails, and getLastError then describes that
        // failure.
        return p.init("audio/game.xgs") && p.loadSoundBank("audio/ambient.xsb") && p.loadSoundBank("audio/sfx.xsb") &&
               p.loadWaveBank("audio/ambient.xwb", true) && p.loadWaveBank("audio/sfx.xwb", true);
    }

    // Advances one frame and returns its left-channel sample.
    f32 next() { return device->step(1)[0]; }

    std::shared_ptr<qx::fs::MemoryFileSystem> fs = qx::fs::MemoryFileSystem::create();
    s32 fsId = qx::fs::MemoryFileSystem::TEST_ID;
    std::shared_ptr<qx::snd::XAudio2SoundSystem> system;
    platform::audio::NullAudioDevice* device = nullptr;
};

} // namespace

TEST_F(SoundBanks, CuesPlayByNameWithCategoryVolumeAndPause) {
    // Xact3Player takes the sound-system id first and the file-system id second, which is the
    // reverse of the music players.
    Xact3Player player(kBankSnd, fsId);
    ASSERT_TRUE(loadAll(player)) << player.getLastError();
    EXPECT_TRUE(player.hasCategory("Ambient"));
    EXPECT_FALSE(player.hasCategory("Music"));

    ASSERT_TRUE(player.playCue("forest_falls"));
    EXPECT_NEAR(next(), 0.25f, 1e-6); // 0.5 × category 0.5
    EXPECT_TRUE(player.setCategoryVolume("Ambient", 1.0f));
    EXPECT_NEAR(next(), 0.5f, 1e-6);
    EXPECT_TRUE(player.pauseCategory("Ambient"));
    EXPECT_EQ(next(), 0.0f);
    // A cue started while its category is paused waits for it.
    SoundCuePtr second = player.playCueInstance("forest_falls");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getState(), CUE_PAUSED);
    EXPECT_EQ(next(), 0.0f);
    EXPECT_TRUE(player.resumeCategory("Ambient"));
    // The calculation is 0.5 + 0.5, because both wind instances now play at category volume 1.0.
    EXPECT_NEAR(next(), 1.0f, 1e-6); // both loops
    device->step(1000);
    // After 1000 frames the 50-frame wave has been passed many times, and the cue still plays.
    EXPECT_TRUE(second->isPlaying()); // loops go on
    EXPECT_TRUE(player.stopCategory("Ambient"));
    // stopCategory also marks a kept instance as stopped at once, even though its sound keeps
    // going into a fade.
    EXPECT_EQ(second->getState(), CUE_STOPPED);
    // Six updates each advance the fade by at most 0.05 s, and 6 × 0.05 s = 0.3 s finishes it.
    player.update(1.0f); // the loops fade out (see below)
    player.update(1.0f);
    player.update(1.0f);
    player.update(1.0f);
    player.update(1.0f);
    player.update(1.0f);
    EXPECT_EQ(next(), 0.0f);

    EXPECT_FALSE(player.setCategoryVolume("Music", 0.5f));
    EXPECT_FALSE(player.pauseCategory("Music"));
    // A negative category volume is rejected.
    EXPECT_FALSE(player.setCategoryVolume("Effects", -1.0f));
    EXPECT_FALSE(player.playCue("<unknown>"));
    EXPECT_FALSE(player.stopCue("<unknown>"));

    // A one-shot cue plays out by itself, even when its object is dropped.
    EXPECT_TRUE(player.playCue("jump"));
    EXPECT_NEAR(next(), 0.25f, 1e-6);
    // 201 frames have passed since the start of the 100-frame jump wave, so the wave has finished
    // before the update.
    device->step(200);
    player.update(0.016f);
    EXPECT_EQ(next(), 0.0f);
}

TEST_F(SoundBanks, TheFirstBankByNameHasTheCue) {
    Xact3Player player(kBankSnd, fsId);
    ASSERT_TRUE(loadAll(player));
    // "audio/ambient.xsb" sorts before "audio/sfx.xsb": its "both" plays the long wave.
    SoundCuePtr cue = player.playCueInstance("both");
    ASSERT_TRUE(cue);
    EXPECT_NEAR(next(), 0.125f, 1e-6);
    SoundCuePtr jump = player.playCueInstance("jump");
    // stopCue stops every playing instance of "both". The jump cue has a different name and is
    // left alone.
    EXPECT_TRUE(player.stopCue("both"));
    EXPECT_EQ(cue->getState(), CUE_STOPPED);
    EXPECT_EQ(jump->getState(), CUE_PLAYING);
    // Only jump remains at 0.25. The long wave stops at once because its cue does not loop.
    EXPECT_NEAR(next(), 0.25f, 1e-6);
}

TEST_F(SoundBanks, InstanceLimitGivesAPreparedCue) {
    Xact3Player player(kBankSnd, fsId);
    ASSERT_TRUE(loadAll(player));
    SoundCuePtr first = player.playCueInstance("shot");
    ASSERT_TRUE(first);
    SoundCuePtr second = player.playCueInstance("shot");
    ASSERT_TRUE(second);
    // A cue over its limit is prepared rather than refused. Its state reads as playing, but it
    // makes no sound.
    EXPECT_EQ(second->getState(), CUE_PLAYING); // prepared
    EXPECT_NEAR(next(), 0.125f, 1e-6);          // only one sounds
    EXPECT_TRUE(second->play());                // still limited: answers true, plays nothing
    EXPECT_NEAR(next(), 0.125f, 1e-6);
    second.reset(); // a prepared cue goes with its object
    EXPECT_NEAR(next(), 0.125f, 1e-6);

    EXPECT_TRUE(first->pause());
    EXPECT_EQ(first->getState(), CUE_PAUSED);
    EXPECT_TRUE(first->resume());
    // stop(true) ends the cue at once and frees its place under the limit.
    EXPECT_TRUE(first->stop(true));
    EXPECT_EQ(first->getState(), CUE_STOPPED);
    SoundCuePtr third = player.playCueInstance("shot"); // the slot is free again
    ASSERT_TRUE(third);
    EXPECT_NEAR(next(), 0.125f, 1e-6);

    first.reset(); // a played cue is not cut when dropped
    third.reset();
    // first was already stopped. third keeps sounding after its object is dropped, because it was
    // really played.
    EXPECT_NEAR(next(), 0.125f, 1e-6);
}

TEST_F(SoundBanks, LoadingRules) {
    Xact3Player player(kBankSnd, fsId);
    // Loading a bank before init fails.
    EXPECT_FALSE(player.loadSoundBank("audio/sfx.xsb")); // not started
    ASSERT_TRUE(player.init("audio/game.xgs"));
    EXPECT_FALSE(player.init("audio/game.xgs"));
    EXPECT_TRUE(player.hasCategory("Effects")); // the first engine stays
    ASSERT_TRUE(player.loadSoundBank("audio/sfx.xsb"));
    fs->addFile("audio/sfx.xsb", "garbage"); // not read again
    // A path that is already loaded is refused, whatever the file now holds.
    EXPECT_FALSE(player.loadSoundBank("audio/sfx.xsb"));
    EXPECT_FALSE(player.loadSoundBank(""));
    EXPECT_FALSE(player.loadWaveBank("audio/none.xwb", false));
    EXPECT_TRUE(player.unloadSoundBank("audio/sfx.xsb"));
    // A bank unloads only once, and shutdown also works only once.
    EXPECT_FALSE(player.unloadSoundBank("audio/sfx.xsb"));
    EXPECT_TRUE(player.shutdown());
    EXPECT_FALSE(player.shutdown());

    Xact3Player noSystem(kBankSnd + 1, fsId);
    // init fails when no sound system exists under the given id.
    EXPECT_FALSE(noSystem.init(""));
    Xact3Player noSettings(kBankSnd, fsId);
    // An empty settings path is allowed, and it leaves the player with no categories.
    EXPECT_TRUE(noSettings.init(""));
    EXPECT_FALSE(noSettings.hasCategory("Effects"));

    const struct {
        const char* name;
        const char* settings;
        const char* bank;
        const char* waves;
    } bad[] = {
        {"settings header", "category Effects\n", nullptr, nullptr},
        {"settings volume", "qxsnd-settings 1\ncategory Effects loud\n", nullptr, nullptr},
        {"category twice", "qxsnd-settings 1\ncategory A\ncategory A\n", nullptr, nullptr},
        {"unknown category", nullptr, "qxsnd-soundbank 1\ncue a category=Music waves=x\n", nullptr},
        {"no waves", nullptr, "qxsnd-soundbank 1\ncue a category=Effects\n", nullptr},
        {"bad limit", nullptr, "qxsnd-soundbank 1\ncue a limit=0 waves=x\n", nullptr},
        {"unknown word", nullptr, "qxsnd-soundbank 1\ncue a waves=x loud\n", nullptr},
        {"cue twice", nullptr, "qxsnd-soundbank 1\ncue a waves=x\ncue a waves=y\n", nullptr},
        {"missing wave file", nullptr, nullptr, "qxsnd-wavebank 1\nwave a waves/none.wav\n"},
        {"wave extension", nullptr, nullptr, "qxsnd-wavebank 1\nwave a waves/long.mp3\n"},
        {"wave twice", nullptr, nullptr, "qxsnd-wavebank 1\nwave a waves/long.wav\nwave a waves/long.wav\n"},
    };
    for (const auto& b : bad) {
        // Each case replaces one file, and the other two get minimal valid contents, so the
        // failure comes from the named line.
        fs->addFile("audio/t.xgs", b.settings ? b.settings : "qxsnd-settings 1\ncategory Effects\n");
        fs->addFile("audio/t.xsb", b.bank ? b.bank : "qxsnd-soundbank 1\n");
        fs->addFile("audio/t.xwb", b.waves ? b.waves : "qxsnd-wavebank 1\n");
        Xact3Player p(kBankSnd, fsId);
        // The && chain means a bad settings file fails before any bank is read.
        const bool ok = p.init("audio/t.xgs") && p.loadSoundBank("audio/t.xsb") && p.loadWaveBank("audio/t.xwb", false);
        EXPECT_FALSE(ok) << b.name;
        // Every failure leaves a message, so the first line of the test can print what went wrong.
        EXPECT_NE(p.getLastError(), "") << b.name;
    }
}

TEST_F(SoundBanks, LinesOfAnyWhiteSpaceAreBlank) {
    // Vertical tabs, form feeds and stray carriage returns separate words
    // like blanks do, so a line of them alone is a blank line.
    for (const char* blank : {"\v", "\f", "\r\r", " \t\v\f\r"}) {
        const std::string line = std::string(blank) + "\n";
        // A form feed separates the category name from its volume.
        fs->addFile("audio/t.xgs", "qxsnd-settings 1\n" + line + "category Effects\f0.5\n");
        // CRLF endings and a vertical tab between words are read the same as a newline and a
        // blank.
        fs->addFile("audio/t.xsb", "qxsnd-soundbank 1\r\n" + line + "cue a\vwaves=w\r\n");
        fs->addFile("audio/t.xwb", "qxsnd-wavebank 1\n" + line + "wave w\fwaves/long.wav\v\n");
        Xact3Player p(kBankSnd, fsId);
        EXPECT_TRUE(p.init("audio/t.xgs") && p.loadSoundBank("audio/t.xsb") && p.loadWaveBank("audio/t.xwb", false))
            << testing::PrintToString(blank) << ": " << p.getLastError();
        // The cue resolves across all three files, which shows the words were split correctly.
        EXPECT_TRUE(p.playCue("a"));
    }
}

TEST_F(SoundBanks, CuesOutliveTheirPlayer) {
    SoundCuePtr cue;
    {
        Xact3Player player(kBankSnd, fsId);
        ASSERT_TRUE(loadAll(player));
        cue = player.playCueInstance("forest_falls");
        ASSERT_TRUE(cue);
    }
    // After the player is destroyed, a kept cue reports CUE_NONE and refuses play and stop.
    EXPECT_EQ(cue->getState(), CUE_NONE);
    EXPECT_FALSE(cue->play());
    EXPECT_FALSE(cue->stop(false));
    EXPECT_EQ(next(), 0.0f); // the player stopped everything
}

// A stopped loop fades out over 0.3 s of updates instead of being cut; it
// counts as stopped at once. A long frame advances the fade by 0.05 s at most,
// so the fade is never skipped.
TEST_F(SoundBanks, AStoppedLoopFadesOutAndAOneShotStopsAtOnce) {
    Xact3Player player(kBankSnd, fsId);
    ASSERT_TRUE(loadAll(player));
    SoundCuePtr wind = player.playCueInstance("forest_falls");
    ASSERT_TRUE(wind);
    // The calculation is the wind wave's 0.5 × category 0.5.
    EXPECT_NEAR(next(), 0.25f, 1e-6); // 0.5 x category 0.5
    EXPECT_TRUE(player.stopCue("forest_falls"));
    EXPECT_EQ(wind->getState(), CUE_STOPPED);
    EXPECT_NEAR(next(), 0.25f, 1e-6); // nothing cut before the next update
    player.update(0.05f);
    // One 0.05 s step of a 0.3 s fade leaves 5/6 of the level.
    EXPECT_NEAR(next(), 0.25f * 5 / 6, 1e-4);
    // The step is capped at 0.05 s, so the level drops only to 4/6.
    player.update(1.0f); // a long frame: one step of 0.05 s
    EXPECT_NEAR(next(), 0.25f * 4 / 6, 1e-4);
    // Another start sounds beside the fading one; a category at 0 silences the fade.
    SoundCuePtr again = player.playCueInstance("forest_falls");
    // The new instance plays at full level beside the fading one, and the two levels add.
    EXPECT_NEAR(next(), 0.25f + 0.25f * 4 / 6, 1e-4);
    EXPECT_TRUE(again->stop(true)); // immediate
    // Stopping immediately removes the new instance, and only the fade at 4/6 is left.
    EXPECT_NEAR(next(), 0.25f * 4 / 6, 1e-4);
    player.update(0.05f);
    player.update(0.05f);
    // Two more steps bring the fade from 4/6 to 2/6.
    EXPECT_NEAR(next(), 0.25f * 2 / 6, 1e-4);
    player.update(0.05f);
    EXPECT_NEAR(next(), 0.25f * 1 / 6, 1e-4);
    player.update(0.05f);
    // The sixth step reaches 0, and the fade is over.
    EXPECT_EQ(next(), 0.0f);

    // Pausing or muting the category ends a fade at once.
    for (bool pause : {true, false}) {
        ASSERT_TRUE(player.playCue("forest_falls"));
        player.stopCategory("Ambient");
        if (pause)
            player.pauseCategory("Ambient");
        else
            player.setCategoryVolume("Ambient", 0.0f);
        // A single short update is enough: a paused or muted category ends the fade at once, with
        // no steps down.
        player.update(0.05f);
        EXPECT_EQ(next(), 0.0f) << pause;
        player.resumeCategory("Ambient");
        // Category state is restored so that the next pass, and the Effects check below, start
        // from the fixture's levels.
        player.setCategoryVolume("Ambient", 0.5f);
    }

    // A one-shot cue stops at once.
    ASSERT_TRUE(player.playCue("shot"));
    EXPECT_NEAR(next(), 0.125f, 1e-6);
    // A one-shot cue is cut at once by stopCategory, without a fade and without waiting for
    // update.
    EXPECT_TRUE(player.stopCategory("Effects"));
    EXPECT_EQ(next(), 0.0f);
}
