#pragma once
// A monster of the level: 2 x 2 cells that walk along the floor, turn at
// walls, drop off ledges and catch Pib when they touch him. Walking and
// falling come from the frame moves of the animations; the state machine
// only picks the animation. The world decides the rest: splashes in world 1,
// lava and ghost traps in world 2, the sucker in world 3, and elsewhere the
// freeze ray, which turns a monster into a solid block for good (its four
// cells read 1 while it rests, their old bytes kept).
//
// `direction`: 1 right, 2 left, 4 / 8 a frozen monster moving up / down,
// -1 a frozen monster at rest with its cells marked.
#include <array>

#include "pibwren/sprites/Sprite.h"
#include "qx/cfg/ConfigHive.h"

namespace pibwren::game {
class GameWorld;
}
namespace qx::engine::particles {
class ParticleTrigger;
}

namespace pibwren::sprites {

enum MonsterState : s32 {
    MONSTER_APPEAR, MONSTER_PIB_DEAD, MONSTER_LEVEL_COMPLETE, MONSTER_FREEZE, MONSTER_FREEZE_HIT,
    MONSTER_FALL_LEFT, MONSTER_FALL_RIGHT, MONSTER_WALK_LEFT, MONSTER_WALK_RIGHT, MONSTER_LEFT_TURN_RIGHT,
    MONSTER_RIGHT_TURN_LEFT, MONSTER_FRONT_TURN_LEFT, MONSTER_FRONT_TURN_RIGHT, MONSTER_LEFT_TURN_FRONT,
    MONSTER_RIGHT_TURN_FRONT, MONSTER_LAVA_HIT, MONSTER_SUCK_LEFT, MONSTER_SUCK_RIGHT, MONSTER_SUCKED_IN_LEFT,
    MONSTER_SUCKED_IN_RIGHT, MONSTER_STUCK, MONSTER_STATE_COUNT
};

class MonsterSprite : public Sprite {
public:
    // What probeUnder finds under the feet.
    enum : s32 { GROUND_OPEN = 0, GROUND_STANDING = 1, GROUND_LAVA = 3, GROUND_TRAP = 8 };

    MonsterSprite(game::GameWorld* world, s32 worldNumber);

    // True when the monster is finished (burnt or sucked in).
    bool update() override;
    void loadAnimations() override;
    void createParticles() override;
    void removeParticles();

    // Plays the state's animation; state 3 counts and starts the frozen
    // effect, state 0 starts at a random tick (outside world 2).
    void setState(s32 newState);
    // Play begins: a monster that is not walled in turns towards its walking side.
    void beginWalking();

    s32 probeUnder() const;
    s32 probeRight() const;
    s32 probeLeft() const;
    s32 probeUp() const;
    bool isStuck() const;

    void saveState(progress::SavePointPtr& savePoint);
    bool loadState(progress::SavePointPtr& savePoint);

    static const char* animationOf(s32 state);

    game::GameWorld* world;
    s32 worldNumber;
    qx::engine::particles::ParticleTrigger* frozenTrigger = nullptr;
    qx::engine::particles::ParticleTrigger* splashTrigger = nullptr;
    s32 markedX = -1, markedY = -1;
    std::array<u8, 4> savedAttributes{};
    bool splashActive = false;
    bool pibOnTop = false;
    qx::cfg::IntegerHandle closeEncounterHandle = -1;

private:
    void change(s32 newState) { setAnimation(newState, animationOf(newState), 0, false); }
    u8 cell(s32 column, s32 row) const;
    s32 probeSide(s32 column) const;
    // False when the update ends at once (the second result holds the answer).
    bool stepState(bool& finished);
    void testContact();
    void updateSplash();
    void fallIntoTrap();
    void settleFrozen();
    void markCells();
    void unmarkCells();
    bool finishSuckedIn();
    void stepFrozenSideways();
    void resumeWalking(s32 walkState);
    void startTrigger(qx::engine::particles::ParticleTrigger* trigger, s32 type);
    bool animationRuns() const { return frameIndex < frameCount; }
};

} // namespace pibwren::sprites
