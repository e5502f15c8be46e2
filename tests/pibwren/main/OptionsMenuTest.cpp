// The options menu as the game flow makes it: the global services on the
// null audio device with saves in memory, the menu opened by its owner and
// stepped one frame at a time with scripted input.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/ControlsMenu.h"
#include "pibwren/menu/OptionsMenu.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "platform/audio/Device.h"
#include "platform/gfx/Device.h"
#include "qx/audio/player/MusicPlayer.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/pibwren/menu/MenuFixture.h"
#include "tests/support/Files.h"

using namespace pibwren::main;
using pibwren::menu::ControlsMenu;
using pibwren::menu::MenuSprite;
using pibwren::menu::OptionsMenu;
namespace audio = pibwren::audio;
namespace input = pibwren::input;
namespace progress = pibwren::progress;

namespace {

// The build tree's data folder, from which SetUp copies the title tune into the fixture's files.
const std::filesystem::path kData = std::filesystem::path(QX_BINARY_DIR) / "data";

// A clock that never advances, handed to the rumble manager so that effect timing does not follow
// the wall clock during the test.
u64 fixedClock() { return 1000; }

class OptionsMenuTest : public pibwren::menu::test::MenuFixture {
protected:
    // The base fixture is set up first because the title tune is added to its files. Saves live in
    // memory, and the audio backend is switched to null only after its previous value is stored.
    void SetUp() override {
        MenuFixture::SetUp();
        // Held in a member so it outlives each game flow; the end of the first test starts a
        // second flow that reads what the first one saved here.
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        // The title tune, so that starting the music can be heard.
        for (const auto& entry : std::filesystem::directory_iterator(kData / "audio/music"))
            if (entry.path().stem() == "Title")
                files->addFile("audio/music/" + entry.path().filename().string(),
                               qx::test::readFileBytes(entry.path().string()));
        // Remembered so that TearDown can restore it for later tests.
        previousBackend = platform::audio::getBackend();
        platform::audio::setBackend(platform::audio::Backend::Null);
        input::setRumbleClock(&fixedClock);
    }
    // The flow is destroyed first, while the rumble clock and the null audio backend are still in
    // place. The other changes are then undone in the reverse order of SetUp.
    void TearDown() override {
        flow.reset();
        input::setRumbleClock(nullptr);
        platform::audio::setBackend(previousBackend);
        MenuFixture::TearDown();
    }

    // A game flow in its menu with the options menu open from there.
    OptionsMenu& startFlow(bool fromMainMenu = true) {
        // Drops any earlier flow before the new one is made, so two flows never share the global
        // services at once.
        flow.reset();
        flow = std::make_unique<GameFlow>(false, pibwren::levels::LevelID());
        // init and one update of 1/60 s bring the flow far enough that getOptionsMenu,
        // dereferenced just below, gives a menu.
        EXPECT_TRUE(flow->init(0));
        flow->update(1.0f / 60.0f);
        OptionsMenu& menu = *flow->getOptionsMenu();
        // The menu reads the fixture's scripted controller. It is set before open so that the
        // frames in settle already see it.
        pibwren::menu::setMenuInputController(controller.get());
        menu.open(fromMainMenu);
        // The opening must finish before any press, or the first press could land mid-transition.
        settle(menu);
        return menu;
    }
    // Activates the button: pressed in one frame, released in the next.
    void press(OptionsMenu& menu, s32 button) {
        // Selecting the button directly avoids stepping to it with direction flags, so only the
        // action flag drives the press.
        menu.select(menu.getButton(button), false);
        frame(menu, input::MenuAction);
        frame(menu);
    }
    // One frame writes the flags to the script, lets the controller read them, then steps the
    // menu. It returns menu.update's result, which settle uses to stop.
    bool frame(OptionsMenu& menu, u32 flags = 0) {
        script->flags = flags;
        controller->update();
        return menu.update();
    }
    // Runs at most 200 frames, stopping early when update returns false or the menu is settled. n
    // also counts the final check: settled after one frame gives 1, and running out gives 201.
    s32 settle(OptionsMenu& menu) {
        s32 n = 0;
        while (n++ < 200 && frame(menu) && !menu.isSettled()) {
        }
        return n;
    }
    static progress::ProgressStore& store() { return *progress::getProgressStore(); }
    static audio::AudioManager& sound() { return *audio::AudioManager::getInstance(); }
    // Checks that a player exists before asking whether it plays, since music may never have been
    // started.
    static bool musicPlaying() { return sound().getMusicPlayer() && sound().getMusicPlayer()->isPlaying(); }

    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
    std::unique_ptr<GameFlow> flow;
    platform::audio::Backend previousBackend = platform::audio::Backend::Sdl;
};

} // namespace

TEST_F(OptionsMenuTest, EachPressTakesEffectAndIsSavedOnBack) {
    OptionsMenu& menu = startFlow();
    // Assumes the current gfx device is the null device, whose caps the visual effects cases
    // change.
    auto& caps = static_cast<platform::gfx::NullDevice*>(platform::gfx::currentDevice())->mutableCaps();
    input::RumbleManager& rumble = *input::RumbleManager::getInstance();
    // Slot 12 gets an effect with a light duration, so that the rumble cases can start it and
    // query it.
    rumble.effects[12] = std::make_unique<input::RumbleEffect>();
    rumble.effects[12]->lightDuration = 100;

    struct Case {
        const char* what;
        s32 button;
        std::function<void()> before;
        std::function<void()> check;
        s32 image; // the button's value image after the press
    };
    // The cases run in order on one menu and one store, and each starts from what the one before
    // left. For example, the music volume of 0 after the switch-off is where "0 to 25" begins.
    const Case cases[] = {
        {"music 40 is put on the grid at 50, then stepped", OptionsMenu::BUTTON_MUSIC,
         [&] { store().musicVolume = 40; },
         [&] {
             // 40 is first snapped to the grid value 50, then one press adds 25, giving 75. The
             // music and jingles channels both follow at 0.75.
             EXPECT_EQ(store().musicVolume, 75);
             EXPECT_FLOAT_EQ(sound().getVolume(audio::Music), 0.75f);
             EXPECT_FLOAT_EQ(sound().getVolume(audio::Jingles), 0.75f);
             EXPECT_TRUE(menu.musicChanged);
         },
         OptionsMenu::IMAGE_PERCENT_75},
        {"music 100 switches it off", OptionsMenu::BUTTON_MUSIC,
         [&] {
             store().musicVolume = 100;
             sound().playTitleMusic(audio::TITLE_MUSIC);
             ASSERT_TRUE(musicPlaying());
         },
         [&] {
             // From 100 the step wraps to 0. Music is switched off and the title tune started in
             // before stops.
             EXPECT_EQ(store().musicVolume, 0);
             EXPECT_FALSE(store().musicOn);
             EXPECT_FALSE(musicPlaying());
             EXPECT_FALSE(menu.musicChanged);
         },
         OptionsMenu::IMAGE_OFF},
        {"music 0 to 25 starts the title music again", OptionsMenu::BUTTON_MUSIC, [] {},
         [&] {
             // One step from 0 gives 25, switches music back on and restarts the title music.
             EXPECT_EQ(store().musicVolume, 25);
             EXPECT_TRUE(store().musicOn);
             EXPECT_TRUE(musicPlaying());
         },
         OptionsMenu::IMAGE_PERCENT_25},
        {"effects 100 to 0 turn the effects off", OptionsMenu::BUTTON_SOUND_EFFECTS,
         [&] { store().sfxVolume = 100; },
         [&] {
             // From 100 the effects wrap to 0, and both the effects and the ambient channels go
             // silent.
             EXPECT_EQ(store().sfxVolume, 0);
             EXPECT_FALSE(store().sfxOn);
             EXPECT_FLOAT_EQ(sound().getVolume(audio::Effects), 0.0f);
             EXPECT_FLOAT_EQ(sound().getVolume(audio::Ambient), 0.0f);
         },
         OptionsMenu::IMAGE_OFF},
        {"effects 0 to 25", OptionsMenu::BUTTON_SOUND_EFFECTS, [] {},
         [&] {
             EXPECT_TRUE(store().sfxOn);
             EXPECT_FLOAT_EQ(sound().getVolume(audio::Effects), 0.25f);
         },
         OptionsMenu::IMAGE_PERCENT_25},
        {"rumble off stops every effect", OptionsMenu::BUTTON_RUMBLE,
         [&] {
             store().rumble = true;
             rumble.enabled = true;
             // An effect must be running beforehand so the case can show that switching rumble off
             // stops it.
             rumble.start(12);
         },
         [&] {
             EXPECT_FALSE(store().rumble);
             EXPECT_FALSE(rumble.enabled);
             EXPECT_FALSE(rumble.effects[12]->isRunning());
         },
         OptionsMenu::IMAGE_OFF},
        {"rumble on confirms on the pad", OptionsMenu::BUTTON_RUMBLE, [] {},
         [&] {
             // Switching rumble on enables the manager and starts effect 12 on the pad.
             EXPECT_TRUE(store().rumble);
             EXPECT_TRUE(rumble.enabled);
             EXPECT_TRUE(rumble.effects[12]->isRunning());
         },
         OptionsMenu::IMAGE_ON},
        {"visual effects 1 to 2", OptionsMenu::BUTTON_VISUAL_EFFECTS, [&] { store().visualEffectsLevel = 1; },
         [&] { EXPECT_EQ(store().visualEffectsLevel, 2); }, OptionsMenu::IMAGE_MEDIUM},
        {"visual effects 2 to 3 with pixel shader 2.0", OptionsMenu::BUTTON_VISUAL_EFFECTS,
         [&] { caps.pixelShaderVersion = 0xFFFF0200u; }, [&] { EXPECT_EQ(store().visualEffectsLevel, 3); },
         OptionsMenu::IMAGE_HIGH},
        {"visual effects 3 to 1", OptionsMenu::BUTTON_VISUAL_EFFECTS, [] {},
         [&] { EXPECT_EQ(store().visualEffectsLevel, 1); }, OptionsMenu::IMAGE_LOW},
        {"visual effects 2 to 1 without pixel shader 2.0", OptionsMenu::BUTTON_VISUAL_EFFECTS,
         [&] {
             store().visualEffectsLevel = 2;
             // With this lower caps value the step from 2 skips 3 and wraps to 1, so the highest
             // level reachable depends on the device caps.
             caps.pixelShaderVersion = 0xFFFF0104u;
         },
         [&] { EXPECT_EQ(store().visualEffectsLevel, 1); }, OptionsMenu::IMAGE_LOW},
        {"full screen off", OptionsMenu::BUTTON_FULL_SCREEN, [&] { store().fullscreen = true; },
         [&] { EXPECT_FALSE(store().fullscreen); }, OptionsMenu::IMAGE_OFF},
    };
    // Each case sets up state, presses once, checks the store and audio, then checks which value
    // image the button shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        press(menu, c.button);
        c.check();
        // images is indexed by the image constant the case names.
        EXPECT_EQ(menu.getButton(c.button)->attachment, &menu.images[size_t(c.image)]);
    }

    // Back saves; a new game flow over the same saves reads every value.
    frame(menu, input::MenuBack);
    settle(menu);
    // Settling after back must leave the menu in CLOSED_BY_BACK, the state on which saving is
    // tested next.
    EXPECT_EQ(menu.state, OptionsMenu::CLOSED_BY_BACK);
    flow.reset();
    // A fresh flow over the same in-memory saves. The values checked below are those the last
    // cases left: 25, 25, rumble on, level 1, full screen off.
    startFlow();
    EXPECT_EQ(store().musicVolume, 25);
    EXPECT_EQ(store().sfxVolume, 25);
    EXPECT_TRUE(store().rumble);
    EXPECT_EQ(store().visualEffectsLevel, 1);
    EXPECT_FALSE(store().fullscreen);
    EXPECT_FLOAT_EQ(sound().getVolume(audio::Effects), 0.25f); // the music fades in with the menu
}

TEST_F(OptionsMenuTest, CreditsOnlyFromTheMainMenu) {
    const struct {
        bool fromMainMenu;
        // Seven buttons in four rows from the main menu. Otherwise six in three rows, without
        // credits.
        s32 buttons, rows;
    } cases[] = {{true, 7, 4}, {false, 6, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromMainMenu);
        OptionsMenu& menu = startFlow(c.fromMainMenu);
        // Counts the items whose pointers lie between the first button and the credits button, so
        // only buttons actually shown are counted.
        const s32 shown = s32(std::count_if(menu.items.begin(), menu.items.end(), [&](MenuSprite* item) {
            return item >= menu.getButton(0) && item <= menu.getButton(OptionsMenu::BUTTON_CREDITS);
        }));
        EXPECT_EQ(shown, c.buttons);
        // The music button is selected first in both layouts.
        EXPECT_EQ(menu.selected, menu.getButton(OptionsMenu::BUTTON_MUSIC));
        // Rows of two, one spacing apart, centred on the screen.
        const s32 top = (SCREEN_H - (c.rows - 1) * 30 - 20) / 2;
        // Four rows make a block 3*30+20 = 110 high and three rows one 80 high, centred
        // vertically. Button 4 is two rows below button 0.
        EXPECT_EQ(menu.getButton(0)->menuY, top);
        EXPECT_EQ(menu.getButton(4)->menuY, top + 2 * 30);
        // Buttons pair up in rows of two, the second 105 to the right of the first.
        EXPECT_EQ(menu.getButton(1)->menuX, menu.getButton(0)->menuX + 105);
        if (c.fromMainMenu) {
            // Credits sits alone on the last row, centred for a width of 100.
            EXPECT_EQ(menu.getButton(OptionsMenu::BUTTON_CREDITS)->menuX, (SCREEN_W - 100) / 2);
            press(menu, OptionsMenu::BUTTON_CREDITS);
            settle(menu);
            EXPECT_EQ(menu.state, OptionsMenu::CREDITS);
        }
    }
}

TEST_F(OptionsMenuTest, TheControlsMenuComesAndGoesWithTheControlsButtonSelectedAfter) {
    OptionsMenu& menu = startFlow();
    press(menu, OptionsMenu::BUTTON_CONTROLS);
    settle(menu);
    // The controls submenu object exists once the controls button is pressed and the menu has
    // settled.
    ASSERT_NE(menu.controls, nullptr);
    EXPECT_EQ(menu.controlsState, OptionsMenu::CONTROLS_SHOWN);
    EXPECT_EQ(menu.controls->state, ControlsMenu::OPEN);
    // The options menu stays OPEN while the controls menu is shown over it.
    EXPECT_EQ(menu.state, OptionsMenu::OPEN);
    // Idle frames before back, so that back reaches a controls menu that is fully open.
    for (s32 i = 0; i < 20; ++i)
        frame(menu);
    // Back goes to the shown controls menu, not to the options menu.
    frame(menu, input::MenuBack);
    // Waits at most 20 frames for controlsState to return to CONTROLS_NONE.
    for (s32 i = 0; i < 20 && menu.controlsState != OptionsMenu::CONTROLS_NONE; ++i)
        frame(menu);
    // The controls menu object is kept after closing and only reports CLOSED.
    EXPECT_EQ(menu.controls->state, ControlsMenu::CLOSED);
    settle(menu);
    // Selection returns to the controls button rather than to the first button.
    EXPECT_EQ(menu.selected, menu.getButton(OptionsMenu::BUTTON_CONTROLS));
    EXPECT_EQ(menu.state, OptionsMenu::OPEN);
}
