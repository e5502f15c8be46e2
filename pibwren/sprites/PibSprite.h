#pragma once
// The hero, Pib: a sprite of two by two cells that the game world owns for
// the whole run and places at every level start. It carries the flags the
// game world reads each frame (running, busy, in a bubble) and its looping
// sounds; its movement, death and item states grow on this class.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class PibSprite : public Sprite {
public:
    // Hero states the game world tests by number.
    enum : s32 {
        STATE_APPEAR = 1,
        STATE_FALL_FRONT = 10,
        STATE_DEAD_AIR = 34,
        STATE_LEVEL_COMPLETE = 35,
    };

    explicit PibSprite(game::GameWorld* world) : world(world) {}

    // Back to the level-start values, snapped to the grid when a snap was
    // asked for while falling, then appearing.
    void reset();
    // Between levels: forgets the objects that were following it.
    void clearAttachedObjects() { attachedObjects.clear(); }
    void resumeLoopSounds() {}
    void stopLoopSounds() {}
    void removeParticles() { particlesCreated = false; }

    bool isInBubble() const { return state >= 53 && state <= 59; }
    // Whether a rewind save point may be taken in this state.
    bool isBusy() const;
    bool isDeadOrCompleting() const { return state == STATE_DEAD_AIR || state == STATE_LEVEL_COMPLETE; }

    game::GameWorld* world;
    bool running = false;
    bool stickyRun = false;
    bool snapPending = false;
    bool particlesCreated = false;
    s32 pendingState = -1;
    s32 idleCounter = 0;
    std::vector<const qx::engine::particles::WorldObject*> attachedObjects;
};

inline bool PibSprite::isBusy() const {
    switch (state) {
    case 0: case 2: case 3: case 4: case 5: case 11: case 14: case 17:
    case 34: case 43: case 55: case 60:
        return false;
    default:
        return pendingState != 0;
    }
}

inline void PibSprite::reset() {
    running = false;
    pendingState = -1;
    particlesCreated = false;
    if (snapPending && (state == 6 || state == 7)) {
        snapToGrid();
        snapPending = false;
    }
    setAnimation(STATE_APPEAR, "pib_appear", 0, false);
}

} // namespace pibwren::sprites
