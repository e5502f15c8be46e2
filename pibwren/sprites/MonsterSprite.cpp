/*
 * Runs one monster's frame. update first tests contact with Pib and the shot. It then tracks Pib
 * standing on a frozen monster and handles the stuck and Pib-dead cases. Finally stepState
 * advances the current state, asking probeUnder, probeLeft and probeRight whether to fall, turn,
 * walk or burn. A frozen monster is pinned into the level grid: settleFrozen moves it up or down
 * until it rests, then markCells writes solid into its four cells and keeps their old bytes for
 * unmarkCells to put back. saveState and loadState must write and read the marked cells, saved
 * bytes and two flags in the same order.
 */
#include "pibwren/sprites/MonsterSprite.h"

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/sprites/Cell.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/math/Random.h"

namespace pibwren::sprites {

namespace {

using qx::engine::particles::ParticleManager;
using qx::engine::particles::ParticleTrigger;

// Scale passed to both particle triggers that createParticles makes.
constexpr f32 EFFECT_SCALE = 1.3333334f;
// State changes run the new state's step at once; a chain of changes that
// never settles (a monster without frames between two walls) stops here.
constexpr s32 MAX_NESTED_UPDATES = 16;

// Used for both axes; the probes only answer on a cell boundary, so a monster halfway through a
// step is never judged.
bool isAligned(s32 value) { return value % CELL == 0; }

// Worlds 2 to 5 have their own animation file; world 1 and any other number use the default.
const char* worldFileName(s32 worldNumber) {
    switch (worldNumber) {
    case 2: return "creepycastle";
    case 3: return "slimysewer";
    case 4: return "bubblebarrage";
    case 5: return "testlab";
    default: return "forestfalls";
    }
}

} // namespace

// Animations load at once, so a new monster can take setState right away; without a config hive
// the handle stays -1.
MonsterSprite::MonsterSprite(game::GameWorld* world_, s32 worldNumber_) : world(world_), worldNumber(worldNumber_) {
    // Read at every contact test: the handle is looked up once.
    if (const qx::cfg::ConfigHivePtr hive = utils::getConfigHive())
        closeEncounterHandle = hive->getIntegerHandle("pib.achievements.close_encounter");
    loadAnimations();
}

// The table is indexed by MonsterState, so its order must match the enum exactly; any out-of-range
// state gives an empty name.
const char* MonsterSprite::animationOf(s32 s) {
    static const char* const names[MONSTER_STATE_COUNT] = {
        "monster_appear",        "monster_pibdead",         "monster_levelcomplete", "monster_freeze",
        "monster_freezehit",     "monster_fallleft",        "monster_fallright",     "monster_walkleft",
        "monster_walkright",     "monster_leftturnright",   "monster_rightturnleft", "monster_frontturnleft",
        "monster_frontturnright", "monster_leftturnfront",  "monster_rightturnfront", "monster_lavahit",
        "monster_suckleft",      "monster_suckright",       "monster_suckedinleft",  "monster_suckedinright",
        "monster_stuck"};
    return s >= 0 && s < MONSTER_STATE_COUNT ? names[s] : "";
}

// The file follows worldNumber, so each world's monsters share one cached set; a missing cache
// leaves the sprite with a null set.
void MonsterSprite::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    const std::string file =
        utils::getAnimDataPath() + "sprites/enemies/enemy_" + worldFileName(worldNumber) + ".anim";
    setAnimationSet(cache ? cache->getAnimationSet(file) : nullptr);
    keepTexturesOfSet();
}

// Both pointers are cleared first, so outside world 1 or without a particle manager they stay
// null, which startTrigger tolerates.
void MonsterSprite::createParticles() {
    frozenTrigger = nullptr;
    splashTrigger = nullptr;
    ParticleManager* particles = ParticleManager::getInstance();
    if (worldNumber != 1 || !particles)
        return;
    const std::string folder = utils::getDataRoot() + "fx/particles/effects/forestfalls/";
    frozenTrigger = particles->createTrigger(folder + "monster_frozen.trigger", this, EFFECT_SCALE, ~0u, -1);
    splashTrigger = particles->createTrigger(folder + "monster_splash.trigger", this, EFFECT_SCALE, ~0u, -1);
}

// The pointers are cleared even when the manager is gone, so no later call reaches a removed
// trigger.
void MonsterSprite::removeParticles() {
    ParticleManager* particles = ParticleManager::getInstance();
    for (ParticleTrigger** trigger : {&frozenTrigger, &splashTrigger}) {
        if (*trigger && particles)
            particles->removeTrigger(*trigger);
        *trigger = nullptr;
    }
}

// Does nothing for a null trigger or a missing particle manager, so worlds without effects take
// the same code path.
void MonsterSprite::startTrigger(ParticleTrigger* trigger, s32 type) {
    if (trigger && ParticleManager::getInstance())
        trigger->trigger(type);
}

// Out-of-range states are ignored. Freezing counts the achievement and starts the frozen effect
// before the animation changes; change alone would skip both.
void MonsterSprite::setState(s32 newState) {
    if (newState < 0 || newState >= MONSTER_STATE_COUNT)
        return;
    if (newState == MONSTER_FREEZE) {
        achievements::countMonsterFrozen();
        startTrigger(frozenTrigger, qx::engine::particles::TriggerType_Start);
    }
    change(newState);
    // An animation without frames is not stepped.
    if (newState == MONSTER_APPEAR && worldNumber != 2)
        stepRandomTicks(qx::math::Random::getStatic());
}

// Direction 1 turns towards the right, any other value towards the left; a stuck monster keeps its
// stuck state.
void MonsterSprite::beginWalking() {
    if (state == MONSTER_STUCK)
        return;
    change(direction == 1 ? MONSTER_FRONT_TURN_RIGHT : MONSTER_FRONT_TURN_LEFT);
}

// ------------------------------------------------------------------ probes

u8 MonsterSprite::cell(s32 px, s32 py) const {
    // Negative pixels read as open (0) rather than being divided, since division rounds towards
    // zero and would map -1 to column 0.
    return px < 0 || py < 0 ? 0 : world->getCellAttribute(px / CELL, py / CELL);
}

// A monster between cells counts as standing, so a fall can only start on a cell boundary. The
// test row is y + 64, the row below the two-cell-tall body.
s32 MonsterSprite::probeUnder() const {
    if (!isAligned(x))
        return GROUND_STANDING;
    // The level's bottom edge carries what reaches it.
    if (y + 64 >= 0 && world->isBelowLevel((y + 64) / CELL))
        return GROUND_STANDING;
    u8 a = cell(x, y + 64), b = cell(x + CELL, y + 64);
    // In world 5 hazard cells are treated as open ground, so a monster falls through them.
    if (worldNumber == 5) {
        a = a == levels::ATTR_HAZARD ? 0 : a;
        b = b == levels::ATTR_HAZARD ? 0 : b;
    }
    if (a == 0 && b == 0)
        return GROUND_OPEN;
    const bool trapA = a & levels::ATTR_TRAP, trapB = b & levels::ATTR_TRAP;
    // Trap needs both cells to be trap, or one trap and one open. A trap next to solid ground
    // counts as standing, so the monster does not fall.
    if ((trapA && trapB) || (trapA && b == 0) || (a == 0 && trapB))
        return GROUND_TRAP;
    // Only in world 2 and only when both cells are hazard; one hazard cell next to solid counts as
    // standing.
    if (a == levels::ATTR_HAZARD && b == levels::ATTR_HAZARD && worldNumber == 2)
        return GROUND_LAVA;
    return GROUND_STANDING;
}

// Returns 1 when blocked and 0 when free or between cells. Both rows of the 2-cell-tall body are
// tested, except world 3, which tests only the lower row.
s32 MonsterSprite::probeSide(s32 px) const {
    if (!isAligned(x))
        return 0;
    // Only the terrain bits are compared with solid, so other flag bits on a solid cell still
    // block; the egg bit always blocks.
    auto blocks = [](u8 b) {
        return (b & levels::ATTR_TERRAIN_MASK) == levels::ATTR_SOLID || (b & levels::ATTR_EGG);
    };
    const u8 upper = cell(px, y), lower = cell(px, y + CELL);
    return (worldNumber != 3 && blocks(upper)) || blocks(lower) ? 1 : 0;
}

// x + 64 is the first column past the two-cell body; the left side tests the column just before x.
s32 MonsterSprite::probeRight() const { return probeSide(x + 64); }

s32 MonsterSprite::probeLeft() const { return probeSide(x - CELL); }

// Unlike probeSide, the whole byte must equal solid here, so a solid cell with extra bits does not
// stop an upward move.
s32 MonsterSprite::probeUp() const {
    if (!isAligned(y))
        return 0;
    // The level's top edge stops a floating monster.
    if (y - CELL < 0)
        return 1;
    auto blocks = [](u8 b) { return b == levels::ATTR_SOLID || (b & levels::ATTR_EGG); };
    return blocks(cell(x, y - CELL)) || blocks(cell(x + CELL, y - CELL)) ? 1 : 0;
}

// Frozen and freeze-hit monsters are never stuck, and neither is a monster between cells. Stuck
// means something carries the feet (row r + 2) and a wall stands in column c - 1 and in column c +
// 2.
bool MonsterSprite::isStuck() const {
    if (state == MONSTER_FREEZE || state == MONSTER_FREEZE_HIT || !isAligned(x) || !isAligned(y))
        return false;
    const s32 c = x / CELL, r = y / CELL;
    auto at = [this](s32 column, s32 row) { return world->getCellAttribute(column, row); };
    auto carries = [this](u8 b) {
        // Outside world 2 trap cells carry, and in world 4 hazard terrain carries as well; a byte
        // that is exactly hazard never carries through the bit-value-2 test.
        return b == levels::ATTR_SOLID || ((b & 2) && b != levels::ATTR_HAZARD) || (b & levels::ATTR_EGG) ||
               (worldNumber != 2 && (b & levels::ATTR_TRAP)) ||
               (worldNumber == 4 && (b & levels::ATTR_TERRAIN_MASK) == levels::ATTR_HAZARD);
    };
    auto walls = [this](u8 b) {
        return b == levels::ATTR_SOLID || (b & (levels::ATTR_EGG | levels::ATTR_TRAP)) ||
               (worldNumber == 4 && (b & levels::ATTR_TERRAIN_MASK) == levels::ATTR_HAZARD);
    };
    // With nothing underneath at either column the monster falls instead, so it is not stuck.
    if (!carries(at(c, r + 2)) && !carries(at(c + 1, r + 2)))
        return false;
    const bool leftUpper = walls(at(c - 1, r)), leftLower = walls(at(c - 1, r + 1));
    const bool rightUpper = walls(at(c + 2, r)), rightLower = walls(at(c + 2, r + 1));
    // World 3 tests only the lower row on each side, the same as its probeSide.
    if (worldNumber == 3)
        return leftLower && rightLower;
    return (leftUpper || leftLower) && (rightUpper || rightLower);
}

// ------------------------------------------------------------------ update

bool MonsterSprite::update() {
    // A single counter shared by every monster. A state change inside update can run update again,
    // and nesting past 16 returns false ("not finished") to end the chain.
    static s32 nesting = 0;
    if (nesting >= MAX_NESTED_UPDATES)
        return false;
    // The guard object lowers the count on every return path, so an early return cannot leave the
    // counter raised.
    struct Nest {
        Nest() { ++nesting; }
        ~Nest() { --nesting; }
    } nest;

    // Contact comes first, so a touch or a hit switches state before this frame's step runs.
    testContact();

    const PibSprite& pib = *world->hero;
    // Pib exactly on a frozen monster (same x, his y 64 pixels above) ticks the achievement each
    // frame; stepping off resets its counter once.
    if (pib.x == x && y == pib.y + 64 && state == MONSTER_FREEZE) {
        pibOnTop = true;
        achievements::tickColdFeet();
    } else if (pibOnTop) {
        achievements::getLevelCounters().coldFeetTicks = 0;
        pibOnTop = false;
    }

    // A burning monster and the Pib-dead animation skip the stuck test, so they always play to the
    // end.
    if (state != MONSTER_LAVA_HIT && state != MONSTER_PIB_DEAD) {
        const bool stuck = isStuck();
        // Turning stuck, or leaving stuck, ends this update; the new state's frames start next
        // time.
        if (stuck && state != MONSTER_STUCK) {
            change(MONSTER_STUCK);
            return false;
        }
        if (!stuck && state == MONSTER_STUCK) {
            // Leaving stuck prefers a free left side, then a free right one, then a coin-flip fall
            // if the floor is gone; with none of these the state stays stuck and is tried again
            // next frame.
            if (probeLeft() == 0)
                change(MONSTER_FRONT_TURN_LEFT);
            else if (probeRight() == 0)
                change(MONSTER_FRONT_TURN_RIGHT);
            else if (probeUnder() != GROUND_STANDING)
                setState(qx::math::Random::getStatic().getNext(100) < 50 ? MONSTER_FALL_RIGHT : MONSTER_FALL_LEFT);
            return false;
        }
    }

    // Pib's death turns every monster to the Pib-dead animation, except frozen and falling ones.
    if (pib.state == PibSprite::STATE_DEAD_AIR && state != MONSTER_PIB_DEAD && state != MONSTER_FREEZE &&
        state != MONSTER_FALL_LEFT && state != MONSTER_FALL_RIGHT) {
        change(MONSTER_PIB_DEAD);
        return false;
    }

    bool finished = false;
    // False means the state already decided the answer (burnt, sucked in, or still playing); true
    // goes on to the splash test.
    if (!stepState(finished))
        return finished;

    // Splashes exist only in world 1, and an appearing monster does not splash yet.
    if (state != MONSTER_APPEAR && worldNumber == 1)
        updateSplash();
    return false;
}

// Between cells, a frozen monster slides 4 pixels a frame in its direction (1 right, otherwise
// left) until it reaches a boundary. It then settles up or down instead.
void MonsterSprite::stepFrozenSideways() {
    if (isAligned(x))
        settleFrozen();
    else
        x += direction == 1 ? 4 : -4;
    stepAnimation(false, false);
}

// Sets the state by hand and steps it at once, so the walk continues in the same frame that
// sucking stops.
void MonsterSprite::resumeWalking(s32 walkState) {
    state = walkState;
    frameIndex = 0;
    frameTick = 0;
    selectAnimation(animationOf(walkState), false);
    bool finished = false;
    stepState(finished);
}

// Returns true when update should go on to the splash test. finished is set only by the lava and
// sucked-in states.
bool MonsterSprite::stepState(bool& finished) {
    auto step = [this] { stepAnimation(false, false); };
    // Falling, walking and turning from the front share the answer to the ground.
    auto onGround = [&](s32 fall, auto standing) {
        switch (probeUnder()) {
        case GROUND_TRAP: fallIntoTrap(); change(fall); break;
        case GROUND_OPEN: change(fall); break;
        case GROUND_LAVA: change(MONSTER_LAVA_HIT); break;
        default: standing(); break;
        }
    };
    // Falling continues through open or trap cells and ends in the landing state the caller chose;
    // lava ends the fall by burning.
    auto whileFalling = [&](s32 landing) {
        switch (probeUnder()) {
        case GROUND_LAVA: change(MONSTER_LAVA_HIT); break;
        case GROUND_OPEN: step(); break;
        case GROUND_TRAP: fallIntoTrap(); step(); break;
        default: change(landing); break;
        }
    };
    // The walk starts only after the turn's frames are used up, from a position snapped back onto
    // the grid.
    auto turnFromFront = [&](s32 walk) {
        if (animationRuns()) {
            step();
        } else {
            snapToGrid();
            change(walk);
        }
    };

    switch (state) {
    case MONSTER_APPEAR:
    case MONSTER_PIB_DEAD:
    case MONSTER_LEVEL_COMPLETE:
    case MONSTER_STUCK:
        step();
        break;
    case MONSTER_FREEZE:
        stepFrozenSideways();
        break;
    // When the hit animation ends, the monster is snapped into place and gets the same count and
    // effect that setState(MONSTER_FREEZE) gives, since change bypasses setState.
    case MONSTER_FREEZE_HIT:
        if (animationRuns()) {
            stepFrozenSideways();
        } else {
            snapToGrid();
            achievements::countMonsterFrozen();
            startTrigger(frozenTrigger, qx::engine::particles::TriggerType_Start);
            change(MONSTER_FREEZE);
        }
        break;
    case MONSTER_FALL_LEFT:
        // On landing the monster turns away from a wall on the falling side: falling left against
        // a wall turns right.
        whileFalling(probeLeft() == 1 ? MONSTER_FRONT_TURN_RIGHT : MONSTER_FRONT_TURN_LEFT);
        break;
    case MONSTER_FALL_RIGHT:
        whileFalling(probeRight() == 1 ? MONSTER_FRONT_TURN_LEFT : MONSTER_FRONT_TURN_RIGHT);
        break;
    case MONSTER_WALK_LEFT:
        // A wall ahead turns the walker around; open, trap or lava ground under its feet is
        // handled first.
        onGround(MONSTER_FALL_LEFT, [&] {
            if (probeLeft() == 0)
                step();
            else
                change(MONSTER_LEFT_TURN_RIGHT);
        });
        break;
    case MONSTER_WALK_RIGHT:
        onGround(MONSTER_FALL_RIGHT, [&] {
            if (probeRight() == 0)
                step();
            else
                change(MONSTER_RIGHT_TURN_LEFT);
        });
        break;
    case MONSTER_LEFT_TURN_RIGHT:
        turnFromFront(MONSTER_WALK_RIGHT);
        break;
    case MONSTER_RIGHT_TURN_LEFT:
        turnFromFront(MONSTER_WALK_LEFT);
        break;
    case MONSTER_FRONT_TURN_LEFT:
        onGround(MONSTER_FALL_LEFT, [&] { turnFromFront(MONSTER_WALK_LEFT); });
        break;
    case MONSTER_FRONT_TURN_RIGHT:
        onGround(MONSTER_FALL_RIGHT, [&] { turnFromFront(MONSTER_WALK_RIGHT); });
        break;
    // A shot walker turns to face the front. Between cells its x is rounded to the cell on its
    // walking side: with 32-pixel cells x = 40 becomes 32 turning left or 64 turning right.
    case MONSTER_LEFT_TURN_FRONT:
    case MONSTER_RIGHT_TURN_FRONT: {
        const bool left = state == MONSTER_LEFT_TURN_FRONT;
        if (animationRuns()) {
            if (isAligned(x))
                settleFrozen();
            else
                x = x - x % CELL + (left ? 0 : CELL);
            step();
        } else {
            snapToGrid();
            // Direction 2 (left) or 1 (right) keeps the sliding side for stepFrozenSideways during
            // the freeze-hit animation.
            direction = left ? 2 : 1;
            change(MONSTER_FREEZE_HIT);
        }
        break;
    }
    // Lava always returns false, so no splash runs; finished turns true only once the burn
    // animation has no frames left.
    case MONSTER_LAVA_HIT:
        if (!animationRuns()) {
            snapToGrid();
            finished = true;
            return false;
        }
        if (isAtAnimationStart())
            world->playSoundCue(audio::CUE_GHOST_IN_LAVA);
        step();
        finished = false;
        return false;
    // Sucking ends with a fall on open ground, a turn at a wall on the monster's own side, or a
    // walk once no shot is active.
    case MONSTER_SUCK_LEFT:
    case MONSTER_SUCK_RIGHT: {
        const bool left = state == MONSTER_SUCK_LEFT;
        if (probeUnder() == GROUND_OPEN)
            change(left ? MONSTER_FALL_LEFT : MONSTER_FALL_RIGHT);
        else if ((left ? probeLeft() : probeRight()) == 1)
            change(left ? MONSTER_LEFT_TURN_RIGHT : MONSTER_RIGHT_TURN_LEFT);
        else if (world->bullet && world->bullet->state != BulletSprite::STATE_INACTIVE)
            step();
        else
            resumeWalking(left ? MONSTER_WALK_LEFT : MONSTER_WALK_RIGHT);
        break;
    }
    case MONSTER_SUCKED_IN_LEFT:
    case MONSTER_SUCKED_IN_RIGHT:
        finished = finishSuckedIn();
        return false;
    default:
        break;
    }
    return true;
}

// Plays the cue on the first frame and steps until the frames run out. It then charges the sucker,
// counts the achievement, stops the sucker loop and turns Pib to stand. Returns true only when
// finished.
bool MonsterSprite::finishSuckedIn() {
    if (isAtAnimationStart())
        world->playSoundCue(audio::CUE_SNAILSUCK);
    if (animationRuns()) {
        stepAnimation(false, false);
        return false;
    }
    snapToGrid();
    const bool pulledLeft = state == MONSTER_SUCKED_IN_LEFT;
    // The sucker is charged with its badge; pulled from the right the icon
    // also shows it was used.
    if (ItemSprite* sucker = world->findItem(ITEM_SUCKER)) {
        if (pulledLeft)
            sucker->decrementCount();
        else
            sucker->showUsed();
    }
    achievements::countSnailSucked();
    world->stopSoundCue(audio::CUE_SNAIL_SUCKER);
    PibSprite& pib = *world->hero;
    // A dead Pib or one finishing the level keeps his animation. A pending snap is applied only in
    // his states 6 and 7.
    if (pib.state != PibSprite::STATE_DEAD_AIR && pib.state != PibSprite::STATE_LEVEL_COMPLETE) {
        if (pib.snapPending && (pib.state == 6 || pib.state == 7)) {
            pib.snapToGrid();
            pib.snapPending = false;
        }
        if (pulledLeft)
            pib.setAnimation(3, "pib_standright", 0, false);
        else
            pib.setAnimation(2, "pib_standleft", 0, false);
    }
    return true;
}

// The range relies on the enum order: Pib-dead, level-complete, freeze and freeze-hit monsters
// neither catch Pib nor take shots.
void MonsterSprite::testContact() {
    if (state >= MONSTER_PIB_DEAD && state <= MONSTER_FREEZE_HIT)
        return;
    const PibSprite& pib = *world->hero;
    // 63 and 64 are the states the curtain code enters on leaving and while idle, so the curtain
    // hides Pib from contact.
    if (pib.state == PibSprite::STATE_DEAD_AIR || pib.state == PibSprite::STATE_LEVEL_COMPLETE || pib.state == 63 ||
        pib.state == 64)
        return;
    // The monster's box is its 64-pixel square inset 6 pixels, with a lower top edge (y + 38) in
    // world 3. Pib's box runs from his x + 8 to x + 52; edges that only touch do not count.
    const s32 top = worldNumber == 3 ? y + 38 : y + 6;
    const s32 left = x + 6, right = x + 55, bottom = y + 55;
    if (left < pib.x + 52 && top < pib.y + 52 && pib.x + 8 < right && pib.y + 8 < bottom) {
        world->playSoundCue(audio::CUE_HIT_MONSTER);
        world->startDeadAir();
        change(MONSTER_PIB_DEAD);
        return;
    }
    // The same test with every edge pushed out by the configured margin (0 without a hive); Pib
    // states 51 and 52 earn no close encounter.
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const s32 m = hive ? hive->getInteger(closeEncounterHandle) : 0;
    if (left - m < pib.x + 52 && top - m < pib.y + 52 && pib.x + 8 < right + m && pib.y + 8 < bottom + m &&
        pib.state != 51 && pib.state != 52)
        achievements::setCloseEncounter();
    // Only a shot in flight can hit. Its box is a 64-pixel square.
    BulletSprite* shot = world->bullet.get();
    if (!shot || shot->state != BulletSprite::STATE_FLYING)
        return;
    if (!(left < shot->x + 64 && top < shot->y + 64 && shot->x < right && shot->y < bottom))
        return;
    // The state is kept before hit, since the reaction depends on what the monster was doing when
    // struck.
    const s32 before = state;
    shot->hit(true);
    // In world 3 only a monster being sucked gets pulled in; in other states the shot is used up
    // without effect.
    if (worldNumber == 3) {
        if (before == MONSTER_SUCK_LEFT)
            change(MONSTER_SUCKED_IN_LEFT);
        else if (before == MONSTER_SUCK_RIGHT)
            change(MONSTER_SUCKED_IN_RIGHT);
    } else if (before == MONSTER_FALL_RIGHT || before == MONSTER_WALK_RIGHT) {
        change(MONSTER_RIGHT_TURN_FRONT);
    } else if (before == MONSTER_FALL_LEFT || before == MONSTER_WALK_LEFT) {
        change(MONSTER_LEFT_TURN_FRONT);
    } else {
        change(MONSTER_FREEZE_HIT);
    }
}

// The effect is started and stopped only when the water test changes, so it is not restarted every
// frame. The test uses the ground tiles under the lower body row.
void MonsterSprite::updateSplash() {
    auto isWater = [](u8 tile) { return tile == 248 || tile == 249; };
    if (isWater(world->groundTileAt2(x, y + CELL)) || isWater(world->groundTileAt2(x + CELL, y + CELL))) {
        if (!splashActive) {
            startTrigger(splashTrigger, qx::engine::particles::TriggerType_Start);
            splashActive = true;
        }
    } else if (splashActive) {
        startTrigger(splashTrigger, qx::engine::particles::TriggerType_Stop);
        splashActive = false;
    }
}

// Both cells under the monster become a filled trap. The achievement counts only when the cells
// one row lower are not trap as well.
void MonsterSprite::fallIntoTrap() {
    world->fillGhostTrap(x, y + 64);
    world->fillGhostTrap(x + CELL, y + 64);
    world->playSoundCue(audio::CUE_GHOST_IN_TRAP);
    if ((cell(x, y + 96) & levels::ATTR_TRAP) == 0 && (cell(x + CELL, y + 96) & levels::ATTR_TRAP) == 0)
        achievements::countGhostTrapped();
    if (!ParticleManager::getInstance())
        return;
    if (ParticleTrigger* trigger = world->findLevelTrigger("trigger_trap")) {
        const qx::math::Vector3 at = getWorldPosition();
        // The effect's origin is truncated to whole pixels and placed 16 above the monster's world
        // position.
        trigger->setOrigin(f32(s32(at.x)), f32(s32(at.y)) - 16.0f, 0.0f);
        trigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

// World 4 frozen monsters rise and all others sink. An odd y is made even first, then each call
// moves 3 up or 6 down while there is room and releases the cells. Only once blocked are the cells
// marked.
void MonsterSprite::settleFrozen() {
    if (worldNumber == 4) {
        if (y % 2 != 0) {
            y -= 1;
            // Directions 4 and 8 mark a moving frozen monster and allow markCells to run again
            // once it rests.
            direction = 4;
            unmarkCells();
        }
        if (probeUp() == 0) {
            y -= 3;
            direction = 4;
            unmarkCells();
            return;
        }
    } else {
        if (y % 2 != 0) {
            y += 1;
            direction = 8;
            unmarkCells();
        }
        if (probeUnder() == GROUND_OPEN) {
            y += 6;
            direction = 8;
            unmarkCells();
            return;
        }
    }
    markCells();
}

// Runs once per rest, guarded by direction -1. Resting in the same cells changes nothing;
// otherwise the old marks are restored before the four new bytes are saved and overwritten with
// solid.
void MonsterSprite::markCells() {
    if (direction == -1)
        return;
    direction = -1;
    const s32 c = x / CELL, r = y / CELL;
    if (c == markedX && r == markedY)
        return;
    unmarkCells();
    const s32 cells[4][2] = {{c, r}, {c + 1, r}, {c, r + 1}, {c + 1, r + 1}};
    for (size_t i = 0; i < 4; ++i) {
        savedAttributes[i] = world->getCellAttribute(cells[i][0], cells[i][1]);
        world->setCellAttribute(cells[i][0], cells[i][1], levels::ATTR_SOLID);
    }
    markedX = c;
    markedY = r;
}

// Does nothing when no cells are marked; the bytes go back in the order markCells saved them.
void MonsterSprite::unmarkCells() {
    if (markedX < 0 || markedY < 0)
        return;
    const s32 cells[4][2] = {{markedX, markedY}, {markedX + 1, markedY}, {markedX, markedY + 1},
                             {markedX + 1, markedY + 1}};
    for (size_t i = 0; i < 4; ++i) {
        world->setCellAttribute(cells[i][0], cells[i][1], savedAttributes[i]);
        savedAttributes[i] = 0;
    }
    markedX = -1;
    markedY = -1;
}

// ------------------------------------------------------------------ rewind

void MonsterSprite::saveState(progress::SavePointPtr& savePoint) {
    // The base state is written first. Then come the marked cell pair as two s32, the four saved
    // bytes, and one byte each for the splash and on-top flags; loadState reads them in that same
    // order.
    Sprite::saveState(savePoint);
    if (!savePoint || !savePoint->isWriting())
        return;
    const s32 marked[2] = {markedX, markedY};
    savePoint->write(marked, sizeof(marked));
    savePoint->write(savedAttributes.data(), 4);
    const u8 flags[2] = {u8(splashActive ? 1 : 0), u8(pibOnTop ? 1 : 0)};
    savePoint->write(&flags[0], 1);
    savePoint->write(&flags[1], 1);
}

// If the base load fails, nothing is read, so the stream stays where it was.
bool MonsterSprite::loadState(progress::SavePointPtr& savePoint) {
    if (!Sprite::loadState(savePoint))
        return false;
    s32 marked[2] = {markedX, markedY};
    savePoint->read(marked, sizeof(marked));
    markedX = marked[0];
    markedY = marked[1];
    savePoint->read(savedAttributes.data(), 4);
    u8 flags[2] = {0, 0};
    savePoint->read(&flags[0], 1);
    savePoint->read(&flags[1], 1);
    splashActive = flags[0] != 0;
    pibOnTop = flags[1] != 0;
    // Triggers are not stored, so they are made again and restarted for a running splash or a
    // frozen monster.
    createParticles();
    if (splashActive)
        startTrigger(splashTrigger, qx::engine::particles::TriggerType_Start);
    if (state == MONSTER_FREEZE)
        startTrigger(frozenTrigger, qx::engine::particles::TriggerType_Start);
    return true;
}

} // namespace pibwren::sprites
