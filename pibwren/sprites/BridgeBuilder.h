#pragma once
// One piece of a bridge being built: it plays "bridgebuilder" once, then
// writes the bridge tile into its cell of the ground layer and asks its
// container to delete it.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class BridgeBuilder : public Sprite {
public:
    explicit BridgeBuilder(game::GameWorld* world);

    // True once the tile is laid.
    bool update() override;
    void loadAnimations() override;

    game::GameWorld* world;
};

} // namespace pibwren::sprites
