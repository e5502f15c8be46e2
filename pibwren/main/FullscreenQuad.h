#pragma once
// The screen-sized coloured quad behind every fade of the game world and the
// menus. The game flow owns it and rebuilds it whenever the screen size
// changes; the game world and the main menu keep a pointer to it.
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Quad.h"

namespace pibwren::main {

class FullscreenQuad {
public:
    // No quad yet; white with alpha 255.
    FullscreenQuad() = default;

    // Replaces the quad by an untextured one of the renderer's logical
    // screen size, centred on the screen; true when the quad exists.
    bool create();
    // Draws the quad in the colour (nothing before create); the quad takes a
    // new colour only when it differs from the last one.
    void render(const qx::engine::renderer::ColorRGBA& colour);

    const qx::engine::renderer::QuadSpritePtr& getQuad() const { return quad; }
    const qx::engine::renderer::ColorRGBA& getColour() const { return colour; }

private:
    qx::engine::renderer::QuadSpritePtr quad;
    qx::engine::renderer::ColorRGBA colour{255, 255, 255, 255};
};

// Applies the progress store's visual-effects level (0 without a store):
//   0  automatic: 3 on a device with pixel shader 2.0, else 1; stored back
//   1  no post-processing; the renderer runs each update twice at half rate
//   2  no post-processing at the full rate
//   3  post-processing through the "Normal" technique of the "postprocess"
//      shader of "fx.shaders"; 1 instead without pixel shader 2.0
// Nothing before the renderer exists.
void setupPostProcessing();

} // namespace pibwren::main
