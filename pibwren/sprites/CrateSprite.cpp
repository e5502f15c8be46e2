#include "pibwren/sprites/CrateSprite.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/utils/Paths.h"

namespace pibwren::sprites {

namespace {

constexpr s32 CELL = 32;

bool carries(u8 attribute) {
    const u8 terrain = attribute & levels::ATTR_TERRAIN_MASK;
    return terrain == levels::ATTR_SOLID || terrain == levels::ATTR_LADDER ||
           (attribute & (levels::ATTR_EGG | levels::ATTR_TRAP)) != 0;
}

} // namespace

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
    copy->transparentFrames = transparentFrames;
    return copy;
}

qx::math::PointRect CrateSprite::getSheetBounds() {
    const SpriteSheet& sheet = drawingSheet();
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
    if (y % CELL != 0)
        return false;
    const s32 row = y / CELL + 2;
    if (world->isBelowLevel(row))
        return true;
    for (s32 column : {x / CELL, x / CELL + 1}) {
        if (x >= 0 && carries(world->getCellAttribute(column, row)))
            return true;
        if (const SwitchBrick* brick = world->switchBrickAt(column, row, nullptr))
            if (brick->state == SwitchBrick::STATE_SOLID || brick->state == SwitchBrick::STATE_TRANSPARENT)
                return true;
        if (const CrateSprite* crate = world->crateAt(column, row, this))
            if (crate->state == STATE_SOLID || crate->state == STATE_TRANSPARENT)
                return true;
    }
    return false;
}

void CrateSprite::updateTransparent() {
    stepAnimation(false, false);
    if (transparentFrames < MAX_TRANSPARENT_FRAMES) {
        ++transparentFrames;
        const s32 k = world->levelId.world == 3 ? 0 : CELL;
        for (const auto& monster : world->monsters)
            if (monster->x < x + 64 && monster->x + 64 > x && monster->y + k < y + 64 && monster->y + 64 > y)
                return;
        const PibSprite& pib = *world->hero;
        if (pib.x < x + 64 && pib.x + 64 > x && pib.y < y + 64 && pib.y + 64 > y)
            return;
    }
    transparentFrames = 0;
    setAnimation(STATE_SOLID, "crate_solid", 0, false);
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
            if (isAtAnimationStart())
                world->playSoundCue(audio::CUE_CRATE_CREATE);
            stepAnimation(false, false);
        } else {
            setAnimation(STATE_FALL, "crate_fall", 0, false);
        }
        break;
    case STATE_FALL:
        if (isLanded()) {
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
