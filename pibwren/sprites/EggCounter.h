#pragma once
// The HUD's count of eggs still to collect: an animated sprite placed on the
// screen by configuration keys, with a number badge that always shows the
// game world's eggsLeft. Its position (x, y) is relative to (screenX,
// screenY), so its animations can slide it in.
//
// Phases: 0 fading in ("eggcounter_fadein", then 1), 1 shown
// ("eggcounter_idle"), 2 fading out ("eggcounter_fadeout", then 3), 3 hidden.
#include "pibwren/hud/NumberBadge.h"
#include "pibwren/sprites/Sprite.h"

namespace pibwren::game {
class GameWorld;
}

namespace pibwren::sprites {

class EggCounter : public Sprite {
public:
    enum : s32 { PHASE_FADE_IN, PHASE_SHOWN, PHASE_FADE_OUT, PHASE_HIDDEN };

    explicit EggCounter(game::GameWorld* world);

    // A new level: animations loaded, shown at once with the level's egg count.
    void reset();
    // Starts a phase from its first frame; 0 leaves a shown counter shown
    // (it plays its idle animation from the start again).
    void setPhase(s32 p);
    // Places the counter on the current screen.
    void layout();

    // Always false.
    bool update() override;
    void render(s32 alpha) override;
    void renderAt(s32 px, s32 py, s32 alpha) override;
    void loadAnimations() override;

    s32 badgeOffsetX = 0, badgeOffsetY = 0;
    s32 phase = PHASE_HIDDEN;
    game::GameWorld* world;
    hud::NumberBadge badge;
    s32 screenX = 0, screenY = 0;
};

} // namespace pibwren::sprites
