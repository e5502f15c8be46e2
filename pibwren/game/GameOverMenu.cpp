/*
 * Shows the game-over choices (rewind, try again, quit) over the dimmed level. The constructor
 * registers a callback per button, builds the buttons and stacks them centred. A button's callback
 * stores its choice and starts closing. update darkens the world while open and lightens it while
 * closing. onClosed then acts on the stored choice once and hands the menu slot back to the
 * holder. On test levels quit gets no callback.
 */
#include <algorithm>

#include "pibwren/game/GameWorld.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/utils/Config.h"

namespace pibwren::game {

using menu::MenuSprite;

GameOverMenu::GameOverMenu(GameWorld& world_, InGameMenus& holder_) : world(&world_), holder(&holder_) {
    registerCallback(&rewindItem, [this](MenuSprite* item) { onRewind(item); });
    registerCallback(&againItem, [this](MenuSprite* item) { onTryAgain(item); });
    // On a test level the quit button is built with its last flag false and no callback is
    // registered for it.
    const bool testLevel = world->levelId.levelType == levels::LEVEL_TEST;
    if (!testLevel)
        registerCallback(&quitItem, [this](MenuSprite* item) { onQuit(item); });
    makeNormalButton({0, 0}, "GAMEOVERMENU_REWIND", rewindItem, menu::FROM_RIGHT, loc::TABLE_INGAME, true);
    makeNormalButton({0, 0}, "GAMEOVERMENU_AGAIN", againItem, menu::FROM_RIGHT, loc::TABLE_INGAME, true);
    makeNormalButton({0, 0}, "GAMEOVERMENU_QUIT", quitItem, menu::FROM_RIGHT, loc::TABLE_INGAME, !testLevel);
    updateLayout();
    clearItems();
    addItem(&rewindItem);
    addItem(&againItem);
    addItem(&quitItem);
    applyAnimStagger();
}

GameOverMenu::~GameOverMenu() = default;

void GameOverMenu::updateLayout() {
    const s32 spacing = utils::getConfigHive()->getInteger("pib.menu.text_block_spacing");
    const qx::math::Point2 size = menu::getMenuImageSize(menu::MENU_IMAGE_GENERIC_BUTTON);
    const qx::math::Point2 screen = getScreenSize();
    const s32 x = (screen.x - size.x) / 2;
    // The three buttons span size.y + 2 * spacing, centred; e.g. screen 720, button 60, spacing 80
    // gives y0 = (720 - 60 - 160) / 2 = 250, so rows at 250, 330 and 410.
    const s32 y0 = (screen.y - size.y - 2 * spacing) / 2;
    MenuSprite* items3[] = {&rewindItem, &againItem, &quitItem};
    for (s32 k = 0; k < 3; ++k) {
        items3[k]->menuX = x;
        items3[k]->menuY = y0 + k * spacing;
    }
}

bool GameOverMenu::update() {
    Menu::update();
    const s32 fade = GameWorld::getFadeSpeed();
    if (closing) {
        world->darkness = std::clamp(world->darkness - fade, 0, 255);
        // On the frame it acted the choice is already cleared.
        if ((closed ? closedChoice : choice) == REWIND)
            world->fadeOutBlur();
    } else {
        // While open, darkness climbs by the fade speed but stops at 70; e.g. speed 16 gives 16,
        // 32, 48, 64, 70.
        world->darkness = std::clamp(world->darkness + fade, 0, 70);
        world->fadeInBlur();
        world->changeHudAlpha(-40);
    }
    return closed;
}

void GameOverMenu::render() {
    for (MenuSprite* sprite : sprites)
        sprite->render(255);
}

void GameOverMenu::onClosed() {
    // closedChoice keeps the choice after choice is reset to NONE below, so update can still see a
    // rewind on later frames.
    const s32 acted = closedChoice = choice;
    switch (choice) {
    case REWIND:
        world->enterRewindMode(true);
        break;
    case TRY_AGAIN:
        world->requestRestart(true);
        break;
    case QUIT:
        world->leaveLevel();
        break;
    default:
        break;
    }
    shown = false;
    closed = true;
    choice = NONE;
    holder->active = InGameMenus::NONE;
    // Nothing to rewind to: Pib is still dead, so the menu comes back
    // rather than leave the level without a way on.
    if (acted == REWIND && world->state == GameWorld::STATE_GAME_OVER)
        holder->showGameOver();
}

void GameOverMenu::onRewind(MenuSprite*) {
    choice = REWIND;
    // closing is set before close() so the next update already lightens the world.
    closing = true;
    close();
}

void GameOverMenu::onTryAgain(MenuSprite*) {
    choice = TRY_AGAIN;
    closing = true;
    close();
    world->playScreenEffect("level_end");
}

void GameOverMenu::onQuit(MenuSprite*) {
    choice = QUIT;
    closing = true;
    close();
}

} // namespace pibwren::game
