/*
 * Owns the pause and game-over menus for one level; each is made with the world and this holder
 * and deleted with it. active picks which menu update and render reach, and update answers false
 * when none is shown.
 */
#include "pibwren/game/InGameMenus.h"

#include <algorithm>

#include "pibwren/game/GameWorld.h"
#include "pibwren/menu/OptionsMenu.h"

namespace pibwren::game {

InGameMenus::InGameMenus(GameWorld& world) {
    pauseMenu = new PauseMenu(world, *this);
    gameOverMenu = new GameOverMenu(world, *this);
}

InGameMenus::~InGameMenus() {
    delete pauseMenu;
    delete gameOverMenu;
}

void InGameMenus::showGameOver() {
    active = GAME_OVER;
    GameOverMenu& menu = *gameOverMenu;
    menu.shown = true;
    // The flags and choice are reset and the rewind item selected before opening, so each showing
    // starts fresh.
    menu.closed = menu.closing = false;
    menu.choice = GameOverMenu::NONE;
    menu.select(&menu.rewindItem, false);
    menu.open();
}

void InGameMenus::showPause(s32 resumeState) {
    active = PAUSE;
    pauseMenu->show(resumeState);
}

bool InGameMenus::update() {
    switch (active) {
    case PAUSE:
        return pauseMenu->update();
    case GAME_OVER:
        return gameOverMenu->update();
    default:
        return false;
    }
}

void InGameMenus::render() {
    if (active == PAUSE)
        pauseMenu->render();
    else if (active == GAME_OVER)
        gameOverMenu->render();
}

void InGameMenus::updateLayout() {
    pauseMenu->updateLayout();
    gameOverMenu->updateLayout();
}

} // namespace pibwren::game
