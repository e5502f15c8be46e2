#pragma once
// A sprite sheet: a texture cut into equal cells, drawn one cell at a time
// through a quad of the engine. Sprites draw their current frame with one;
// menus, HUD buttons and the path cursor use it on its own.
//
// load/setTexture lay the cells out (columns and rows that fit whole);
// setFrame picks a cell; render draws it with its top-left corner at a pixel
// position of the current world camera (y downwards).
#include <memory>
#include <string>

#include "qx/code/Types.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"

namespace pibwren::sprites {

using Quad2DPtr = std::shared_ptr<qx::engine::renderer::Quad2D>;

class SpriteSheet {
public:
    SpriteSheet() = default;
    SpriteSheet(const SpriteSheet& other) { *this = other; }
    // A quad of its own copied from the other's; the texture is shared.
    SpriteSheet& operator=(const SpriteSheet& other);
    ~SpriteSheet() { reset(); }

    // The texture "textures/" + file through the game's loader; false when
    // it gives nothing. A frame size below 1 means the texture's size.
    bool load(const std::string& file, s32 frameWidth, s32 frameHeight);
    // False for an empty texture.
    bool setTexture(const qx::engine::renderer::TexturePtr& texture, s32 frameWidth, s32 frameHeight);
    // Nothing unless index is below the cell count and differs from the current cell.
    void setFrame(s32 index);
    // Bit 0 mirrors horizontally, bit 1 vertically.
    void setFlipFlags(s32 flags);
    void setSmoothFiltering(bool smooth);
    // Drops texture and quad and the layout; the current cell stays.
    void reset();
    void setAlpha(s32 alpha);
    void resetAlpha();
    // Draws the current cell with (x, y) its top-left pixel.
    void render(s32 alpha, s32 x, s32 y);

    Quad2DPtr quad;
    qx::engine::renderer::TexturePtr texture;
    u8 alpha = 255;
    s32 flipFlags = 0;
    s32 currentFrame = -1;
    s32 frameCount = 0;
    s32 frameWidth = 0, frameHeight = 0;
    s32 columns = 0;
    f32 uStep = 0, vStep = 0;
    f32 uOffset = 0, vOffset = 0;
    f32 uMin = 0, vMin = 0, uMax = 0, vMax = 0;

private:
    void layOut(s32 width, s32 height);
    void applyTexCoords();
};

} // namespace pibwren::sprites
