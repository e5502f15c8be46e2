/*
 * Draws a number centred on a background image. The digits are rendered into a blank texture sized
 * from the background, and both are drawn as quads at one centre. Without the background no
 * texture or quad is made, and rendering does nothing.
 */
#include "pibwren/hud/NumberBadge.h"

#include <algorithm>
#include <string>

#include "pibwren/resources/Textures.h"

namespace pibwren::hud {

using qx::engine::renderer::ColorRGBA;
using qx::engine::renderer::QuadSprite;
using qx::engine::renderer::Texture;

NumberBadge::NumberBadge(s32 value) : number(value) {
    background = resources::loadTexture(BACKGROUND);
    if (background) {
        const ColorRGBA white(255, 255, 255, 255);
        backgroundQuad = QuadSprite::createTextured(background, white);
        const qx::math::Point2 size = Texture::getSupportedSize({background->getWidth(), background->getHeight()});
        textTexture = Texture::createBlank(u16(size.x), u16(size.y));
        textQuad = QuadSprite::createTextured(textTexture, white);
    }
    updateText();
}

void NumberBadge::setNumber(s32 n) {
    // The same value skips redrawing the texture.
    if (n == number)
        return;
    number = n;
    updateText();
}

void NumberBadge::updateText() {
    const qx::engine::glyph::GlyphSet* glyphs =
        glyphSet >= 0 && glyphSet < resources::GLYPH_SET_COUNT ? resources::glyphSets[size_t(glyphSet)] : nullptr;
    if (!glyphs || !textTexture)
        return;
    qx::engine::renderer::TextureLock lock = textTexture->lock();
    lock.clear();
    const std::string digits = std::to_string(number);
    // The digits are ASCII, so widening each byte is exact; -12 becomes "-12".
    const std::u16string text(digits.begin(), digits.end());
    glyphs->drawMultiLineString(text, lock, ColorRGBA(255, 255, 255, 255), qx::engine::glyph::ALIGN_CENTER,
                                qx::engine::glyph::ALIGN_CENTER, 0, 0, 0, 0, 0);
}

void NumberBadge::render(s32 alpha, const qx::math::Point2& centre) {
    if (!backgroundQuad || !textQuad)
        return;
    const qx::math::Vector3 position(f32(centre.x), f32(centre.y), 0.0f);
    // The background is drawn first so the text lands on top; alpha outside 0 to 255 is clamped,
    // e.g. 300 becomes 255.
    for (const auto& quad : {backgroundQuad, textQuad}) {
        quad->setPosition(position);
        quad->setAlpha(u8(std::clamp(alpha, 0, 255)));
        quad->update();
        quad->render();
    }
}

} // namespace pibwren::hud
