#pragma once
// An on-screen button of the level's HUD, described by a group of
// configuration keys. Its alpha fades towards its maximum alpha (the game
// world's HUD alpha) while visible and towards 0 while hidden, by its fade
// step per update.
#include <algorithm>
#include <memory>
#include <string>

#include "pibwren/sprites/SpriteSheet.h"

namespace pibwren::hud {

class HudButton;
using HudButtonPtr = std::shared_ptr<HudButton>;

class HudButton {
public:
    // The button of that key prefix; empty when its image cannot be loaded.
    static HudButtonPtr create(const std::string& prefix);

    // Places the button on the current screen.
    void layout() {}
    // One frame of fading; the event of this frame (0 none).
    s32 update();
    void render();

    void setMaxAlpha(f32 a) { maxAlpha = std::clamp(a, 0.0f, 255.0f); }
    void setFadeStep(f32 step) { fadeStep = step; }
    void setAlpha(f32 a) { alpha = a; }
    void hide() { visible = false; }
    void show() { visible = true; }

    s32 x = 0, y = 0;
    sprites::SpriteSheet sheet;
    bool visible = true;
    f32 alpha = 255.0f;
    f32 maxAlpha = 255.0f;
    f32 fadeStep = 32.0f;
    s32 event = 0;
};

} // namespace pibwren::hud
