#pragma once
// A small number drawn over a background plate ("hud/items/text_bg.png"):
// the item counters of the item bar, the egg counter and the step count of
// the path cursor show one. The number is drawn with the badge glyph set
// into a texture of the plate's size, centred both ways, and drawn again
// only when it changes.
#include "pibwren/resources/GlyphSets.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/math/Vector.h"

namespace pibwren::hud {

class NumberBadge {
public:
    static constexpr const char* BACKGROUND = "hud/items/text_bg.png";

    // Without the background image the badge draws nothing.
    explicit NumberBadge(s32 number);

    void setNumber(s32 n);
    s32 getNumber() const { return number; }
    // Draws the text into the text texture; nothing without the glyph set
    // or the texture.
    void updateText();
    // Plate, then text, both centred on centre (screen pixels).
    void render(s32 alpha, const qx::math::Point2& centre);

    s32 number;
    s32 glyphSet = resources::GLYPH_BADGEFONT;
    qx::engine::renderer::TexturePtr background;
    qx::engine::renderer::QuadSpritePtr backgroundQuad;
    qx::engine::renderer::TexturePtr textTexture;
    qx::engine::renderer::QuadSpritePtr textQuad;
};

} // namespace pibwren::hud
