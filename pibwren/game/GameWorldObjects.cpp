// The game world's side of the level's objects: attribute cells by pixel,
// falling blocks, crates and bridges being built, ghost traps filled, eggs
// taken, Pib caught, and the per-frame update of the objects in play.
#include <algorithm>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"

namespace pibwren::game {

namespace {
constexpr s32 RUMBLE_BUILD_BRIDGE = 4;
}

bool GameWorld::isCellInside(s32 column, s32 row) const {
    const levels::AttributeLayer* layer = level ? level->getAttributeLayer() : nullptr;
    return layer && column >= 0 && row >= 0 && column < layer->width && row < layer->height &&
           size_t(row) * size_t(layer->width) + size_t(column) < layer->data.size();
}

u8 GameWorld::getCellAttribute(s32 column, s32 row) const {
    if (!isCellInside(column, row))
        return 0;
    const levels::AttributeLayer* layer = level->getAttributeLayer();
    return layer->data[size_t(row) * size_t(layer->width) + size_t(column)];
}

void GameWorld::setCellAttribute(s32 column, s32 row, u8 value) {
    if (!isCellInside(column, row))
        return;
    levels::AttributeLayer* layer = level->getAttributeLayer();
    layer->data[size_t(row) * size_t(layer->width) + size_t(column)] = value;
}

u8 GameWorld::setAttribute(s32 x, s32 y, u8 value) {
    const u8 previous = getAttribute(x, y);
    if (x >= 0 && y >= 0)
        setCellAttribute(x / CELL, y / CELL, value);
    return previous;
}

void GameWorld::clearEggMark(s32 x, s32 y) {
    if (x >= 0 && y >= 0 && isCellInside(x / CELL, y / CELL))
        setAttribute(x, y, u8(getAttribute(x, y) & ~levels::ATTR_EGG));
}

bool GameWorld::isBelowLevel(s32 row) const {
    const levels::AttributeLayer* layer = level ? level->getAttributeLayer() : nullptr;
    return layer && row >= layer->height;
}

bool GameWorld::carriesBlock(s32 column, s32 row, const sprites::Sprite* exclude) const {
    if (isBelowLevel(row))
        return true;
    const u8 attribute = getCellAttribute(column, row);
    const u8 terrain = attribute & levels::ATTR_TERRAIN_MASK;
    if (terrain == levels::ATTR_SOLID || terrain == levels::ATTR_LADDER ||
        (attribute & (levels::ATTR_EGG | levels::ATTR_TRAP)) != 0)
        return true;
    if (const sprites::SwitchBrick* brick = switchBrickAt(column, row, exclude))
        if (brick->state == sprites::SwitchBrick::STATE_SOLID || brick->state == sprites::SwitchBrick::STATE_TRANSPARENT)
            return true;
    if (const sprites::CrateSprite* crate = crateAt(column, row, exclude))
        if (crate->state == sprites::CrateSprite::STATE_SOLID || crate->state == sprites::CrateSprite::STATE_TRANSPARENT)
            return true;
    return false;
}

bool GameWorld::isBoxOccupied(s32 x, s32 y, s32 w, s32 h, s32 monsterTop) const {
    for (const sprites::MonsterSprite* monster : monsters.sprites)
        if (monster->x < x + w && monster->x + 64 > x && monster->y + monsterTop < y + h && monster->y + 64 > y)
            return true;
    return hero->x < x + w && hero->x + 64 > x && hero->y < y + h && hero->y + 64 > y;
}

void GameWorld::dropUnsupported() {
    for (sprites::SwitchBrick* brick : switchBricks.sprites)
        if (brick->state == sprites::SwitchBrick::STATE_SOLID && !brick->isSupported()) {
            brick->restoreAttributes();
            brick->setAnimation(sprites::SwitchBrick::STATE_FALL, "switchbrick_fall", 0, false);
        }
    if (placeableCrate->state != sprites::CrateSprite::STATE_INACTIVE)
        return;
    for (sprites::CrateSprite* crate : crates.sprites)
        if (!crate->isLanded()) {
            crate->clearCells();
            crate->setAnimation(sprites::CrateSprite::STATE_FALL, "crate_fall", 0, false);
        }
}

void GameWorld::onCrateBuilt(sprites::CrateSprite* crate) {
    if (crate != placeableCrate.get())
        return;
    crates.add(crate->clone());
    placeableCrate->setAnimation(sprites::CrateSprite::STATE_INACTIVE, "crate_inactive", 0, false);
}

void GameWorld::buildBridge(s32 row, s32 column, s32 x, s32 y) {
    setCellAttribute(column, row, levels::ATTR_SOLID);
    setCellAttribute(column + 1, row, levels::ATTR_SOLID);
    playSoundCue(audio::CUE_BRIDGE_BUILDER);
    ++achievements::getLevelCounters().bridgesBuilt;
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance())
        rumble->start(RUMBLE_BUILD_BRIDGE);
    for (s32 px : {x, x + CELL}) {
        auto piece = std::make_unique<sprites::BridgeBuilder>(this);
        piece->x = px;
        piece->y = y;
        piece->visible = true;
        bridges.add(piece.release());
    }
}

void GameWorld::placeBridgeTile(s32 x, s32 y) {
    setGroundTile(x, y);
    for (gamelayers::TileLayer* tiles : tileLayers)
        tiles->markAnimationsDirty();
}

u8 GameWorld::setGroundTile(s32 x, s32 y) {
    levels::TileLayerData* layer = getGroundLayer();
    if (!layer || x < 0 || y < 0 || x / CELL >= layer->width || y / CELL >= layer->height)
        return 0;
    u8& tile = layer->data[size_t(y / CELL) * size_t(layer->width) + size_t(x / CELL)];
    const u8 previous = tile;
    tile = 1;
    for (gamelayers::TileLayer* tiles : tileLayers)
        tiles->rebuildQuads();
    return previous;
}

void GameWorld::fillGhostTrap(s32 x, s32 y) {
    if (getAttribute(x, y) == 0)
        return;
    setAttribute(x, y, 0);
    removeGhostTrapEffect(x / CELL * CELL, y / CELL * CELL);
    if (!level)
        return;
    const s32 last = std::min(groundLayerIndex2, s32(level->tileLayers.size()) - 1);
    for (s32 i = groundLayerIndex; i <= last; ++i) {
        levels::TileLayerData* layer = level->getTileLayer(i);
        if (layer && x / CELL < layer->width && y / CELL < layer->height)
            layer->data[size_t(y / CELL) * size_t(layer->width) + size_t(x / CELL)] = 96;
    }
    for (gamelayers::TileLayer* tiles : tileLayers)
        tiles->rebuildQuads();
}

void GameWorld::hideHudForEnd() {
    zoomAllowed = false;
    pointerOnPlayfield = false;
    pathReplanCountdown = -1;
    scrollReturnTimer = 0;
    for (hud::HudButton* button : {pauseButton.get(), rewindButton.get(), rewindForwardButton.get(),
                                   rewindCancelButton.get(), rewindAcceptButton.get()})
        if (button)
            button->hide();
    rewindEnabled = false;
}

void GameWorld::onEggTaken() {
    eggsLeft = std::max(eggsLeft - 1, 0);
    achievements::countEggCollected();
    if (eggsLeft == 0)
        hideHudForEnd();
    if (!isCutScene())
        eggCounter->setPhase(sprites::EggCounter::PHASE_FADE_IN);
    playSoundCue(isHiddenLevel ? audio::CUE_GRAB_EGG_GLADOS : audio::CUE_GRAB_EGG);
}

void GameWorld::updateObjects() {
    hero->update();
    monsters.update();
    bridges.update();
    bullet->update();
    switchBricks.update();
    placeableCrate->update();
    crates.update();
}

} // namespace pibwren::game
