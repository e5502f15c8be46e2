#pragma once
// The one shot of the freeze ray or the sucker; inactive and hidden between shots.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::sprites {

class BulletSprite : public Sprite {
public:
    BulletSprite() { visible = false; }

    void deactivate() {
        active = false;
        visible = false;
    }

    bool active = false;
};

} // namespace pibwren::sprites
