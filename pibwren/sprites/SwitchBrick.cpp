/*
 * Drives a two-cell-tall brick through its states. While solid, it writes ATTR_SOLID into the two
 * level cells it covers and saves their previous attributes; it writes those back before it
 * switches sideways. After a switch it falls until supported, then stays transparent until the
 * world reports its box unoccupied. At that point it turns solid again and calls the world's
 * dropUnsupported. Its rewind block is the sprite block followed by the two saved attribute bytes.
 */
#include "pibwren/sprites/SwitchBrick.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/sprites/Cell.h"
#include "pibwren/utils/Paths.h"

namespace pibwren::sprites {

namespace {

// Passed to the rumble manager when the brick lands.
constexpr s32 RUMBLE_BRICK_LAND = 8;

// Open or a ladder, and not an egg cell without a trap.
bool isFree(u8 attribute) {
    // Example: an egg cell with a trap counts as free, while an egg cell without one does not.
    const u8 terrain = attribute & levels::ATTR_TERRAIN_MASK;
    return (terrain == levels::ATTR_OPEN || terrain == levels::ATTR_LADDER) &&
           (attribute & (levels::ATTR_EGG | levels::ATTR_TRAP)) != levels::ATTR_EGG;
}

} // namespace

SwitchBrick::SwitchBrick(game::GameWorld* world_) : world(world_) { loadAnimations(); }

void SwitchBrick::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    setAnimationSet(cache ? cache->getAnimationSet(utils::getAnimDataPath() + "misc/switchbrick.anim") : nullptr);
}

qx::math::PointRect SwitchBrick::getSheetBounds() {
    const SpriteSheet& sheet = drawingSheet();
    return {x, y, sheet.frameWidth, sheet.frameHeight};
}

qx::math::PointRect SwitchBrick::getTileBounds() { return {x / CELL, y / CELL, 1, 2}; }

qx::math::PointRect SwitchBrick::getPixelBounds() { return {x, y, 32, 64}; }

void SwitchBrick::makeSolid() {
    const s32 column = x / CELL;
    // Each cell keeps its previous attribute for restoreAttributes; a cell outside the level saves
    // 0 and is left unchanged.
    auto solidify = [&](s32 pixelY, u8& saved) {
        const s32 row = pixelY / CELL;
        if (x >= 0 && pixelY >= 0 && world->isCellInside(column, row)) {
            saved = world->getCellAttribute(column, row);
            world->setCellAttribute(column, row, levels::ATTR_SOLID);
        } else {
            saved = 0;
        }
    };
    solidify(y, savedAttribute0);
    solidify(y + CELL, savedAttribute1);
}

// Each cell on its own: a brick partly above the level still gives back its
// lower cell (the cells as makeSolid took them).
void SwitchBrick::restoreAttributes() {
    if (x < 0)
        return;
    // Example: y -16 would truncate to row 0, so -1 is used for the upper cell, while the lower
    // one, at 16, is row 0.
    const s32 upper = y >= 0 ? y / CELL : -1;
    world->setCellAttribute(x / CELL, upper, savedAttribute0);
    if (y + CELL >= 0)
        world->setCellAttribute(x / CELL, (y + CELL) / CELL, savedAttribute1);
}

bool SwitchBrick::isSupported() {
    // Needs a cell-aligned y and something that carries the brick in the row just below its two
    // cells.
    return y % CELL == 0 && x >= 0 && world->carriesBlock(x / CELL, y / CELL + 2, this);
}

bool SwitchBrick::isColumnFree(s32 px, s32 py) const {
    return isFree(world->getAttribute(px, py)) && isFree(world->getAttribute(px, py + CELL));
}

bool SwitchBrick::canSwitchLeftToRight(s32 px, s32 py) {
    // The brick must stand one cell right of px at the same height, and the column past it, px +
    // 64, must be free. On success its cells get their saved attributes back before it moves.
    if (x + CELL != px || y != py || !isColumnFree(px + 64, py))
        return false;
    restoreAttributes();
    return true;
}

bool SwitchBrick::canSwitchRightToLeft(s32 px, s32 py) {
    // Here the brick must stand at px + 64, and the column at px - 32 must be free.
    if (px + 64 != x || y != py || !isColumnFree(px - CELL, py))
        return false;
    restoreAttributes();
    return true;
}

void SwitchBrick::updateTransparent() {
    // The effects run only on the first tick of the transparent animation.
    if (isAtAnimationStart()) {
        const qx::math::Vector3 centre = getWorldPosition();
        // getWorldPosition negates y, so it is negated back into pixel space here.
        world->playLevelEffectAt("brick_switch", s32(centre.x), s32(-centre.y));
        if (input::RumbleManager* rumble = input::RumbleManager::getInstance())
            rumble->start(RUMBLE_BRICK_LAND);
        world->playSoundCue(world->levelId.world == 3 ? audio::CUE_BRICK_HIT_GROUND_SEWER : audio::CUE_BRICK_HIT_GROUND);
    }
    stepAnimation(false, false);
    // In the sewer only a monster's lower half keeps a brick open.
    if (world->isBoxOccupied(x, y, 32, 64, world->levelId.world == 3 ? CELL : 0))
        return;
    // setAnimation runs update, and so one solid step, before the cells are marked. makeSolid
    // comes before dropUnsupported, so the world already sees the brick's cells as solid.
    setAnimation(STATE_SOLID, "switchbrick_solid", 0, false);
    makeSolid();
    world->dropUnsupported();
}

bool SwitchBrick::update() {
    switch (state) {
    case STATE_SOLID:
        stepAnimation(false, false);
        break;
    case STATE_TRANSPARENT:
        updateTransparent();
        break;
    case STATE_LEFT_RIGHT:
    case STATE_RIGHT_LEFT:
        // A finished non-looping switch animation leaves frameIndex at frameCount, which ends the
        // move.
        if (frameIndex < frameCount)
            stepAnimation(false, false);
        else if (isSupported())
            setAnimation(STATE_TRANSPARENT, "switchbrick_transparent", 0, false);
        else
            setAnimation(STATE_FALL, "switchbrick_fall", 0, false);
        break;
    case STATE_FALL:
        if (isSupported())
            setAnimation(STATE_TRANSPARENT, "switchbrick_transparent", 0, false);
        else
            stepAnimation(false, false);
        break;
    default:
        break;
    }
    // Never asks its container to delete it.
    return false;
}

void SwitchBrick::saveState(progress::SavePointPtr& savePoint) {
    Sprite::saveState(savePoint);
    if (savePoint && savePoint->isWriting()) {
        // Two single bytes follow the sprite block; loadState reads them only after that block has
        // loaded.
        savePoint->write(&savedAttribute0, 1);
        savePoint->write(&savedAttribute1, 1);
    }
}

bool SwitchBrick::loadState(progress::SavePointPtr& savePoint) {
    if (!Sprite::loadState(savePoint))
        return false;
    savePoint->read(&savedAttribute0, 1);
    savePoint->read(&savedAttribute1, 1);
    return true;
}

} // namespace pibwren::sprites
