// The gameplay step: a click plans a path that Pib follows, the HUD buttons
// pause or rewind, the item rules run, the sprites move, and Pib's contacts
// with the level's trigger spots, eggs and cut-scene floors take effect.
#include <algorithm>
#include <cstdint>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/game/PathFinder.h"
#include "pibwren/game/PathTracer.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::game {

namespace {

using sprites::PibSprite;

// Both cancel bits are set together when a click lands on Pib.
constexpr u32 CANCEL_PATH = input::CancelPath | input::CancelPathPressed;
// This bit and the next one are set by a playfield click and read by planPath.
constexpr u32 PATH_FOLLOWS_CURSOR = 0x40000;
constexpr u32 PATH_REQUESTED = 0x100000;
// The scale given to the particle trigger for a newly found snow spot.
constexpr f32 PLAY_EFFECT_SCALE = 1.3333334f;

// Both ends are included.
bool stateIn(s32 v, s32 lo, s32 hi) { return v >= lo && v <= hi; }

} // namespace

// The finder is reset only if one exists, but Pib always stops following a path.
void GameWorld::clearPath() {
    if (pathFinder)
        pathFinder->reset();
    hero->followingPath = false;
}

// Only these three buttons are tested, and missing ones are skipped.
bool GameWorld::isPointerOnHudButton() const {
    if (!input.pointer.inside)
        return false;
    for (const hud::HudButtonPtr& button : {returnToPibButton, pauseButton, rewindButton})
        if (button && button->containsPointer(input.pointer))
            return true;
    return false;
}

// The pointer on a HUD button or anywhere along the item bar, the gaps
// between its icons included (their hit boxes grow 10 pixels sideways, 5 up
// and 4 down). Pib does not turn toward a pointer there.
bool GameWorld::isPointerOverHud() const {
    if (isPointerOnHudButton())
        return true;
    if (!input.pointer.inside || items.sprites.empty())
        return false;
    // The bounds start at the extremes so the first icon sets them. The early return above ensures
    // at least one icon. For example, icons at x 100 and x 160, each 40 wide, give left 90 and
    // right 210, which covers the gap from 140 to 160.
    s32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (sprites::ItemSprite* item : items.sprites) {
        const qx::math::PointRect box = item->getBounds();
        left = std::min(left, box.position.x - 10);
        top = std::min(top, box.position.y - 5);
        right = std::max(right, box.position.x + box.width + 10);
        bottom = std::max(bottom, box.position.y + box.height + 4);
    }
    const s32 px = input.pointer.x, py = input.pointer.y;
    return left <= px && px <= right && top <= py && py <= bottom;
}

// ------------------------------------------------------------------ the step

bool GameWorld::updatePlay() {
    // Returns true only when the step paused or entered rewind. A zoom-out changes state but still
    // returns false and skips the rest of the step.
    if (input.zoom.pressed && zoomAllowed) {
        setState(STATE_ZOOM_OUT);
        return false;
    }
    updateCameraScroll();
    if (scrollReturnTimer > 0)
        --scrollReturnTimer;
    updatePathCursor();

    // Pib is hit-tested in level coordinates, while the HUD uses the raw screen pointer.
    const qx::math::Vector3 pointerLevel = screenToLevel(input.pointer.x, input.pointer.y);
    const s32 px = s32(pointerLevel.x), py = s32(pointerLevel.y);
    if (input.strong.down)
        scrollReturnTimer = 0;

    // Here each item's own hit box is tested, not the widened bar, so the gaps between icons count
    // as playfield.
    bool overHud = isPointerOnHudButton();
    if (input.pointer.inside)
        for (sprites::ItemSprite* item : items.sprites)
            overHud = overHud || item->containsPoint(input.pointer.x, input.pointer.y);
    const bool onPlayfield = input.pointer.inside && !overHud;
    // The cursor is shown or hidden only when the pointer crosses between HUD and playfield.
    if (onPlayfield != pointerOnPlayfield && pathCursor)
        pathCursor->setVisible(onPlayfield, false);
    pointerOnPlayfield = onPlayfield;

    handleItemInput();

    // Clearing the release consumes this click, so the same release cannot also plan a path
    // further down.
    if (returnToPibButton && returnToPibButton->event == hud::HudButton::EVENT_CLICKED) {
        scrollReturnTimer = 0;
        input.click.released = false;
    }
    // Pausing returns at once, so nothing moves or updates in this frame.
    if (pauseButton && pauseButton->event == hud::HudButton::EVENT_CLICKED && inGameMenus) {
        pause(STATE_PLAY, false);
        return true;
    }
    if ((rewindButton && rewindButton->event == hud::HudButton::EVENT_HELD) || (input.rewindEnter.down && rewindEnabled)) {
        enterRewindMode(false);
        return true;
    }

    // Starts as "camera follows Pib" and is cleared by the state branches and by path requests.
    bool follow = !isCutScene();
    const s32 s = hero->state;
    auto pauseOnMenu = [&] {
        if (!isCutScene() && input.menuOpen.pressed && inGameMenus) {
            pause(STATE_PLAY, false);
            return true;
        }
        return false;
    };
    // In these states no pointer input is taken, and the camera stops following except in state
    // 50. The level-end effect plays when the completion animation is on frame 81.
    if (s == PibSprite::STATE_LEVEL_COMPLETE || s == PibSprite::STATE_DEAD_AIR || s == 38 || s == 39 || s == 50 ||
        s == 51 || s == 52 || s == 61) {
        if (s == PibSprite::STATE_LEVEL_COMPLETE && hero->frameIndex == 81)
            playScreenEffect("level_end");
        if (s != 50)
            follow = false;
    } else if (hero->isTeleporting()) {
        // While teleporting, only the menu key is handled.
        if (pauseOnMenu())
            return true;
    } else if (stateIn(s, 55, 59)) {
        if (pauseOnMenu())
            return true;
        updateBubblePath(overHud, px, py, follow);
    } else {
        // In states 62 to 64, a playfield release that is not a use release asks Pib to disable.
        if (stateIn(s, 62, 64) && input.click.released && !input.use.released && !overHud)
            hero->disableRequest = true;
        updatePointerClick(overHud, px, py, follow);
        if (pauseOnMenu())
            return true;
        if (!overHud)
            updatePointerPath();
        // Pib takes a new direction only when exactly aligned to a cell in both axes.
        takePathDirection(hero->x % CELL == 0 && hero->y % CELL == 0);
    }

    // The tail of every state.
    if (!follow)
        scrollReturnTimer = 0;
    // The shared tail: item rules run first, then every object moves, then contacts are checked
    // against the new positions.
    useSelectedItem();
    updateObjects();
    cheerMonsters();
    updateInteractions();
    centreOnPib();
    // The hero camera position is stored only on frames where the camera follows.
    if (follow)
        heroCameraPos = cameraTarget;
    // Once Pib is dead or completing, item highlights are cleared every frame.
    if (hero->isDeadOrCompleting())
        for (sprites::ItemSprite* item : items.sprites) {
            item->setHovered(false);
            item->setPressed(false);
        }
    // The darkness fades by the fade speed and is clamped at zero.
    darkness = std::max(darkness - getFadeSpeed(), 0);
    // The timeout effect fires only on the frame the countdown reaches zero. touchSnowSpot sets it
    // straight to zero, so reaching the spot skips this.
    if (snowSpotTimeout > 0 && --snowSpotTimeout == 0)
        replaceSnowSpotEffect(eventEffects::SNOW_SPOT_TIMEOUT);
    return false;
}

// A click on Pib cancels his path; a click on the playfield asks for a path
// to the cursor's target, or turns Pib when the cursor rests on him.
void GameWorld::updatePointerClick(bool overHud, s32 px, s32 py, bool& follow) {
    // The press is handled and the step returns on that frame; the path itself is decided on
    // release.
    if (input.click.pressed && !input.use.down && !overHud) {
        if (hero->isClickable() && hero->containsPoint(px, py)) {
            input.flags |= CANCEL_PATH;
        } else {
            pointerOnPlayfield = true;
            if (pathCursor && cursorHideFrames <= 0)
                pathCursor->setVisible(true, false);
        }
        return;
    }
    if (!pointerOnPlayfield)
        return;
    // The hide countdown runs only while the pointer is on the playfield.
    if (cursorHideFrames > 0)
        --cursorHideFrames;
    if (!input.click.released || input.use.released || overHud || !pathCursor)
        return;
    const s32 kind = pathCursor->getState();
    // With the cursor on Pib, the release turns him according to his state. In state 2, a position
    // off the cell grid marks him for snapping.
    if (kind == CURSOR_ON_PIB) {
        hero->idleCounter = 0;
        switch (hero->state) {
        case 0:
        case 5: hero->setAnimation(14, "pib_frontturnright", 0, false); break;
        case 2:
            if (hero->x % CELL != 0)
                hero->snapPending = true;
            hero->setAnimation(16, "pib_leftturnright", 0, false);
            break;
        case 3: hero->setState(13); break;
        case 4: hero->setState(15); break;
        default: break;
        }
    } else if (kind != CURSOR_NONE) {
        // Any other target requests a path that tracks the cursor, and stops the camera follow for
        // this frame.
        input.flags |= PATH_REQUESTED | PATH_FOLLOWS_CURSOR;
        follow = false;
    }
    // Every handled release drops the old path, so planPath starts fresh.
    clearPath();
}

void GameWorld::updatePointerPath() { planPath(false); }

// The path search of a click: a request takes the cursor's target as the
// goal and searches at once; while the countdown runs the trail steps.
void GameWorld::planPath(bool flying) {
    if ((input.flags & input::CancelPathPressed) || input.use.pressed)
        clearPath();
    // A request makes the search run this frame by zeroing the countdown.
    if ((input.flags & PATH_REQUESTED) && pathCursor && pathCursor->getState() != CURSOR_NONE) {
        pathReplanCountdown = 0;
        pathGoalX = pathCursor->getTarget().x;
        pathGoalY = pathCursor->getTarget().y;
    }
    // A positive countdown counts down, and only the trail steps until it hits zero. The value -1
    // is never decremented, so searching stops until the next request. For example, with a
    // countdown of 2, the trail steps for one frame and the search runs on the next.
    if (pathReplanCountdown > 0)
        --pathReplanCountdown;
    if (pathReplanCountdown != 0) {
        if (pathTracer)
            pathTracer->step();
        return;
    }
    // While the cursor-follow bit stays set, the goal is re-read and the countdown stays zero, so
    // the search repeats each frame. Without the bit, one search runs and the countdown parks at
    // -1.
    if ((input.flags & PATH_FOLLOWS_CURSOR) && pathCursor) {
        if (pathCursor->getState() != CURSOR_NONE) {
            pathGoalX = pathCursor->getTarget().x;
            pathGoalY = pathCursor->getTarget().y;
        }
    } else {
        pathReplanCountdown = -1;
    }
    if (!pathFinder)
        return;
    // Pib's pixel position is divided down to cells for the search.
    const s32 x = hero->x / CELL, y = hero->y / CELL;
    const bool found = flying ? pathFinder->findFlyingPath(x, y, pathGoalX, pathGoalY) != 0
                              : pathFinder->findWalkingPath(x, y, pathGoalX, pathGoalY);
    // On success, the trail restarts from Pib's cell.
    if (found && pathTracer)
        pathTracer->start(x, y);
}

// This differs from updatePointerClick in three ways: the press test uses use.pressed, there is no
// hide countdown, and a release on a hidden cursor asks Pib to disable instead of turning him.
// Planning and direction then run every frame.
void GameWorld::updateBubblePath(bool overHud, s32 px, s32 py, bool& follow) {
    if (input.click.pressed && !input.use.pressed && !overHud) {
        if (hero->isClickable() && hero->containsPoint(px, py)) {
            input.flags |= CANCEL_PATH;
        } else {
            pointerOnPlayfield = true;
            if (pathCursor)
                pathCursor->setVisible(true, false);
        }
    } else if (pointerOnPlayfield && input.click.released && !input.use.released && !overHud && pathCursor) {
        const s32 kind = pathCursor->getState();
        if (kind == CURSOR_HIDDEN) {
            hero->disableRequest = true;
        } else if (kind != CURSOR_NONE) {
            input.flags |= PATH_REQUESTED | PATH_FOLLOWS_CURSOR;
            follow = false;
        }
        clearPath();
    }
    planPath(true);
    takePathDirection(true);
}

// On the grid (or in a bubble, always) Pib takes the path's direction at his cell.
void GameWorld::takePathDirection(bool onGrid) {
    if (!onGrid || !pathFinder)
        return;
    // Only the low four bits are direction bits, and zero means no step, which ends the path.
    const u16 d = pathFinder->getDirection(hero->x / CELL, hero->y / CELL, true) & 0xF;
    if (d == 0) {
        clearPath();
        return;
    }
    // The path's direction replaces any direction flags and key states in the input, as if those
    // keys were held.
    input.flags = (input.flags & ~input::DIRECTION_FLAGS) | d;
    input.left.update((d & input::Left) != 0);
    input.right.update((d & input::Right) != 0);
    input.up.update((d & input::Up) != 0);
    input.down.update((d & input::Down) != 0);
    hero->running = true;
    hero->followingPath = true;
}

// ------------------------------------------------------------------ contacts

void GameWorld::updateInteractions() {
    const s32 x = hero->x, y = hero->y;
    // The tunnel and beam checks identify levels by world, type and number.
    const bool tunnel = levelId.world == 1 && levelId.levelType == levels::LEVEL_STANDARD && levelId.levelNumber == 19;
    const bool beam = (levelId.world == 5 && levelId.levelType == levels::LEVEL_BONUS && levelId.levelNumber == 2) ||
                      isHiddenLevel;
    const bool special = isCutScene() || tunnel || beam || hasSunSpot || hasSnowSpot;
    // Contacts are checked only on special levels, or in world 4 when items exist and Pib is not
    // in states 55 to 59. Outside special levels, a bubble item is also needed.
    if (!special && !(levelId.world == 4 && !items.sprites.empty() && !stateIn(hero->state, 55, 59)))
        return;
    if (hero->isDeadOrCompleting())
        return;
    sprites::ItemSprite* bubble = findItem(sprites::ITEM_BUBBLE);
    if (!special && !bubble)
        return;

    for (FixtureCell& spot : fixtureCells) {
        // A spot is 32 pixels square, and Pib's box is 64 wide but only 32 tall from his y. For
        // example, Pib at x 0 and a spot at x 48 overlap.
        if (!(spot.x < x + 64 && spot.y < y + 32 && spot.x + 32 > x && spot.y + 32 > y))
            continue;
        // In cut scenes, value 5 ends the level and 10 collapses floors. Value 15 splashes once,
        // because its value is zeroed.
        if (isCutScene()) {
            if (spot.value == 5) {
                finishLevel(false);
            } else if (spot.value == 10) {
                collapseFloors();
            } else if (spot.value == 15) {
                if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
                    particles->trigger("pib_watersplash", qx::engine::particles::TriggerType_Start);
                playSoundCue(audio::CUE_WATER_IN);
                spot.value = 0;
            }
            continue;
        }
        // Each early return skips the resets at the bottom. The touched flags therefore stay set
        // while Pib stands on a spot, and an unlock or sun effect happens once per contact.
        if (tunnel && spot.value == 5) {
            achievements::unlock(achievements::LOVE_TUNNEL, true);
            return;
        }
        if (beam) {
            if (!spotTouched && (hero->state == 0 || stateIn(hero->state, 2, 5))) {
                spotTouched = true;
                achievements::unlock(isHiddenLevel ? achievements::SPILL_THE_BEAMS : achievements::IT_BEAMS_TO_WORK, true);
            }
            return;
        }
        if (hasSunSpot && spot.value == 10) {
            touchSunSpot();
            return;
        }
        if (hasSnowSpot && spot.value == 15) {
            touchSnowSpot();
            return;
        }
        // The bubble is refilled only up to a spot's higher value, and the effect name is built
        // from that value.
        if (bubble && bubble->count < spot.value) {
            startRumble(RUMBLE_BUBBLE_CHARGING);
            bubble->setCount(spot.value);
            playSoundCue(audio::CUE_BUBBLE_SUIT);
            playLevelEffectAt("bubble_fill_" + std::to_string(spot.value), spot.x + 16, spot.y + 16);
        }
    }
    spotTouched = false;
    sunSpotTouched = false;
}

void GameWorld::touchSunSpot() {
    const s32 s = hero->state;
    // Effects play only once per contact, and only in states 0, 2 to 5 or 60.
    if (sunSpotTouched || !(s == 0 || stateIn(s, 2, 5) || s == 60))
        return;
    sunSpotTouched = true;
    playSoundCue(audio::CUE_PIB_IN_SUN);
    spawnEffect(hero->y + 32, eventEffects::PIB_IN_SUN, hero->x + 32);
    progress::ProgressStore* store = progress::getProgressStore();
    // The progress store records each level's sun spot once, and the count found so far picks the
    // effect.
    if (!store || store->isSunSpotFound(levelId))
        return;
    store->markSunSpotFound(levelId);
    const s32 found = store->countFoundSunSpots();
    spawnEffect(hero->y + 32, eventEffects::foundSunSpot(found), hero->x + 32);
    if (found == s32(store->sunSpots.size()))
        achievements::unlock(achievements::FIND_ALL_SUN_SPOTS, true);
}

void GameWorld::touchSnowSpot() {
    // The spot counts only while its countdown runs; zeroing it makes later touches do nothing.
    if (snowSpotTimeout <= 0)
        return;
    replaceSnowSpotEffect(eventEffects::SNOW_SPOT_REACHED);
    playSoundCue(audio::CUE_PIB_REACHED_SNOW_SPOT);
    snowSpotTimeout = 0;
    auto* particles = qx::engine::particles::ParticleManager::getInstance();
    progress::ProgressStore* store = progress::getProgressStore();
    if (store && !store->isSnowSpotFound(levelId)) {
        store->markSnowSpotFound(levelId);
        const s32 found = store->countFoundSnowSpots();
        if (particles)
            if (auto* trigger = particles->createTrigger(utils::getDataRoot() + "fx/particles/" + eventEffects::foundSnowSpot(found),
                                                         nullptr, PLAY_EFFECT_SCALE, ~0u, -1)) {
                trigger->setOrigin(snowSpotPosition);
                trigger->trigger(qx::engine::particles::TriggerType_Start);
            }
        if (found == s32(store->snowSpots.size()))
            achievements::unlock(achievements::FIND_ALL_SNOW_SPOTS, true);
    }
    // The particles are advanced by about one sixtieth of a second so the new effect starts at
    // once.
    if (particles)
        particles->update(0.0167f, ~0u);
}

void GameWorld::collapseFloors() {
    // Each floor spot with value 10 is cleared in the attribute layer and in the last tile layer,
    // then zeroed so it cannot collapse again. Each one triggers its own particles and sound.
    for (FixtureCell& spot : fixtureCells) {
        if (spot.value != 10)
            continue;
        setAttribute(spot.x, spot.y, 0);
        writeTile(spot.x, spot.y, 0, 0, level ? s32(level->tileLayers.size()) - 1 : -1);
        spot.value = 0;
        if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
            particles->trigger("floor_collapse", qx::engine::particles::TriggerType_Start);
        playSoundCue(audio::CUE_HIT_MONSTER);
    }
}

void GameWorld::hideHudForEnd() {
    // Zoom, the cursor, the path and rewind are all shut off so no input can act during the
    // ending.
    zoomAllowed = false;
    pointerOnPlayfield = false;
    if (pathCursor)
        pathCursor->setVisible(false, true);
    clearPath();
    if (pathTracer)
        pathTracer->stop();
    scrollReturnTimer = 0;
    for (hud::HudButton* button : {pauseButton.get(), rewindButton.get(), rewindForwardButton.get(),
                                   rewindCancelButton.get(), rewindAcceptButton.get()})
        if (button)
            button->hide();
    rewindEnabled = false;
    // Items already moving out are left as they are.
    for (sprites::ItemSprite* item : items.sprites)
        if (item->state != sprites::ItemSprite::MOVE_OUT)
            item->moveOut();
}

void GameWorld::startDeadAir() {
    hideHudForEnd();
    centreOnPib();
    // Drawn above the darkening.
    if (backSpriteLayer && frontSpriteLayer) {
        // The hero moves from the back sprite layer to the front one.
        backSpriteLayer->remove(hero.get());
        frontSpriteLayer->add(hero.get());
    }
    // A pending snap is applied only in states 6 and 7.
    if (hero->snapPending && (hero->state == 6 || hero->state == 7)) {
        hero->snapToGrid();
        hero->snapPending = false;
    }
    hero->setAnimation(PibSprite::STATE_DEAD_AIR, "pib_deadair", 0, false);
}

void GameWorld::onEggTaken() {
    // The count is clamped at zero. Reaching zero hides the HUD, plays the jingle and records the
    // level.
    eggsLeft = std::max(eggsLeft - 1, 0);
    achievements::countEggCollected();
    if (eggsLeft == 0) {
        hideHudForEnd();
        playJingle(audio::JINGLE_LEVEL_COMPLETE);
        recordLevel();
    }
    // The egg counter fades in only outside cut scenes.
    if (!isCutScene())
        eggCounter->setPhase(sprites::EggCounter::PHASE_FADE_IN);
    playSoundCue(isHiddenLevel ? audio::CUE_GRAB_EGG_GLADOS : audio::CUE_GRAB_EGG);
}

void GameWorld::cheerMonsters() {
    // Monsters react only while Pib shows level completion.
    if (hero->state != PibSprite::STATE_LEVEL_COMPLETE)
        return;
    for (sprites::MonsterSprite* monster : monsters.sprites) {
        const s32 dx = hero->x - monster->x, dy = std::abs(hero->y - monster->y);
        // A monster cheers when it faces Pib (state 7 with Pib to its left, state 8 with him to
        // its right) within 320 pixels across and 64 up or down. For example, a monster at x 400
        // in state 7 with Pib at x 100 gives dx -300, so it cheers.
        const bool facing = (monster->state == 7 && dx < 0) || (monster->state == 8 && dx > 0);
        if (facing && std::abs(dx) <= 320 && dy <= 64)
            monster->setAnimation(2, "monster_levelcomplete", 0, false);
    }
}

} // namespace pibwren::game
