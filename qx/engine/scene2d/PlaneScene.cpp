#include "qx/engine/scene2d/PlaneScene.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/Camera.h"
#include "qx/math/Math3D.h"

#include <algorithm>
#include <cmath>

namespace qx::engine::scene2d {

using namespace qx::engine::renderer;
using math::Vector2;
using math::Vector3;

namespace {

constexpr f32 TWO_PI = 6.2831855f;

// Vertices of the quad by corner.
constexpr s32 V_BOTTOM_LEFT = 0, V_TOP_LEFT = 1, V_BOTTOM_RIGHT = 2, V_TOP_RIGHT = 3;

s32 addressModeFor(f32 scroll) { return std::fabs(scroll) < math::TOLERANCE ? PlaneScene::ADDRESS_CLAMP : PlaneScene::ADDRESS_WRAP; }

// One axis of the sway; an axis without a period stays still.
f32 sway(f32 move, f32 duration, f32 timeOffset, f32 time) {
    if (duration == 0.0f) return 0.0f;
    return std::sin((timeOffset + time) * TWO_PI / duration) * move;
}

bool inUnitRange(f32 a, f32 b, f32 c, f32 d) {
    for (f32 v : {a, b, c, d})
        if (!(v >= 0.0f && v <= 1.0f)) return false;
    return true;
}

} // namespace

PlaneScene::PlaneScene(f32 w, f32 h, const TexturePtr& tex, const Vector3& pos, f32 rotationDegrees, f32 scrollU,
                       f32 scrollV, f32 parallax, s32 o, bool vertexColors)
    : boundingRadius(std::sqrt(w * w + h * h) * 0.5f), texture(tex), width(w), height(h), rotation(rotationDegrees),
      textureScrollU(scrollU), textureScrollV(scrollV), textureParallax(parallax) {
    setPosition(pos.x, pos.y);
    setDepth(pos.z);
    setOrder(o);
    // The centre is known before the first update, so a scene sorts a new
    // plane by its depth.
    centre = pos;
    animatedPosition = pos;
    quad = std::make_unique<Quad2D>(vertexColors ? Quad2D::TYPE_COLOR_TEXTURED : Quad2D::TYPE_TEXTURED, ColorRGBA());
    addressModeU = addressModeFor(textureScrollU);
    addressModeV = addressModeFor(textureScrollV);
    computeBounds();
}

PlaneScene::~PlaneScene() = default;

void PlaneScene::computeBounds() {
    const Vector3 corners[4] = {{-width * 0.5f, -height * 0.5f, 0.0f},
                                {width * 0.5f, -height * 0.5f, 0.0f},
                                {-width * 0.5f, height * 0.5f, 0.0f},
                                {width * 0.5f, height * 0.5f, 0.0f}};
    const math::Matrix44 r = math::createRotationZ(rotation * math::DEGREES_TO_RADIANS);
    f32 minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (s32 i = 0; i < 4; ++i) {
        const Vector3 c = math::transformPoint(corners[i], r);
        minX = i == 0 ? c.x : std::min(minX, c.x);
        maxX = i == 0 ? c.x : std::max(maxX, c.x);
        minY = i == 0 ? c.y : std::min(minY, c.y);
        maxY = i == 0 ? c.y : std::max(maxY, c.y);
    }
    bounds.x = position.x + minX - offsetXMove;
    const f32 right = position.x + maxX + offsetXMove;
    bounds.y = position.y + minY - offsetYMove;
    const f32 top = position.y + maxY + offsetYMove;
    bounds.width = right - bounds.x;
    bounds.height = top - bounds.y;
}

void PlaneScene::setTexCoords(f32 tlU, f32 tlV, f32 trU, f32 trV, f32 brU, f32 brV, f32 blU, f32 blV) {
    // A texture stack may move the coordinates anywhere: it keeps wrapping.
    const bool still = textureParallax == 0.0f && !textureStack;
    addressModeU = (still && textureScrollU == 0.0f && inUnitRange(tlU, trU, brU, blU)) ? ADDRESS_CLAMP : ADDRESS_WRAP;
    addressModeV = (still && textureScrollV == 0.0f && inUnitRange(tlV, trV, brV, blV)) ? ADDRESS_CLAMP : ADDRESS_WRAP;
    quad->setTexCoord(V_TOP_LEFT, Vector2(tlU, tlV));
    quad->setTexCoord(V_TOP_RIGHT, Vector2(trU, trV));
    quad->setTexCoord(V_BOTTOM_RIGHT, Vector2(brU, brV));
    quad->setTexCoord(V_BOTTOM_LEFT, Vector2(blU, blV));
    quad->update();
}

void PlaneScene::setCornerColors(const ColorRGBA& topLeft, const ColorRGBA& topRight, const ColorRGBA& bottomLeft,
                                 const ColorRGBA& bottomRight) {
    cornerColors[0] = topLeft;
    cornerColors[1] = topRight;
    cornerColors[2] = bottomLeft;
    cornerColors[3] = bottomRight;
    quad->setVertexColor(topLeft, V_TOP_LEFT);
    quad->setVertexColor(topRight, V_TOP_RIGHT);
    quad->setVertexColor(bottomLeft, V_BOTTOM_LEFT);
    quad->setVertexColor(bottomRight, V_BOTTOM_RIGHT);
    quad->update();
}

void PlaneScene::setOffsetAnimation(f32 xMove, f32 xDuration, f32 xTimeOffset, f32 yMove, f32 yDuration,
                                    f32 yTimeOffset) {
    offsetXMove = xMove;
    offsetXDuration = xDuration;
    offsetXTimeOffset = xTimeOffset;
    offsetYMove = yMove;
    offsetYDuration = yDuration;
    offsetYTimeOffset = yTimeOffset;
    computeBounds();
}

namespace {

// An empty stack is no stack.
template <typename Stack>
void takeStack(std::unique_ptr<Stack>& slot, std::unique_ptr<Stack> stack) {
    slot.reset();
    if (stack && !stack->isEmpty()) slot = std::move(stack);
}

} // namespace

void PlaneScene::setTransformStack(std::unique_ptr<anim2d::AnimationStack2D> stack) {
    takeStack(transformStack, std::move(stack));
    if (!transformStack) stackMatrix = math::Matrix44();
}

void PlaneScene::setTextureStack(std::unique_ptr<anim2d::AnimationStack2D> stack) {
    takeStack(textureStack, std::move(stack));
    if (textureStack) addressModeU = addressModeV = ADDRESS_WRAP;
}

void PlaneScene::setColorStack(std::unique_ptr<anim2d::ColorAnimationStack2D> stack) {
    takeStack(colorStack, std::move(stack));
}

void PlaneScene::update(f32 dt) {
    const f32 depthBefore = centre.z;
    if (textureScrollU != 0.0f || textureScrollV != 0.0f) {
        texOffsetU += textureScrollU * dt;
        texOffsetV += textureScrollV * dt;
        const f32 w = texture ? f32(texture->getWidth()) : 0.0f;
        const f32 h = texture ? f32(texture->getHeight()) : 0.0f;
        if (texOffsetU < -w) texOffsetU += w;
        else if (texOffsetU > w) texOffsetU -= w;
        if (texOffsetV < -h) texOffsetV += h;
        else if (texOffsetV > h) texOffsetV -= h;
        textureMatrixDirty = true;
    }
    if (textureMatrixDirty) {
        textureMatrix = math::createTranslation(texOffsetU, texOffsetV, 0.0f);
        textureMatrixDirty = false;
    }
    time += dt;
    animatedPosition = getWorldPosition();
    if (offsetXMove != 0.0f) {
        animatedPosition.x += sway(offsetXMove, offsetXDuration, offsetXTimeOffset, time);
        transformDirty = true;
    }
    if (offsetYMove != 0.0f) {
        animatedPosition.y += sway(offsetYMove, offsetYDuration, offsetYTimeOffset, time);
        transformDirty = true;
    }
    if (transformDirty) {
        worldMatrix = math::createRotationZ(rotation * math::DEGREES_TO_RADIANS) *
                      math::createTranslation(animatedPosition.x, animatedPosition.y, animatedPosition.z);
        centre = math::transformPoint(Vector3(), worldMatrix);
        transformDirty = false;
    }
    if (transformStack) {
        transformStack->update(dt, false);
        stackMatrix = transformStack->getTransform();
        centre = math::transformPoint(math::transformPoint(Vector3(), stackMatrix), worldMatrix);
    }
    if (textureStack) textureStack->update(dt, false);
    if (colorStack) {
        colorStack->update(dt, false);
        quad->setVertexColor(colorStack->getColor(cornerColors[0]), V_TOP_LEFT);
        quad->setVertexColor(colorStack->getColor(cornerColors[1]), V_TOP_RIGHT);
        quad->setVertexColor(colorStack->getColor(cornerColors[2]), V_BOTTOM_LEFT);
        quad->setVertexColor(colorStack->getColor(cornerColors[3]), V_BOTTOM_RIGHT);
        quad->update();
    }
    if (centre.z != depthBefore) reinsertInScene();
}

bool PlaneScene::isInView() const {
    const Renderer* r = Renderer::getInstance();
    const MatrixStack* stack = MatrixStack::getInstance();
    if (!r || !stack) return false;
    const scene::CameraPtr camera = r->getActiveCamera();
    if (!camera) return true;
    const Vector3 inView = math::transformPoint(math::transformPoint(centre, stack->getWorldTop()), camera->getView());
    return camera->isSphereVisible(inView, boundingRadius);
}

math::Matrix44 PlaneScene::getDrawMatrix() const {
    const math::Matrix44 size = math::createScale(width * 0.125f, height * 0.125f, 1.0f);
    return transformStack ? size * stackMatrix * worldMatrix : size * worldMatrix;
}

math::Matrix44 PlaneScene::getDrawTextureMatrix() const {
    return textureStack ? textureStack->getTransform() * textureMatrix : textureMatrix;
}

void PlaneScene::render() {
    if (!isInView()) return;
    Renderer* r = Renderer::getInstance();
    MatrixStack* stack = MatrixStack::getInstance();
    if (texture) texture->setAddressMode(u32(addressModeU), u32(addressModeV));
    r->setTexture(texture);
    r->setBlendMode(blendMode);

    const s32 mode = stack->mode;
    stack->mode = MatrixStack::MODE_WORLD;
    stack->push();
    stack->multiply(worldMatrix);
    if (transformStack) stack->multiply(stackMatrix);
    stack->multiply(math::createScale(width * 0.125f, height * 0.125f, 1.0f));
    stack->mode = MatrixStack::MODE_TEXTURE;
    stack->load(getDrawTextureMatrix());
    stack->updateTextureMatrix();

    quad->render();

    stack->resetTextureMatrix();
    stack->mode = MatrixStack::MODE_WORLD;
    stack->pop();
    stack->mode = mode;
    r->setBlendMode(0);
}

} // namespace qx::engine::scene2d
