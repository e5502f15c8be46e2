#pragma once
// An egg of the level: two by two cells. It idles (state 0), wiggles now
// and then (1), and is collected (2) when Pib overlaps it; the update after
// that asks its container to delete it.
#include "pibwren/sprites/Sprite.h"
#include "qx/math/Random.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class EggSprite : public Sprite {
public:
    enum : s32 { STATE_IDLE, STATE_WIGGLE, STATE_COLLECTED };
    // One draw in WIGGLE_CHANCE per idle update starts a wiggle.
    static constexpr u32 WIGGLE_CHANCE = 300;

    explicit EggSprite(game::GameWorld* world);

    // True once collected.
    bool update() override;
    void loadAnimations() override;
    // Collected when Pib overlaps it (not while he appears, dies or rides a bubble).
    void tryCollect();

    // The generator all eggs share (seeded from the clock on first use).
    static qx::math::Random& getRandom() {
        static qx::math::Random random;
        return random;
    }

    game::GameWorld* world;
};

} // namespace pibwren::sprites
