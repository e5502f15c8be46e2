/*
 * Plays QXIMPlayer playlists and OggPlayer files from an in-memory file system through a sound
 * system on the null audio backend, then checks the sample values that come out. Each test's
 * fixture selects the Null backend, creates the sound system under kSnd and adds two WAV files of
 * counting samples, so every output value names its file and frame. mix advances the null device
 * and turns its left-channel floats back into integers. readPlayer instead pulls frames directly
 * from a player. A player built with an id that has no sound system still parses its playlist, but
 * it cannot open a stream.
 */
#define QX_AUDIO_FIXTURES_OGG
#include "tests/qx/audio/AudioFixtures.h"

#include "qx/audio/player/OggPlayer.h"
#include "qx/audio/player/QXIMPlayer.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/snd/XAudio2SoundSystem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qx::audio;
using namespace qx::audio::player;
using namespace qx::audio::test;

namespace {

constexpr s32 kSnd = 60;
constexpr s32 kRate = 48000; // the null device's rate: one output frame per source frame

// Mono 16-bit samples first, first + 1, ...
Bytes counting(s32 frames, s32 first) {
    // Frame i holds first + i. For example, counting(3, 10) gives 10, 11, 12.
    std::vector<s16> v(static_cast<size_t>(frames));
    for (s32 i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<s16>(first + i);
    return wavPcm16(1, kRate, v);
}

struct Players : ::testing::Test {
    void SetUp() override {
        // The backend must be chosen before create, because the static_cast on the device below
        // assumes the null device.
        platform::audio::setBackend(platform::audio::Backend::Null);
        system = qx::snd::XAudio2SoundSystem::create(kSnd);
        ASSERT_TRUE(system);
        device = static_cast<platform::audio::NullAudioDevice*>(system->getDevice());
        // intro.wav reads back as 1..1000 and body.wav reads back as 2000..4999, so the two ranges
        // cannot be confused.
        fs->addFile("music/intro.wav", counting(1000, 1));
        fs->addFile("music/body.wav", counting(3000, 2000));
    }
    // Resets the backend so that later tests start from Sdl.
    void TearDown() override { platform::audio::setBackend(platform::audio::Backend::Sdl); }

    void playlist(const std::string& path, const std::string& text) { fs->addFile(path, text); }

    // Integer sample values of the left channel of the next frames.
    std::vector<s32> mix(s32 frames) {
        auto out = device->step(frames);
        std::vector<s32> v(static_cast<size_t>(frames));
        for (s32 i = 0; i < frames; ++i)
            v[static_cast<size_t>(i)] = static_cast<s32>(std::lround(out[static_cast<size_t>(i) * 2] * 32768.0f));
        return v;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> fs = qx::fs::MemoryFileSystem::create();
    s32 fsId = qx::fs::MemoryFileSystem::TEST_ID;
    std::shared_ptr<qx::snd::XAudio2SoundSystem> system;
    platform::audio::NullAudioDevice* device = nullptr;
};

std::vector<s16> readPlayer(qx::snd::StreamSource& p, s32 frames, s32 channels = 1) {
    // 12345 fills slots the player never writes. The resize keeps only n × channels values, so a
    // size of 0 means the read returned no frames.
    std::vector<s16> v(static_cast<size_t>(frames * channels), 12345);
    const s32 n = p.readInterleaved(frames, channels, v.data());
    v.resize(static_cast<size_t>(n * channels));
    return v;
}

} // namespace

TEST_F(Players, IntroPlaysOnceThenTheBodyLoopsThroughTheMixer) {
    playlist("music/Title.qxim", "root=music/;\nintro.wav\nloop:\nbody.wav\ngoto loop\n");
    QXIMPlayer player(fsId, kSnd);
    ASSERT_TRUE(player.play("music/Title.qxim", 1));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.isLooping());
    EXPECT_EQ(player.getSampleRate(), kRate);
    // The buffer holds as many frames as the rate, which is one second of audio.
    EXPECT_EQ(player.getFramesPerBuffer(), kRate);
    s64 frame = 0;
    for (int second = 0; second < 3; ++second) {
        const auto out = mix(kRate);
        // update runs between one-second buffers, after each buffer has been mixed.
        player.update();
        for (s32 i = 0; i < kRate; ++i, ++frame) {
            // Frames 0..999 come from the intro. After that the body repeats every 3000 frames;
            // for example, frame 4000 gives 2000 + 3000 % 3000 = 2000, which is the body's first
            // sample again.
            const s32 expected = frame < 1000 ? static_cast<s32>(frame + 1)
                                              : static_cast<s32>(2000 + (frame - 1000) % 3000);
            ASSERT_EQ(out[static_cast<size_t>(i)], expected) << "frame " << frame;
        }
    }
    EXPECT_TRUE(player.pause());
    EXPECT_TRUE(player.isPaused());
    // While the player is paused, the mixer outputs zeros.
    EXPECT_EQ(mix(10), std::vector<s32>(10, 0));
    EXPECT_TRUE(player.resume());
    EXPECT_NE(mix(10)[0], 0);
    EXPECT_TRUE(player.stop());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.getCurrentFile(), "");
}

TEST_F(Players, PlaylistLinesAndTheirRules) {
    // A jump before any entry and a second jump after one are ignored; a
    // label after the last entry ends the music; the first label wins.
    playlist("a.qxim",
             "goto end\n# comment\r\nroot=music/;\r\nroot = x;\nstart:\nintro.wav\ngoto end\ngoto start\n"
             "intro.wav\nstart:\nbody.wav\nend:\nnoequals;\n");
    QXIMPlayer player(fsId, kSnd);
    ASSERT_TRUE(player.play("a.qxim", false));
    // Settings lines accept CRLF endings. Their key and value are split at '=' with surrounding
    // spaces kept, so "root = x;" stores the key "root " and the value " x".
    EXPECT_EQ(player.getSettings().at("root"), "music/");
    EXPECT_EQ(player.getSettings().at("root "), " x");
    // "noequals;" adds no setting, and the comment line is skipped.
    EXPECT_EQ(player.getSettings().size(), 2u);
    EXPECT_EQ(player.getFileNames(), (std::vector<std::string>{"intro.wav", "body.wav"}));
    // The play order holds one index per file line into getFileNames. The two intro.wav lines
    // share index 0, and body.wav is index 1; labels and jumps add nothing.
    EXPECT_EQ(player.getPlayOrder(), (std::vector<s32>{0, 0, 1}));
    player.stop();

    // intro.wav listed twice: one decoder, rewound between its uses.
    playlist("twice.qxim", "root=music/;\nintro.wav\nintro.wav\n");
    ASSERT_TRUE(player.play("twice.qxim", false));
    EXPECT_EQ(player.getFileNames().size(), 1u);
    // The stream's first refill took both passes: a short read that ends the stream.
    EXPECT_EQ(readPlayer(player, 10).size(), 0u);
    player.stop();

    QXIMPlayer reader(fsId, kSnd + 1); // no sound system: inspect the reads alone
    // The playlist parses, but the stream cannot open because no sound system exists under this
    // id. Even so, the file name is still recorded.
    EXPECT_FALSE(reader.play("twice.qxim", false));
    EXPECT_EQ(reader.getCurrentFile(), "twice.qxim");
    EXPECT_FALSE(reader.pause()); // the stream failed to open
    EXPECT_FALSE(reader.resume());

    const struct {
        const char* name;
        const char* text;
    } bad[] = {
        {"upper-case extension", "music/song.OGG\n"},
        {"unknown label", "music/intro.wav\ngoto nowhere\n"},
        {"no file line", "# nothing\nlabel:\n"},
        {"missing file", "music/none.wav\n"}, // its decoder reports no channels
    };
    // The same player is reused for every case, and each failed play leaves getFileNames empty.
    for (const auto& b : bad) {
        playlist("bad.qxim", b.text);
        EXPECT_FALSE(player.play("bad.qxim", true)) << b.name;
        EXPECT_TRUE(player.getFileNames().empty()) << b.name;
    }
    // An empty playlist fails like a missing one does.
    fs->addFile("empty.qxim", std::string());
    EXPECT_FALSE(player.play("empty.qxim", true));
    EXPECT_FALSE(player.play("absent.qxim", true));
}

TEST_F(Players, ReadsWalkThePlaylistAndEndAfterALabelAtTheEnd) {
    fs->addFile("s/a.wav", counting(3, 10));
    fs->addFile("s/b.wav", counting(2, 20));
    fs->addFile("s/empty.wav", counting(0, 0));
    // a, b, a, then the jump to the end label stops it.
    playlist("walk.qxim", "root=s/;\na.wav\nb.wav\na.wav\ngoto end\nempty.wav\nend:\n");
    QXIMPlayer live(fsId, kSnd);
    ASSERT_TRUE(live.play("walk.qxim", false));
    auto out = mix(10);
    // The trace is a (10..12), b (20, 21), a again, then silence for the last two frames.
    EXPECT_EQ(out, (std::vector<s32>{10, 11, 12, 20, 21, 10, 11, 12, 0, 0}));

    // Entries that are all empty end the read instead of looping for ever.
    playlist("empty.qxim", "root=s/;\nempty.wav\nloop:\nempty.wav\ngoto loop\n");
    QXIMPlayer silent(fsId, kSnd);
    // play returns true, and it returns at all, even though the loop contains nothing but empty
    // entries.
    EXPECT_TRUE(silent.play("empty.qxim", true));
}

TEST_F(Players, ChannelsAnEntryLacksAreSilent) {
    std::vector<s16> stereo = {100, 200, 101, 201};
    fs->addFile("c/stereo.wav", wavPcm16(2, kRate, stereo));
    fs->addFile("c/mono.wav", counting(2, 500));
    playlist("mixed.qxim", "root=c/;\nstereo.wav\nmono.wav\nstereo.wav\nmono.wav\n");
    QXIMPlayer player(fsId, kSnd);
    ASSERT_TRUE(player.play("mixed.qxim", false));
    // The channel count is the widest entry's. For mono entries, only the left channel is filled
    // and the right channel stays 0.
    EXPECT_EQ(player.getChannelCount(), 2);
    auto out = device->step(8);
    const s32 expected[8][2] = {{100, 200}, {101, 201}, {500, 0}, {501, 0},
                                {100, 200}, {101, 201}, {500, 0}, {501, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(std::lround(out[static_cast<size_t>(i * 2)] * 32768.0f), expected[i][0]) << i;
        EXPECT_EQ(std::lround(out[static_cast<size_t>(i * 2 + 1)] * 32768.0f), expected[i][1]) << i;
    }
}

TEST_F(Players, NewStreamsStartAtVolumeTimesFade) {
    fs->addFile("loud.wav", wavPcm16(1, kRate, std::vector<s16>(100, 16384)));
    playlist("v.qxim", "loud.wav\n");
    QXIMPlayer player(fsId, kSnd);
    // volume and fadeValue are set before play, so the new stream starts at their product.
    player.volume = 0.5f;
    player.fadeValue = 0.5f;
    ASSERT_TRUE(player.play("v.qxim", 1));
    // The calculation is 0.5 volume × 0.5 fade × 0.5 sample (16384 / 32768) = 0.125.
    EXPECT_NEAR(device->step(1)[0], 0.125f, 1e-6);
    player.setVolume(1.0f);
    // After setVolume, the result is 1.0 × 0.5 sample = 0.5 rather than 0.25, so the fade no
    // longer applies to the stream's gain.
    EXPECT_NEAR(device->step(1)[0], 0.5f, 1e-6);
}

TEST_F(Players, OggPlaysOnceOrLoopsWithoutAGap) {
    fs->addFile("jingles/j.ogg", oggSine(1, 8000, 3000));
    OggPlayer once(fsId, kSnd);
    ASSERT_TRUE(once.play("jingles/j.ogg", 0));
    EXPECT_EQ(once.getChannelCount(), 1);
    EXPECT_EQ(once.getSampleRate(), 8000);
    // A loop flag of 0 plays the file once.
    EXPECT_FALSE(once.isLooping());
    EXPECT_EQ(readPlayer(once, 100).size(), 0u); // the first refill got it all: the end

    OggPlayer looping(fsId, kSnd);
    ASSERT_TRUE(looping.play("jingles/j.ogg", 1));
    // Every read is whole: at the end the file starts again.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(readPlayer(looping, 8000).size(), 8000u);

    OggPlayer missing(fsId, kSnd);
    EXPECT_FALSE(missing.play("jingles/none.ogg", 0));
    // As with the playlist player, the path is kept even when play fails.
    EXPECT_EQ(missing.getCurrentFile(), "jingles/none.ogg");
    EXPECT_FALSE(missing.pause());
    // stop reports true even though no stream was ever opened.
    EXPECT_TRUE(missing.stop());
}
