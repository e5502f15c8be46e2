#pragma once
// The one shot of the freeze guns (every world but 3) and the sucker (world
// 3), owned by the game world and reused for every shot. State 0 is
// inactive and not drawn; state 1 flies (direction 1 right, 2 left), carried
// by its animation's frame moves. A freeze ray stops at a solid or egg cell
// and at the level's edge; a sucker flies through walls and stops at a
// monster or the level's edge.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class BulletSprite : public Sprite {
public:
    enum : s32 { STATE_INACTIVE, STATE_FLYING };
    enum : s32 { DIRECTION_RIGHT = 1, DIRECTION_LEFT = 2 };

    explicit BulletSprite(game::GameWorld* world);

    void render(s32 alpha) override;
    void renderAt(s32 px, s32 py, s32 alpha) override;
    // Always false: the shot is not in a container.
    bool update() override;
    void loadAnimations() override;

    // Starts flying from (x, y); nothing for a direction other than 1 or 2.
    void fire(s32 fromX, s32 fromY, s32 towards);
    // The shot hit a monster or (false) a wall: the cue and hit effect
    // outside world 3, then it is deactivated.
    void hit(bool onMonster);
    // Inactive, parked outside the level.
    void deactivate();

    game::GameWorld* world;

private:
    bool isSucker() const;
};

} // namespace pibwren::sprites
