#pragma once
// A crate: two by two cells, placed by the crate item or standing in the level.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::sprites {

class CrateSprite : public Sprite {
public:
    static constexpr s32 STATE_INACTIVE = 4;
};

} // namespace pibwren::sprites
