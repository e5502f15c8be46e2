#pragma once
// The hero, Pib: a sprite of two by two cells that the game world owns for
// the whole run, resets at every level start and updates once per gameplay
// step. Its update is a state machine over 65 states; each state plays one
// animation of the hero's set, and the state handlers decide from the
// direction buttons, the cells around the hero and the animation's progress
// which state follows. A state is entered through setState (or setAnimation
// with the table's animation), which runs the new state's handler at once.
//
// Callers: the game world (reset, update, loop sounds, rewind blocks, the
// state tests), the item rules (setItemSet, queueState, setPendingState and
// the item checks) and the gameplay step (running, followingPath,
// disableRequest, idleCounter).
#include <memory>
#include <string>
#include <vector>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class PibSprite : public Sprite {
public:
    // Hero states other classes name.
    enum : s32 {
        STATE_IDLE = 0,
        STATE_APPEAR = 1,
        STATE_STAND_LEFT = 2,
        STATE_STAND_RIGHT = 3,
        STATE_STAND_BACK = 4,
        STATE_STAND_FRONT = 5,
        STATE_WALK_LEFT = 6,
        STATE_WALK_RIGHT = 7,
        STATE_FALL_LEFT = 8,
        STATE_FALL_RIGHT = 9,
        STATE_FALL_FRONT = 10,
        STATE_CLIMB_UP = 23,
        STATE_CLIMB_DOWN = 24,
        STATE_DEAD_AIR = 34,
        STATE_LEVEL_COMPLETE = 35,
        STATE_TRAPPED = 60,
        STATE_DIZZY = 61,
        STATE_COUNT = 65,
    };
    // Side the hero last stood or moved toward.
    enum Facing : s32 { FACING_NONE = 0, FACING_RIGHT = 1, FACING_LEFT = 2 };
    // Cell types: the low two bits of an attribute byte; bit 2 marks an egg.
    enum Cell : u8 { CELL_EMPTY = 0, CELL_SOLID = 1, CELL_LADDER = 2, CELL_HAZARD = 3, CELL_EGG = 4 };
    // Direction bits of the action flag word.
    static constexpr u32 DIR_UP = 1, DIR_RIGHT = 2, DIR_DOWN = 4, DIR_LEFT = 8;
    // Rumble slots the hero starts.
    enum Rumble : s32 { RUMBLE_DIES = 0, RUMBLE_LAND = 1, RUMBLE_DISAPPEAR = 2, RUMBLE_TELEWARP = 5,
                        RUMBLE_WATERFALL = 9 };
    // Item kinds the hero's states count down or look for.
    enum : s32 { ITEM_BUBBLE = 1, ITEM_TELEPORT = 5, ITEM_SHOWER_CURTAIN = 10 };
    static constexpr s32 IDLE_TIMEOUT = 600;

    explicit PibSprite(game::GameWorld* world);
    ~PibSprite() override;

    // ---- Sprite
    bool update() override;
    void loadAnimations() override;
    void createParticles() override;

    // Level start: the run values back to their defaults, then appearing.
    void reset();
    // Between levels: forgets the objects that were following it.
    void clearAttachedObjects() { attachedObjects.clear(); }
    // The animation set in use (0 basic, 1 sucker, 2 freeze); the frame goes on in the new set.
    void setItemSet(s32 set);
    // Enters the state with its animation (state 0: the idle picker's).
    void setState(s32 newState);
    void queueState(s32 newState) { queuedState = newState; }
    // The teleport asked for by this update's use press: requested as any
    // item state, with no press kept from an earlier request.
    void askForTeleport();
    void setPendingState(s32 newState) { pendingState = newState; }
    // Enters the pending state when there is one.
    bool applyPendingState();
    void saveState(progress::SavePointPtr& savePoint);
    void loadState(progress::SavePointPtr& savePoint);
    void resumeLoopSounds();
    void stopLoopSounds();
    void removeParticles();

    // ---- state tests
    // The animation has passed its end (or is missing); outside the turning
    // and climbing states the hero is then snapped to the grid.
    bool isAnimationDone();
    bool isCloaked() const { return state == 63 || state == 64; }
    bool isTeleporting() const { return state >= 42 && state <= 49; }
    bool isInBubble() const { return state >= 53 && state <= 59; }
    bool isClickable() const { return (state >= 6 && state <= 33) || (state >= 56 && state <= 59); }
    bool isStanding() const { return state == 0 || (state >= 2 && state <= 5); }
    bool isInBubbleOrCloaked() const { return isInBubble() || isCloaked(); }
    // Whether the hero is in the middle of something (no rewind save point then).
    bool isBusy() const;
    bool isDeadOrCompleting() const { return state == STATE_DEAD_AIR || state == STATE_LEVEL_COMPLETE; }
    bool isOnSewerGround() const;
    bool isOnGrass() const;

    // ---- cells around the hero: cells[row * 4 + column], rows y-32 .. y+64, columns x-32 .. x+64
    u8 cell(s32 row, s32 column) const { return cells[row * 4 + column]; }
    bool scanLeft(u8 mask);
    bool scanRight(u8 mask);
    bool scanAbove(u8 mask);
    bool scanBelow(bool upperRow, u8 mask);
    // The hero can move nowhere: walls on both sides, ground, no ladder, no escape by item.
    bool isTrapped();
    // The teleport target marker's block lies inside the level and holds no solid cell.
    bool isTeleportTargetFree();
    bool canPlaceGhostTrapBelow();
    // Whether a 2 x 2 block at the pixel position lies wholly inside the level without a solid cell.
    bool isBlockFree(s32 px, s32 py) const;

    // The idle picker's animation for a draw below 1200.
    static const char* idleAnimationFor(u32 draw);
    // The animation of a state (running picks the run variants); empty for state 0 and unknown states.
    static const char* animationFor(s32 state, bool running);

    game::GameWorld* world;
    bool running = false;
    bool animationRunning = false;
    bool followingPath = false;
    u8 cells[16] = {};
    s32 pendingState = -1;
    s32 queuedState = -1;
    bool pendingReady = false;
    const u32* actionFlags = nullptr;
    s32 idleCounter = 0;
    s32 itemSet = 0;
    bool particlesCreated = false;
    bool runParticlesOn = false;
    bool disableRequest = false;
    // Cancel or use pressed from the press that asks for the teleport until
    // it has opened (state 42 ends), done then. The asking press is no second
    // use while it stays this update's press.
    bool cancelWhenTeleportOpened = false;
    bool useWhenTeleportOpened = false;
    bool useAskedForTeleport = false;
    bool suckerSoundOn = false;
    bool turnedIntoRun = false;
    bool inWaterfall = false;
    s32 tileUnderLeft = 0, tileUnderRight = 0;
    u64 dizzyDeadline = 0;
    s32 dizzyTurns = 0;
    s32 dizzyLastTurn = 0;
    s32 dizzyStartX = 0;
    s32 facing = FACING_NONE;
    s32 dizzyTimeout = 0;
    s32 dizzyTurnLimit = 0;
    s32 dizzySafeArea = 0;
    bool snapPending = false;
    // A sticky run is switched on by the run button and stays on.
    bool stickyRun = false;
    std::vector<const qx::engine::particles::WorldObject*> attachedObjects;

    // Milliseconds of the dizzy count; tests install their own clock (null: the system timer).
    using Clock = u64 (*)();
    static void setClock(Clock clock);

private:
    // ---- shared effects
    void playCue(audio::SoundCueID cue);
    void stopCue(audio::SoundCueID cue);
    void startRumble(s32 slot);
    void stopRumble(s32 slot);
    void triggerParticles(const char* event, bool start);
    void unlockAchievement(s32 id);
    void playLanding(bool withDust);
    void updateRunDust();
    void updateWaterfall();
    void clearDizzy() { dizzyDeadline = 0; }
    bool countTurn(s32 turnDirection);
    void die();
    audio::SoundCueID footstepCue() const;
    void step() { stepAnimation(false, false); }

    // ---- input
    u32 flags() const { return actionFlags ? *actionFlags : 0; }
    bool leftHeld() const;
    bool rightHeld() const;
    bool upHeld() const;
    bool downHeld() const;
    bool anyButtonHeld() const;
    bool levelOver() const;
    bool isCutScene() const;
    s32 levelWorld() const;
    // The level's attribute at a pixel position; solid left and right of the level.
    u8 attribute(s32 px, s32 py) const;
    // Falling, Pib has left the level through its bottom edge.
    bool hasFallenOutOfLevel() const;

    // ---- handlers
    void runState();
    void updateIdle();
    void updateAppear();
    void updateStandSide(bool left);
    void updateStandBack();
    void updateStandFront();
    void updateWalk(bool left);
    bool keepWalking(bool left);
    void updateFall();
    void updateTurn();
    void updateClimb(bool up);
    void updateJumpDown(bool left);
    void updateJumpUp(bool left);
    void updateGapJump(bool left);
    void updateLand();
    void updateDizzy();
    void updateDead();
    void updateLevelComplete();
    void updateRecoil(bool left);
    void updateCreateCrate(bool left);
    void updateSwitchBrick(bool leftToRight);
    // Keeps a cancel or a second use pressed while the teleport is asked for
    // (queued, pending behind a turn) or opening.
    void keepTeleportPresses();
    void updateTeleportEnable();
    void updateTeleportLook();
    // The look state (43 to 47) the held directions or the pointer on a
    // marker choose, with its target.
    s32 chooseTeleportLook(s32& tx, s32& ty) const;
    void updateBeamOut();
    void updateBeamIn();
    void updateGhostTrap();
    void updateSuck(bool left);
    void updateBubbleEnable();
    void updateBubbleIdle();
    void updateBubbleMove();
    void updateBubbleDisable();
    void updateCurtainEnable();
    void updateCurtainIdle();
    void updateCurtainDisable();
    // A hazard in the lower body row ends a fall, jump down or teleport: achievement (in world 2), then death.
    bool dieOnHazard(s32 achievement);
    void hideMarkers();
    // The markers hidden, the teleport's cues stopped, Pib standing front.
    void leaveTeleport();
    // The path trail is hidden and stops spawning.
    void stopPathTrail();
    void placeMarker(Sprite& marker, s32 px, s32 py);

    std::unique_ptr<qx::math::Random> idleRandom;
};

} // namespace pibwren::sprites
