/*
 * A crate's life is driven by the state switch in update. The build animation plays with a cue at
 * its start, then the fall animation runs until isLanded finds support. updateTransparent then
 * waits for the area to clear before writing solid attributes into the four cells and telling the
 * game world. clearCells opens those cells again, clone copies a crate together with its wait
 * counter, and the counter is saved and loaded after the base sprite fields.
 */
#include "pibwren/sprites/CrateSprite.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/sprites/Cell.h"
#include "pibwren/utils/Paths.h"

namespace pibwren::sprites {

CrateSprite::CrateSprite(game::GameWorld* world_) : world(world_) { loadAnimations(); }

void CrateSprite::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    setAnimationSet(cache ? cache->getAnimationSet(utils::getAnimDataPath() + "misc/crate.anim") : nullptr);
}

void CrateSprite::render(s32 alpha) {
    if (state != STATE_INACTIVE)
        Sprite::render(alpha);
}

void CrateSprite::renderAt(s32 px, s32 py, s32 alpha) {
    if (state != STATE_INACTIVE)
        Sprite::renderAt(px, py, alpha);
}

CrateSprite* CrateSprite::clone() {
    auto* copy = new CrateSprite(world);
    copyTo(*copy);
    // The wait counter is copied here in addition to what copyTo copies.
    copy->transparentFrames = transparentFrames;
    return copy;
}

qx::math::PointRect CrateSprite::getSheetBounds() {
    const SpriteSheet& sheet = drawingSheet();
    // Unlike the fixed 64 x 64 of getPixelBounds, this uses the frame size of the sheet being
    // drawn.
    return {x, y, sheet.frameWidth, sheet.frameHeight};
}

qx::math::PointRect CrateSprite::getTileBounds() { return {x / CELL, y / CELL, 2, 2}; }

qx::math::PointRect CrateSprite::getPixelBounds() { return {x, y, 64, 64}; }

void CrateSprite::clearCells() {
    if (x < 0 || y < 0)
        return;
    for (s32 dy = 0; dy < 2; ++dy)
        for (s32 dx = 0; dx < 2; ++dx)
            world->setCellAttribute(x / CELL + dx, y / CELL + dy, levels::ATTR_OPEN);
}

bool CrateSprite::isLanded() {
    if (y % CELL != 0 || x < 0)
        return false;
    // Only a crate resting on a cell boundary can land; with y = 96 it covers rows 3 and 4, so row
    // 5 is tested below both of its columns.
    const s32 row = y / CELL + 2;
    return world->carriesBlock(x / CELL, row, this) || world->carriesBlock(x / CELL + 1, row, this);
}

void CrateSprite::updateTransparent() {
    stepAnimation(false, false);
    // Each update while occupied counts up; at 90 the crate turns solid even if something still
    // overlaps it.
    if (transparentFrames < MAX_TRANSPARENT_FRAMES) {
        ++transparentFrames;
        // Outside the sewer only a monster's lower half keeps a crate open.
        if (world->isBoxOccupied(x, y, 64, 64, world->levelId.world == 3 ? 0 : CELL))
            return;
    }
    transparentFrames = 0;
    setAnimation(STATE_SOLID, "crate_solid", 0, false);
    // The cells are made solid before onCrateBuilt and dropUnsupported run, so those calls already
    // find the solid cells.
    if (x >= 0 && y >= 0)
        for (s32 dy = 0; dy < 2; ++dy)
            for (s32 dx = 0; dx < 2; ++dx)
                world->setCellAttribute(x / CELL + dx, y / CELL + dy, levels::ATTR_SOLID);
    world->onCrateBuilt(this);
    world->dropUnsupported();
}

bool CrateSprite::update() {
    switch (state) {
    case STATE_SOLID:
        stepAnimation(false, false);
        break;
    case STATE_BUILD:
        if (frameIndex < frameCount) {
            // The creation cue plays only at the build animation's start.
            if (isAtAnimationStart())
                world->playSoundCue(audio::CUE_CRATE_CREATE);
            stepAnimation(false, false);
        } else {
            setAnimation(STATE_FALL, "crate_fall", 0, false);
        }
        break;
    case STATE_FALL:
        if (isLanded()) {
            // The update on which the crate lands changes state without stepping the fall
            // animation.
            setAnimation(STATE_TRANSPARENT, "crate_transparent", 0, false);
            world->playSoundCue(world->levelId.world == 3 ? audio::CUE_CRATE_FALL_SEWER : audio::CUE_CRATE_FALL);
        } else {
            stepAnimation(false, false);
        }
        break;
    case STATE_TRANSPARENT:
        updateTransparent();
        break;
    default:
        break;
    }
    return false;
}

void CrateSprite::saveState(progress::SavePointPtr& savePoint) {
    Sprite::saveState(savePoint);
    // The counter follows the base fields and is written only to a writing save point; loadState
    // reads it back in the same order.
    if (savePoint && savePoint->isWriting())
        savePoint->write(&transparentFrames, sizeof(transparentFrames));
}

bool CrateSprite::loadState(progress::SavePointPtr& savePoint) {
    if (!Sprite::loadState(savePoint))
        return false;
    savePoint->read(&transparentFrames, sizeof(transparentFrames));
    return true;
}

} // namespace pibwren::sprites
