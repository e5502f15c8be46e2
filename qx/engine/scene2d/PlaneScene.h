#pragma once
// A textured plane of a 2D scene: a quad of width x height world units
// (the quad's corners lie at +-4, so it is scaled by width / 8 and
// height / 8), rotated about z, that can scroll its texture, sway on an
// offset animation and carry a colour per corner. It is culled against the
// active camera by its bounding circle and sorts by the depth of its centre.
//
// Quad vertices: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
//
// A plane can own three 2D animation stacks, advanced by its update: a
// transform stack applied to the plane before its world transform (it moves
// the centre, so the plane re-sorts when the centre's depth changes), a
// texture stack applied to the texture coordinates before the scroll, and a
// colour stack that offsets the four corner colours.
#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/scene2d/Scene2D.h"
#include "qx/math/Matrix44.h"

#include <memory>

namespace qx::engine::scene2d {

// The world rectangle a plane and its sway can cover.
struct PlaneBounds {
    f32 x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

class PlaneScene : public Scene2D {
public:
    // Address modes: 0 clamp, 2 wrap (a texture that scrolls wraps).
    static constexpr s32 ADDRESS_CLAMP = 0;
    static constexpr s32 ADDRESS_WRAP = 2;

    PlaneScene(f32 width, f32 height, const renderer::TexturePtr& texture, const math::Vector3& position,
               f32 rotationDegrees, f32 textureScrollU, f32 textureScrollV, f32 textureParallax, s32 order,
               bool vertexColors);
    ~PlaneScene() override;

    void update(f32 dt) override;
    // Draws the plane unless the active camera does not see it (isInView).
    void render() override;
    f32 getHeight() const override { return height; }
    f32 getWidth() const override { return width; }
    // The depth of the plane's centre in world space.
    f32 getSortDepth() const override { return centre.z; }
    void onTransformChanged() override { transformDirty = true; }

    void setTexCoords(f32 topLeftU, f32 topLeftV, f32 topRightU, f32 topRightV, f32 bottomRightU,
                      f32 bottomRightV, f32 bottomLeftU, f32 bottomLeftV);
    void setCornerColors(const renderer::ColorRGBA& topLeft, const renderer::ColorRGBA& topRight,
                         const renderer::ColorRGBA& bottomLeft, const renderer::ColorRGBA& bottomRight);
    // Sway: x += sin((xTimeOffset + time) x 2 pi / xDuration) x xMove, y
    // likewise. An axis with a duration of 0 stays still.
    void setOffsetAnimation(f32 xMove, f32 xDuration, f32 xTimeOffset, f32 yMove, f32 yDuration,
                            f32 yTimeOffset);
    // Each takes the stack over and deletes the one held before; an empty
    // stack (or none) is deleted at once and leaves the slot empty. A texture
    // stack also makes the texture wrap both ways.
    void setTransformStack(std::unique_ptr<anim2d::AnimationStack2D> stack);
    void setTextureStack(std::unique_ptr<anim2d::AnimationStack2D> stack);
    void setColorStack(std::unique_ptr<anim2d::ColorAnimationStack2D> stack);
    anim2d::AnimationStack2D* getTransformStack() const { return transformStack.get(); }
    anim2d::AnimationStack2D* getTextureStack() const { return textureStack.get(); }
    anim2d::ColorAnimationStack2D* getColorStack() const { return colorStack.get(); }

    const PlaneBounds& getBounds() const { return bounds; }
    f32 getBoundingRadius() const { return boundingRadius; }
    s32 getAddressModeU() const { return addressModeU; }
    s32 getAddressModeV() const { return addressModeV; }
    const math::Vector3& getAnimatedPosition() const { return animatedPosition; }
    const math::Vector3& getCentre() const { return centre; }
    const math::Matrix44& getWorldMatrix() const { return worldMatrix; }
    const math::Matrix44& getTextureMatrix() const { return textureMatrix; }
    // The transform stack's matrix as of the last update (identity without one).
    const math::Matrix44& getStackMatrix() const { return stackMatrix; }
    // Whether a draw now would reach the device: there is a renderer and a
    // matrix stack, and the active camera (if any) sees the bounding circle.
    bool isInView() const;
    // What a draw puts in front of the world stack's top: the size, the
    // transform stack, then the world transform.
    math::Matrix44 getDrawMatrix() const;
    // The texture transform of a draw: the texture stack, then the scroll.
    math::Matrix44 getDrawTextureMatrix() const;
    const renderer::Quad2D& getQuad() const { return *quad; }
    const renderer::TexturePtr& getTexture() const { return texture; }
    f32 getRotation() const { return rotation; }
    const renderer::ColorRGBA& getCornerColor(s32 corner) const { return cornerColors[corner]; }

private:
    void computeBounds();

    f32 boundingRadius = 0.0f;
    PlaneBounds bounds;
    std::unique_ptr<renderer::Quad2D> quad;
    renderer::TexturePtr texture;
    f32 width = 0.0f, height = 0.0f;
    f32 rotation = 0.0f;
    f32 time = 0.0f;
    f32 offsetXMove = 0.0f, offsetYMove = 0.0f;
    f32 offsetXDuration = 0.0f, offsetYDuration = 0.0f;
    f32 offsetXTimeOffset = 0.0f, offsetYTimeOffset = 0.0f;
    f32 texOffsetU = 0.0f, texOffsetV = 0.0f;
    s32 addressModeU = ADDRESS_CLAMP, addressModeV = ADDRESS_CLAMP;
    f32 textureScrollU = 0.0f, textureScrollV = 0.0f;
    f32 textureParallax = 0.0f;
    math::Vector3 animatedPosition;
    std::unique_ptr<anim2d::AnimationStack2D> transformStack;
    std::unique_ptr<anim2d::AnimationStack2D> textureStack;
    std::unique_ptr<anim2d::ColorAnimationStack2D> colorStack;
    bool transformDirty = true;
    math::Matrix44 worldMatrix;
    math::Matrix44 stackMatrix;
    math::Vector3 centre;
    bool textureMatrixDirty = true;
    math::Matrix44 textureMatrix;
    // Top-left, top-right, bottom-left, bottom-right.
    renderer::ColorRGBA cornerColors[4];
};

} // namespace qx::engine::scene2d
