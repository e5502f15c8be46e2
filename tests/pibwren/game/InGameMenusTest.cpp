// The pause and game-over menus over a level in play: the headless driver
// runs the world at its fixed frame time, the pause key comes through the
// world's input and the menus read a scripted input controller.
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

struct ScriptedDevice : input::InputInterface {
    u32 flags = 0;
    bool isAvailable() override { return true; }
    u32 poll(input::PibCursor& cursor) override {
        cursor.x = cursor.y = -100;
        return flags;
    }
    void setEnabled(bool) override {}
};

const std::vector<std::string> kRows = {"..........", "..........", "##########"};
const char* const kConfig = "integer pib.menu.anim_stagger = 3\n"
                            "integer pib.menu.text_block_spacing = 30\n";

class InGameMenusTest : public LevelPlayTest {
protected:
    void SetUp() override {
        LevelPlayTest::SetUp();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        controller = std::make_unique<input::InputController>();
        script = std::make_shared<ScriptedDevice>();
        controller->addDevice(script);
        pibwren::menu::setMenuInputController(controller.get());
    }
    void TearDown() override {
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
        w.inGameMenus = std::make_unique<InGameMenus>(w);
        return *w.inGameMenus;
    }
    // One frame at the fixed frame time with the menu flags held.
    void frame(u32 flags = 0) {
        script->flags = flags;
        controller->update();
        driver->step(1);
    }
    void frames(s32 n) {
        for (s32 i = 0; i < n; ++i)
            frame();
    }
    void activate(pibwren::menu::Menu& menu, MenuSprite* item) {
        menu.select(item, false);
        frame(input::MenuAction);
        frame();
    }
    void escape() {
        driver->held.menuOpen = true;
        frame();
        driver->held.menuOpen = false;
        frame();
    }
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
    EXPECT_FALSE(pause().isSettled());
    // The pause key while the buttons still slide in does nothing.
    escape();
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    frames(20);
    ASSERT_TRUE(pause().isSettled());
    EXPECT_EQ(w.darkness, 70);
    EXPECT_EQ(w.blurStrength, 70);
    EXPECT_TRUE(w.blurEffect->isEnabled());

    // Seven buttons in rows of two, quit alone in the last.
    EXPECT_EQ(button(1)->menuY, button(0)->menuY);
    EXPECT_EQ(button(1)->menuX, button(0)->menuX + 5);
    EXPECT_EQ(button(2)->menuY, button(0)->menuY + 30);
    EXPECT_EQ(button(6)->menuY, button(0)->menuY + 90);
    EXPECT_EQ(button(2)->slideDelay, 3);
    EXPECT_FALSE(button(PauseMenu::BUTTON_ACHIEVEMENTS)->enabled) << "the platform shows no overlay";

    escape();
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
    for (s32 i = 0; i < 20 && w.state == GameWorld::STATE_PAUSED; ++i)
        frame();
    EXPECT_NE(w.state, GameWorld::STATE_PAUSED);
    EXPECT_NE(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.blurStrength, 70) << "a restart keeps the blur";
}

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
    const s32 starts = driver->levelMusicStarts;
    activate(*options, options->getButton(OptionsMenu::BUTTON_MUSIC));
    EXPECT_EQ(driver->levelMusicStarts, starts + 1);
    EXPECT_TRUE(options->musicChanged);

    frame(input::MenuBack);
    frames(20);
    EXPECT_EQ(options->state, OptionsMenu::CLOSED);
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_OPTIONS));
    EXPECT_EQ(w.darkness, 70);

    activate(pause(), button(PauseMenu::BUTTON_CONTINUE));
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
    EXPECT_EQ(question.selected, &question.noButton);
    activate(question, &question.noButton);
    frames(20);
    EXPECT_EQ(question.state, pibwren::menu::ConfirmationMenu::NOT_SHOWN);
    EXPECT_EQ(pause().selected, button(PauseMenu::BUTTON_EXIT_GAME));
    EXPECT_TRUE(driver->flowStates.empty());

    activate(pause(), button(PauseMenu::BUTTON_EXIT_GAME));
    frames(20);
    store().currentWorld = 4;
    const std::string mainFile = progress::getProfileBasePath(progress::getCurrentProfileIndex()) + ".sav";
    activate(question, &question.yesButton);
    for (s32 i = 0; i < 20 && driver->flowStates.empty(); ++i)
        frame();
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_QUIT});
    EXPECT_EQ(saves->contents(mainFile), store().encodeMainFile()) << "saved before quitting";
}

TEST_F(InGameMenusTest, InATestLevelQuitWildcardAndAchievementsDoNothing) {
    files->addFile("tests/t.piblevel", tools::level::encode([] {
                       tools::level::LevelFile level;
                       std::string error;
                       tools::level::parseText("piblevel\nsize 4 2\nobject hero 1 0\nattributes\nlegend . 0 # 1\n"
                                               "....\n####\n",
                                               level, error);
                       return level;
                   }()));
    useConfig(kConfig);
    driver = std::make_unique<HeadlessDriver>(880, 660);
    ASSERT_TRUE(driver->start(LevelID(5, 0, pibwren::levels::LEVEL_TEST, "tests/t")));
    GameWorld& w = *driver->world;
    w.setState(GameWorld::STATE_PLAY);
    escape();
    frames(20);
    ASSERT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_FALSE(button(PauseMenu::BUTTON_QUIT)->enabled);
    EXPECT_FALSE(pause().wildcardAvailable);
    EXPECT_TRUE(pause().header.lines[0].empty());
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
    const Case cases[] = {{GameOverMenu::REWIND, true}, {GameOverMenu::TRY_AGAIN, false}, {GameOverMenu::QUIT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        GameWorld& w = play();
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
        default:
            EXPECT_TRUE(w.leaving);
            break;
        }
    }
}

TEST_F(InGameMenusTest, RewindWithNothingToGoBackToKeepsTheGameOverMenu) {
    GameWorld& w = play();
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
