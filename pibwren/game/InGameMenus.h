#pragma once
// The two menus that can cover a level in play, over the darkened and
// blurred play field: the pause menu (opened by the player, a lost focus or
// the platform overlay) and the game-over menu (opened when Pib dies). The
// game world makes the holder with each level and deletes it with the level;
// it calls update every frame of its paused and game-over states (true: the
// menu has just closed and acted), render while one is shown, and
// updateLayout after a change of screen size.
//
// The menus act on the level through the game world: resume, restart,
// rewind, leave, finish with a wildcard. The pause menu also opens the main
// menu's options menu (without credits), the platform's achievements page
// and a confirmation before the game is quit.
#include <array>

#include "pibwren/menu/ConfirmationMenu.h"
#include "pibwren/menu/Menu.h"
#include "pibwren/sprites/SpriteSheet.h"
#include "qx/code/Types.h"

namespace pibwren::menu {
class OptionsMenu;
}

namespace pibwren::game {

class GameWorld;
class InGameMenus;

class GameOverMenu : public menu::Menu {
public:
    enum GameOverChoice : s32 { REWIND = 0, TRY_AGAIN = 1, QUIT = 2, NONE = 4 };

    GameOverMenu(GameWorld& world, InGameMenus& holder);
    ~GameOverMenu() override;

    // The menu's frame, the darkness and blur; true on the frame it closed and acted.
    bool update();
    void render();
    void updateLayout();
    void onClosed() override;
    void onRewind(menu::MenuSprite* item);
    void onTryAgain(menu::MenuSprite* item);
    void onQuit(menu::MenuSprite* item);

    GameWorld* world;
    InGameMenus* holder;
    bool shown = false;
    bool closed = false;
    bool closing = false;
    menu::MenuSprite rewindItem, againItem, quitItem;
    s32 choice = NONE;

private:
    // The choice the menu closed with, for the fading of its last frame.
    s32 closedChoice = NONE;
};

class PauseMenu : public menu::Menu {
public:
    enum PauseChoice : s32 { RESUME = 0, RESTART = 1, WILDCARD = 2, OPTIONS = 3, EXIT_GAME = 5, QUIT = 6, NONE = 8 };
    enum ButtonIndex : s32 {
        BUTTON_CONTINUE = 0,
        BUTTON_RESTART = 1,
        BUTTON_WILDCARD = 2,
        BUTTON_OPTIONS = 3,
        BUTTON_ACHIEVEMENTS = 4,
        BUTTON_EXIT_GAME = 5,
        BUTTON_QUIT = 6,
        BUTTON_COUNT = 7,
    };

    // The options menu is the one the world's host shares (null: the options
    // button does nothing).
    PauseMenu(GameWorld& world, InGameMenus& holder);
    ~PauseMenu() override;

    void show(s32 resumeState);
    // The menu's frame (or the options menu's or the confirmation's), the
    // darkness and blur; true on the frame it closed and acted.
    bool update();
    void render();
    void updateLayout();
    void onClosed() override;
    void closeWith(s32 cue, s32 choice, bool resumeMusic);
    void onContinue(menu::MenuSprite* item);
    void onRestart(menu::MenuSprite* item);
    void onWildcard(menu::MenuSprite* item);
    void onOptions(menu::MenuSprite* item);
    void onExitGame(menu::MenuSprite* item);
    void onQuit(menu::MenuSprite* item);
    void onAchievements(menu::MenuSprite* item);

    GameWorld* world;
    InGameMenus* holder;
    s32 resumeState = 0;
    sprites::SpriteSheet wildcardImage;
    bool wildcardAvailable = false;
    bool shown = false;
    bool closed = false;
    bool closing = false;
    menu::ConfirmationMenu confirmation;
    menu::OptionsMenu* options = nullptr;
    s32 choice = NONE;
    menu::MenuSprite header;
    std::array<menu::MenuSprite, BUTTON_COUNT> buttons;
    qx::math::Point2 attachmentOffset{0, 0};

private:
    s32 closedChoice = NONE;
    // A cue that plays only while sound effects are on.
    void playGatedCue(s32 cue) const;
    void resumeMusic();
    bool inTestLevel() const;
};

class InGameMenus {
public:
    enum : s32 { NONE = 0, PAUSE = 1, GAME_OVER = 2 };

    explicit InGameMenus(GameWorld& world);
    ~InGameMenus();
    InGameMenus(const InGameMenus&) = delete;
    InGameMenus& operator=(const InGameMenus&) = delete;

    void showGameOver();
    void showPause(s32 resumeState);
    // The shown menu's frame; true when it has just closed and acted.
    bool update();
    void render();
    void updateLayout();

    s32 active = NONE;
    PauseMenu* pauseMenu = nullptr;
    GameOverMenu* gameOverMenu = nullptr;
};

} // namespace pibwren::game
