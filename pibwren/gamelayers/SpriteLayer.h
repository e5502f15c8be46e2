#pragma once
// The layer that draws the level's sprites: an ordered list of drawables
// (the hero, the sprite containers and single sprites) that the game world
// fills at level start. The layer never owns or updates them; their owners
// do.
#include <vector>

#include "pibwren/gamelayers/GameLayer.h"
#include "pibwren/sprites/Sprite.h"

namespace pibwren::gamelayers {

class SpriteLayer : public GameLayer {
public:
    // Every drawable at full alpha, in list order, while visible.
    void render() override;

    // Appends; null is ignored.
    void add(sprites::Renderable* drawable);
    // Removes the first entry equal to drawable, keeping the others' order.
    void remove(sprites::Renderable* drawable);
    // Puts `added` just before the first entry equal to `existing`; nothing
    // when either is null or `existing` is not listed.
    void insertBefore(sprites::Renderable* existing, sprites::Renderable* added);

    std::vector<sprites::Renderable*> drawables; // not owned
};

} // namespace pibwren::gamelayers
