#pragma once
// A switch brick: one cell wide and two high, solid or open.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class SwitchBrick : public Sprite {
public:
    explicit SwitchBrick(game::GameWorld* world) : world(world) {}

    // Called once the brick stands at its level position.
    void init() {}

    game::GameWorld* world;
};

} // namespace pibwren::sprites
