#pragma once
// The holder of the level's two in-game menus: which one is shown (0 none,
// 1 the pause menu, 2 the game-over menu) and the calls the game world
// forwards to it. The menus themselves come with the menu framework.
#include "qx/code/Types.h"

namespace pibwren::game {

class GameWorld;

class InGameMenus {
public:
    enum : s32 { NONE = 0, PAUSE = 1, GAME_OVER = 2 };

    explicit InGameMenus(GameWorld& world) : world(world) {}

    void showPause(s32 resumeState) {
        active = PAUSE;
        this->resumeState = resumeState;
    }
    void showGameOver() { active = GAME_OVER; }
    // True while a menu is shown.
    bool update() { return active != NONE; }
    void render() {}
    void layout() {}

    GameWorld& world;
    s32 active = NONE;
    s32 resumeState = 0;
};

} // namespace pibwren::game
