// The hero's moving states: idle and appearing, standing, walking and
// running, falling, turning, climbing, jumping, landing, trapped and dizzy;
// and the dispatch of every state to its handler.
#include "pibwren/game/GameWorld.h"
#include "pibwren/sprites/Cell.h"
#include "pibwren/sprites/PibSprite.h"

namespace pibwren::sprites {

namespace {


// Each test compares one scanned cell byte with a PibSprite cell code. Every scan in these
// handlers uses mask 3. floor accepts a ladder as well as solid ground, so walking, falling and
// landing treat a ladder top like ground.
bool solid(u8 cell) { return cell == PibSprite::CELL_SOLID; }
bool hazard(u8 cell) { return cell == PibSprite::CELL_HAZARD; }
bool ladder(u8 cell) { return cell == PibSprite::CELL_LADDER; }
bool empty(u8 cell) { return cell == PibSprite::CELL_EMPTY; }
bool floor(u8 cell) { return solid(cell) || ladder(cell); }

// The turns: the side each one ends on.
enum Side { LEFT, RIGHT, FRONT, BACK };
// Maps a turn state (11 to 22) to the side the hero faces when the turn ends. By the animation
// table, 11 to 13 end facing left, 14 to 16 end right, and 17 to 19 end back. 20 to 22 fall
// through to FRONT, and so does any other number, so only turn states should be passed in.
Side turnTarget(s32 state) {
    switch (state) {
    case 11: case 12: case 13: return LEFT;
    case 14: case 15: case 16: return RIGHT;
    case 17: case 18: case 19: return BACK;
    default: return FRONT;
    }
}

} // namespace

// Dispatches the current state to its handler once per update. A state pair passes a flag that is
// true for the lower-numbered state of the pair. Turns 11 to 22 go through the default branch. Any
// number with no handler falls back to idle instead of leaving the hero with no handler.
void PibSprite::runState() {
    switch (state) {
    case 0: updateIdle(); break;
    case 1: updateAppear(); break;
    case 2: case 3: updateStandSide(state == 2); break;
    case 4: updateStandBack(); break;
    case 5: updateStandFront(); break;
    case 6: case 7: updateWalk(state == 6); break;
    case 8: case 9: case 10: updateFall(); break;
    case 23: case 24: updateClimb(state == 23); break;
    case 25: case 26: updateJumpDown(state == 25); break;
    case 27: case 28: updateJumpUp(state == 27); break;
    case 29: case 30: updateGapJump(state == 29); break;
    case 31: case 32: case 33: updateLand(); break;
    case 34: updateDead(); break;
    case 35: updateLevelComplete(); break;
    case 36: case 37: updateRecoil(state == 36); break;
    case 38: case 39: updateCreateCrate(state == 38); break;
    case 40: case 41: updateSwitchBrick(state == 40); break;
    case 42: updateTeleportEnable(); break;
    case 43: case 44: case 45: case 46: case 47: updateTeleportLook(); break;
    case 48: updateBeamOut(); break;
    case 49: updateBeamIn(); break;
    case 50: updateGhostTrap(); break;
    case 51: case 52: updateSuck(state == 51); break;
    case 53: updateBubbleEnable(); break;
    case 54: updateBubbleDisable(); break;
    case 55: updateBubbleIdle(); break;
    case 56: case 57: case 58: case 59: updateBubbleMove(); break;
    // This state has no handler of its own and only advances its animation; update() moves the
    // hero into and out of the trapped state.
    case 60: step(); break;
    case 61: updateDizzy(); break;
    case 62: updateCurtainEnable(); break;
    case 63: updateCurtainDisable(); break;
    case 64: updateCurtainIdle(); break;
    default:
        if (state >= 11 && state <= 22)
            updateTurn();
        else
            setState(STATE_IDLE);
        break;
    }
}

// The idle animation keeps playing only while no action flag is set, no button is down and the
// animation is still running. Any input, or the end of the animation, leaves idle. The idle
// animation faces front, so a hero facing a side first turns back to it (11 is pib_frontturnleft,
// 14 is pib_frontturnright). A hero with no side goes straight to standing front.
void PibSprite::updateIdle() {
    if (flags() == 0 && !anyButtonHeld() && !isAnimationDone()) {
        step();
        return;
    }
    setState(facing == FACING_RIGHT ? 14 : facing == FACING_LEFT ? 11 : STATE_STAND_FRONT);
}

// update() has already advanced the idle counter by this point, so zeroing it here keeps the idle
// timeout from firing during the entrance. The fly cue is started before the front fall because
// updateFall starts it itself only for the side falls.
void PibSprite::updateAppear() {
    idleCounter = 0;
    if (!isAnimationDone()) {
        step();
        return;
    }
    playCue(audio::CUE_FLY);
    setState(STATE_FALL_FRONT);
}

// Order matters. A finished level, or any pending state other than the crate states 38 and 39,
// first turns the hero to face front, and updateStandFront then handles it. Next, a pending state
// marked ready is applied, which is the only way 38 and 39 leave from here. Only after that is
// input read, and outside a cutscene only.
void PibSprite::updateStandSide(bool left) {
    if (!isCutScene() && pendingState != 38 && pendingState != 39 &&
        ((world && world->eggsLeft == 0) || pendingState != -1)) {
        // 22 and 21 are the left-to-front and right-to-front turns; the pending state is kept
        // through the turn.
        setState(left ? 22 : 21);
        return;
    }
    if (pendingReady && pendingState != -1) {
        applyPendingState();
        return;
    }
    facing = left ? FACING_LEFT : FACING_RIGHT;
    if (leftHeld() || rightHeld()) {
        // The first side held (left before right) decides: the own side moves, the other turns.
        if (leftHeld() != left) {
            // 16 turns from left to right and 13 from right to left. setState marks a snap as
            // pending if one of these turns starts off the grid.
            setState(left ? 16 : 13);
            return;
        }
        // Column 0 lies left of the hero's own columns 1 and 2, and column 3 lies right of them.
        // Rows 0 to 3 run from above his head to below his feet.
        const s32 front = left ? 0 : 3;
        left ? scanLeft(3) : scanRight(3);
        // This is a one-cell step. It needs headroom above him and above the step, the step's
        // upper cell clear of solid and hazard, and solid ground in the front cell of his lower
        // body row. When all hold, he hops up onto the step (27 or 28).
        if (!solid(cell(0, front)) && !solid(cell(0, 1)) && !solid(cell(0, 2)) && !solid(cell(1, front)) &&
            !hazard(cell(1, front)) && solid(cell(2, front))) {
            setState(left ? 27 : 28);
        } else if (!solid(cell(1, front)) && !solid(cell(2, front)) && !hazard(cell(2, front))) {
            // Records which animation setState is about to choose, run or walk, so that
            // keepWalking swaps animations only when running changes later.
            animationRunning = running;
            setState(left ? STATE_WALK_LEFT : STATE_WALK_RIGHT);
        } else {
            step();
        }
        return;
    }
    if (upHeld()) {
        // Climbing up needs ladder in both cells of his lower body row and nothing solid over his
        // head. The climb is stored as pending and starts once he has turned to face the ladder
        // (19 is pib_leftturnback, 18 is pib_rightturnback), when updateStandBack applies it.
        if (scanBelow(true, 3) && ladder(cell(2, 1)) && ladder(cell(2, 2)) && scanAbove(3) && !solid(cell(0, 1)) &&
            !solid(cell(0, 2))) {
            pendingState = STATE_CLIMB_UP;
            setState(left ? 19 : 18);
        } else {
            step();
        }
        return;
    }
    if (downHeld()) {
        // Climbing down needs ladder in both cells below his feet; the rest works as for climbing
        // up.
        if (scanBelow(false, 3) && ladder(cell(3, 1)) && ladder(cell(3, 2))) {
            pendingState = STATE_CLIMB_DOWN;
            setState(left ? 19 : 18);
        } else {
            step();
        }
        return;
    }
    // With no direction held he stops running. He falls sideways only if both cells below are
    // empty. scanBelow fails between grid rows, so no fall can start there.
    running = false;
    if (scanBelow(false, 3) && empty(cell(3, 1)) && empty(cell(3, 2)))
        setState(left ? STATE_FALL_LEFT : STATE_FALL_RIGHT);
    else
        step();
}

// A pending climb set before the turn is applied at once. Any other pending state is carried
// through the back-to-front turn (20), so that updateStandFront applies it.
void PibSprite::updateStandBack() {
    if (pendingState == STATE_CLIMB_UP || pendingState == STATE_CLIMB_DOWN) {
        applyPendingState();
        return;
    }
    if (pendingState != -1) {
        setState(20);
        return;
    }
    // The climb checks repeat those of the side stands, so holding up or down after turning to the
    // ladder starts the climb. Sideways input turns him to that side (12 is pib_backturnleft, 15
    // is pib_backturnright). With nothing held he turns back to the side he last faced.
    if (upHeld() && scanAbove(3) && !solid(cell(0, 1)) && !solid(cell(0, 2)) && scanBelow(true, 3) &&
        ladder(cell(2, 1)) && ladder(cell(2, 2))) {
        setState(STATE_CLIMB_UP);
    } else if (downHeld() && scanBelow(false, 3) && ladder(cell(3, 1)) && ladder(cell(3, 2))) {
        setState(STATE_CLIMB_DOWN);
    } else if (leftHeld()) {
        setState(12);
    } else if (rightHeld()) {
        setState(15);
    } else {
        running = false;
        if (facing == FACING_RIGHT)
            setState(15);
        else if (facing == FACING_LEFT)
            setState(12);
        else
            step();
    }
}

// Checks are made in this order: level end, then pending state, then input. A finished level wins
// over everything else here.
void PibSprite::updateStandFront() {
    if (levelOver()) {
        setState(STATE_LEVEL_COMPLETE);
        return;
    }
    if (pendingState != -1) {
        applyPendingState();
        return;
    }
    if (leftHeld()) {
        setState(11);
    } else if (rightHeld()) {
        setState(14);
    } else if (upHeld()) {
        // The turn to face back (17) sets no pending climb, so updateStandBack checks the held key
        // and the ladder again once the turn is over.
        if (scanBelow(true, 3) && ladder(cell(2, 1)) && ladder(cell(2, 2)))
            setState(17);
        else
            step();
    } else if (downHeld()) {
        if (scanBelow(false, 3) && ladder(cell(3, 1)) && ladder(cell(3, 2)))
            setState(17);
        else
            step();
    } else {
        running = false;
        // Unlike the side stands, a front fall starts when neither cell below is solid or ladder.
        // The fly cue is started here because the front fall never starts it itself.
        if (scanBelow(false, 3) && !floor(cell(3, 1)) && !floor(cell(3, 2))) {
            playCue(audio::CUE_FLY);
            setState(STATE_FALL_FRONT);
        } else if (facing == FACING_RIGHT) {
            setState(14);
        } else if (facing == FACING_LEFT) {
            setState(11);
        } else {
            step();
        }
    }
}

// Handles one update of walking or running. column is read before any movement, so that entering a
// new cell can be detected at the end. That is the moment when a snap left by a mid-cell turn, and
// any queued state, are applied.
void PibSprite::updateWalk(bool left) {
    if (levelOver()) {
        setState(left ? 22 : 21);
        return;
    }
    // A pending state that update() promoted at a grid x interrupts the walk at once.
    if (pendingReady && pendingState != -1) {
        applyPendingState();
        return;
    }
    facing = left ? FACING_LEFT : FACING_RIGHT;
    const s32 column = x / CELL;
    updateRunDust();

    u32 bits = (leftHeld() ? DIR_LEFT : 0) | (rightHeld() ? DIR_RIGHT : 0) | (upHeld() ? DIR_UP : 0) |
               (downHeld() ? DIR_DOWN : 0);
    // When following a path with no input, the walk keeps going in its own direction.
    if (bits == 0 && followingPath)
        bits = left ? DIR_LEFT : DIR_RIGHT;
    const u32 own = left ? DIR_LEFT : DIR_RIGHT, opposite = left ? DIR_RIGHT : DIR_LEFT;
    const u32 vertical = bits & (DIR_UP | DIR_DOWN);

    // Stops on the grid, else walks on to it.
    auto stopOnGrid = [&]() -> bool {
        if (x % CELL == 0) {
            setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
            return true;
        }
        if (!inWaterfall && frameIndex % 16 == 0)
            playCue(footstepCue());
        step();
        return false;
    };

    bool moving = false;
    // The cases, in order: nothing held, or only up, or only down, stops at the next grid x. A
    // vertical key together with the opposite side turns around. A vertical key together with his
    // own side may board a ladder. Up and down together with no side stops. His own side, even
    // with the other side also held, keeps walking. The opposite side alone turns around.
    if (bits == 0) {
        running = false;
        if (stopOnGrid())
            return;
    } else if (bits == DIR_UP || bits == DIR_DOWN) {
        if (stopOnGrid())
            return;
    } else if (vertical && (bits & opposite)) {
        setState(left ? 16 : 13);
        return;
    } else if (vertical && (bits & own)) {
        const bool upward = (bits & DIR_UP) != 0;
        // Boarding is tested only at a grid x. Up needs ladder in his lower body row and down
        // needs ladder below his feet. The turn to face back carries no pending climb.
        if (x % CELL == 0 && scanBelow(upward, 3) && ladder(cell(upward ? 2 : 3, 1)) &&
            ladder(cell(upward ? 2 : 3, 2))) {
            setState(left ? 19 : 18);
            return;
        }
        moving = true;
    } else if (!(bits & (DIR_LEFT | DIR_RIGHT))) {
        running = false;
        if (stopOnGrid())
            return;
    } else if (bits & own) {
        moving = true;
    } else {
        setState(left ? 16 : 13);
        return;
    }
    // keepWalking returns false once it has switched state, and in that case the column check
    // below must not run.
    if (moving && !keepWalking(left))
        return;

    // Example: walking right from x = 3*CELL - 1 to x = 3*CELL changes x / CELL from 2 to 3, so a
    // pending snap and any queued state are applied on that step.
    if (x / CELL != column) {
        if (snapPending) {
            snapToGrid();
            snapPending = false;
        }
        // A queued state that update() has not yet promoted is applied here on entering a new
        // column, after snapping to the grid.
        if (queuedState != -1) {
            snapToGrid();
            const s32 next = queuedState;
            queuedState = -1;
            pendingReady = false;
            setState(next);
        }
    }
}

// Moves the hero one animation step, or two when running, testing the cells ahead only at grid x
// positions. It returns false as soon as it has changed state, and true when every step was taken.
bool PibSprite::keepWalking(bool left) {
    // If running changes mid-walk, the run and walk animations are swapped while keeping the frame
    // index, so the stride does not restart.
    if (animationRunning != running) {
        const s32 index = frameIndex;
        selectAnimation(animationFor(state, running), false);
        frameIndex = index;
        applyCurrentFrame();
        animationRunning = running;
    }
    // foot is his own leading column (1 when facing left, 2 when facing right), and front is the
    // column beyond it.
    const s32 front = left ? 0 : 3, foot = left ? 1 : 2;
    for (s32 i = running ? 2 : 1; i > 0; --i) {
        if (left ? scanLeft(3) : scanRight(3)) {
            if (solid(cell(1, front)) || solid(cell(2, front)) || hazard(cell(2, front))) {
                setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
                return false;
            }
            // When there is no floor under the leading foot and none under the front column
            // either, the hole is deeper than one cell and he jumps down (25 or 26). When only the
            // foot cell lacks floor, a walk jumps the gap (29 or 30) while a run keeps stepping.
            if (!floor(cell(3, foot))) {
                if (!floor(cell(3, front))) {
                    setState(left ? 25 : 26);
                    return false;
                }
                if (!running) {
                    setState(left ? 29 : 30);
                    return false;
                }
            }
        }
        // Footstep cues play on frames whose index is a multiple of 16, and never inside the
        // waterfall.
        if (!inWaterfall && frameIndex % 16 == 0)
            playCue(footstepCue());
        step();
    }
    return true;
}

// Checks are made in this order: leaving the level, a hazard in his lower body row, floor below,
// then the end of the side-fall animation. The scans take part only at grid rows. A side fall sets
// facing, so the remembered side survives the front landing.
void PibSprite::updateFall() {
    if (state == STATE_FALL_LEFT)
        facing = FACING_LEFT;
    else if (state == STATE_FALL_RIGHT)
        facing = FACING_RIGHT;
    // A fall out of the bottom of the level ends as one into a hazard.
    if (hasFallenOutOfLevel()) {
        die();
        return;
    }
    // Falling into a hazard in world 2 also unlocks achievement 12.
    if (scanBelow(true, 3) && (hazard(cell(2, 1)) || hazard(cell(2, 2)))) {
        if (levelWorld() == 2)
            unlockAchievement(12);
        die();
        return;
    }
    // Solid or ladder under either foot lands him facing front (33) and stops the fly cue that was
    // started for the fall.
    if (scanBelow(false, 3) && (floor(cell(3, 1)) || floor(cell(3, 2)))) {
        stopCue(audio::CUE_FLY);
        setState(33);
        return;
    }
    // A side fall plays its own animation once, starting the fly cue on its first frame, and then
    // continues as the front fall.
    if (state != STATE_FALL_FRONT) {
        if (isAnimationDone()) {
            setState(STATE_FALL_FRONT);
            return;
        }
        if (isAtAnimationStart())
            playCue(audio::CUE_FLY);
    }
    step();
}

// Finishes a turn animation, then picks the resting state for the side the turn ends on. Turns
// that end on a side are counted toward dizziness first. When countTurn returns true it has
// already set the next state.
void PibSprite::updateTurn() {
    if (!isAnimationDone()) {
        step();
        return;
    }
    const Side target = turnTarget(state);
    if ((target == LEFT || target == RIGHT) && countTurn(target == LEFT ? FACING_LEFT : FACING_RIGHT))
        return;
    switch (target) {
    case LEFT:
        // A reversal, 13 (right to left) or 16 (left to right), goes straight into walking the new
        // way with turnedIntoRun set. Every other turn ends standing.
        if (state == 13) {
            animationRunning = running;
            turnedIntoRun = true;
            setState(STATE_WALK_LEFT);
        } else {
            setState(STATE_STAND_LEFT);
        }
        break;
    case RIGHT:
        if (state == 16) {
            animationRunning = running;
            turnedIntoRun = true;
            setState(STATE_WALK_RIGHT);
        } else {
            setState(STATE_STAND_RIGHT);
        }
        break;
    case FRONT: setState(STATE_STAND_FRONT); break;
    case BACK: setState(STATE_STAND_BACK); break;
    }
}

// Drives a climb one animation cycle at a time. The checks for the end of the ladder are made only
// when a cycle has finished, and only a finished level cuts a cycle short.
void PibSprite::updateClimb(bool up) {
    if (levelOver()) {
        setState(20);
        return;
    }
    // Only the low four flag bits are read. The outcome depends on exact combinations of DIR_
    // values, so an extra bit changes which branch runs.
    u32 bits = flags() & 0xF;
    if (followingPath && bits == 0)
        bits = up ? DIR_UP : DIR_DOWN;
    auto climbStep = [this]() {
        if (frameIndex % 8 == 0)
            playCue(audio::CUE_CLIMB);
        step();
    };
    // Ends the climb when its cycle is done, else goes on with it.
    auto whenDone = [&](s32 next) {
        if (isAnimationDone()) {
            playCue(audio::CUE_CLIMB);
            setState(next);
        } else {
            climbStep();
        }
    };
    const u32 along = up ? DIR_UP : DIR_DOWN;
    // Running takes two steps per update. At each finished cycle the frame restarts at 0. Climbing
    // up then stops, facing back, at a solid ceiling or when either cell of his lower body row is
    // empty. Climbing down stops on solid below, or falls when both cells below are empty.
    if (bits & along) {
        for (s32 i = running ? 2 : 1; i > 0; --i) {
            if (isAnimationDone()) {
                frameIndex = 0;
                if (up) {
                    scanAbove(3);
                    if (solid(cell(0, 1)) || solid(cell(0, 2))) {
                        playCue(audio::CUE_CLIMB);
                        setState(STATE_STAND_BACK);
                        return;
                    }
                    scanBelow(true, 3);
                    if (empty(cell(2, 1)) || empty(cell(2, 2))) {
                        playCue(audio::CUE_CLIMB);
                        setState(STATE_STAND_BACK);
                        return;
                    }
                } else {
                    scanBelow(false, 3);
                    if (solid(cell(3, 1)) || solid(cell(3, 2))) {
                        playCue(audio::CUE_CLIMB);
                        setState(STATE_STAND_BACK);
                        return;
                    }
                    if (empty(cell(3, 1)) && empty(cell(3, 2))) {
                        setState(facing == FACING_LEFT ? STATE_FALL_LEFT : STATE_FALL_RIGHT);
                        return;
                    }
                }
            }
            climbStep();
        }
        return;
    }
    const u32 against = up ? DIR_DOWN : DIR_UP;
    // Without the key along the climb (nothing held, or both sides, with or without the reverse
    // key), the climb ends facing back once the current cycle is done.
    if (bits == 0 || bits == (DIR_LEFT | DIR_RIGHT) || bits == (DIR_LEFT | DIR_RIGHT | against)) {
        running = false;
        whenDone(STATE_STAND_BACK);
    } else if (bits == against || bits == (against | DIR_RIGHT) || bits == (against | DIR_LEFT)) {
        followingPath = false;
        if (isAnimationDone())
            setState(up ? STATE_CLIMB_DOWN : STATE_CLIMB_UP);
        else
            climbStep();
    } else if (bits == DIR_RIGHT) {
        whenDone(15);
    } else if (bits == DIR_LEFT) {
        whenDone(12);
    } else {
        climbStep();
    }
}

// After the drop animation, a hazard in his lower body row kills him (with achievement 12 in world
// 2). Otherwise he keeps falling if neither cell below is solid or ladder, or else lands facing
// his side (32 is pib_landleft, 31 is pib_landright).
void PibSprite::updateJumpDown(bool left) {
    if (!isAnimationDone()) {
        if (isAtAnimationStart())
            playCue(audio::CUE_JUMP);
        step();
        return;
    }
    if (dieOnHazard(12))
        return;
    scanBelow(false, 3);
    if (!floor(cell(3, 1)) && !floor(cell(3, 2)))
        setState(left ? STATE_FALL_LEFT : STATE_FALL_RIGHT);
    else
        setState(left ? 32 : 31);
}

// A step up ends with him standing on the step, with a landing sound and rumble but no dust.
void PibSprite::updateJumpUp(bool left) {
    if (!isAnimationDone()) {
        if (isAtAnimationStart())
            playCue(audio::CUE_JUMP);
        step();
        return;
    }
    playLanding(false);
    setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
}

// A gap jump ends with him standing on the far side, with dust and a landing rumble.
void PibSprite::updateGapJump(bool left) {
    if (isAtAnimationStart())
        playCue(audio::CUE_JUMP);
    if (!isAnimationDone()) {
        step();
        return;
    }
    startRumble(RUMBLE_LAND);
    playLanding(true);
    setState(left ? STATE_STAND_LEFT : STATE_STAND_RIGHT);
}

// The landing states map back to standing: 31 to right, 32 to left, and 33 to front. Dust and
// sound play once, on the first frame.
void PibSprite::updateLand() {
    if (isAtAnimationStart())
        playLanding(true);
    if (!isAnimationDone()) {
        step();
        return;
    }
    setState(state == 31 ? STATE_STAND_RIGHT : state == 32 ? STATE_STAND_LEFT : STATE_STAND_FRONT);
}

// Idle time is not counted while dizzy, and a pending state ends the dizziness at once. Otherwise
// he stands front when the animation ends.
void PibSprite::updateDizzy() {
    idleCounter = 0;
    if (pendingState != -1) {
        applyPendingState();
        return;
    }
    if (!isAnimationDone())
        step();
    else
        setState(STATE_STAND_FRONT);
}

} // namespace pibwren::sprites
