// The hero's data, animation table, cell scans, per-update bookkeeping,
// shared effects and rewind block. The state handlers live in
// PibMoveStates.cpp (moving about) and PibItemStates.cpp (death, level end, items).
#include "pibwren/sprites/Cell.h"
#include "pibwren/sprites/PibSprite.h"

#include <cstdlib>

#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/math/Random.h"
#include "qx/system/Timer.h"

namespace pibwren::sprites {

namespace {

using qx::engine::particles::ParticleManager;

// Scale handed to every particle trigger created for the hero.
constexpr f32 PIB_EFFECT_SCALE = 1.3333334f;

// Millisecond clock that sets the dizzy deadline; setClock can replace it.
u64 systemClock() { return u64(qx::system::Timer::getMilliseconds()); }
PibSprite::Clock gClock = systemClock;

// State -> animation; where two are given the first is the running one.
struct StateAnimation {
    const char* running;
    const char* walking;
};
// setState never uses entry 0, since it draws an idle animation instead, and animationFor returns
// an empty name for it.
const StateAnimation STATE_ANIMATIONS[PibSprite::STATE_COUNT] = {
    {"", ""},
    {"pib_appear", nullptr},
    {"pib_standleft", nullptr},
    {"pib_standright", nullptr},
    {"pib_standback", nullptr},
    {"pib_standfront", nullptr},
    {"pib_runleft", "pib_walkleft"},
    {"pib_runright", "pib_walkright"},
    {"pib_fallleft", nullptr},
    {"pib_fallright", nullptr},
    {"pib_fallfront", nullptr},
    {"pib_frontturnleft", nullptr},
    {"pib_backturnleft", nullptr},
    {"pib_rightturnleft", nullptr},
    {"pib_frontturnright", nullptr},
    {"pib_backturnright", nullptr},
    {"pib_leftturnright", nullptr},
    {"pib_frontturnback", nullptr},
    {"pib_rightturnback", nullptr},
    {"pib_leftturnback", nullptr},
    {"pib_backturnfront", nullptr},
    {"pib_rightturnfront", nullptr},
    {"pib_leftturnfront", nullptr},
    {"pib_climbup", nullptr},
    {"pib_climbdown", nullptr},
    {"pib_jumpdownleft_run", "pib_jumpdownleft"},
    {"pib_jumpdownright_run", "pib_jumpdownright"},
    {"pib_jumpupleft_run", "pib_jumpupleft"},
    {"pib_jumpupright_run", "pib_jumpupright"},
    {"pib_jumpgapleft", nullptr},
    {"pib_jumpgapright", nullptr},
    {"pib_landright", nullptr},
    {"pib_landleft", nullptr},
    {"pib_landfront", nullptr},
    {"pib_deadair", nullptr},
    {"pib_levelcomplete", nullptr},
    {"pib_recoilleft", nullptr},
    {"pib_recoilright", nullptr},
    {"pib_createcrateleft", nullptr},
    {"pib_createcrateright", nullptr},
    {"pib_switchbrickleftright", nullptr},
    {"pib_switchbrickrightleft", nullptr},
    {"pib_teleportenable", nullptr},
    {"pib_teleportlookfront", nullptr},
    {"pib_teleportlookleft", nullptr},
    {"pib_teleportlookright", nullptr},
    {"pib_teleportlookup", nullptr},
    {"pib_teleportlookdown", nullptr},
    {"pib_teleportbeamout", nullptr},
    {"pib_teleportbeamin", nullptr},
    {"pib_ghosttrap", nullptr},
    {"pib_suckleft", nullptr},
    {"pib_suckright", nullptr},
    {"pib_bubbleenable", nullptr},
    {"pib_bubbledisable", nullptr},
    {"pib_bubbleidle", nullptr},
    {"pib_bubbleleft", nullptr},
    {"pib_bubbleright", nullptr},
    {"pib_bubbleup", nullptr},
    {"pib_bubbledown", nullptr},
    {"pib_stuck", nullptr},
    {"pib_dizzy", nullptr},
    {"pib_showercurtainenable", nullptr},
    {"pib_showercurtaindisable", nullptr},
    {"pib_showercurtainidle", nullptr},
};

// The hero's particle effects by world, below "fx/particles/pibwren/<world>/".
const std::vector<std::string> WORLD_TRIGGERS[] = {
    {},
    {"run.trigger", "waterfall.trigger"},
    {"death_by_lava.trigger", "land.trigger", "run.trigger"},
    {"floor_collapse.trigger", "land.trigger", "run.trigger", "watersplash.trigger"},
    {"bubbledisable.trigger", "land.trigger", "run.trigger"},
    {"run.trigger", "land.trigger"},
};

// Trigger names that removeParticles clears before particles are created again.
const char* const OWN_EFFECTS[] = {"pib_run", "pib_waterfall", "pib_watersplash", "floor_collapse",
                                   "pib_death_by_lava"};

// The looping cues that die() stops all at once.
const audio::SoundCueID LOOP_CUES[] = {audio::CUE_WATER, audio::CUE_FLY, audio::CUE_TELEWARP_ACTIVATE,
                                        audio::CUE_TELEWARP_CHOOSE, audio::CUE_SNAIL_SUCKER, audio::CUE_REWIND};

// Values are written as the raw bytes of their type, so saveState and loadState must use the same
// types in the same order.
template <typename T>
void writeValue(progress::SavePoint& out, const T& value) {
    out.write(&value, sizeof value);
}
template <typename T>
void readValue(progress::SavePoint& in, T& value) {
    in.read(&value, sizeof value);
}
// A flag takes one byte, written as 1 or 0. Any non-zero byte reads back as true.
void writeFlag(progress::SavePoint& out, bool value) { writeValue(out, u8(value ? 1 : 0)); }
void readFlag(progress::SavePoint& in, bool& value) {
    u8 byte = 0;
    readValue(in, byte);
    value = byte != 0;
}

bool isOneOf(s32 tile, std::initializer_list<s32> tiles) {
    for (s32 t : tiles)
        if (t == tile)
            return true;
    return false;
}

} // namespace

// A null clock restores the system clock.
void PibSprite::setClock(Clock clock) { gClock = clock ? clock : systemClock; }

// The dizziness settings are read from the configuration hive once, here. world may be null, in
// which case the basic animation set for world 0 is loaded.
PibSprite::PibSprite(game::GameWorld* world_) : world(world_) {
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    dizzyTimeout = hive->getInteger("pib.pib.dizzy.timeout");
    dizzyTurnLimit = hive->getInteger("pib.pib.dizzy.switches");
    dizzySafeArea = hive->getInteger("pib.pib.dizzy.safe_area");
    loadAnimations();
}

PibSprite::~PibSprite() { removeParticles(); }

// State 0 and out-of-range states give an empty name. Example: state 6 gives pib_walkleft when not
// running and pib_runleft when running, while state 2 gives pib_standleft either way.
const char* PibSprite::animationFor(s32 newState, bool isRunning) {
    if (newState <= 0 || newState >= STATE_COUNT)
        return "";
    const StateAnimation& entry = STATE_ANIMATIONS[newState];
    return !isRunning && entry.walking ? entry.walking : entry.running;
}

// Maps a random draw to an idle animation by bands: 0 to 199 gives pib_idle01, 200 to 399 gives
// pib_idle02, and so on. 950 to 999 also gives pib_idle01, and 1175 or more gives pib_idle12.
const char* PibSprite::idleAnimationFor(u32 draw) {
    if (draw < 200) return "pib_idle01";
    if (draw < 400) return "pib_idle02";
    if (draw < 600) return "pib_idle03";
    if (draw < 800) return "pib_idle04";
    if (draw < 850) return "pib_idle05";
    if (draw < 900) return "pib_idle06";
    if (draw < 950) return "pib_idle07";
    if (draw < 1000) return "pib_idle01";
    if (draw < 1100) return "pib_idle09";
    if (draw < 1150) return "pib_idle10";
    if (draw < 1175) return "pib_idle11";
    return "pib_idle12";
}

// Builds the animation file name from the item set and the world. Example: item set 1 in world 3
// gives pibwren_sucker.anim, and item set 2 in world 4 gives pibwren_freeze_goggles.anim. Item set
// 1 in any other world falls back to pibwren_basic.anim.
void PibSprite::loadAnimations() {
    const s32 levelWorldNumber = world ? levelWorld() : 0;
    std::string file = utils::getAnimDataPath() + "sprites/pibwren/pibwren_";
    if (itemSet == 2)
        file += "freeze";
    else if (itemSet == 1 && levelWorldNumber == 3)
        file += "sucker";
    else
        file += "basic";
    if (levelWorldNumber == 4)
        file += "_goggles";
    file += ".anim";
    AnimationCache* cache = AnimationCache::getInstance();
    setAnimationSet(cache ? cache->getAnimationSet(file) : nullptr);
}

// Runs once, until removeParticles clears particlesCreated. Worlds outside 1 to 5 get no triggers
// but are still marked as done, so creation is not retried on every update.
void PibSprite::createParticles() {
    if (particlesCreated)
        return;
    removeParticles();
    if (ParticleManager* particles = ParticleManager::getInstance()) {
        const s32 w = levelWorld();
        if (w >= 1 && w <= 5) {
            // The trigger paths are relative, so the working directory is set to the data root
            // first.
            utils::setWorkingDirectoryToDataRoot();
            const std::string folder = "fx/particles/pibwren/" + std::string(levels::getWorldName(w)) + "/";
            for (const std::string& file : WORLD_TRIGGERS[w])
                particles->createTrigger(folder + file, this, PIB_EFFECT_SCALE, ~0u, -1);
        }
    }
    particlesCreated = true;
}

void PibSprite::removeParticles() {
    if (ParticleManager* particles = ParticleManager::getInstance())
        for (const char* name : OWN_EFFECTS)
            particles->removeTriggers(name);
    particlesCreated = false;
}

// Returns the hero to his entrance. It clears pending and queued states, the idle and dizzy counts
// and facing, and restores item set 0, which reloads animations only if the set changed. It
// finishes any snap left by a walk and starts the appear animation. Clearing particlesCreated
// makes the next update create the world's effects again.
void PibSprite::reset() {
    running = false;
    pendingState = queuedState = -1;
    pendingReady = false;
    actionFlags = nullptr;
    idleCounter = 0;
    particlesCreated = false;
    inWaterfall = false;
    disableRequest = suckerSoundOn = cancelWhenTeleportOpened = useWhenTeleportOpened = useAskedForTeleport = false;
    clearDizzy();
    facing = FACING_NONE;
    setItemSet(0);
    if (snapPending && (state == STATE_WALK_LEFT || state == STATE_WALK_RIGHT)) {
        snapToGrid();
        snapPending = false;
    }
    setAnimation(STATE_APPEAR, "pib_appear", 0, false);
}

// Reloading the animation set would lose the current frame, so the animation name, frame index,
// tick and duration are saved and restored. Passing the current set does nothing.
void PibSprite::setItemSet(s32 set) {
    if (set == itemSet)
        return;
    itemSet = set;
    const std::string name = animationName;
    const s32 index = frameIndex, tick = frameTick, duration = frameDuration;
    loadAnimations();
    selectAnimation(name, false);
    frameIndex = index;
    frameTick = tick;
    frameDuration = duration;
}

// Every state change goes through here. A reversal turn (13 or 16) entered off the grid defers the
// snap: the turn and the walk that follows keep the off-grid x, and updateWalk snaps once he
// enters another column. Leaving a walk for any other state snaps at once.
void PibSprite::setState(s32 newState) {
    if (newState == 13 || newState == 16) {
        if (x % CELL != 0)
            snapPending = true;
    } else if (snapPending && (state == STATE_WALK_LEFT || state == STATE_WALK_RIGHT)) {
        snapToGrid();
        snapPending = false;
    }
    // Invalid states are ignored, but only after the snap handling above has run.
    if (newState < 0 || newState >= STATE_COUNT)
        return;
    // Idle picks one of the idle animations by a random draw from a generator made on first use
    // with seed 0.
    if (newState == STATE_IDLE) {
        if (!idleRandom)
            idleRandom = std::make_unique<qx::math::Random>(0);
        setAnimation(STATE_IDLE, idleAnimationFor(idleRandom->getNext(1200)), 0, false);
        return;
    }
    // Every other state takes its run or walk animation by the current running flag, starting at
    // frame 0.
    setAnimation(newState, animationFor(newState, running), 0, false);
}

// The pending state is cleared before setState so that it fires only once. Returns false when
// nothing was pending.
bool PibSprite::applyPendingState() {
    if (pendingState == -1)
        return false;
    const s32 next = pendingState;
    pendingState = -1;
    pendingReady = false;
    setState(next);
    return true;
}

// By the animation table, the listed states are idle, the four stands, the three turns that start
// from front, dead air, the front teleport look, bubble idle and stuck. Every other state answers
// from pendingState.
bool PibSprite::isBusy() const {
    switch (state) {
    case 0: case 2: case 3: case 4: case 5: case 11: case 14: case 17:
    case 34: case 43: case 55: case 60:
        return false;
    default:
        return pendingState != 0;
    }
}

bool PibSprite::isAnimationDone() {
    // A missing animation counts as done, so a set that lacks one cannot
    // hold the hero in its state.
    if (animation && frameIndex < frameCount)
        return false;
    // Outside the turn and climb states (11 to 24), reaching the end of an animation also snaps
    // him to the grid.
    if (state < 11 || state > 24)
        snapToGrid();
    return true;
}

// Both tiles under his feet must be in the sewer set, and only in world 3.
bool PibSprite::isOnSewerGround() const {
    auto sewer = [](s32 tile) { return (tile >= 4 && tile <= 11) || tile == 36 || tile == 37; };
    return levelWorld() == 3 && sewer(tileUnderLeft) && sewer(tileUnderRight);
}

bool PibSprite::isOnGrass() const {
    auto grass = [](s32 tile) { return isOneOf(tile, {4, 5, 6, 31}); };
    return levelWorld() == 1 && grass(tileUnderLeft) && grass(tileUnderRight);
}

// ---- world access

s32 PibSprite::levelWorld() const { return world ? world->levelId.world : 0; }
bool PibSprite::isCutScene() const { return world && world->levelId.levelType == levels::LEVEL_CUTSCENE; }
// The level is over once no eggs are left, except in a cutscene.
bool PibSprite::levelOver() const { return world && !isCutScene() && world->eggsLeft == 0; }
u8 PibSprite::attribute(s32 px, s32 py) const {
    // With no world, every cell reads as 0.
    if (!world)
        return 0;
    // The level's sides are walls to Pib (not to the monsters): he never
    // walks, jumps or floats out of the level through them.
    if (!world->isInsideLevelX(px))
        return CELL_SOLID;
    return world->getAttribute(px, py);
}

bool PibSprite::hasFallenOutOfLevel() const {
    // As with a hazard, the fall ends once his lower body row is in it.
    return world && y + CELL >= world->levelHeightPx;
}

bool PibSprite::leftHeld() const { return world && world->input.left.down; }
bool PibSprite::rightHeld() const { return world && world->input.right.down; }
bool PibSprite::upHeld() const { return world && world->input.up.down; }
bool PibSprite::downHeld() const { return world && world->input.down.down; }

// updateIdle uses this test: holding any of these buttons ends the idle animation.
bool PibSprite::anyButtonHeld() const {
    if (!world)
        return false;
    const game::WorldInput& in = world->input;
    for (const qx::input::Button* b :
         {&in.left, &in.right, &in.up, &in.down, &in.strong, &in.previous, &in.next, &in.use, &in.confirm,
          &in.items[0], &in.items[1], &in.items[2], &in.items[3], &in.items[4], &in.items[5], &in.scrollModifier,
          &in.drag, &in.zoom, &in.scrollLeft, &in.scrollRight, &in.scrollUp, &in.scrollDown, &in.cancel,
          &in.cancelPath, &in.menuOpen, &in.menuBack, &in.menuAction, &in.click})
        if (b->down)
            return true;
    return false;
}

void PibSprite::playCue(audio::SoundCueID cue) {
    if (world)
        world->playSoundCue(cue);
}

void PibSprite::stopCue(audio::SoundCueID cue) {
    if (world)
        world->stopSoundCue(cue);
}

void PibSprite::startRumble(s32 slot) {
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance())
        rumble->start(slot);
}

void PibSprite::stopRumble(s32 slot) {
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance())
        rumble->stop(slot);
}

void PibSprite::triggerParticles(const char* event, bool start) {
    if (ParticleManager* particles = ParticleManager::getInstance())
        particles->trigger(event, start ? qx::engine::particles::TriggerType_Start
                                        : qx::engine::particles::TriggerType_Stop);
}

void PibSprite::unlockAchievement(s32 id) {
    if (world)
        world->unlockAchievement(id);
}

// Restarts looping cues after they were stopped. The fly cue restarts for a front fall, and for a
// side fall only after its first frame, since updateFall starts it itself on that frame. The water
// cue restarts if he is in the waterfall.
void PibSprite::resumeLoopSounds() {
    if (state == STATE_FALL_FRONT || ((state == STATE_FALL_LEFT || state == STATE_FALL_RIGHT) && !isAtAnimationStart()))
        playCue(audio::CUE_FLY);
    if (inWaterfall)
        playCue(audio::CUE_WATER);
}

void PibSprite::stopLoopSounds() {
    for (audio::SoundCueID cue : LOOP_CUES)
        stopCue(cue);
}

// ---- cells

bool PibSprite::scanLeft(u8 mask) {
    // Fills only the cells a move left needs: row 0 over columns 0 to 2, column 0 in rows 1 to 3,
    // and the cell below his left foot. It works only at a grid x. Otherwise it returns false and
    // leaves the cells as they were.
    if (x % CELL != 0)
        return false;
    // At or above the top of the level, row 0 counts as solid, so no step or jump can lead out of
    // it.
    const bool top = y <= 0;
    auto set = [&](s32 row, s32 column) {
        const bool ceiling = top && row == 0;
        cells[row * 4 + column] =
            ceiling ? u8(CELL_SOLID) : u8(attribute(x + (column - 1) * CELL, y + (row - 1) * CELL) & mask);
    };
    for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 0}, {3, 1}})
        set(r, c);
    return true;
}

bool PibSprite::scanRight(u8 mask) {
    // Mirror of scanLeft for a move right. At the top of the level, row 0 is set solid over his
    // own two columns.
    if (x % CELL != 0)
        return false;
    const bool top = y <= 0;
    for (auto [r, c] : {std::pair{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 2}, {3, 3}}) {
        if (top && r == 0) {
            if (c != 3)
                cells[c] = CELL_SOLID;
            continue;
        }
        cells[r * 4 + c] = u8(attribute(x + (c - 1) * CELL, y + (r - 1) * CELL) & mask);
    }
    return true;
}

bool PibSprite::scanAbove(u8 mask) {
    // Reads the two cells above his head, and only at a grid y. At or above the top of the level
    // they count as solid.
    if (y % CELL != 0)
        return false;
    for (s32 c : {1, 2})
        cells[c] = y <= 0 ? u8(CELL_SOLID) : u8(attribute(x + (c - 1) * CELL, y - CELL) & mask);
    return true;
}

bool PibSprite::scanBelow(bool upperRow, u8 mask) {
    // upperRow reads his lower body row (row 2) instead of the row below his feet (row 3). That
    // row is where hazards he has sunk into, and ladders he stands on, are found.
    if (y % CELL != 0)
        return false;
    const s32 row = upperRow ? 2 : 3;
    for (s32 c : {1, 2})
        cells[row * 4 + c] = u8(attribute(x + (c - 1) * CELL, y + (row - 1) * CELL) & mask);
    return true;
}

bool PibSprite::isBlockFree(s32 px, s32 py) const {
    // A 2x2-cell block at pixel position px, py is free when it lies wholly inside the level and
    // none of its four cells, masked with 3, is solid.
    if (!world || px < 0 || py < 0 || px + 2 * CELL > world->levelWidthPx || py + 2 * CELL > world->levelHeightPx)
        return false;
    for (s32 dy : {0, CELL})
        for (s32 dx : {0, CELL})
            if ((attribute(px + dx, py + dy) & 3) == CELL_SOLID)
                return false;
    return true;
}

bool PibSprite::isTrapped() {
    // The test runs only on the grid and outside a bubble. c and r are his top-left cell, and rows
    // above the level read as 0. Each side test looks at the cell beside his upper row, or at the
    // cell beside his lower row together with one of the cells above.
    if (isInBubble() || x % CELL != 0 || y % CELL != 0 || !world)
        return false;
    const s32 c = x / CELL, r = y / CELL;
    auto a = [&](s32 column, s32 row) -> u8 {
        if (row < 0)
            return 0;
        return attribute(column * CELL, row * CELL);
    };
    const bool ground = a(c, r + 2) == 1 || a(c + 1, r + 2) == 1;
    const bool leftBlocked = a(c - 1, r) == 1 || (a(c - 1, r + 1) == 1 && (a(c - 1, r - 1) == 1 || a(c, r - 1) == 1));
    const bool rightBlocked =
        a(c + 2, r) == 1 || (a(c + 2, r + 1) == 1 && (a(c + 2, r - 1) == 1 || a(c + 1, r - 1) == 1));
    const bool ladder = (a(c, r + 1) & 2) && (a(c + 1, r + 1) & 2);
    bool escape = false;
    // A teleport in stock is an escape when a free 2x2 block lies four cells away in any of the
    // four directions. A bubble in stock is always an escape.
    if (const ItemSprite* teleport = world->findItem(ITEM_TELEPORT); teleport && teleport->count > 0)
        escape = isBlockFree(x - 4 * CELL, y) || isBlockFree(x + 4 * CELL, y) || isBlockFree(x, y - 4 * CELL) ||
                 isBlockFree(x, y + 4 * CELL);
    if (const ItemSprite* bubble = world->findItem(ITEM_BUBBLE); bubble && bubble->count > 0)
        escape = true;
    // He counts as trapped only when both lower-body cells lack ladder, there is no escape, both
    // side tests hold and there is ground under him.
    return !ladder && !escape && leftBlocked && rightBlocked && ground;
}

bool PibSprite::isTeleportTargetFree() {
    // The target is the position of the first ghost sprite.
    return world && world->ghostSprites[0] && isBlockFree(world->ghostSprites[0]->x, world->ghostSprites[0]->y);
}

bool PibSprite::canPlaceGhostTrapBelow() {
    // Checks the 2x2 block under his feet. Every cell must lie inside the grid, have an attribute
    // of at most 1 and no switch brick. Its tile on the second ground layer must fall outside the
    // listed numbers. A missing world, level or layer, or a negative position, gives false.
    if (!world || !world->level || x < 0)
        return false;
    const levels::AttributeLayer* layer = world->level->attributes.get();
    // The block under his feet, each cell inside the grid (he may stand partly above it).
    const s32 feet = y + 2 * CELL;
    if (!layer || feet < 0)
        return false;
    const s32 c = x / CELL, r = feet / CELL;
    for (s32 dr : {0, 1})
        for (s32 dc : {0, 1})
            if (!world->isCellInside(c + dc, r + dr))
                return false;
    const levels::TileLayerData* second = world->level->getTileLayer(world->groundLayerIndex2);
    if (!second)
        return false;
    for (s32 dr : {0, 1})
        for (s32 dc : {0, 1}) {
            const u8 value = layer->get(c + dc, r + dr);
            if (value > 1 || world->hasSwitchBrickAt(c + dc, r + dr))
                return false;
            const s32 tile = second->get(c + dc, r + dr);
            if (tile == 1 || (tile >= 25 && tile <= 32) || (tile >= 57 && tile <= 64))
                return false;
        }
    return true;
}

// ---- per update

bool PibSprite::update() {
    // Runs once per update, in this order: sucker sound, idle timer, queued-state promotion, dizzy
    // expiry, trap and achievement checks, particles, ground tiles, waterfall, and last the state
    // handler. It always returns false. The sucker cue stops once he has left both suck states.
    if (suckerSoundOn && state != 51 && state != 52) {
        stopCue(audio::CUE_SNAIL_SUCKER);
        suckerSoundOn = false;
    }
    // The action flags are read from the world again on every update.
    if (world)
        actionFlags = &world->input.flags;
    // Counts updates with no action flags. Reaching IDLE_TIMEOUT makes idle pending. Any flag
    // resets the count and withdraws a pending idle, but leaves any other pending state alone.
    if (flags() == 0) {
        if (idleCounter < IDLE_TIMEOUT && state != STATE_IDLE && ++idleCounter == IDLE_TIMEOUT) {
            idleCounter = 0;
            pendingState = STATE_IDLE;
        }
    } else {
        idleCounter = 0;
        if (pendingState == STATE_IDLE)
            pendingState = -1;
    }
    // A queued state is promoted only at a grid x and is marked ready, so handlers that check
    // pendingReady apply it at once.
    if (queuedState != -1 && x % CELL == 0) {
        pendingReady = true;
        pendingState = queuedState;
        queuedState = -1;
    }
    keepTeleportPresses();
    // Dizziness expires when he moves more than dizzySafeArea pixels from where the count began,
    // or when the deadline passes.
    if (dizzyDeadline != 0 && (std::abs(x - dizzyStartX) > dizzySafeArea || gClock() >= dizzyDeadline))
        clearDizzy();

    // These checks run only while eggs remain, outside cutscenes, and while he is not dying or
    // completing. A standing hero who is trapped goes to the trapped state, directly from the
    // front stand or else by turning front with the trapped state pending. In any other state he
    // only unlocks achievement 10. A hero no longer trapped leaves that state standing front. The
    // early returns skip the state handler for that update.
    if (world && world->eggsLeft > 0 && !isCutScene() && !isDeadOrCompleting()) {
        if (isTrapped()) {
            if (state != STATE_TRAPPED) {
                switch (state) {
                case STATE_STAND_LEFT: case STATE_STAND_RIGHT: case STATE_STAND_BACK: case STATE_STAND_FRONT:
                    unlockAchievement(10);
                    if (state == STATE_STAND_FRONT) {
                        setState(STATE_TRAPPED);
                    } else {
                        pendingState = STATE_TRAPPED;
                        setState(state == STATE_STAND_LEFT ? 22 : state == STATE_STAND_RIGHT ? 21 : 20);
                    }
                    return false;
                default:
                    unlockAchievement(10);
                    break;
                }
            }
        } else if (state == STATE_TRAPPED) {
            setState(STATE_STAND_FRONT);
            return false;
        }
        // Achievement 16 needs switch bricks beside both of his rows on both sides, and is checked
        // only on the grid.
        if (x % CELL == 0 && y % CELL == 0) {
            const s32 c = x / CELL, r = y / CELL;
            if (world->hasSwitchBrickAt(c - 1, r) && world->hasSwitchBrickAt(c - 1, r + 1) &&
                world->hasSwitchBrickAt(c + 2, r) && world->hasSwitchBrickAt(c + 2, r + 1))
                unlockAchievement(16);
        }
    }
    if (!particlesCreated)
        createParticles();
    if (state != STATE_DEAD_AIR && world) {
        // The tiles under his feet are stored one lower, so -1 means groundTileAt returned 0.
        // playLanding and updateRunDust test them for >= 0. During dead air they keep their old
        // values.
        tileUnderLeft = s32(world->groundTileAt(x, y + 2 * CELL)) - 1;
        tileUnderRight = s32(world->groundTileAt(x + CELL, y + 2 * CELL)) - 1;
    }
    updateWaterfall();

    // wasWalking is read before the handler runs, so run dust stops on the update after a walk
    // ends, not on the one that ends it.
    const bool wasWalking = state == STATE_WALK_LEFT || state == STATE_WALK_RIGHT;
    runState();
    if (!wasWalking && runParticlesOn) {
        triggerParticles("pib_run", false);
        runParticlesOn = false;
    }
    // The markers are hidden in every state outside 42 to 50, which the animation table shows as
    // the teleport and ghost-trap states.
    if ((state < 42 || state > 50) && world)
        hideMarkers();
    return false;
}

void PibSprite::updateWaterfall() {
    // Only world 1 has waterfalls. Entering or leaving one switches particles, the water cue and
    // the rumble once, on the change. In any other world, or in dead air, all three are forced off
    // on every update.
    if (levelWorld() == 1 && state != STATE_DEAD_AIR && world) {
        auto falls = [](u8 tile) { return tile == 248 || tile == 249; };
        const bool inFalls = falls(world->groundTileAt2(x, y + 63)) || falls(world->groundTileAt2(x + CELL, y + 63));
        if (inFalls && !inWaterfall) {
            triggerParticles("pib_waterfall", true);
            playCue(audio::CUE_WATER_IN);
            playCue(audio::CUE_WATER);
            startRumble(RUMBLE_WATERFALL);
            inWaterfall = true;
        } else if (!inFalls && inWaterfall) {
            triggerParticles("pib_waterfall", false);
            stopCue(audio::CUE_WATER);
            stopRumble(RUMBLE_WATERFALL);
            inWaterfall = false;
        }
        return;
    }
    stopCue(audio::CUE_WATER);
    stopRumble(RUMBLE_WATERFALL);
    inWaterfall = false;
}

bool PibSprite::countTurn(s32 turnDirection) {
    // Counts changes of direction within a window. The window opens at the first counted turn,
    // with a deadline dizzyTimeout milliseconds ahead and the start x kept for the safe-area
    // check. A turn the same way as the last counted one adds nothing, so only alternating turns
    // add up. A limit of 0 or less disables dizziness. At the limit he turns to face front with
    // dizzy pending, for updateStandFront to apply, and returning true stops updateTurn from
    // setting its own state.
    if (dizzyDeadline == 0) {
        dizzyDeadline = gClock() + u64(std::max(dizzyTimeout, 0));
        // A deadline of 0 would read as no count running.
        if (dizzyDeadline == 0)
            dizzyDeadline = 1;
        dizzyTurns = 0;
        dizzyLastTurn = 0;
        dizzyStartX = x;
    }
    if (turnDirection == dizzyLastTurn)
        return false;
    ++dizzyTurns;
    dizzyLastTurn = turnDirection;
    if (dizzyTurnLimit <= 0 || dizzyTurns < dizzyTurnLimit)
        return false;
    clearDizzy();
    pendingState = STATE_DIZZY;
    unlockAchievement(21);
    setState(turnDirection == FACING_LEFT ? 22 : 21);
    return true;
}

void PibSprite::playLanding(bool withDust) {
    // Makes no sound or dust in the waterfall. Dust needs withDust, a tile under either foot and,
    // in world 3, sewer ground. The y of the world position is negated for playLevelEffectAt. The
    // sound is chosen by world and by grass, and the landing rumble always starts.
    if (inWaterfall)
        return;
    const s32 w = levelWorld();
    if (withDust && (w != 3 || isOnSewerGround()) && (tileUnderLeft >= 0 || tileUnderRight >= 0)) {
        ParticleManager* particles = ParticleManager::getInstance();
        if (particles && particles->hasTrigger("pib_land") && world) {
            const qx::math::Vector3 p = getWorldPosition();
            world->playLevelEffectAt("pib_land", s32(p.x), s32(-p.y));
        }
    }
    if (w == 3)
        playCue(audio::CUE_HIT_GROUND_SEWER);
    else
        playCue(isOnGrass() ? audio::CUE_HIT_GROUND_GRASS : audio::CUE_HIT_GROUND);
    startRumble(RUMBLE_LAND);
}

void PibSprite::updateRunDust() {
    // Run dust belongs in worlds 2 and 4, or on sewer or grass ground, with a tile under his feet.
    // It is switched only when that changes.
    if (inWaterfall || !running)
        return;
    const s32 w = levelWorld();
    const bool belongs =
        (w == 2 || w == 4 || isOnSewerGround() || isOnGrass()) && (tileUnderLeft >= 0 || tileUnderRight >= 0);
    if (belongs && !runParticlesOn) {
        triggerParticles("pib_run", true);
        runParticlesOn = true;
    } else if (!belongs && runParticlesOn) {
        triggerParticles("pib_run", false);
        runParticlesOn = false;
    }
}

audio::SoundCueID PibSprite::footstepCue() const {
    if (!inWaterfall && isOnGrass())
        return audio::CUE_FOOTSTEPS_GRASS;
    return levelWorld() == 3 ? audio::CUE_FOOTSTEPS_SEWER : audio::CUE_FOOTSTEPS;
}

void PibSprite::die() {
    // The world decides the death cue, with lava particles in world 2. All looping cues stop
    // before the world takes over with dead air.
    switch (levelWorld()) {
    case 1: case 4: case 5:
        playCue(audio::CUE_HIT_SPIKES);
        break;
    case 2:
        triggerParticles("pib_death_by_lava", true);
        playCue(audio::CUE_PIB_IN_LAVA);
        break;
    default:
        break;
    }
    stopLoopSounds();
    if (world)
        world->startDeadAir();
}

bool PibSprite::dieOnHazard(s32 achievement) {
    // The lower body row is read afresh: the state's own scans may not have looked at it.
    scanBelow(true, 3);
    if (cell(2, 1) != CELL_HAZARD && cell(2, 2) != CELL_HAZARD)
        return false;
    if (levelWorld() == 2)
        unlockAchievement(achievement);
    die();
    return true;
}

// ---- rewind

void PibSprite::saveState(progress::SavePointPtr& savePoint) {
    // The order is itemSet first, then the base sprite state, then the hero's own fields.
    // loadState reads them back in the same order and needs itemSet first, so the right animation
    // set is loaded before the base state is restored. Only cells[0] of the scan grid is kept.
    if (!savePoint || !savePoint->isWriting())
        return;
    progress::SavePoint& out = *savePoint;
    writeValue(out, itemSet);
    Sprite::saveState(savePoint);
    for (bool flag : {running, animationRunning, followingPath})
        writeFlag(out, flag);
    writeValue(out, cells[0]);
    for (s32 value : {pendingState, queuedState, idleCounter})
        writeValue(out, value);
    for (bool flag : {disableRequest, turnedIntoRun, inWaterfall})
        writeFlag(out, flag);
    writeValue(out, tileUnderLeft);
    writeValue(out, tileUnderRight);
    writeFlag(out, snapPending);
    writeValue(out, facing);
}

void PibSprite::loadState(progress::SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isReading())
        return;
    progress::SavePoint& in = *savePoint;
    readValue(in, itemSet);
    loadAnimations();
    Sprite::loadState(savePoint);
    for (bool* flag : {&running, &animationRunning, &followingPath})
        readFlag(in, *flag);
    readValue(in, cells[0]);
    for (s32* value : {&pendingState, &queuedState, &idleCounter})
        readValue(in, *value);
    // The previous waterfall flag is kept to decide which effects to restart after the load.
    const bool wasInWaterfall = inWaterfall;
    for (bool* flag : {&disableRequest, &turnedIntoRun, &inWaterfall})
        readFlag(in, *flag);
    cancelWhenTeleportOpened = useWhenTeleportOpened = false; // a kept press does not outlive a rewind
    readValue(in, tileUnderLeft);
    readValue(in, tileUnderRight);
    readFlag(in, snapPending);
    readValue(in, facing);
    // If he is in the waterfall after the load, the water effects start again whether or not he
    // was already in it. Leaving it through the load stops them.
    if (inWaterfall != wasInWaterfall || inWaterfall) {
        triggerParticles("pib_waterfall", inWaterfall);
        if (inWaterfall) {
            playCue(audio::CUE_WATER);
            startRumble(RUMBLE_WATERFALL);
        } else {
            stopCue(audio::CUE_WATER);
            stopRumble(RUMBLE_WATERFALL);
        }
    }
    // Run and lava particles and both teleport cues are stopped. Clearing runParticlesOn lets
    // updateRunDust start the run dust again if it is still needed.
    triggerParticles("pib_run", false);
    triggerParticles("pib_death_by_lava", false);
    runParticlesOn = false;
    stopCue(audio::CUE_TELEWARP_ACTIVATE);
    stopCue(audio::CUE_TELEWARP_CHOOSE);
}

} // namespace pibwren::sprites
