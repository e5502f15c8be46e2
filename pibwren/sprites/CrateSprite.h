#pragma once
// A crate: two by two cells (64 x 64 pixels), built by the crate item from
// the game world's placeable crate. It is built (state 1), falls (2) until
// it has landed, waits (3) until nothing overlaps it (at most 90 updates)
// and then rests solid (0), its four cells reading as solid ground. The
// placeable crate sits in state 4 while unused and is not drawn.
//
// States: 0 "crate_solid", 1 "crate_build", 2 "crate_fall",
// 3 "crate_transparent", 4 "crate_inactive".
#include "pibwren/sprites/Sprite.h"
#include "qx/math/Rect.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class CrateSprite : public Sprite {
public:
    enum : s32 { STATE_SOLID, STATE_BUILD, STATE_FALL, STATE_TRANSPARENT, STATE_INACTIVE };
    // Updates a landed crate waits for what overlaps it before it turns solid anyway.
    static constexpr s32 MAX_TRANSPARENT_FRAMES = 90;

    explicit CrateSprite(game::GameWorld* world);

    void render(s32 alpha) override;
    void renderAt(s32 px, s32 py, s32 alpha) override;
    // Always false.
    bool update() override;
    void loadAnimations() override;

    // A new crate of the same world with this one's sprite fields; the caller owns it.
    virtual CrateSprite* clone();
    virtual qx::math::PointRect getSheetBounds();
    virtual qx::math::PointRect getTileBounds();
    virtual qx::math::PointRect getPixelBounds();

    // Its four cells become open (those inside the layer).
    void clearCells();
    // On the grid and one of the two cells below carries it: solid ground, a
    // ladder, an egg or trap cell, a resting brick or another resting crate
    // (or the level's bottom edge).
    bool isLanded();
    bool isBusy() const { return state != STATE_SOLID; }

    void saveState(progress::SavePointPtr& savePoint);
    bool loadState(progress::SavePointPtr& savePoint);

    game::GameWorld* world;
    s32 transparentFrames = 0;

private:
    void updateTransparent();
};

} // namespace pibwren::sprites
