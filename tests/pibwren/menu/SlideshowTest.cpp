// The splash, ending and credits slideshows stepped frame by frame at 60
// frames a second with scripted skips: which screen shows, when each is done,
// the fade and the music under it, the achievement at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/menu/Slideshow.h"
#include "pibwren/shoebox/Shoebox.h"
#include "platform/audio/Device.h"
#include "platform/gfx/Device.h"
#include "qx/audio/player/MusicPlayer.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "tests/pibwren/progress/SaveFixture.h"
#include "tests/support/ByteWriter.h"

using namespace pibwren;
using namespace pibwren::menu;

namespace {

// Each update advances one sixtieth of a second, which the slideshows count as 16 whole
// milliseconds. So a 1000 ms minimum passes after 63 frames (62.5 rounded up), and a 5000 ms
// maximum after 313.
constexpr f32 FRAME = 1.0f / 60.0f;

// A scenery of one untextured plane.
const char* SCENERY = "<shoebox><background><plane x=\"0\" y=\"0\" z=\"-10\" width=\"100\" height=\"100\"/>"
                      "</background><foreground/></shoebox>";

// Builds one screen element with the timeout bounds in milliseconds and the one-plane scenery. The
// attributes go inside the opening tag, so the default leaves them out.
std::string screen(u64 min, u64 max, const std::string& attributes = "") {
    return "<screen " + attributes + "><timeout min=\"" + std::to_string(min) + "\" max=\"" + std::to_string(max) +
           "\"/><shoebox filename=\"s/box.xml\"/></screen>";
}

// Skips on the scripted frames, records the fade quads and achievements.
class ScriptedHost : public SlideshowHost {
public:
    // The skip is pressed when skipAlways is set or the current frame number is scripted. The
    // tests must keep frame in step with their updates, as runUntilDone does, or the scripted
    // frames never match.
    bool isSkipPressed() const override { return skipAlways || skipFrames.count(frame) != 0; }
    // Keeps every fade quad in drawing order, so the tests can check whether any was drawn and
    // what colour the last one had.
    void drawFadeQuad(const qx::engine::renderer::ColorRGBA& colour) override { quads.push_back(colour); }
    // Collects each unlock in order, duplicates included, so a twice-granted achievement shows up
    // twice.
    void unlockAchievement(s32 achievement) override { unlocked.push_back(achievement); }

    s32 frame = 0;
    bool skipAlways = false;
    std::set<s32> skipFrames;
    std::vector<qx::engine::renderer::ColorRGBA> quads;
    std::vector<s32> unlocked;
};

class SlideshowTest : public progress::testing::SaveFixture {
protected:
    // Saves, the progress store, renderer, null display device, particles and the null audio
    // backend come first. The test data files are then registered before the audio manager is
    // created and before any slideshow reads them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSaves(progress::testing::SaveMode::MEMORY));
        progress::createProgressStore();
        qx::engine::renderer::Renderer::createInstance(false, false);
        platform::gfx::DeviceSettings settings;
        settings.width = 608;
        settings.height = 456;
        settings.hidden = true;
        device = platform::gfx::Device::createNull(settings);
        ASSERT_TRUE(device->open(nullptr));
        qx::engine::particles::ParticleManager::createInstance(0);
        // The null backend lets music play without a sound device; TearDown puts the Sdl backend
        // back for the next suite.
        platform::audio::setBackend(platform::audio::Backend::Null);
        data->addFile("s/box.xml", SCENERY);
        // Both music files loop over the same silent wave, so playback can start and continue
        // however long a test runs.
        data->addFile("audio/music/Title.qxim", "root=audio/music/;\nloop:\nsilence.wav\ngoto loop\n");
        data->addFile("audio/music/Credits.qxim", "root=audio/music/;\nloop:\nsilence.wav\ngoto loop\n");
        data->addFile("audio/music/silence.wav", silentWave());
        audio::AudioManager::create();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, so the audio manager goes before its backend and the
        // device closes before the renderer it serves is destroyed.
        audio::AudioManager::destroy();
        platform::audio::setBackend(platform::audio::Backend::Sdl);
        qx::engine::particles::ParticleManager::destroyInstance();
        device->close();
        device.reset();
        qx::engine::renderer::Renderer::destroyInstance();
        SaveFixture::TearDown();
    }

    // A standard PCM wave: 4800 mono 16-bit frames at 48000 Hz, that is 0.1 s of silence in 9600
    // zero bytes.
    static std::string silentWave() {
        qx::test::ByteWriter w;
        const u32 frames = 4800;
        // The RIFF size is 36 header bytes plus 9600 data bytes. The format chunk is 16 bytes
        // long, with PCM format 1, one channel, 48000 Hz, 96000 bytes a second (48000 × 2) and a
        // block of 2 bytes at 16 bits.
        w.text("RIFF").u32v(36 + frames * 2).text("WAVEfmt ").u32v(16).u16v(1).u16v(1).u32v(48000).u32v(96000);
        w.u16v(2).u16v(16).text("data").u32v(frames * 2).zeros(frames * 2);
        return w.bytes;
    }
    // Writes an XML file whose root element gets the given attributes and body, overwriting any
    // earlier file at that path.
    void file(const std::string& path, const std::string& root, const std::string& attributes,
              const std::string& body) {
        data->addFile(path, "<" + root + " " + attributes + ">" + body + "</" + root + ">");
    }
    // Frames until isDone (host.frame counts them), at most limit.
    s32 runUntilDone(Slideshow& show, s32 limit = 2000) {
        // Updates and then renders once per frame. The frame count is 1-based, so a show done on
        // its first update gives 1.
        for (host.frame = 1; host.frame <= limit; ++host.frame) {
            show.update(FRAME);
            show.render();
            if (show.isDone())
                return host.frame;
        }
        // The show was still running after limit frames.
        return -1;
    }
    // Reads the music channel volume from the audio manager, from 0 to 1, as the fades set it.
    f32 musicVolume() const { return audio::AudioManager::getInstance()->getVolume(audio::Music); }
    std::string musicPlaying() const { return audio::AudioManager::getInstance()->getMusicPlayer()->getCurrentFile(); }
    progress::ProgressStore& store() { return *progress::getProgressStore(); }

    std::unique_ptr<platform::gfx::Device> device;
    ScriptedHost host;
};

} // namespace

// Missing or unreadable fade speeds give 10, values above 255 clamp to 255, and negatives clamp to
// 0. A value with trailing letters such as "12x" counts as unreadable.
TEST_F(SlideshowTest, TheFileGivesTheScreensAndTheFadeSpeed) {
    struct Case {
        const char* fadeSpeed; // null: no attribute
        s32 expected;
    };
    for (const Case& c : {Case{nullptr, 10}, Case{"0", 0}, Case{"10", 10}, Case{"300", 255}, Case{"-4", 0},
                          Case{"abc", 10}, Case{"12x", 10}}) {
        // A null speed leaves the attribute out entirely, unlike "0", which sets it.
        const std::string attribute = c.fadeSpeed ? std::string("fade_speed=\"") + c.fadeSpeed + "\"" : "";
        file("ending/ending.xml", "ending", attribute, screen(0, 10));
        EXPECT_EQ(readSlideshow("ending/ending.xml", SlideshowKind::ENDING).fadeSpeed, c.expected)
            << (c.fadeSpeed ? c.fadeSpeed : "missing");
    }

    // The splash drops bad screens and numbers its groups; blanks around values are trimmed.
    file("splash/splash.xml", "splash", "",
         screen(1, 2, "start_music=\" true\n\"") +                                         // kept, group 0
             "<screen><timeout min=\"x\" max=\"2\"/><shoebox filename=\"s/box.xml\"/></screen>" + // dropped
             "<screen><shoebox filename=\"s/box.xml\"/></screen>" +                         // no timeout: dropped
             "<screen><timeout min=\"1\" max=\"2\"/><shoebox filename=\" \"/></screen>" +   // no file: dropped
             "<group>" + screen(3, 4, "skip_group=\"true\" allow_home=\"maybe\"") + "</group>" +
             "<other>" + screen(9, 9) + "</other>" +
             "<group>" + screen(5, 6) + screen(7, 8, "start_music=\"yes\"") + "</group>");
    // Of the seven screen elements, three lack a readable timeout or a file and are dropped, and
    // the one inside the unknown element is ignored. Four remain.
    const SlideshowFile splash = readSlideshow("splash/splash.xml", SlideshowKind::SPLASH);
    ASSERT_TRUE(splash.valid);
    ASSERT_EQ(splash.entries.size(), 4u);
    // A screen outside any group gets its own group number; each group element gives one number to
    // all its screens. Numbers count up from 0 in file order.
    const s32 groups[] = {0, 1, 2, 2};
    const u64 mins[] = {1, 3, 5, 7};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(splash.entries[i].group, groups[i]) << i;
        EXPECT_EQ(splash.entries[i].minTime, mins[i]) << i;
        EXPECT_EQ(splash.entries[i].sceneryFile, "s/box.xml") << i;
    }
    EXPECT_TRUE(splash.entries[0].startMusic);
    EXPECT_TRUE(splash.entries[1].skipGroup);
    // allow_home is on by default, and "maybe" leaves it so, just as "yes" leaves start_music off
    // on the last screen.
    EXPECT_TRUE(splash.entries[1].allowHome) << "a value that is no boolean keeps the default";
    EXPECT_FALSE(splash.entries[3].startMusic);

    // The ending stops reading at a screen without a timeout; a wrong root gives nothing.
    file("ending/ending.xml", "ending", "", screen(1, 2) + "<screen/>" + screen(3, 4));
    // Only the first screen is kept; the one after the bare screen element is never reached.
    EXPECT_EQ(readSlideshow("ending/ending.xml", SlideshowKind::ENDING).entries.size(), 1u);
    // The credits kind expects a credits root, so an ending root makes the whole file invalid,
    // with no screens and a fade speed of 0.
    file("credits/credits_normal.xml", "ending", "", screen(1, 2));
    const SlideshowFile wrong = readSlideshow("credits/credits_normal.xml", SlideshowKind::CREDITS);
    EXPECT_FALSE(wrong.valid);
    EXPECT_TRUE(wrong.entries.empty());
    EXPECT_EQ(wrong.fadeSpeed, 0);
}

// The first screen can be skipped once 1000 ms have passed and leaves by itself at 5000 ms. The
// second screen never ends within the test.
TEST_F(SlideshowTest, AScreenCanBeSkippedAfterItsMinimumAndLeavesAtItsMaximum) {
    file("splash/splash.xml", "splash", "fade_speed=\"255\"", screen(1000, 5000) + screen(0, 100000));
    {
        SplashScreen splash(host);
        ASSERT_EQ(splash.getEntries().size(), 2u);
        // Constructing a slideshow loads each screen's scenery at once, before any update.
        EXPECT_TRUE(splash.getEntries()[0].scenery) << "the scenery is loaded";
        host.skipAlways = true;
        s32 frame = 0;
        // Skipping is held down from the first frame, yet the screen stays until its minimum has
        // passed.
        while (splash.getCurrentEntry() == 0 && frame < 1000) {
            host.frame = ++frame;
            splash.update(FRAME);
        }
        // 16 ms a frame: the first second has passed after 63 frames.
        EXPECT_EQ(frame, 63);
    }
    {
        SplashScreen splash(host);
        host.skipAlways = false;
        s32 frame = 0;
        while (splash.getCurrentEntry() == 0 && frame < 1000) {
            ++frame;
            splash.update(FRAME);
        }
        // With no skip the screen stays until its elapsed time reaches 5000 ms. After 313 frames
        // of 16 ms it reads 5008.
        EXPECT_EQ(frame, 313) << "a 5000 ms screen lasts 313 frames";
        EXPECT_EQ(splash.getElapsed(), 313u * 16u);
    }
}

// Screens 0 and 5 stand alone, 1 forms group 1, and 2 to 4 form group 2, where 2 is marked
// skip_group.
TEST_F(SlideshowTest, SkippingAGroupScreenPassesTheRestOfItsGroup) {
    file("splash/splash.xml", "splash", "fade_speed=\"0\"",
         screen(0, 100) + "<group>" + screen(0, 100) + "</group><group>" + screen(0, 100, "skip_group=\"true\"") +
             screen(0, 100) + screen(0, 100) + "</group>" + screen(0, 100));
    SplashScreen splash(host);
    // Frame 1 shows screen 0 without skipping. Frames 2 and 3 skip screens 0 and 1. Frame 4 skips
    // screen 2, which also passes 3 and 4 unseen.
    host.skipFrames = {2, 3, 4};
    for (host.frame = 1; host.frame <= 4; ++host.frame) {
        splash.update(FRAME);
        splash.render();
    }
    // The loop left host.frame at 5, so the update below sees the skip scripted for frame 5.
    EXPECT_EQ(splash.getCurrentEntry(), 5u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(splash.getEntries()[i].visible, i != 3 && i != 4) << i;
    // The last screen then ends the splash; with fade speed 0 it is done at once.
    host.skipFrames = {5};
    // Skipping the last screen ends the splash; with fade speed 0 the fade needs no frames.
    splash.update(FRAME);
    EXPECT_TRUE(splash.isDone());
    EXPECT_TRUE(host.quads.empty()) << "no quad before the end";
    splash.render();
    ASSERT_FALSE(host.quads.empty());
    EXPECT_EQ(host.quads.back().a, 255);
    EXPECT_EQ(host.quads.back().r, 0);
}

// Each screen lasts one frame (16 ms), so the last screen passes on frame 1 and the fade follows.
TEST_F(SlideshowTest, TheFadeSpeedDecidesWhenTheEndIsDone) {
    struct Case {
        const char* fadeSpeed;
        s32 framesToDone; // after the frame the last screen passed
    };
    // The splash is done once alpha is above 255 - speed; the others at 255.
    for (const Case& c : {Case{"0", 0}, Case{"10", 25}, Case{"300", 1}, Case{"abc", 25}}) {
        const std::string attribute = std::string("fade_speed=\"") + c.fadeSpeed + "\"";
        file("splash/splash.xml", "splash", attribute, screen(0, 16));
        file("ending/ending.xml", "ending", attribute, screen(0, 16));
        SplashScreen splash(host);
        EXPECT_EQ(runUntilDone(splash), 1 + c.framesToDone) << "splash " << c.fadeSpeed;
        EndingScreen ending(host);
        // The splash is done once alpha is above 255 − speed. With speed 10 that is 25 frames
        // (alpha 250 > 245), while the ending waits for a full 255, one frame more. Speed 300
        // clamps to 255, so both finish in one frame; speed 0 finishes both at once.
        const s32 endingFrames = std::string(c.fadeSpeed) == "10" || std::string(c.fadeSpeed) == "abc" ? 26 : c.framesToDone;
        EXPECT_EQ(runUntilDone(ending), 1 + endingFrames) << "ending " << c.fadeSpeed;
    }
}

// Each show has no screens for a different reason: no file, an empty file, or a wrong root.
TEST_F(SlideshowTest, WithoutScreensEachSlideshowIsDoneAtOnce) {
    data->addFile("ending/ending.xml", "<ending fade_speed=\"10\"/>"); // read, but empty
    data->addFile("credits/credits_normal.xml", "<wrong>" + screen(0, 10) + "</wrong>");
    // No splash file at all.
    SplashScreen splash(host);
    EndingScreen ending(host);
    CreditsScreen credits(host);
    // None is done when built; the first update finds nothing to show and ends each one.
    for (Slideshow* show : {static_cast<Slideshow*>(&splash), static_cast<Slideshow*>(&ending),
                            static_cast<Slideshow*>(&credits)}) {
        EXPECT_FALSE(show->isDone());
        show->update(FRAME);
        EXPECT_TRUE(show->isDone()) << static_cast<s32>(show->getKind());
    }
}

// The ending plays its own music at the stored volume and lowers it as the fade-out raises alpha.
TEST_F(SlideshowTest, TheMusicFollowsTheFadeAtEveryMusicVolume) {
    file("ending/ending.xml", "ending", "fade_speed=\"51\"", screen(0, 16));
    for (const s32 volume : {0, 50, 100}) {
        store().musicVolume = volume;
        EndingScreen ending(host);
        EXPECT_FLOAT_EQ(musicVolume(), f32(volume) / 100.0f);
        EXPECT_EQ(musicPlaying(), "audio/music/Credits.qxim");
        ending.update(FRAME); // the screen passes
        ending.update(FRAME); // alpha 51
        EXPECT_EQ(ending.getAlpha(), 51);
        // Alpha 51 leaves (255 − 51)/255 = 204/255 of the stored volume, so 0.8 × 0.5 = 0.4 at
        // volume 50.
        EXPECT_FLOAT_EQ(musicVolume(), 204.0f / 255.0f * f32(volume) / 100.0f) << volume;
        // Counting the update that gave alpha 51, the fade reaches 102, 153, 204 and 255 over 4
        // frames, after which the music is silent.
        EXPECT_EQ(runUntilDone(ending), 4);
        EXPECT_FLOAT_EQ(musicVolume(), 0.0f);
    }
    // The volume is in percent, so 50 gives 0.5, and alpha 255 silences any volume.
    EXPECT_FLOAT_EQ(fadedMusicVolume(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(fadedMusicVolume(0, 50), 0.5f);
    EXPECT_FLOAT_EQ(fadedMusicVolume(255, 100), 0.0f);
}

// Screens 1 and 2 both ask for the music; only the first request counts.
TEST_F(SlideshowTest, TheSplashStartsTheTitleMusicOnceWhenTheMusicIsOn) {
    file("splash/splash.xml", "splash", "",
         screen(0, 16) + screen(0, 16, "start_music=\"true\"") + screen(0, 16, "start_music=\"true\"") +
             screen(0, 16));
    // With music off the splash still marks the music as started, so screen 2 does not try again,
    // yet nothing plays.
    store().musicOn = false;
    {
        SplashScreen splash(host);
        for (s32 i = 0; i < 3; ++i)
            splash.update(FRAME);
        EXPECT_TRUE(splash.isMusicStarted()) << "the splash does not try again";
        EXPECT_EQ(musicPlaying(), "");
    }
    store().musicOn = true;
    SplashScreen splash(host);
    splash.update(FRAME);
    // Screen 0 has just passed and screen 1 has not yet been updated, so its music starts on the
    // next frame.
    EXPECT_FALSE(splash.isMusicStarted());
    splash.update(FRAME);
    EXPECT_TRUE(splash.isMusicStarted());
    EXPECT_EQ(musicPlaying(), "audio/music/Title.qxim");
}

// The ending screens and the completed credits each unlock the achievement, but only after the
// ending has been seen.
TEST_F(SlideshowTest, TheEndingAndTheCreditsUnlockMasterChefOnceTheEndingCounts) {
    file("ending/ending.xml", "ending", "fade_speed=\"0\"", screen(0, 16));
    file("credits/credits_normal.xml", "credits", "fade_speed=\"85\"", screen(0, 16) + screen(0, 16));
    file("credits/credits_completed.xml", "credits", "fade_speed=\"85\"", screen(0, 16));

    // Before the ending was seen: the normal credits with the title music, fading in; nothing unlocks.
    {
        CreditsScreen credits(host);
        EXPECT_EQ(credits.getEntries().size(), 2u);
        EXPECT_EQ(musicPlaying(), "audio/music/Title.qxim");
        // Credits start fully covered at alpha 255 and fade in by 85 a frame.
        EXPECT_EQ(credits.getAlpha(), 255);
        credits.update(FRAME);
        credits.render();
        EXPECT_EQ(credits.getAlpha(), 170);
        EXPECT_TRUE(host.quads.empty()) << "the fade-in draws no quad";
        // The second screen passes with alpha at 85; the fade-out starts there.
        EXPECT_EQ(runUntilDone(credits), 3);
        // Neither the normal credits nor an unseen ending unlocks anything.
        EXPECT_TRUE(host.unlocked.empty());
        ASSERT_FALSE(host.quads.empty());
        EXPECT_EQ(host.quads.back().a, 255);
    }
    EndingScreen ending(host);
    // With fade speed 0 and one 16 ms screen, the ending is done on its first frame.
    EXPECT_EQ(runUntilDone(ending), 1);
    EXPECT_TRUE(host.unlocked.empty()) << "neither due nor seen";

    // Once the ending counts as seen, the ending unlocks the achievement, and the credits switch
    // to the completed file and their own music.
    store().endingSeen = true;
    EndingScreen again(host);
    EXPECT_EQ(runUntilDone(again), 1);
    CreditsScreen credits(host);
    EXPECT_EQ(credits.getEntries().size(), 1u) << "the credits of the completed game";
    EXPECT_EQ(musicPlaying(), "audio/music/Credits.qxim");
    EXPECT_GT(runUntilDone(credits), 0);
    // One unlock comes from the ending and one from the completed credits.
    EXPECT_EQ(host.unlocked, (std::vector<s32>{ACHIEVEMENT_MASTER_CHEF, ACHIEVEMENT_MASTER_CHEF}));
}

// The slideshows are read from the built data folder and must show, in each language, only that
// language's copies of the worded slides.
TEST_F(SlideshowTest, TheShippedSlideshowsShowTheirDrawnScreensInTheGamesLanguage) {
    // The built data folder's slideshow files, sceneries, images and menu
    // sheet (which fixes the game's language).
    const std::filesystem::path root = QX_BINARY_DIR "/data";
    // Copies every file of these folders into the test data under paths relative to the data
    // folder, the form the slideshows ask for.
    for (const char* folder : {"splash", "ending", "credits", "textures/slides", "lang"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            data->addFile(std::filesystem::relative(entry.path(), root).generic_string(),
                          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
    std::ifstream sheet(root / "localization/menu.loc", std::ios::binary);
    data->addFile("localization/menu.loc",
                  std::string(std::istreambuf_iterator<char>(sheet), std::istreambuf_iterator<char>()));
    // The slides drawn in each language, by their texture cache keys.
    std::map<std::string, std::set<qx::engine::AssetID>> copies;
    // Keys are built like the texture cache's: the language slide path with the "dummy" second
    // part. Both languages must have the same number of slides.
    for (const char* language : {"en", "de"})
        for (const auto& entry : std::filesystem::directory_iterator(root / "lang" / language / "textures/slides"))
            copies[language].insert(qx::engine::AssetID(
                std::string("lang/") + language + "/textures/slides/" + entry.path().filename().string(), "dummy"));
    ASSERT_EQ(copies["en"].size(), copies["de"].size());

    // LC_ALL is kept here and put back after the loop, as the language is chosen from it.
    const char* saved = std::getenv("LC_ALL");
    const std::string savedLocale = saved ? saved : "";
    for (const auto& [language, locale] : {std::pair{"en", "en_GB.UTF-8"}, std::pair{"de", "de_DE.UTF-8"}}) {
        SCOPED_TRACE(language);
        // The string tables are freed and reloaded so the menu sheet picks the language again from
        // the new locale.
        setenv("LC_ALL", locale, 1);
        loc::freeStringTables();
        loc::loadStringTable(loc::TABLE_MENU);
        ASSERT_EQ(loc::getLanguage(), language);
        const char* other = std::string(language) == "en" ? "de" : "en";
        // Every plane shows a drawn image; those with words show the game's
        // language, never the other.
        auto expectScreens = [&](const Slideshow& show, size_t screens, const char* name, s32 worded) {
            // Every plane must have a loaded, non-default texture. The worded count is the number
            // of planes whose texture is the game language's copy.
            ASSERT_EQ(show.getEntries().size(), screens) << name;
            s32 inLanguage = 0;
            for (const SlideshowEntry& entry : show.getEntries()) {
                ASSERT_TRUE(entry.scenery) << name;
                s32 drawn = 0;
                for (const auto* node : entry.scenery->background->getNodes())
                    if (auto* plane = dynamic_cast<const qx::engine::scene2d::PlaneScene*>(node)) {
                        EXPECT_NE(plane->getTexture(), qx::engine::renderer::Texture::getDefaultTexture()) << name;
                        ASSERT_TRUE(plane->getTexture()) << name;
                        const qx::engine::AssetID id = plane->getTexture()->getId();
                        inLanguage += s32(copies[language].count(id));
                        EXPECT_FALSE(copies[other].count(id)) << name << " shows a slide in " << other;
                        ++drawn;
                    }
                EXPECT_GT(drawn, 0) << name;
            }
            EXPECT_EQ(inLanguage, worded) << name << ": slides with words";
        };
        // The normal credits are read while endingSeen is false, the completed ones after it is
        // set.
        store().endingSeen = false;
        SplashScreen splash(host);
        expectScreens(splash, 3, "splash", 2); // "presents" and the line under the title
        EXPECT_EQ(splash.getEntries()[1].group, 1);
        EXPECT_TRUE(splash.getEntries()[1].startMusic);
        EndingScreen ending(host);
        expectScreens(ending, 2, "ending", 2);
        CreditsScreen normal(host);
        expectScreens(normal, 4, "normal credits", 4);
        store().endingSeen = true;
        CreditsScreen completed(host);
        expectScreens(completed, 5, "completed credits", 5);

        // The splash can be skipped to its end: the studio after its minimum,
        // then the title with the line under it.
        host.skipAlways = true;
        // Holding skip passes each screen at its minimum. The whole splash is expected to take
        // between 2 and 5 seconds, and the last screen is never shown.
        const s32 frames = runUntilDone(splash);
        EXPECT_GT(frames, 60 * 2);
        EXPECT_LT(frames, 60 * 5);
        EXPECT_FALSE(splash.getEntries()[2].visible);
        host.skipAlways = false;
    }
    // Frees the tables loaded under the test locales before LC_ALL is restored or unset.
    loc::freeStringTables();
    if (savedLocale.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", savedLocale.c_str(), 1);
}
