// The game world's side of the level's objects: attribute cells by cell,
// what carries a falling block, overlaps, and the per-frame update of the
// objects in play.
#include <algorithm>

#include "pibwren/game/GameWorld.h"

namespace pibwren::game {

// A cell counts as inside only when a level with an attribute layer exists, both coordinates lie
// within the layer's width and height, and the row-major index also falls within the data vector.
// For example, width 10, column 3 and row 2 give index 23.
bool GameWorld::isCellInside(s32 column, s32 row) const {
    const levels::AttributeLayer* layer = level ? level->getAttributeLayer() : nullptr;
    return layer && column >= 0 && row >= 0 && column < layer->width && row < layer->height &&
           size_t(row) * size_t(layer->width) + size_t(column) < layer->data.size();
}

// Cells outside the layer, or any cell when no level is loaded, read as 0 rather than failing.
u8 GameWorld::getCellAttribute(s32 column, s32 row) const {
    if (!isCellInside(column, row))
        return 0;
    const levels::AttributeLayer* layer = level->getAttributeLayer();
    return layer->data[size_t(row) * size_t(layer->width) + size_t(column)];
}

// Writes to cells outside the layer, or with no level, are silently dropped.
void GameWorld::setCellAttribute(s32 column, s32 row, u8 value) {
    if (!isCellInside(column, row))
        return;
    levels::AttributeLayer* layer = level->getAttributeLayer();
    layer->data[size_t(row) * size_t(layer->width) + size_t(column)] = value;
}

// Only rows at or past the layer's height count as below. Negative rows, or having no level, give
// false.
bool GameWorld::isBelowLevel(s32 row) const {
    const levels::AttributeLayer* layer = level ? level->getAttributeLayer() : nullptr;
    return layer && row >= layer->height;
}

// A block is carried below the level, by solid or ladder terrain, by egg or trap bits, or by a
// switch brick or crate in its solid or transparent state. The exclude sprite is passed to both
// object lookups.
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

// Monsters and the hero are taken as 64-pixel squares, and monsterTop moves only the monsters' top
// edge down. The comparisons are strict, so boxes that only touch do not count: a monster at x 0
// and a box at x 64 gives 64 > 64, which is false.
bool GameWorld::isBoxOccupied(s32 x, s32 y, s32 w, s32 h, s32 monsterTop) const {
    for (const sprites::MonsterSprite* monster : monsters.sprites)
        if (monster->x < x + w && monster->x + 64 > x && monster->y + monsterTop < y + h && monster->y + 64 > y)
            return true;
    return hero->x < x + w && hero->x + 64 > x && hero->y < y + h && hero->y + 64 > y;
}

// The updates run in this fixed order, so each later group sees what the earlier ones changed this
// frame.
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
