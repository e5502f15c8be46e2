#pragma once
// The HUD's count of eggs still to collect. Phases: 0 fading in, 1 shown,
// 2 fading out, 3 hidden.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class EggCounter : public Sprite {
public:
    explicit EggCounter(game::GameWorld* world) : world(world) {}

    // A new level: hidden until play shows it.
    void reset() { phase = 3; }
    void renderHud(s32 alpha) {
        if (phase != 3)
            renderAt(screenX + x, screenY + y, alpha);
    }

    game::GameWorld* world;
    s32 phase = 3;
    s32 screenX = 0, screenY = 0;
};

} // namespace pibwren::sprites
