// The game world's services to the hero: attribute reads by pixel, dying in
// the air, and the crate and ghost-trap steps of his item states.
#include "pibwren/game/GameWorld.h"

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/game/PathFinder.h"
#include "pibwren/game/PathTracer.h"

namespace pibwren::game {

u8 GameWorld::getAttribute(s32 x, s32 y) const {
    if (!level || x < 0 || y < 0)
        return 0;
    const levels::AttributeLayer* layer = level->attributes.get();
    // Bounded by the grid's width and height, so the right edge does not
    // read the next row.
    const s32 column = x / CELL, row = y / CELL;
    if (!layer || column >= layer->width || row >= layer->height)
        return 0;
    return layer->get(column, row);
}

void GameWorld::startDeadAir() {
    zoomAllowed = false;
    pointerOnPlayfield = false;
    if (pathCursor)
        pathCursor->setVisible(false, true);
    if (pathFinder)
        pathFinder->reset();
    if (pathTracer)
        pathTracer->stop();
    scrollReturnTimer = 0;
    for (const hud::HudButtonPtr& button :
         {pauseButton, rewindButton, rewindForwardButton, rewindCancelButton, rewindAcceptButton})
        if (button)
            button->hide();
    rewindEnabled = false;
    centreOnPib();
    if (hero->snapPending && (hero->state == sprites::PibSprite::STATE_WALK_LEFT ||
                              hero->state == sprites::PibSprite::STATE_WALK_RIGHT)) {
        hero->snapToGrid();
        hero->snapPending = false;
    }
    hero->setAnimation(sprites::PibSprite::STATE_DEAD_AIR, "pib_deadair", 0, false);
}

void GameWorld::buildCrate(s32 x, s32 y) {
    if (!placeableCrate || placeableCrate->state != sprites::CrateSprite::STATE_INACTIVE)
        return;
    placeableCrate->x = x;
    placeableCrate->y = y;
    placeableCrate->visible = true;
    placeableCrate->setAnimation(1, "crate_build", 0, false);
    ++achievements::getLevelCounters().cratesBuilt;
}

bool GameWorld::digGhostTrap(s32 x, s32 y) {
    if (!level || x < 0 || y < 0)
        return true;
    levels::AttributeLayer* layer = level->getAttributeLayer();
    const s32 column = x / CELL, row = y / CELL;
    if (layer && column < layer->width && row < layer->height &&
        (layer->get(column, row) & 3) == sprites::PibSprite::CELL_SOLID &&
        size_t(row * layer->width + column) < layer->data.size())
        layer->data[size_t(row * layer->width + column)] |= 0x08;
    return true;
}

void GameWorld::unlockAchievement(s32 id) {
    achievements::unlock(id, true);
    host.onAchievementUnlocked(id);
}

} // namespace pibwren::game
