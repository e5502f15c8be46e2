// The pause and game-over menus over a level in play: the headless driver
// runs the world at its fixed frame time, the pause key comes through the
// world's input and the menus read a scripted input controller.
#include <algorithm>

#include "pibwren/game/InGameMenus.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/input/InputController.h"
#include "pibwren/menu/LevelTextDatabase.h"
#include "pibwren/menu/OptionsMenu.h"
#include "pibwren/progress/Profiles.h"
#include "qx/fs/FileFunctions.h"
#include "tests/pibwren/game/LevelPlayFixture.h"

using namespace pibwren::game;
using pibwren::game::testing::LevelPlayTest;
using pibwren::levels::LevelID;
using pibwren::menu::MenuSprite;
using pibwren::menu::OptionsMenu;
namespace input = pibwren::input;
namespace progress = pibwren::progress;

namespace {

// Each poll puts the menu cursor at -100, -100 and returns the flags the test last set, so the
// menus see exactly the buttons that frame() holds and no pointer position of their own.
struct ScriptedDevice : input::InputInterface {
    u32 flags = 0;
    bool isAvailable() override { return true; }
    u32 poll(input::PibCursor& cursor) override {
        cursor.x = cursor.y = -100;
        return flags;
    }
    void setEnabled(bool) override {}
};

// Three rows of ten cells: two open rows over a full row of '#', the room the standard level plays
// in.
const std::vector<std::string> kRows = {"..........", "..........", "##########"};
// The layout test depends on these two values: a stagger of 3 gives button 2 a slideDelay of 3,
// and a spacing of 30 puts each row of pause buttons 30 below the last, so button 6 in the fourth
// row lies 3 × 30 = 90 below button 0.
const char* const kConfig = "integer pib.menu.anim_stagger = 3\n"
                            "integer pib.menu.text_block_spacing = 30\n";

// The six HUD buttons of a level, each a 4 x 4 image at the bottom centre.
std::string hudButtonConfig() {
    // Each pass adds eight config lines for one button. For example, the pass for "pause_button"
    // writes the key "pib.hud.pause_button.image" with the same "hud/button.png" that
    // addHudButtonImage puts into the files.
    std::string text;
    for (const char* prefix : {"return_to_pib", "pause_button", "rewind_rewind_button", "rewind_forward_button",
                               "rewind_cancel_button", "rewind_accept_button"}) {
        const std::string key = std::string("pib.hud.") + prefix;
        text += "string " + key + ".image = \"hud/button.png\"\ninteger " + key + ".width = 4\ninteger " + key +
                ".height = 4\nstring " + key + ".alignment.horizontal = \"center\"\nstring " + key +
                ".alignment.vertical = \"bottom\"\ninteger " + key + ".position_offset.x = 0\ninteger " + key +
                ".position_offset.y = 0\n";
    }
    return text;
}

// Builds on the level-play fixture. It adds a save file system held in memory, and an input
// controller whose only device is the scripted one, registered as the menus' input. A shared
// options menu is added only when a test asks for it.
class InGameMenusTest : public LevelPlayTest {
protected:
    void SetUp() override {
        LevelPlayTest::SetUp();
        // Registered as the save file system. The exit test reads the main save file back from it.
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        controller = std::make_unique<input::InputController>();
        script = std::make_shared<ScriptedDevice>();
        // The controller's only device, so the flags in script are the only menu input.
        controller->addDevice(script);
        pibwren::menu::setMenuInputController(controller.get());
    }
    void TearDown() override {
        // Cleared first, so no menu keeps the controller's address once the fixture frees it.
        pibwren::menu::setMenuInputController(nullptr);
        // The level's menus go before the options menu they borrow, both before the services.
        if (driver)
            driver->world.reset();
        options.reset();
        driver.reset();
        LevelPlayTest::TearDown();
    }

    // A standard level of world 1 in play; with options the pause menu shares one.
    GameWorld& play(bool withOptions = false) {
        // The level is started before driver->optionsMenu is set. The menus that the start built
        // therefore know no options menu, and remakeMenus builds them again once the pointer is in
        // place.
        GameWorld& w = start(kRows, 2, 1, "", 1, kConfig);
        if (withOptions) {
            options = std::make_unique<OptionsMenu>();
            driver->optionsMenu = options.get();
            remakeMenus();
        }
        return w;
    }
    // The menus as a level start makes them, for what the store says now.
    InGameMenus& remakeMenus() {
        GameWorld& w = *driver->world;
        // Replacing the pointer destroys the old menus. The new ones read the progress store as it
        // is now, which is how the wildcard test sees each case's change.
        w.inGameMenus = std::make_unique<InGameMenus>(w);
        return *w.inGameMenus;
    }
    // One frame at the fixed frame time with the menu flags held.
    void frame(u32 flags = 0) {
        // The flags are set before update so that this frame's poll returns them, and the
        // controller updates before the world steps so the menus read them in the same frame.
        script->flags = flags;
        controller->update();
        driver->step(1);
    }
    void frames(s32 n) {
        for (s32 i = 0; i < n; ++i)
            frame();
    }
    // Takes two frames: one with MenuAction held, one with it released, so the item sees a single
    // press.
    void activate(pibwren::menu::Menu& menu, MenuSprite* item) {
        menu.select(item, false);
        frame(input::MenuAction);
        frame();
    }
    // The pause key goes through the driver's held input, not the scripted controller. It is held
    // for one frame and released on the next, so it counts as one press.
    void escape() {
        driver->held.menuOpen = true;
        frame();
        driver->held.menuOpen = false;
        frame();
    }
    void addHudButtonImage() {
        files->addFile("textures/hud/button.png",
                       qx::engine::renderer::testing::pngBytes(4, 4, std::vector<u32>(16, 0xFFFFFFFFu)));
    }
    // The game-over menu's rewind, chosen once its buttons have slid in; runs until rewind mode begins.
    void chooseRewindOnceGameOverSettles() {
        // Waits at most 120 frames for the buttons to finish sliding in. The limit means a menu
        // that never settles fails the caller's state check rather than hanging the test.
        for (s32 i = 0; i < 120 && !gameOver().isSettled(); ++i)
            frame();
        activate(gameOver(), &gameOver().rewindItem);
        // At most 60 frames. Callers assert STATE_REWIND afterwards, so a rewind that never begins
        // fails there.
        for (s32 i = 0; i < 60 && driver->world->state != GameWorld::STATE_REWIND; ++i)
            frame();
    }
    // These accessors dereference without a check, so they hold only while a level with its menus
    // is in play. button() returns the address of the pause button at index, which is what the
    // selected pointer is compared against.
    PauseMenu& pause() { return *driver->world->inGameMenus->pauseMenu; }
    GameOverMenu& gameOver() { return *driver->world->inGameMenus->gameOverMenu; }
    MenuSprite* button(s32 index) { return &pause().buttons[size_t(index)]; }
    static progress::ProgressStore& store() { return *progress::getProgressStore(); }

    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
    std::unique_ptr<input::InputController> controller;
    std::shared_ptr<ScriptedDevice> script;
    std::unique_ptr<OptionsMenu> options;
};

} // namespace

TEST_F(InGameMenusTest, EscapePausesOverTheDarkenedLevelAndEscapeResumes) {
    GameWorld& w = play();
    escape();
    ASSERT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_EQ(w.inGameMenus->active, InGameMenus::PAUSE);
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_CONTINUE));
    // Right after opening, the buttons are still sliding in.
    EXPECT_FALSE(pause().isSettled());
    // The pause key while the buttons still slide in does nothing.
    escape();
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    // Twenty frames are enough for the pause buttons to settle with a stagger of 3.
    frames(20);
    ASSERT_TRUE(pause().isSettled());
    // Once settled, the paused level is darkened and blurred at 70, and the blur effect is
    // switched on.
    EXPECT_EQ(w.darkness, 70);
    EXPECT_EQ(w.blurStrength, 70);
    EXPECT_TRUE(w.blurEffect->isEnabled());

    // Seven buttons in rows of two, quit alone in the last.
    EXPECT_EQ(button(1)->menuY, button(0)->menuY);
    EXPECT_EQ(button(1)->menuX, button(0)->menuX + 5);
    // Rows are 30 apart, the text_block_spacing from kConfig.
    EXPECT_EQ(button(2)->menuY, button(0)->menuY + 30);
    EXPECT_EQ(button(6)->menuY, button(0)->menuY + 90);
    // The slide-in delay matches the anim_stagger of 3 from kConfig.
    EXPECT_EQ(button(2)->slideDelay, 3);
    EXPECT_FALSE(button(PauseMenu::BUTTON_ACHIEVEMENTS)->enabled) << "the platform shows no overlay";

    escape();
    // Read on the very frame after the key, before the resume has played out.
    EXPECT_EQ(w.musicFade, 1) << "the music fades back in";
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.inGameMenus->active, InGameMenus::NONE);
    EXPECT_EQ(w.darkness, 0);
    EXPECT_EQ(w.blurStrength, 0);
}

TEST_F(InGameMenusTest, ContinueResumesAndRestartRestarts) {
    GameWorld& w = play();
    escape();
    frames(20);
    activate(pause(), button(PauseMenu::BUTTON_CONTINUE));
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);

    escape();
    frames(20);
    activate(pause(), button(PauseMenu::BUTTON_RESTART));
    // Steps only while the world stays paused, for at most 20 frames. The restart must then have
    // moved the world to a state that is neither paused nor play.
    for (s32 i = 0; i < 20 && w.state == GameWorld::STATE_PAUSED; ++i)
        frame();
    EXPECT_NE(w.state, GameWorld::STATE_PAUSED);
    EXPECT_NE(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.blurStrength, 70) << "a restart keeps the blur";
}

// Each case first resets the store to one wildcard with the level neither completed nor skipped,
// and removes the level texts. It then applies its one change and rebuilds the menus, so only that
// change decides whether the button is enabled.
TEST_F(InGameMenusTest, TheWildcardButtonFollowsTheProgress) {
    play();
    const LevelID id = driver->world->levelId;
    pibwren::menu::LevelTextDatabase texts;
    struct Case {
        const char* what;
        std::function<void()> set;
        bool available;
    };
    const Case cases[] = {
        {"an open level with a wildcard", [] {}, true},
        {"no wildcard left", [] { store().wildcards = 0; }, false},
        {"completed", [&] { store().completed[0][0] = 1; }, false},
        {"skipped with a wildcard before", [&] { store().wildcardUsed[0][0] = 1; }, false},
        {"the level texts forbid it", [&] {
             // The texts live in the test body, and each case clears driver->levelTexts before its
             // change, so only this case points at them.
             texts.standard[0][id.levelNumber].allowWildcard = false;
             driver->levelTexts = &texts;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().wildcards = 1;
        store().completed[0][0] = store().wildcardUsed[0][0] = 0;
        driver->levelTexts = nullptr;
        c.set();
        InGameMenus& menus = remakeMenus();
        EXPECT_EQ(menus.pauseMenu->wildcardAvailable, c.available);
        EXPECT_EQ(menus.pauseMenu->buttons[PauseMenu::BUTTON_WILDCARD].enabled, c.available);
    }
}

TEST_F(InGameMenusTest, OptionsKeepTheDarknessAndComeBackToTheOptionsButton) {
    GameWorld& w = play(true);
    escape();
    frames(20);
    activate(pause(), button(PauseMenu::BUTTON_OPTIONS));
    frames(20);
    ASSERT_EQ(options->state, OptionsMenu::OPEN);
    EXPECT_FALSE(options->fromMainMenu);
    EXPECT_EQ(w.darkness, 70);
    EXPECT_EQ(w.blurStrength, 70);

    // Music from off to 25 starts the level's music and sets it at once on resume.
    store().musicVolume = 0;
    store().musicOn = false;
    // Counted before the button is activated, so the music start it causes shows as exactly one
    // more.
    const s32 starts = driver->levelMusicStarts;
    activate(*options, options->getButton(OptionsMenu::BUTTON_MUSIC));
    EXPECT_EQ(driver->levelMusicStarts, starts + 1);
    EXPECT_TRUE(options->musicChanged);

    // Back closes the options menu and returns to the pause menu, with the options button still
    // selected and the darkness kept.
    frame(input::MenuBack);
    frames(20);
    EXPECT_EQ(options->state, OptionsMenu::CLOSED);
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_OPTIONS));
    EXPECT_EQ(w.darkness, 70);

    activate(pause(), button(PauseMenu::BUTTON_CONTINUE));
    // The resume sets the music volume straight away rather than fading it.
    EXPECT_EQ(w.musicFade, 0);
    EXPECT_FLOAT_EQ(w.musicVolume, 0.25f);
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
}

TEST_F(InGameMenusTest, WithoutTheSharedOptionsMenuTheOptionsButtonDoesNothing) {
    GameWorld& w = play();
    escape();
    frames(20);
    activate(pause(), button(PauseMenu::BUTTON_OPTIONS));
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_TRUE(pause().isSettled());
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_OPTIONS));
}

TEST_F(InGameMenusTest, ExitGameAsksFirstThenSavesAndQuits) {
    GameWorld& w = play();
    escape();
    frames(20);
    activate(pause(), button(PauseMenu::BUTTON_EXIT_GAME));
    frames(20);
    pibwren::menu::ConfirmationMenu& question = pause().confirmation;
    ASSERT_EQ(question.state, pibwren::menu::ConfirmationMenu::OPEN);
    EXPECT_EQ(w.darkness, 70);
    // The question opens with No selected.
    EXPECT_EQ(question.selected, &question.noButton);
    activate(question, &question.noButton);
    frames(20);
    EXPECT_EQ(question.state, pibwren::menu::ConfirmationMenu::NOT_SHOWN);
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_EXIT_GAME));
    // No flow state was reported, so saying No neither quit nor left the level.
    EXPECT_TRUE(driver->flowStates.empty());

    activate(pause(), button(PauseMenu::BUTTON_EXIT_GAME));
    frames(20);
    // Changed just before Yes. The saved file can only match the encoded store if the save happens
    // when quitting, after this change.
    store().currentWorld = 4;
    // The main save file is the current profile's base path with ".sav" added.
    const std::string mainFile = progress::getProfileBasePath(progress::getCurrentProfileIndex()) + ".sav";
    activate(question, &question.yesButton);
    for (s32 i = 0; i < 20 && driver->flowStates.empty(); ++i)
        frame();
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_QUIT});
    EXPECT_EQ(saves->contents(mainFile), store().encodeMainFile()) << "saved before quitting";
}

TEST_F(InGameMenusTest, InATestLevelQuitWildcardAndAchievementsDoNothing) {
    // A four-by-two test level, written as text, parsed and encoded into the fixture's files under
    // the path that the LevelID below names.
    files->addFile("tests/t.piblevel", tools::level::encode([] {
                       tools::level::LevelFile level;
                       std::string error;
                       tools::level::parseText("piblevel\nsize 4 2\nobject hero 1 0\nattributes\nlegend . 0 # 1\n"
                                               "....\n####\n",
                                               level, error);
                       return level;
                   }()));
    useConfig(kConfig);
    // The driver is made directly, not through start(), so that the level can be started by a
    // LEVEL_TEST id.
    driver = std::make_unique<HeadlessDriver>(880, 660);
    ASSERT_TRUE(driver->start(LevelID(5, 0, pibwren::levels::LEVEL_TEST, "tests/t")));
    GameWorld& w = *driver->world;
    // Play is entered directly rather than by stepping through the level's start.
    w.setState(GameWorld::STATE_PLAY);
    escape();
    frames(20);
    ASSERT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_FALSE(button(PauseMenu::BUTTON_QUIT)->enabled);
    EXPECT_FALSE(pause().wildcardAvailable);
    // A test level has an empty first header line.
    EXPECT_TRUE(pause().header.lines[0].empty());
    // None of the three buttons has a callback, so activating them cannot reach quitting, the
    // wildcard or the achievements.
    for (s32 index : {PauseMenu::BUTTON_QUIT, PauseMenu::BUTTON_WILDCARD, PauseMenu::BUTTON_ACHIEVEMENTS})
        EXPECT_EQ(pause().callbacks.count(button(index)), 0u) << index;
    // The quit button cannot even be chosen: the pause menu stays.
    activate(pause(), button(PauseMenu::BUTTON_QUIT));
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_TRUE(driver->flowStates.empty());
}

TEST_F(InGameMenusTest, GameOverChoices) {
    struct Case {
        s32 choice;
        bool blurFades;
    };
    // The choice values index items below, so items lists the menu's items in the order of those
    // values.
    const Case cases[] = {{GameOverMenu::REWIND, true}, {GameOverMenu::TRY_AGAIN, false}, {GameOverMenu::QUIT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        GameWorld& w = play();
        // Gives rewind a save point to go back to. The nothing-to-rewind test covers the case
        // without one.
        w.appendSavePoint();
        w.showGameOver();
        frames(20);
        ASSERT_EQ(w.state, GameWorld::STATE_GAME_OVER);
        EXPECT_EQ(gameOver().selected, &gameOver().rewindItem);
        EXPECT_EQ(w.darkness, 70);
        EXPECT_EQ(w.blurStrength, 70);
        MenuSprite* items[] = {&gameOver().rewindItem, &gameOver().againItem, &gameOver().quitItem};
        activate(gameOver(), items[c.choice]);
        // The frame the slide-out ends the menu acts.
        s32 blur = w.blurStrength;
        for (s32 i = 0; i < 20 && w.state == GameWorld::STATE_GAME_OVER; ++i) {
            blur = w.blurStrength;
            frame();
        }
        EXPECT_EQ(blur < 70, c.blurFades);
        EXPECT_EQ(w.inGameMenus->active, InGameMenus::NONE);
        switch (c.choice) {
        case GameOverMenu::REWIND:
            EXPECT_EQ(w.state, GameWorld::STATE_REWIND);
            break;
        case GameOverMenu::TRY_AGAIN:
            EXPECT_NE(w.state, GameWorld::STATE_REWIND);
            EXPECT_TRUE(driver->flowStates.empty());
            break;
        // QUIT: the level is left.
        default:
            EXPECT_TRUE(w.leaving);
            break;
        }
    }
}

TEST_F(InGameMenusTest, RewindWithNothingToGoBackToKeepsTheGameOverMenu) {
    GameWorld& w = play();
    // With no save slots, rewind has nothing to go back to, and the menu stays as it was with
    // Rewind selected.
    w.saveSlots.clear();
    w.showGameOver();
    frames(20);
    activate(gameOver(), &gameOver().rewindItem);
    frames(20);
    EXPECT_EQ(w.state, GameWorld::STATE_GAME_OVER);
    EXPECT_EQ(w.inGameMenus->active, InGameMenus::GAME_OVER);
    EXPECT_TRUE(gameOver().isSettled());
    EXPECT_EQ(gameOver().selected, &gameOver().rewindItem);
}

// Pib walks into the water and the game-over menu's rewind takes him back:
// the same things return as when the player rewinds in play (the items in
// the bar with their counts, badges and selection, the pause and rewind
// buttons, Pib among the level's sprites), and the item keys work again.
TEST_F(InGameMenusTest, RewindFromTheGameOverMenuRestoresWhatRewindInPlayDoes) {
    using pibwren::sprites::ItemSprite;
    addShippedAnimationSets();
    addHudButtonImage();
    const std::string config = std::string(kConfig) + hudButtonConfig() +
                               "real pib.game.rewind_mode.autosave_timeout = 1000\n"
                               "integer pib.game.rewind_mode.skip_slots = 0\n"
                               "real pib.game.rewind_mode.skip_slot_timeout = 0.05\n"
                               "integer pib.game.rewind_mode.max_saveslots = 50\n"
                               "real pib.game.interpolation_speed = 0.5\n"
                               "real pib.game.eggcam.interpolation_speed = 1\n"
                               "real pib.game.level_start_zoom.duration = 0\n";
    // A pit two cells wide right of Pib, with water at its bottom.
    const std::vector<std::string> water = {"................", "................", "########..######",
                                            "########^^######", "################"};
    // The same set-up runs twice, once rewinding in play and once from the game-over menu, and
    // both passes end with the same checks on what the rewind restored.
    for (const bool fromGameOver : {false, true}) {
        SCOPED_TRACE(fromGameOver ? "from the game-over menu" : "from play");
        // Three bridges and two eggzooka shots, with the egg at 13, 0 on the top row.
        GameWorld& w = start(water, 4, 0, "item bridgebuilder 3\nitem eggzooka 2\nobject egg 13 0\n", 1, config);
        // Started again as the game does: the egg cam, then play brings the items and buttons in.
        ASSERT_TRUE(driver->start(w.levelId));
        ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_EGG_CAM, 300));
        driver->tap(&HeadlessDriver::Held::click);
        ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_PLAY, 300));
        frames(60);
        ItemSprite& bridge = *w.findItem(pibwren::sprites::ITEM_BRIDGE_BUILDER);
        ItemSprite& gun = *w.findItem(pibwren::sprites::ITEM_EGGZOOKA);
        // What the save point holds: one bridge used, the gun selected.
        bridge.decrementCount();
        while (w.getSelectedItemSprite() != &gun)
            driver->tap(&HeadlessDriver::Held::next);
        // Only this save point remains, so the rewind must land on slot 0.
        w.saveSlots.clear();
        w.appendSavePoint();

        if (fromGameOver) {
            // Holding right walks Pib into the pit for at most 600 frames, until he drowns and the
            // game-over menu comes.
            driver->held.right = true;
            for (s32 i = 0; i < 600 && w.state != GameWorld::STATE_GAME_OVER; ++i)
                frame();
            driver->held.right = false;
            ASSERT_EQ(w.state, GameWorld::STATE_GAME_OVER) << "Pib drowned";
            EXPECT_EQ(bridge.state, ItemSprite::MOVE_OUT) << "the items left with him";
            chooseRewindOnceGameOverSettles();
        } else {
            // In play, a second bridge is used and the selection is moved back. Only a real
            // restore brings the count back to 2 and the gun back as the selected item.
            bridge.decrementCount();
            driver->tap(&HeadlessDriver::Held::previous);
            driver->tap(&HeadlessDriver::Held::rewindEnter);
        }
        ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
        frames(10);
        ASSERT_EQ(w.rewindSlot, 0);
        // Use accepts the rewind slot and play resumes at once.
        driver->tap(&HeadlessDriver::Held::use); // accept
        ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
        frames(60);

        for (const ItemSprite* item : w.items.sprites)
            EXPECT_EQ(item->state, ItemSprite::IDLE) << "item " << item->type << " is back in the bar";
        // Two: the three the level gives, less the one used before the save point.
        EXPECT_EQ(bridge.count, 2);
        EXPECT_EQ(bridge.countBadge.getNumber(), 2);
        EXPECT_EQ(gun.countBadge.getNumber(), 2);
        EXPECT_EQ(w.getSelectedItemSprite(), &gun);
        EXPECT_EQ(gun.selectionFrame, ItemSprite::FRAME_SELECTED);
        EXPECT_EQ(bridge.selectionFrame, ItemSprite::FRAME_NONE);
        ASSERT_TRUE(w.pauseButton && w.rewindButton);
        EXPECT_TRUE(w.pauseButton->visible);
        EXPECT_TRUE(w.rewindButton->visible);
        EXPECT_FALSE(w.rewindAcceptButton->visible);
        const auto& back = w.backSpriteLayer->drawables;
        const auto pib = std::find(back.begin(), back.end(), w.hero.get());
        ASSERT_NE(pib, back.end()) << "Pib is drawn among the level's sprites again";
        // Pib is drawn directly before the monsters in the back layer, and nowhere in the front
        // layer.
        EXPECT_EQ(*(pib + 1), &w.monsters);
        const auto& front = w.frontSpriteLayer->drawables;
        EXPECT_EQ(std::count(front.begin(), front.end(), w.hero.get()), 0);

        // The keys work: 1 builds a bridge over the pit, E fires the gun.
        driver->held.right = true;
        // Walks right until Pib's x reaches 6 × 32 = 192, the start of column 6. The pit's open
        // cells are columns 8 and 9 of the third row.
        for (s32 i = 0; i < 120 && w.hero->x < 6 * 32; ++i)
            frame();
        driver->held.right = false;
        for (s32 i = 0; i < 120 && w.hero->state != 3; ++i)
            frame();
        ASSERT_EQ(w.hero->state, 3) << "standing at the pit's edge, facing it";
        // Holds one item key for a frame and releases it on the next. Key 0 reaches the bridge
        // builder and key 2 the eggzooka.
        auto tapItemKey = [&](size_t key) {
            driver->held.items[key] = true;
            frame();
            driver->held.items[key] = false;
            frame();
        };
        tapItemKey(0);
        EXPECT_EQ(bridge.count, 1);
        EXPECT_EQ(w.bridges.sprites.size(), 2u);
        // Lets the bridge finish before the gun is fired.
        frames(120);
        tapItemKey(2);
        EXPECT_EQ(gun.count, 1);
    }
}

// The path preview under the pointer does not show behind the game-over
// menu's buttons; once play goes on after a rewind it follows the pointer again.
TEST_F(InGameMenusTest, TheGameOverMenuHidesThePathCursorUntilPlayGoesOn) {
    addShippedAnimationSets(); // Pib's death plays out before the menu comes
    addHudButtonImage();
    GameWorld& w = start(kRows, 2, 1, "", 1, std::string(kConfig) + hudButtonConfig());
    ASSERT_TRUE(w.pathCursor);
    // Points at level pixel 232, 40, that is 7 × 32 + 8 and 32 + 8: eight pixels into cell 7 of
    // the second row, an open cell of kRows.
    driver->pointAtLevel(7 * 32 + 8, 32 + 8);
    frames(2);
    ASSERT_TRUE(w.pathCursor->isVisible());
    // The save point gives the game-over menu's rewind something to go back to.
    w.appendSavePoint();
    w.startDeadAir();
    for (s32 i = 0; i < 300 && w.state != GameWorld::STATE_GAME_OVER; ++i)
        frame();
    ASSERT_EQ(w.state, GameWorld::STATE_GAME_OVER);
    frames(20);
    EXPECT_FALSE(w.pathCursor->isVisible());
    EXPECT_EQ(w.pathCursor->getAlpha(), 0) << "nothing of it is drawn";

    chooseRewindOnceGameOverSettles();
    ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
    driver->tap(&HeadlessDriver::Held::use); // accept
    ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
    // One frame of play after accepting is enough for the preview to follow the pointer again.
    frame();
    EXPECT_TRUE(w.pathCursor->isVisible());
}

// Nor does it show behind the pause menu, whether the pause button (the
// pointer over it, the preview fading out) or the pause key opened it: it
// is gone at once. Once play goes on it follows the pointer again; the
// overview shows it again as it was.
TEST_F(InGameMenusTest, ThePauseMenuHidesThePathCursorUntilPlayGoesOn) {
    // The pause menu is opened three ways. Each pass starts a fresh level.
    addHudButtonImage();
    enum How { BUTTON, KEY, KEY_IN_OVERVIEW };
    for (const How how : {BUTTON, KEY, KEY_IN_OVERVIEW}) {
        SCOPED_TRACE(how == BUTTON ? "the pause button" : how == KEY ? "the pause key" : "the pause key in the overview");
        GameWorld& w = start(kRows, 2, 1, "", 1, std::string(kConfig) + hudButtonConfig());
        ASSERT_TRUE(w.pathCursor && w.pauseButton);
        // Shown at once, so the pointer can hover it.
        w.pauseButton->show();
        driver->pointAtLevel(7 * 32 + 8, 32 + 8);
        frames(2);
        ASSERT_TRUE(w.pathCursor->isVisible());
        if (how == BUTTON) {
            // The pointer moves to one pixel inside the button's top-left corner. The preview
            // starts to fade, but its alpha is still above 0.
            driver->held.pointerX = w.pauseButton->x + 1;
            driver->held.pointerY = w.pauseButton->y + 1;
            frame();
            EXPECT_FALSE(w.pathCursor->isVisible());
            EXPECT_GT(w.pathCursor->getAlpha(), 0) << "fading out";
            // The click is held for one frame and released on the next, which opens the pause
            // menu.
            driver->held.click = true;
            frame();
            driver->held.click = false;
            frame();
        } else {
            // The overview is entered by setting the state directly before the pause key is
            // pressed.
            if (how == KEY_IN_OVERVIEW)
                w.state = GameWorld::STATE_ZOOMED_OUT;
            escape();
        }
        ASSERT_EQ(w.state, GameWorld::STATE_PAUSED);
        EXPECT_FALSE(w.pathCursor->isVisible());
        EXPECT_EQ(w.pathCursor->getAlpha(), 0) << "nothing of it is drawn";
        frames(20);
        EXPECT_EQ(w.pathCursor->getAlpha(), 0);

        activate(pause(), button(PauseMenu::BUTTON_CONTINUE));
        frames(20);
        // Continue returns the world to the state the pause menu was opened from.
        ASSERT_EQ(w.state, how == KEY_IN_OVERVIEW ? GameWorld::STATE_ZOOMED_OUT : GameWorld::STATE_PLAY);
        // Only in play is the pointer moved again. In the overview the preview comes back without
        // it.
        if (how != KEY_IN_OVERVIEW) {
            driver->pointAtLevel(7 * 32 + 8, 32 + 8);
            frame();
        }
        EXPECT_TRUE(w.pathCursor->isVisible());
    }
}
