#pragma once
// The layers a level is drawn from. The game world keeps a stack of layers
// (tile layers, particle layers and the sprite layers), calls `update` on
// each every frame, `render` on each in stack order and `renderSecondPass`
// where it draws the overlay pass. A layer that is not visible draws
// nothing. Layers are owned by plain pointer and deleted through the
// virtual destructor.
#include "qx/code/Types.h"

namespace pibwren::gamelayers {

class GameLayer {
public:
    GameLayer() = default;
    virtual ~GameLayer() = default;
    GameLayer(const GameLayer&) = delete;
    GameLayer& operator=(const GameLayer&) = delete;

    virtual void render() = 0;
    virtual void renderSecondPass() {}
    virtual void update() {}

    bool visible = true;
};

// Draws one render group of the particle manager (nothing without one).
class ParticlesLayer : public GameLayer {
public:
    explicit ParticlesLayer(s32 renderGroup) : renderGroup(renderGroup) {}

    void render() override;

    s32 renderGroup;
};

} // namespace pibwren::gamelayers
