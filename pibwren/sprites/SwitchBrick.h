#pragma once
// A switch brick: one cell wide and two high (32 x 64 pixels). While solid
// (state 0) its two cells read as solid ground in the attribute layer and it
// keeps the bytes they held before. The brick-switch item moves it to the
// other side of Pib (states 2, 3); it then falls (4) until it stands on
// something, waits (1) until nothing overlaps it and turns solid again.
//
// States: 0 "switchbrick_solid", 1 "switchbrick_transparent",
// 2 "switchbrick_leftright", 3 "switchbrick_rightleft", 4 "switchbrick_fall".
#include "pibwren/sprites/Sprite.h"
#include "qx/math/Rect.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class SwitchBrick : public Sprite {
public:
    enum : s32 { STATE_SOLID, STATE_TRANSPARENT, STATE_LEFT_RIGHT, STATE_RIGHT_LEFT, STATE_FALL };

    explicit SwitchBrick(game::GameWorld* world);

    // Always false: a brick never leaves its container by itself.
    bool update() override;
    void loadAnimations() override;

    virtual qx::math::PointRect getSheetBounds();
    virtual qx::math::PointRect getTileBounds();
    virtual qx::math::PointRect getPixelBounds();

    // Its two cells become solid, their old bytes kept (0 for a cell outside the layer).
    void makeSolid();
    // The kept bytes go back into the two cells (those inside the layer).
    void restoreAttributes();
    // On the grid and standing on solid ground, a ladder, an egg or trap
    // cell, a resting brick or a resting crate (or the level's bottom edge).
    bool isSupported();
    // The brick stands directly left (right) of Pib at (px, py) and the
    // column beyond him is free; when true the brick gives its cells back.
    bool canSwitchLeftToRight(s32 px, s32 py);
    bool canSwitchRightToLeft(s32 px, s32 py);

    void saveState(progress::SavePointPtr& savePoint);
    bool loadState(progress::SavePointPtr& savePoint);

    game::GameWorld* world;
    u8 savedAttribute0 = 0;
    u8 savedAttribute1 = 0;

private:
    bool isColumnFree(s32 px, s32 py) const;
    void updateTransparent();
};

} // namespace pibwren::sprites
