#pragma once
// A monster of the level, made for the game world and the level's world.
// Direction 1 faces left, 2 right.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class MonsterSprite : public Sprite {
public:
    MonsterSprite(game::GameWorld* world, s32 levelWorld) : world(world), levelWorld(levelWorld) {}

    // Play begins: the monster turns towards its walking direction.
    void beginWalking() {}

    game::GameWorld* world;
    s32 levelWorld;
};

} // namespace pibwren::sprites
