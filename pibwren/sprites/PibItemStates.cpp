// The hero's states that end a life or a level, and those in which he uses
// an item: recoil, crate, switch brick, teleport, ghost trap, sucker, bubble
// and shower curtain.
#include "pibwren/game/GameWorld.h"
#include "pibwren/game/PathTracer.h"
#include "pibwren/sprites/Cell.h"
#include "pibwren/sprites/PibSprite.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/particles/ParticleTrigger.h"

namespace pibwren::sprites {

namespace {

// Markers and teleport targets lie four cells from Pib in each of the four directions.
constexpr s32 TELEPORT_REACH = 4 * CELL;

// Lowers an item's count by one; an unlimited count stays.
void useOne(ItemSprite* item) {
    // A level without the item gives null, and nothing is charged.
    if (item)
        item->decrementCount();
}

// Only x is aligned; y is kept, so a monster on the same row stays on Pib's row.
void snapX(Sprite& sprite) {
    const s32 y = sprite.y;
    sprite.snapToGrid();
    sprite.y = y;
}

} // namespace

// Null marker entries are skipped.
void PibSprite::hideMarkers() {
    for (auto& marker : world->ghostSprites)
        if (marker)
            marker->visible = false;
}

// Both teleport cues stop and the markers hide before Pib stands facing the front again.
void PibSprite::leaveTeleport() {
    hideMarkers();
    stopCue(audio::CUE_TELEWARP_ACTIVATE);
    stopCue(audio::CUE_TELEWARP_CHOOSE);
    setState(STATE_STAND_FRONT);
}

// A target block that is not free shows the "nocando" marker, so the choice is visible before it
// is picked.
void PibSprite::placeMarker(Sprite& marker, s32 px, s32 py) {
    marker.x = px;
    marker.y = py;
    marker.visible = true;
    marker.setAnimation(0, isBlockFree(px, py) ? "pib_teleportghost" : "pib_teleportghost_nocando", 0, false);
}

void PibSprite::stopPathTrail() {
    if (world && world->pathTracer)
        world->pathTracer->stop();
}

// On the first frame, loops stop and the death jingle and rumble start. Once the animation ends,
// the game-over screen is shown a single time, since the world's state then reads game over.
void PibSprite::updateDead() {
    if (!isAnimationDone()) {
        if (isAtAnimationStart()) {
            stopLoopSounds();
            if (world)
                world->playJingle(audio::JINGLE_PIB_DIES);
            startRumble(RUMBLE_DIES);
        }
        step();
        return;
    }
    if (world && world->inGameMenus && world->state != game::GameWorld::STATE_GAME_OVER)
        world->showGameOver();
}

void PibSprite::updateLevelComplete() {
    if (isAtAnimationStart())
        playCue(audio::CUE_DISAPPEAR);
    if (isAnimationDone()) {
        // The level end runs once; the finished hero stays in his last frame.
        if (world && world->state == game::GameWorld::STATE_PLAY)
            world->finishLevel(false);
        return;
    }
    // The rumble starts at frame 10 of the disappear animation.
    if (frameIndex == 10)
        startRumble(RUMBLE_DISAPPEAR);
    step();
}

void PibSprite::updateRecoil(bool left) {
    if (!isAnimationDone()) {
        step();
        return;
    }
    // The running flag is restored, so Pib walks on at the speed he had before the recoil.
    animationRunning = running;
    setState(left ? STATE_WALK_LEFT : STATE_WALK_RIGHT);
}

void PibSprite::updateCreateCrate(bool left) {
    // The crate is built on the first frame, two cells to the side he faces.
    if (isAtAnimationStart() && world)
        world->buildCrate(left ? x - 2 * CELL : x + 2 * CELL, y);
    if (!isAnimationDone()) {
        step();
        return;
    }
    setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
}

void PibSprite::updateSwitchBrick(bool leftToRight) {
    if (!isAnimationDone()) {
        step();
        return;
    }
    // The facing is set before the stand state, so the stand uses the new side.
    facing = leftToRight ? FACING_RIGHT : FACING_LEFT;
    setState(leftToRight ? STATE_STAND_RIGHT : STATE_STAND_LEFT);
}

void PibSprite::askForTeleport() {
    // State 42 opens the teleport. Kept presses are cleared, and the current use press is marked
    // as the one that asked, so it cannot also close the teleport.
    queueState(42);
    cancelWhenTeleportOpened = useWhenTeleportOpened = false;
    useAskedForTeleport = true;
}

void PibSprite::keepTeleportPresses() {
    if (!world)
        return;
    const game::WorldInput& in = world->input;
    // This update may run again within the frame (a state entered runs its
    // step at once): the asking press stays the asking press until released.
    if (!in.use.pressed)
        useAskedForTeleport = false;
    // Presses are kept only while 42 is current, queued or pending.
    if (state != 42 && queuedState != 42 && pendingState != 42)
        return;
    if (in.cancel.pressed)
        cancelWhenTeleportOpened = true;
    if (in.use.pressed && !useAskedForTeleport)
        useWhenTeleportOpened = true;
}

void PibSprite::updateTeleportEnable() {
    // Cancel leaves the teleport while Pib looks ahead, and so does use
    // (a key, the teleport's icon or its item key) while he looks nowhere.
    // Pressed from the press that asked for it until it has opened (through
    // a turn to the front first), the press is kept for the end of the
    // opening (keepTeleportPresses).
    if (isAtAnimationStart() && world) {
        // Markers 1 to 4 go up, right, down and left; 0 is the chosen target.
        playCue(audio::CUE_TELEWARP_ACTIVATE);
        auto& m = world->ghostSprites;
        placeMarker(*m[1], x, y - TELEPORT_REACH);
        placeMarker(*m[2], x + TELEPORT_REACH, y);
        placeMarker(*m[3], x, y + TELEPORT_REACH);
        placeMarker(*m[4], x - TELEPORT_REACH, y);
        for (s32 i : {4, 2, 1, 3})
            m[i]->stepAnimation(false, false);
    }
    if (!isAnimationDone()) {
        step();
        return;
    }
    // A kept use picks no target: with a direction held or the pointer on
    // a marker it is dropped, as it was before the opening ended.
    s32 tx = 0, ty = 0;
    // Leaving is decided before both kept presses are cleared; otherwise Pib enters 43, looking
    // nowhere.
    const bool leave = cancelWhenTeleportOpened || (useWhenTeleportOpened && chooseTeleportLook(tx, ty) == 43);
    cancelWhenTeleportOpened = useWhenTeleportOpened = false;
    if (leave) {
        leaveTeleport();
        return;
    }
    setState(43);
}

// Held keys win over the pointer, tested left, right, up, down; the first held decides. Returns 43
// with tx, ty at Pib's position when nothing is chosen.
s32 PibSprite::chooseTeleportLook(s32& tx, s32& ty) const {
    // Left, right, up and down: the direction held, its marker, look state and target.
    const struct {
        bool held;
        s32 marker, state, dx, dy;
    } looks[] = {{leftHeld(), 4, 44, -TELEPORT_REACH, 0},
                 {rightHeld(), 2, 45, TELEPORT_REACH, 0},
                 {upHeld(), 1, 46, 0, -TELEPORT_REACH},
                 {downHeld(), 3, 47, 0, TELEPORT_REACH}};
    tx = x, ty = y;
    for (const auto& look : looks) {
        if (look.held) {
            tx = x + look.dx, ty = y + look.dy;
            return look.state;
        }
    }
    if (!world || !world->input.pointer.inside)
        return 43;
    const qx::math::Vector3 p = world->screenToLevel(world->input.pointer.x, world->input.pointer.y);
    const s32 px = s32(p.x), py = s32(p.y);
    for (const auto& look : looks) {
        const Sprite& marker = *world->ghostSprites[look.marker];
        // The pointer hits a visible marker within 16 pixels around its 64-pixel square, from x -
        // 16 to x + 80.
        if (marker.visible && px >= marker.x - 16 && px <= marker.x + 80 && py >= marker.y - 16 &&
            py <= marker.y + 80) {
            tx = x + look.dx, ty = y + look.dy;
            return look.state;
        }
    }
    return 43;
}

void PibSprite::updateTeleportLook() {
    if (!world)
        return;
    game::WorldInput& in = world->input;
    auto& m = world->ghostSprites;
    const ItemSprite* selected = world->getSelectedItemSprite();
    // Cancel, or selecting any other item, leaves the teleport.
    if (in.cancel.pressed || (selected && selected->type != ITEM_TELEPORT)) {
        leaveTeleport();
        return;
    }
    if (state == 43 && in.use.pressed) {
        // Use while looking nowhere leaves, and clears bit 0x2000 of the input flags.
        in.flags &= ~0x2000u;
        leaveTeleport();
        return;
    }
    if (state != 43) {
        // Confirm or use on a free target starts beaming out (48). On a blocked target the nocando
        // animations are set only when not already playing, so they do not restart every frame.
        if (isTeleportTargetFree()) {
            m[0]->selectAnimation("pib_teleportghost", false);
            m[0]->stepAnimation(false, false);
            if (in.confirm.pressed || in.use.pressed) {
                stopCue(audio::CUE_TELEWARP_ACTIVATE);
                stopCue(audio::CUE_TELEWARP_CHOOSE);
                setState(48);
                return;
            }
        } else {
            if (animationName != "pib_teleportnocando")
                selectAnimation("pib_teleportnocando", false);
            if (m[0]->animationName != "pib_teleportghost_nocando")
                m[0]->selectAnimation("pib_teleportghost_nocando", false);
            m[0]->stepAnimation(false, false);
        }
    }
    step();

    s32 tx = x, ty = y;
    const s32 chosen = chooseTeleportLook(tx, ty);
    for (s32 i : {4, 2, 1, 3})
        m[i]->stepAnimation(false, false);
    // An unchanged choice keeps the marker and cue as they are; a new one moves marker 0, restarts
    // its animation and plays the choose cue.
    if (chosen == state)
        return;
    stopCue(audio::CUE_TELEWARP_CHOOSE);
    if (chosen == 43) {
        m[0]->visible = false;
        setState(43);
        return;
    }
    m[0]->x = tx;
    m[0]->y = ty;
    m[0]->visible = true;
    m[0]->animationName.clear();
    m[0]->setAnimation(0, "pib_teleportghost", 0, false);
    playCue(audio::CUE_TELEWARP_CHOOSE);
    setState(chosen);
}

void PibSprite::updateBeamOut() {
    if (!isAnimationDone()) {
        if (isAtAnimationStart()) {
            stopCue(audio::CUE_TELEWARP);
            playCue(audio::CUE_TELEWARP);
            startRumble(RUMBLE_TELEWARP);
        }
        step();
        return;
    }
    if (world) {
        // Pib arrives where marker 0 was placed, then beams in (49).
        x = world->ghostSprites[0]->x;
        y = world->ghostSprites[0]->y;
        hideMarkers();
    }
    visible = true;
    setState(49);
}

void PibSprite::updateBeamIn() {
    if (!isAnimationDone()) {
        step();
        return;
    }
    if (world) {
        // The teleport is charged only when the arrival ends. dieOnHazard(17) may then end the
        // life instead of the fall.
        useOne(world->findItem(ITEM_TELEPORT));
        hideMarkers();
    }
    if (dieOnHazard(17))
        return;
    playCue(audio::CUE_FLY);
    setState(STATE_FALL_FRONT);
}

void PibSprite::updateGhostTrap() {
    if (isAtAnimationStart() && world) {
        playCue(audio::CUE_GHOST_TRAP);
        if (qx::engine::particles::ParticleTrigger* trap = world->findLevelTrigger("set_trap")) {
            const qx::math::Vector3 p = getWorldPosition();
            trap->setOrigin(f32(s32(p.x)), f32(s32(p.y) - 16), 0.0f);
            trap->trigger(qx::engine::particles::TriggerType_Start);
        }
    }
    if (!isAnimationDone()) {
        step();
        return;
    }
    if (world)
        for (auto [dx, dy] : {std::pair{0, 2 * CELL}, {0, 3 * CELL}, {CELL, 2 * CELL}, {CELL, 3 * CELL}})
            world->digGhostTrap(x + dx, y + dy);
    setState(STATE_STAND_FRONT);
}

void PibSprite::updateSuck(bool left) {
    suckerSoundOn = true;
    if (!world)
        return;
    const game::WorldInput& in = world->input;
    // Releasing use, or any of the low four flag bits, stops sucking: monsters being sucked walk
    // on, snapped in x.
    if (!in.use.down || (flags() & 0xF) != 0) {
        bool holding = false;
        for (MonsterSprite* monster : world->monsters.sprites) {
            if (monster->state == MONSTER_SUCK_LEFT) {
                snapX(*monster);
                monster->setAnimation(MONSTER_WALK_LEFT, "monster_walkleft", 0, false);
            } else if (monster->state == MONSTER_SUCK_RIGHT) {
                snapX(*monster);
                monster->setAnimation(MONSTER_WALK_RIGHT, "monster_walkright", 0, false);
            } else if (monster->state == MONSTER_SUCKED_IN_LEFT || monster->state == MONSTER_SUCKED_IN_RIGHT) {
                stopCue(audio::CUE_SNAIL_SUCKER);
                holding = true;
            }
        }
        // While a monster is being sucked in, Pib stays in this state until it finishes.
        if (holding)
            return;
        if (world->bullet)
            world->bullet->deactivate();
        stopCue(audio::CUE_SNAIL_SUCKER);
        setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
        return;
    }
    // Only monsters on Pib's row and on the side he sucks count. Every cell between them on his
    // lower body row must be free of solid and egg.
    const s32 heroColumn = x / CELL, bodyRow = y / CELL + 1;
    for (MonsterSprite* monster : world->monsters.sprites) {
        // Any monster being sucked in deactivates the shot.
        if (monster->state == MONSTER_SUCKED_IN_LEFT || monster->state == MONSTER_SUCKED_IN_RIGHT) {
            if (world->bullet)
                world->bullet->deactivate();
        }
        if (monster->y != y || (left ? monster->x >= x : monster->x <= x))
            continue;
        const s32 monsterColumn = monster->x / CELL;
        bool reached = true;
        for (s32 c = std::min(monsterColumn, heroColumn); c <= std::max(monsterColumn, heroColumn) && reached; ++c) {
            const u8 a = attribute(c * CELL, bodyRow * CELL);
            reached = (a & 3) != CELL_SOLID && (a & CELL_EGG) == 0;
        }
        if (!reached)
            continue;
        const s32 away = left ? MONSTER_WALK_LEFT : MONSTER_WALK_RIGHT;
        const s32 toward = left ? MONSTER_WALK_RIGHT : MONSTER_WALK_LEFT;
        // A monster walking away turns around first. One walking towards Pib is snapped and starts
        // being sucked.
        if (monster->state == away) {
            if (left)
                monster->setAnimation(MONSTER_LEFT_TURN_RIGHT, "monster_leftturnright", 0, false);
            else
                monster->setAnimation(MONSTER_RIGHT_TURN_LEFT, "monster_rightturnleft", 0, false);
        } else if (monster->state == toward) {
            snapX(*monster);
            if (left)
                monster->setAnimation(MONSTER_SUCK_RIGHT, "monster_suckright", 0, false);
            else
                monster->setAnimation(MONSTER_SUCK_LEFT, "monster_suckleft", 0, false);
        }
    }
    step();
}

void PibSprite::updateBubbleEnable() {
    if (isAtAnimationStart()) {
        disableRequest = false;
        playCue(audio::CUE_BUBBLE_SUIT);
        stopPathTrail();
    }
    if (!isAnimationDone()) {
        step();
        return;
    }
    // 55 is the idle bubble state, stepped at once so it has a frame this update.
    setState(55);
    step();
}

void PibSprite::updateBubbleIdle() {
    if (!world)
        return;
    ItemSprite* bubble = world->findItem(ITEM_BUBBLE);
    if (!bubble)
        return;
    const game::WorldInput& in = world->input;
    // Use, cancel, an empty bubble count or a disable request all pop the bubble (54).
    if (in.use.pressed || bubble->count == 0 || disableRequest || in.cancel.pressed) {
        setState(54);
        return;
    }
    auto free = [](u8 cell) { return (cell & (CELL_SOLID | CELL_EGG)) == 0; };
    // Direction priority is left, right, up, down. A move needs the scan and both cells on that
    // side free, and each move uses one bubble.
    s32 next = -1;
    if (leftHeld()) {
        if (scanLeft(15) && free(cell(1, 0)) && free(cell(2, 0)))
            next = 56;
    } else if (rightHeld()) {
        if (scanRight(15) && free(cell(1, 3)) && free(cell(2, 3)))
            next = 57;
    } else if (upHeld()) {
        if (scanAbove(15) && free(cell(0, 1)) && free(cell(0, 2)))
            next = 58;
    } else if (downHeld()) {
        // The bubble does not float out through the level's bottom edge.
        if (scanBelow(false, 15) && free(cell(3, 1)) && free(cell(3, 2)) && y + 2 * CELL < world->levelHeightPx)
            next = 59;
    }
    if (next == -1) {
        step();
        return;
    }
    useOne(bubble);
    playCue(audio::CUE_SWIM);
    setState(next);
}

void PibSprite::updateBubbleMove() {
    if (!isAnimationDone()) {
        step();
        return;
    }
    // A disable request that came during the move pops the bubble as soon as the move ends.
    setState(disableRequest ? 54 : 55);
}

void PibSprite::updateBubbleDisable() {
    if (isAtAnimationStart()) {
        if (world)
            if (qx::engine::particles::ParticleTrigger* burst = world->findLevelTrigger("pib_bubbledisable")) {
                const qx::math::Vector3 p = getWorldPosition();
                burst->setOrigin(f32(s32(p.x)), f32(s32(p.y)), 0.0f);
                burst->trigger(qx::engine::particles::TriggerType_Start);
            }
        playCue(audio::CUE_BUBBLE_SUIT_DISABLE);
    }
    if (!isAnimationDone()) {
        step();
        return;
    }
    // After the bubble pops, Pib falls facing the front.
    playCue(audio::CUE_FLY);
    setState(STATE_FALL_FRONT);
    step();
}

void PibSprite::updateCurtainEnable() {
    if (isAtAnimationStart()) {
        disableRequest = false;
        playCue(audio::CUE_CLOAK);
        stopPathTrail();
        // The curtain is charged when it opens, not when it closes.
        if (world)
            useOne(world->findItem(ITEM_SHOWER_CURTAIN));
    }
    if (!isAnimationDone()) {
        step();
        return;
    }
    setState(64);
    step();
}

void PibSprite::updateCurtainIdle() {
    // Without a world only a disable request can close the curtain.
    const game::WorldInput* in = world ? &world->input : nullptr;
    // Use, cancel, the strong key or a disable request closes the curtain (63).
    if (disableRequest || (in && (in->use.pressed || in->cancel.pressed || in->strong.pressed))) {
        setState(63);
        return;
    }
    step();
}

void PibSprite::updateCurtainDisable() {
    if (isAtAnimationStart())
        playCue(audio::CUE_DECLOAK);
    if (!isAnimationDone()) {
        step();
        return;
    }
    setState(STATE_STAND_FRONT);
    step();
}

} // namespace pibwren::sprites
