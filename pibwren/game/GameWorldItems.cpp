// The item rules of the game world: attribute cells by pixel, choosing an
// item (next/previous, item keys, the pointer), using it, and the cells,
// tiles and sprites the items change.
#include <algorithm>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/progress/Profiles.h"
#include "qx/engine/renderer/Renderer.h"

namespace pibwren::game {

namespace {

using sprites::ItemSprite;
using sprites::PibSprite;

// freeForCrate tests for this byte before it looks at the terrain bits, so a cell read beyond the
// grid counts as blocked whatever those bits would say.
constexpr u8 OUTSIDE = 0xFF; // what a bridge or crate check reads beyond the grid: never free
// setGroundTile writes this tile into the ground layer where a bridge piece lands.
constexpr u8 BRIDGE_TILE = 1;
// fillGhostTrap writes this tile into every tile layer from groundLayerIndex to groundLayerIndex2
// once a dug trap is closed.
constexpr u8 FILLED_TRAP_TILE = 96;

// Both ends count: inRange(7, 2, 7) and inRange(2, 2, 7) are true.
bool inRange(s32 v, s32 lo, s32 hi) { return v >= lo && v <= hi; }
// States 2 to 7 take in every state that facingLeft or facingRight accepts, so the bubble and the
// shower curtain start from any of those.
bool standingOrWalking(s32 s) { return inRange(s, 2, 7); }
// The crate creator, the brick switch, the freeze gun and the sucker pick their side from these
// two tests; a state that is neither gets the not-usable feedback.
bool facingLeft(s32 s) { return s == 2 || s == 6; }
bool facingRight(s32 s) { return s == 3 || s == 7; }

// The hero states the item rules ask for: a crate, the teleport, a ghost
// trap, the bubble and the shower curtain.
bool isItemState(s32 s) { return s == 38 || s == 39 || s == 42 || s == 50 || s == 53 || s == 62; }

// Pib has still to act on an item used before (he walks on to the grid or
// turns first). A new press must neither cancel that nor pay a second time:
// a ghost trap or a crate is paid for when it is asked for.
bool itemActionLinedUp(const PibSprite& hero) {
    // Both slots are checked because the items fill them differently: the crate creator, the
    // bubble and the shower curtain go through queueState, while the ghost trap sets a pending
    // state.
    return isItemState(hero.queuedState) || isItemState(hero.pendingState);
}

// Whether a crate may stand in a cell of that byte.
bool freeForCrate(u8 value) {
    // Only the terrain bits decide open or ladder; the egg and trap bits are tested apart below.
    const u8 terrain = value & levels::ATTR_TERRAIN_MASK;
    // The egg test masks both bits, so an egg mark blocks a crate only when the trap bit is clear.
    // Open terrain with ATTR_EGG alone is refused; open terrain with ATTR_EGG and ATTR_TRAP both
    // set passes.
    return value != OUTSIDE && (terrain == levels::ATTR_OPEN || terrain == levels::ATTR_LADDER) &&
           (value & (levels::ATTR_EGG | levels::ATTR_TRAP)) != levels::ATTR_EGG;
}

// The item kind an item key names in a world (-1: none).
s32 itemOfKey(s32 key, s32 world) {
    // Keys 0 to 5 stand for the six bar slots. Only keys 2 and 5 depend on the world. Key 5 in
    // world 4 gives the bubble, in world 5 the shower curtain, and in worlds 1 to 3 gives -1, so
    // that key selects nothing there.
    switch (key) {
    case 0: return sprites::ITEM_BRIDGE_BUILDER;
    case 1: return sprites::ITEM_TELEPORT;
    case 2:
        switch (world) {
        case 1: case 5: return sprites::ITEM_EGGZOOKA;
        case 2: return sprites::ITEM_GHOST_TRAP;
        case 3: return sprites::ITEM_SUCKER;
        case 4: return sprites::ITEM_BUBZOOKA;
        default: return sprites::ITEM_BRIDGE_BUILDER;
        }
    case 3: return sprites::ITEM_BRICK_SWITCH;
    case 4: return sprites::ITEM_CRATE_CREATOR;
    case 5:
        switch (world) {
        case 1: case 2: case 3: return -1;
        case 5: return sprites::ITEM_SHOWER_CURTAIN;
        default: return sprites::ITEM_BUBBLE;
        }
    default: return -1;
    }
}

// Rounds a pixel coordinate to the nearest cell edge (a remainder above 15 rounds up).
s32 roundToCell(s32 v) { return (v + 16) / GameWorld::CELL * GameWorld::CELL; }

} // namespace

// ------------------------------------------------------------------ attribute cells

u8 GameWorld::getAttribute(s32 x, s32 y) const {
    // Without a level or attribute layer, and for negative coordinates, the result is 0, the byte
    // the bridge checks take for open; so those callers test isCellInside first and substitute
    // OUTSIDE.
    const levels::AttributeLayer* layer = level ? level->attributes.get() : nullptr;
    if (!layer || x < 0 || y < 0)
        return 0;
    // Bounded by the grid's width and height: the right edge must not read the next row.
    return layer->get(x / CELL, y / CELL);
}

// Returns the byte that was replaced. A refused write also returns 0, so a caller cannot tell a
// refused write from a cell that held 0.
u8 GameWorld::setAttribute(s32 x, s32 y, u8 value) {
    levels::AttributeLayer* layer = level ? level->attributes.get() : nullptr;
    if (!layer || x < 0 || y < 0)
        return 0;
    const s32 column = x / CELL, row = y / CELL;
    // Row-major layout: row r, column c lives at r * width + c, computed in size_t.
    const size_t index = size_t(row) * size_t(layer->width) + size_t(column);
    // The column test is needed besides the index test: a column past the right edge still gives
    // an index inside the data, but that index lands in the next row.
    if (column >= layer->width || row >= layer->height || index >= layer->data.size())
        return 0;
    const u8 previous = layer->data[index];
    layer->data[index] = value;
    return previous;
}

// Read-modify-write: only the egg bit is cleared and the other bits of the cell stay as they were.
void GameWorld::clearEggMark(s32 x, s32 y) { setAttribute(x, y, u8(getAttribute(x, y) & ~levels::ATTR_EGG)); }

// Sets the trap bit and keeps the terrain bits; fillGhostTrap later looks for exactly this bit.
void GameWorld::setTrapMark(s32 x, s32 y) { setAttribute(x, y, u8(getAttribute(x, y) | levels::ATTR_TRAP)); }

// ------------------------------------------------------------------ choosing an item

void GameWorld::handleItemInput() {
    // With no available item, no key, button or pointer input is read for items at all.
    if (availableItemCount == 0 || items.sprites.empty())
        return;
    const s32 s = hero->state;
    // Next/previous and pointer selection run only in these hero states. The freeze gun sets 36/37
    // and the brick switch sets 40/41, so switching stays open while those play out.
    const bool stateAllowsSwitch = s < 34 || s > 64 || s == 36 || s == 37 || s == 40 || s == 41 || s == 60;
    // Cycling or clicking to another item needs a second available item; an item key can still
    // fire use with one.
    const bool switchAllowed = stateAllowsSwitch && availableItemCount > 1;
    const s32 n = s32(items.sprites.size());
    bool changed = false;

    // Walks cyclically from the current index and stops at the first usable item. It makes at most
    // n tries, so when none is usable the selection stays. Example: n = 6, selectedItem = 0, delta
    // = -1 gives ((0 - 1) % 6 + 6) % 6 = 5. From -1 with delta 1 it reaches 0.
    auto step = [&](s32 delta) {
        s32 index = selectedItem;
        for (s32 tries = 0; tries < n; ++tries) {
            index = ((index + delta) % n + n) % n;
            if (items.sprites[size_t(index)]->isUsable()) {
                selectedItem = index;
                changed = true;
                return;
            }
        }
    };
    // If next and previous are both pressed in one frame, both steps run, one after the other.
    if (switchAllowed) {
        if (input.next.pressed)
            step(1);
        if (input.previous.pressed)
            step(-1);
    }

    // An item key selects its item and uses it.
    s32 named = -1;
    const qx::input::Button* key = nullptr;
    // When switching is allowed and use is not already held, the lowest held key of the six wins.
    // Otherwise only the keys that end a running teleport, bubble, curtain or world-3 sucker state
    // are read.
    if (stateAllowsSwitch && !input.use.down) {
        for (s32 k = 0; k < 6 && !key; ++k)
            if (input.items[k].down) {
                key = &input.items[k];
                named = itemOfKey(k, levelId.world);
            }
    } else if (input.items[1].down && hero->isTeleporting()) {
        key = &input.items[1];
        named = sprites::ITEM_TELEPORT;
    } else if (input.items[5].down && hero->isInBubble()) {
        key = &input.items[5];
        named = sprites::ITEM_BUBBLE;
    } else if (input.items[5].down && hero->isCloaked()) {
        key = &input.items[5];
        named = sprites::ITEM_SHOWER_CURTAIN;
    } else if (levelId.world == 3 && input.items[2].down && (s == 51 || s == 52)) {
        key = &input.items[2];
        named = sprites::ITEM_SUCKER;
    }
    // Copying the key's button into use makes the rest of this method, and useSelectedItem, treat
    // the key exactly like the use button. When switching is not allowed, the selection is left as
    // it is and only use takes the key's state.
    if (key && named >= 0)
        for (s32 i = 0; i < n; ++i) {
            const ItemSprite& item = *items.sprites[size_t(i)];
            if (item.type != named || !item.isUsable())
                continue;
            if (switchAllowed && i != selectedItem) {
                selectedItem = i;
                changed = true;
            }
            input.use = *key;
        }

    // The pointer is read only when no key or button has already set use down. Hover is then
    // recomputed for every icon: the one under the pointer gets true and the others false.
    if (!input.use.down)
        for (s32 i = 0; i < n; ++i) {
            ItemSprite& item = *items.sprites[size_t(i)];
            const bool over = input.pointer.inside && item.isUsable() && item.containsPoint(input.pointer.x, input.pointer.y);
            if (over) {
                if (input.click.pressed && switchAllowed && i != selectedItem) {
                    selectedItem = i;
                    changed = true;
                }
                input.use = input.click;
            }
            item.setHovered(over);
        }

    // Runs once per frame however many of the paths above changed the index, so the switch sound
    // plays once.
    if (changed) {
        selectItem();
        playSoundCue(audio::CUE_ITEM_SWITCH);
        if (selectedItemSprite)
            showIconPress(*selectedItemSprite);
    }

    // Inside the bubble or the curtain, use works only with that same item, and there it asks Pib
    // to leave the state. Any other item just shows the not-usable feedback.
    const bool inBubble = hero->isInBubble(), cloaked = hero->isCloaked();
    ItemSprite* selected = getSelectedItemSprite();
    if (input.use.pressed && selected && selected->isUsable()) {
        if ((inBubble && selected->type != sprites::ITEM_BUBBLE) ||
            (cloaked && selected->type != sprites::ITEM_SHOWER_CURTAIN)) {
            selected->showNotUsable();
        } else {
            clearPath();
            if ((inBubble && selected->type == sprites::ITEM_BUBBLE) ||
                (cloaked && selected->type == sprites::ITEM_SHOWER_CURTAIN))
                hero->disableRequest = true;
        }
    }
    // Cancel ends the bubble or curtain too, unless use was pressed in the same frame; that press
    // has already been handled above.
    if (input.cancel.pressed && !input.use.pressed && (inBubble || cloaked))
        hero->disableRequest = true;
}

// Deselects the previous sprite first, so at most one icon shows as selected. When selectedItem
// names no sprite, the pointer becomes null and the hero's item set keeps its last value.
void GameWorld::selectItem() {
    if (selectedItemSprite)
        selectedItemSprite->setSelected(false);
    selectedItemSprite = getSelectedItemSprite();
    if (!selectedItemSprite)
        return;
    selectedItemSprite->setSelected(true);
    const s32 type = selectedItemSprite->type;
    // Set 2 for either zooka, 1 for the sucker and 0 for every other item.
    hero->setItemSet(type == sprites::ITEM_BUBZOOKA || type == sprites::ITEM_EGGZOOKA ? 2
                     : type == sprites::ITEM_SUCKER                                   ? 1
                                                                                      : 0);
}

// The press effect is played at the centre of the icon's bounds.
void GameWorld::showIconPress(ItemSprite& item) {
    const qx::math::PointRect bounds = item.getBounds();
    playLevelEffectAt("icon_press", bounds.position.x + bounds.width / 2, bounds.position.y + bounds.height / 2);
}

void GameWorld::layoutItemBar() {
    eggCounter->layout();
    const s32 n = s32(items.sprites.size());
    for (s32 i = 0; i < n; ++i) {
        // Icons are 72 px apart and the bar is n * 72 - 32 px wide, centred on the screen. For n =
        // 6 on a 1280-wide screen the width is 400, so the icons start at x = 640 - 200 = 440 and
        // the last one sits at 800. All icons sit 80 px above the bottom.
        items.sprites[size_t(i)]->barX = screenWidth() / 2 - (n * 72 - 32) / 2 + i * 72;
        items.sprites[size_t(i)]->barY = screenHeight() - 80;
    }
}

// ------------------------------------------------------------------ using it

void GameWorld::useSelectedItem() {
    ItemSprite* item = getSelectedItemSprite();
    if (!item)
        return;
    // The icon's pressed look follows the held use button every frame, even when the press is
    // refused below.
    item->setPressed(input.use.down);
    if (hero->isDeadOrCompleting() || !item->isUsable() || !input.use.down)
        return;
    // Only a fresh press resets the idle counter; holding use does not.
    if (input.use.pressed)
        hero->idleCounter = 0;
    if (itemActionLinedUp(*hero))
        return; // busy with the last item: this press is ignored
    // The empty-item feedback shows only on the frame use is pressed, so holding use does not
    // repeat it.
    if (item->count <= 0) {
        if (input.use.pressed)
            item->showNotUsable();
        return;
    }
    // The sucker runs every frame use is held, while every other item below acts only on the frame
    // use is first pressed.
    if (item->type == sprites::ITEM_SUCKER) {
        scrollReturnTimer = 0;
        useSucker(*item);
        return;
    }
    if (!input.use.pressed)
        return;
    // Clears any queued or pending state before the new item acts; itemActionLinedUp has already
    // confirmed that neither holds an item state.
    hero->pendingState = -1;
    hero->queuedState = -1;
    // The camera returns to Pib for every item that acts but the bubble and a
    // teleport that fails; looking does nothing, so the view stays.
    if (item->type != sprites::ITEM_LOOK && item->type != sprites::ITEM_BUBBLE &&
        item->type != sprites::ITEM_TELEPORT)
        scrollReturnTimer = 0;
    switch (item->type) {
    case sprites::ITEM_SHOWER_CURTAIN: useShowerCurtain(*item); break;
    case sprites::ITEM_BUBBLE: useBubble(*item); break;
    case sprites::ITEM_CRATE_CREATOR: useCrateCreator(*item); break;
    case sprites::ITEM_BRICK_SWITCH: useBrickSwitch(*item); break;
    case sprites::ITEM_BRIDGE_BUILDER: useBridgeBuilder(*item); break;
    case sprites::ITEM_TELEPORT: useTeleport(*item); break;
    case sprites::ITEM_BUBZOOKA:
    case sprites::ITEM_EGGZOOKA: useFreezeGun(*item); break;
    case sprites::ITEM_GHOST_TRAP: useGhostTrap(*item); break;
    default: break; // looking needs no rule
    }
}

// The curtain starts only from states 2 to 7. While Pib is already cloaked a second press gives no
// feedback here, because handleItemInput turns that press into a disable request.
void GameWorld::useShowerCurtain(ItemSprite& item) {
    const s32 s = hero->state;
    if (standingOrWalking(s)) {
        hero->queueState(62);
        showIconPress(item);
    } else if (!hero->isCloaked()) {
        item.showNotUsable();
    }
}

// States 55 to 59 get no feedback either, like the cloaked case above.
void GameWorld::useBubble(ItemSprite& item) {
    const s32 s = hero->state;
    if (standingOrWalking(s)) {
        hero->queueState(53);
        showIconPress(item);
    } else if (!inRange(s, 55, 59)) {
        item.showNotUsable();
    }
}

// useSelectedItem leaves scrollReturnTimer alone for the teleport, so the camera goes back to Pib
// only on this accepted branch.
void GameWorld::useTeleport(ItemSprite& item) {
    const s32 s = hero->state;
    if (s == 0 || inRange(s, 2, 7) || inRange(s, 11, 24) || inRange(s, 31, 33) || s == 61) {
        // The count is taken by Pib's teleport states.
        hero->askForTeleport();
        scrollReturnTimer = 0;
        showIconPress(item);
    } else if (!hero->isTeleporting()) {
        item.showNotUsable();
    }
}

// Only one crate can be built at a time; a press during a build is dropped with no feedback.
void GameWorld::useCrateCreator(ItemSprite& item) {
    if (placeableCrate->state != sprites::CrateSprite::STATE_INACTIVE)
        return; // the previous crate is still being built
    const s32 s = hero->state;
    // canPlaceCrate draws its own blocked-cell markers, so the else branch adds only the icon
    // feedback.
    if (facingLeft(s) || facingRight(s)) {
        const bool left = facingLeft(s);
        if (canPlaceCrate(left)) {
            hero->queueState(left ? 38 : 39);
            item.showUsed();
            showIconPress(item);
        } else {
            item.showNotUsable();
        }
        return;
    }
    showCantPlace(hero->y + 16, hero->x + 16, 2, 2);
    item.showNotUsable();
}

// Needs Pib to face a side and a brick on that side; each refusal marks the cells that were
// checked.
void GameWorld::useBrickSwitch(ItemSprite& item) {
    const s32 s = hero->state;
    if (!facingLeft(s) && !facingRight(s)) {
        showCantPlace(hero->y + 16, hero->x + 32, 1, 2);
        item.showNotUsable();
        return;
    }
    const bool left = facingLeft(s);
    sprites::SwitchBrick* brick = left ? switchBrickLeftOfPib() : switchBrickRightOfPib();
    if (!brick) {
        showCantPlace(hero->y + 16, left ? hero->x - 16 : hero->x + 80, 1, 2);
        item.showNotUsable();
        return;
    }
    if (left)
        brick->setAnimation(sprites::SwitchBrick::STATE_LEFT_RIGHT, "switchbrick_leftright", 0, false);
    else
        brick->setAnimation(sprites::SwitchBrick::STATE_RIGHT_LEFT, "switchbrick_rightleft", 0, false);
    // Pib is snapped to the grid before his switch animation starts when he was in state 6 or 7
    // with a snap pending.
    if (hero->snapPending && (s == 6 || s == 7)) {
        hero->snapToGrid();
        hero->snapPending = false;
    }
    if (left)
        hero->setAnimation(40, "pib_switchbrickleftright", 0, false);
    else
        hero->setAnimation(41, "pib_switchbrickrightleft", 0, false);
    item.showUsed();
    showIconPress(item);
    playSoundCue(audio::CUE_BRICK_SWITCH);
    startRumble(RUMBLE_BRICK_SWITCH);
}

// The left and right state lists pick the side of the bridge. Any other state marks the two cells
// below Pib's feet as blocked.
void GameWorld::useBridgeBuilder(ItemSprite& item) {
    const s32 s = hero->state;
    if (s == 2 || s == 6 || s == 11 || s == 12 || s == 13 || s == 32) {
        buildBridgeLeft(item);
    } else if (s == 3 || s == 7 || s == 14 || s == 15 || s == 16 || s == 31) {
        buildBridgeRight(item);
    } else {
        showCantPlace(hero->y + 80, hero->x + 16, 2, 1);
        item.showNotUsable();
    }
}

// A bridge needs two open cells in a row in the row below Pib's feet; when
// the first cell ahead is solid it starts one cell further out. Cells beyond
// the level's edges are never open, so no bridge is built outside it.
void GameWorld::buildBridgeRight(ItemSprite& item) {
    // X is the next cell edge ahead of Pib, c that column and r the row below his feet (y + 64).
    // With Pib on column 10, c = 11. If cell 11 holds any nonzero byte and cells 12 and 13 hold 0,
    // the bridge fills 12 and 13. If 11 and 12 hold 0, it fills 11 and 12. Any nonzero byte, egg
    // or trap bits included, counts as not open.
    const s32 X = roundToCell(hero->x + CELL);
    const s32 c = X / CELL, r = (hero->y + 64) / CELL;
    auto cell = [&](s32 column) { return isCellInside(column, r) ? getAttribute(column * CELL, r * CELL) : OUTSIDE; };
    const u8 a = cell(c), b = cell(c + 1), d = cell(c + 2);
    if (a != 0 && a != OUTSIDE && b == 0 && d == 0)
        buildBridge(r, c + 1, X + CELL, r * CELL);
    else if (a == 0 && b == 0)
        buildBridge(r, c, X, r * CELL);
    else {
        showCantPlace(r * CELL + 16, c * CELL + 48, 2, 1);
        item.showNotUsable();
        return;
    }
    item.showUsed();
    showIconPress(item);
}

void GameWorld::buildBridgeLeft(ItemSprite& item) {
    // The mirror of buildBridgeRight: X is rounded without the one-cell lead, and the bridge goes
    // at c-2..c-1 or c-1..c.
    const s32 X = roundToCell(hero->x);
    const s32 c = X / CELL, r = (hero->y + 64) / CELL;
    auto cell = [&](s32 column) { return isCellInside(column, r) ? getAttribute(column * CELL, r * CELL) : OUTSIDE; };
    const u8 a = cell(c), b = cell(c - 1), d = cell(c - 2);
    if (a != 0 && a != OUTSIDE && b == 0 && d == 0)
        buildBridge(r, c - 2, X - 2 * CELL, r * CELL);
    else if (a == 0 && b == 0)
        buildBridge(r, c - 1, X - CELL, r * CELL);
    else {
        showCantPlace(r * CELL + 16, c * CELL - 48, 2, 1);
        item.showNotUsable();
        return;
    }
    item.showUsed();
    showIconPress(item);
}

// One bullet at a time: while the last one is active, fire is refused. The shooting state is set
// at once, not queued.
void GameWorld::useFreezeGun(ItemSprite& item) {
    const s32 s = hero->state;
    if (bullet->state != sprites::BulletSprite::STATE_INACTIVE || (!facingLeft(s) && !facingRight(s))) {
        item.showNotUsable();
        return;
    }
    const bool left = facingLeft(s);
    bullet->fire(hero->x, hero->y, left ? sprites::BulletSprite::DIRECTION_LEFT : sprites::BulletSprite::DIRECTION_RIGHT);
    hero->setState(left ? 36 : 37);
    playSoundCue(audio::CUE_SHOT);
    startRumble(RUMBLE_FIRE_FREEZE_GUN);
    item.showUsed();
    showIconPress(item);
}

void GameWorld::useGhostTrap(ItemSprite& item) {
    const s32 s = hero->state;
    // Only states 2 to 5 and 31 to 33 can dig, and only when the hero reports room below.
    if (!(inRange(s, 2, 5) || inRange(s, 31, 33)) || !hero->canPlaceGhostTrapBelow()) {
        showCantPlace(hero->y + 80, hero->x + 16, 2, 2);
        item.showNotUsable();
        return;
    }
    item.showUsed();
    showIconPress(item);
    // A turning state first plays the turn animation with 50 pending. States 5 and 33 fall to the
    // else branch and enter the trap animation at once. The update below applies the new state in
    // this same frame.
    if (s == 2 || s == 32) {
        hero->setPendingState(50);
        hero->setAnimation(22, "pib_leftturnfront", 0, false);
    } else if (s == 3 || s == 31) {
        hero->setPendingState(50);
        hero->setAnimation(21, "pib_rightturnfront", 0, false);
    } else if (s == 4) {
        hero->setPendingState(50);
        hero->setAnimation(20, "pib_backturnfront", 0, false);
    } else {
        hero->setAnimation(50, "pib_ghosttrap", 0, false);
    }
    hero->update();
}

void GameWorld::useSucker(ItemSprite& item) {
    const s32 s = hero->state;
    if (s == 2 || s == 3) {
        // Any of the low four input flags counts as a held direction.
        if (input.flags & 0xFu)
            return; // a direction is held: Pib walks instead
        const bool left = s == 2;
        hero->setState(left ? 51 : 52);
        // The bullet starts 6 px ahead of Pib on the side he faces.
        bullet->fire(left ? hero->x - 6 : hero->x + 6, hero->y,
                     left ? sprites::BulletSprite::DIRECTION_LEFT : sprites::BulletSprite::DIRECTION_RIGHT);
        showIconPress(item);
        playSoundCue(audio::CUE_SNAIL_SUCKER);
        return;
    }
    // These states ignore the held button without feedback. Every other state gets the not-usable
    // feedback.
    if (s == 6 || s == 7 || inRange(s, 11, 16) || inRange(s, 25, 32) || inRange(s, 36, 41) || s == 51 || s == 52 ||
        s >= 62)
        return;
    item.showNotUsable(false); // holding use does not restart it
}

// ------------------------------------------------------------------ the cells the items change

bool GameWorld::canPlaceCrate(bool left) {
    // Off the grid, x is floored to a cell edge when facing left and ceiled when facing right; on
    // an edge it stays.
    s32 x = hero->x;
    if (x % CELL != 0) {
        x = x / CELL * CELL;
        if (!left)
            x += CELL;
    }
    // The crate goes 64 px ahead of Pib, a 2x2 block starting at his top row. Cells outside the
    // grid read as OUTSIDE and block it.
    const s32 c = (left ? x - 64 : x + 64) / CELL, r = hero->y / CELL;
    bool free = true;
    for (s32 dy = 0; dy < 2; ++dy)
        for (s32 dx = 0; dx < 2; ++dx) {
            const s32 column = c + dx, row = r + dy;
            free = free && freeForCrate(isCellInside(column, row) ? getAttribute(column * CELL, row * CELL) : OUTSIDE);
        }
    if (!free)
        showCantPlace(r * CELL + 16, c * CELL + 16, 2, 2);
    return free;
}

// Only cells inside the grid become solid, but both bridge sprites, the counter and the rumble
// happen in any case. The sprites are handed to the bridges group, which unloadLevel destroys.
void GameWorld::buildBridge(s32 row, s32 column, s32 x, s32 y) {
    for (s32 c : {column, column + 1})
        if (isCellInside(c, row))
            setAttribute(c * CELL, row * CELL, levels::ATTR_SOLID);
    playSoundCue(audio::CUE_BRIDGE_BUILDER);
    ++achievements::getLevelCounters().bridgesBuilt;
    startRumble(RUMBLE_BUILD_BRIDGE);
    for (s32 px : {x, x + CELL}) {
        auto* piece = new sprites::BridgeBuilder(this);
        piece->x = px;
        piece->y = y;
        piece->visible = true;
        bridges.add(piece);
    }
}

// Ignored while the placeable crate is not inactive; each accepted call counts one crate for the
// level's achievements.
void GameWorld::buildCrate(s32 x, s32 y) {
    if (placeableCrate->state != sprites::CrateSprite::STATE_INACTIVE)
        return;
    placeableCrate->x = x;
    placeableCrate->y = y;
    placeableCrate->visible = true;
    placeableCrate->setAnimation(sprites::CrateSprite::STATE_BUILD, "crate_build", 0, false);
    ++achievements::getLevelCounters().cratesBuilt;
}

// Calls for other crates are ignored. The placeable crate is copied into crates, then set back to
// inactive so useCrateCreator and buildCrate accept the next one.
void GameWorld::onCrateBuilt(sprites::CrateSprite* crate) {
    if (crate != placeableCrate.get())
        return;
    crates.add(crate->clone());
    placeableCrate->setAnimation(sprites::CrateSprite::STATE_INACTIVE, "crate_inactive", 0, false);
}

// Solid bricks without support give their cells back before falling. Crates are dropped only while
// no new crate is being built.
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

// Only solid terrain is dug and marked; the result is true in every case.
bool GameWorld::digGhostTrap(s32 x, s32 y) {
    if (x >= 0 && y >= 0 && (getAttribute(x, y) & levels::ATTR_TERRAIN_MASK) == levels::ATTR_SOLID) {
        startGhostTrapEffect(x / CELL * CELL, y / CELL * CELL);
        setTrapMark(x, y);
    }
    return true;
}

void GameWorld::fillGhostTrap(s32 x, s32 y) {
    // Only a dug trap fills; any other cell (a hazard, a ladder) stays as it is.
    if (x < 0 || y < 0 || (getAttribute(x, y) & levels::ATTR_TRAP) == 0)
        return;
    // Writing 0 clears every bit of the cell, the trap mark included, not just the trap bit.
    setAttribute(x, y, 0);
    removeGhostTrapEffect(x / CELL * CELL, y / CELL * CELL);
    writeTile(x, y, FILLED_TRAP_TILE, groundLayerIndex, groundLayerIndex2);
}

void GameWorld::placeBridgeTile(s32 x, s32 y) {
    setGroundTile(x, y);
    markTileAnimationsDirty();
}

// Returns the ground tile that was there before, or 0 without a ground layer or for negative
// coordinates; the write goes to the ground layer only.
u8 GameWorld::setGroundTile(s32 x, s32 y) {
    const levels::TileLayerData* layer = getGroundLayer();
    const u8 previous = layer && x >= 0 && y >= 0 ? layer->get(x / CELL, y / CELL) : 0;
    writeTile(x, y, BRIDGE_TILE, groundLayerIndex, groundLayerIndex);
    return previous;
}

void GameWorld::writeTile(s32 x, s32 y, u8 tile, s32 first, s32 last) {
    if (!level || x < 0 || y < 0)
        return;
    const s32 column = x / CELL, row = y / CELL;
    // The layer range is clipped to 0 and to the number of tile layers, so a negative first or an
    // over-large last is harmless.
    for (s32 i = std::max(first, 0); i <= last && i < s32(level->tileLayers.size()); ++i) {
        levels::TileLayerData* layer = level->getTileLayer(i);
        const size_t index = size_t(row) * size_t(layer ? layer->width : 0) + size_t(column);
        if (layer && column < layer->width && row < layer->height && index < layer->data.size())
            layer->data[index] = tile;
    }
    // Every game tile layer rebuilds its quads, even when no cell was written.
    for (gamelayers::TileLayer* layer : tileLayers)
        layer->rebuildQuads();
}

// Takes y before x. Markers are placed on a columns by rows grid of cells from (x, y).
void GameWorld::showCantPlace(s32 y, s32 x, s32 columns, s32 rows) {
    for (s32 r = 0; r < rows; ++r)
        for (s32 c = 0; c < columns; ++c)
            spawnEffect(y + r * CELL, eventEffects::ITEM_CANT_PLACE, x + c * CELL);
}

// The first brick that accepts Pib's position wins; switchBrickRightOfPib does the same for the
// other side.
sprites::SwitchBrick* GameWorld::switchBrickLeftOfPib() const {
    for (sprites::SwitchBrick* brick : switchBricks.sprites)
        if (brick->canSwitchLeftToRight(hero->x, hero->y))
            return brick;
    return nullptr;
}

sprites::SwitchBrick* GameWorld::switchBrickRightOfPib() const {
    for (sprites::SwitchBrick* brick : switchBricks.sprites)
        if (brick->canSwitchRightToLeft(hero->x, hero->y))
            return brick;
    return nullptr;
}

// With no progress store rumble is allowed; with a store, its rumble flag decides.
void GameWorld::startRumble(s32 effect) {
    const progress::ProgressStore* store = progress::getProgressStore();
    input::RumbleManager* rumble = input::RumbleManager::getInstance();
    if (rumble && (!store || store->rumble))
        rumble->start(effect);
}

} // namespace pibwren::game
