/*
 * Cuts a texture into a grid of equal cells and draws one cell at a time through a quad held by
 * shared pointer. layOut fixes the cell size, the grid and the texture-coordinate step per cell
 * whenever a texture is set. setFrame only records the chosen cell as u/v offsets. render applies
 * those offsets through the texture matrix, while the quad's own coordinates stay on the first
 * cell, mirrored by the flip flags. render places the quad in world space with y negated and
 * restores the matrix stack mode it found.
 */
#include "pibwren/sprites/SpriteSheet.h"

#include <algorithm>
#include <utility>

#include "pibwren/resources/Textures.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/math/Math3D.h"

namespace pibwren::sprites {

using qx::engine::renderer::ColorRGBA;
using qx::engine::renderer::MatrixStack;
using qx::engine::renderer::Quad2D;

namespace {

void setFilters(const qx::engine::renderer::TexturePtr& texture, bool smooth) {
    // Without a texture nothing happens, and the choice is not remembered for a texture loaded
    // later.
    if (texture)
        texture->setFilterMode(smooth ? 2 : 0, 0, 0);
}

} // namespace

SpriteSheet& SpriteSheet::operator=(const SpriteSheet& other) {
    if (this == &other)
        return *this;
    // Each copy owns its own quad, so alpha and flip changes stay separate; the texture handle is
    // shared.
    quad = other.quad ? std::make_shared<Quad2D>(*other.quad) : nullptr;
    texture = other.texture;
    alpha = other.alpha;
    flipFlags = other.flipFlags;
    currentFrame = other.currentFrame;
    frameCount = other.frameCount;
    frameWidth = other.frameWidth;
    frameHeight = other.frameHeight;
    columns = other.columns;
    uStep = other.uStep;
    vStep = other.vStep;
    uOffset = other.uOffset;
    vOffset = other.vOffset;
    uMin = other.uMin;
    vMin = other.vMin;
    uMax = other.uMax;
    vMax = other.vMax;
    return *this;
}

bool SpriteSheet::load(const std::string& file, s32 width, s32 height) {
    return setTexture(resources::loadTexture(file), width, height);
}

bool SpriteSheet::setTexture(const qx::engine::renderer::TexturePtr& newTexture, s32 width, s32 height) {
    // A missing texture returns false and leaves the previous texture and layout in place.
    if (!newTexture)
        return false;
    texture = newTexture;
    texture->setAddressMode(0, 0);
    layOut(width, height);
    return true;
}

void SpriteSheet::layOut(s32 width, s32 height) {
    // Example: a 256×128 texture with 48×64 cells gives 5 columns (256/48 truncated), 2 rows, 10
    // cells, uStep 0.1875 and vStep 0.5.
    const s32 textureWidth = std::max(texture->getWidth(), 1);
    const s32 textureHeight = std::max(texture->getHeight(), 1);
    if (width < 1)
        width = textureWidth;
    if (height < 1)
        height = textureHeight;
    width = std::clamp(width, 1, textureWidth);
    // Clamped to the texture's size, so at least one whole cell fits in each direction.
    height = std::clamp(height, 1, textureHeight);
    frameWidth = width;
    frameHeight = height;
    columns = s32(f32(textureWidth) / f32(width));
    const s32 rows = s32(f32(textureHeight) / f32(height));
    frameCount = columns * rows;
    uStep = f32(width) / f32(textureWidth);
    vStep = f32(height) / f32(textureHeight);
    if (!quad)
        quad = std::make_shared<Quad2D>(Quad2D::TYPE_COLOR_TEXTURED, ColorRGBA(255, 255, 255, 255));
    // The quad spans an even number of pixels so that its centre lies on a
    // whole pixel.
    frameWidth -= frameWidth & 1;
    // Example: a width of 33 becomes 32, but uStep was already taken from 33.
    frameHeight -= frameHeight & 1;
    quad->setTexCoordsFromPixelSize(texture, frameWidth, frameHeight);
    quad->update();
    uMin = 0;
    vMin = 0;
    uMax = uStep;
    vMax = vStep;
    texture->setAddressMode(0, 0);
    // Sets the same mode that setSmoothFiltering(false) would, replacing any earlier choice.
    texture->setFilterMode(0, 0, 0);
    applyTexCoords();
    alpha = 255;
    quad->setAlpha(255);
    quad->update();
    // -1 means no cell is chosen; a layout with cells starts at cell 0 with zero offsets.
    currentFrame = -1;
    uOffset = 0;
    vOffset = 0;
    if (frameCount > 0)
        currentFrame = 0;
}

void SpriteSheet::applyTexCoords() {
    if (!quad)
        return;
    // The quad's coordinates span the first cell; a flip swaps the edges so the same corners read
    // the mirrored coordinates.
    f32 u0 = uMin, v0 = vMin, u1 = uMax, v1 = vMax;
    if (flipFlags & 1)
        std::swap(u0, u1);
    if (flipFlags & 2)
        std::swap(v0, v1);
    quad->setTexCoord(1, {u0, v0});
    quad->setTexCoord(3, {u1, v0});
    quad->setTexCoord(0, {u0, v1});
    quad->setTexCoord(2, {u1, v1});
    quad->update();
}

void SpriteSheet::setFrame(s32 index) {
    if (index >= frameCount || index == currentFrame || columns <= 0)
        return;
    currentFrame = index;
    // Example: index 7 with 5 columns gives uOffset 2·uStep and vOffset 1·vStep; render shifts the
    // coordinates there through the texture matrix.
    uOffset = uStep * f32(index % columns);
    vOffset = vStep * f32(index / columns);
}

void SpriteSheet::setFlipFlags(s32 flags) {
    // Unchanged flags skip the rewrite of the quad.
    if (flags == flipFlags)
        return;
    flipFlags = flags;
    applyTexCoords();
}

void SpriteSheet::setSmoothFiltering(bool smooth) { setFilters(texture, smooth); }

void SpriteSheet::reset() {
    // currentFrame, flipFlags and alpha survive; a later layOut resets currentFrame and alpha but
    // keeps the flips.
    frameWidth = 0;
    frameHeight = 0;
    frameCount = 0;
    columns = 0;
    uStep = 0;
    vStep = 0;
    uOffset = 0;
    vOffset = 0;
    texture.reset();
    quad.reset();
}

void SpriteSheet::setAlpha(s32 value) {
    const u8 clamped = u8(std::clamp(value, 0, 255));
    // An unchanged alpha skips the quad update; without a quad the value is not stored.
    if (clamped == alpha || !quad)
        return;
    alpha = clamped;
    quad->setAlpha(alpha);
    quad->update();
}

void SpriteSheet::resetAlpha() {
    if (quad)
        setAlpha(255);
}

void SpriteSheet::render(s32 renderAlpha, s32 x, s32 y) {
    if (!quad || !texture)
        return;
    // The alpha is applied before the matrix stack is checked, so it stays set even when nothing
    // is drawn.
    setAlpha(renderAlpha);
    MatrixStack* stack = MatrixStack::getInstance();
    if (!stack)
        return;
    const s32 halfWidth = frameWidth / 2, halfHeight = frameHeight / 2;
    const s32 savedMode = stack->mode;
    stack->mode = MatrixStack::MODE_WORLD;
    stack->push();
    // Centres the quad on the cell: x 64 with a width of 32 gives 79.5, and y is negated for world
    // space.
    stack->multiply(qx::math::createTranslation(f32(x + halfWidth) - 0.5f, 0.5f - f32(y + halfHeight), 0.0f));
    stack->multiply(qx::math::createScale(f32(frameWidth) * 0.125f, f32(frameHeight) * 0.125f, 1.0f));
    stack->mode = MatrixStack::MODE_TEXTURE;
    stack->load(qx::math::createTranslation(uOffset, vOffset, 0.0f));
    stack->updateTextureMatrix();
    if (auto* renderer = qx::engine::renderer::Renderer::getInstance())
        renderer->setTexture(texture);
    quad->render();
    stack->mode = MatrixStack::MODE_WORLD;
    stack->pop();
    // Restores the mode found on entry, so the caller's matrix mode is unaffected.
    stack->mode = savedMode;
}

} // namespace pibwren::sprites
