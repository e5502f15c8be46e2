#pragma once
// The screen effects of the level in play: one world effect per world
// (forest, castle, sewer, bubbles), the blur under the in-game menus and the
// rewind effect. An effect draws only while enabled and post-processing is
// active; the effects that exist so far have nothing to draw.
#include <memory>

#include "qx/code/Types.h"

namespace pibwren::sprites {
class PibSprite;
}

namespace pibwren::effects {

class WorldEffect {
public:
    virtual ~WorldEffect() = default;

    void enable() { enabled = true; }
    void disable() { enabled = false; }
    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }
    // The camera position in screens (pixels over the screen size).
    void setCameraPosition(f32 x, f32 y) {
        cameraX = x;
        cameraY = y;
    }
    virtual void renderMask() {}
    virtual void apply() {}

    bool enabled = false;
    f32 cameraX = 0.0f, cameraY = 0.0f;
};

class ForestEffect : public WorldEffect {};
class CastleEffect : public WorldEffect {};
class BubbleEffect : public WorldEffect {};
class SewerEffect : public WorldEffect {
public:
    explicit SewerEffect(sprites::PibSprite* hero) : hero(hero) {}
    sprites::PibSprite* hero;
};

class BlurEffect : public WorldEffect {
public:
    void setRadius(f32 r) { radius = r; }
    f32 radius = 0.0f;
};

class RewindEffect : public WorldEffect {};

using WorldEffectPtr = std::shared_ptr<WorldEffect>;
using BlurEffectPtr = std::shared_ptr<BlurEffect>;
using RewindEffectPtr = std::shared_ptr<RewindEffect>;

} // namespace pibwren::effects
