#pragma once
// An egg of the level: two by two cells, idling until Pib takes it.
#include "pibwren/sprites/Sprite.h"
#include "qx/math/Random.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class EggSprite : public Sprite {
public:
    explicit EggSprite(game::GameWorld* world) : world(world) {}

    // The eggs' own generator (seeded from the clock on first use).
    static qx::math::Random& getRandom() {
        static qx::math::Random random;
        return random;
    }

    game::GameWorld* world;
};

} // namespace pibwren::sprites
