/*
 * Keeps one process-wide instance behind a file-local pointer: createInstance makes it,
 * getInstance returns null before that and after destroyInstance. `mode` picks which of three
 * matrix vectors the generic operations edit; an unknown mode makes them do nothing and makes
 * getTop give identity. Nothing reaches the device until updateWorldMatrix or updateTextureMatrix
 * is called, and those do nothing without a current device.
 */
#include "qx/engine/renderer/MatrixStack.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/math/Math3D.h"

namespace qx::engine::renderer {

namespace {
MatrixStack* g_instance = nullptr;
// Returned by reference for empty stacks, so it needs static storage that outlives any caller's
// reference.
const math::Matrix44 kIdentity;
} // namespace

bool MatrixStack::createInstance() {
    if (!g_instance) g_instance = new MatrixStack();
    // True whether or not the instance already existed.
    return true;
}

void MatrixStack::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

MatrixStack* MatrixStack::getInstance() { return g_instance; }

// Each stack starts with one identity entry, so getTop has a real entry until a pop empties the
// stack.
MatrixStack::MatrixStack() : worldStack(1), scratchStack(1), textureStack(1) {}

// MODE_WORLD and MODE_WORLD_ALT share one stack; every caller checks for the null that other
// values give.
std::vector<math::Matrix44>* MatrixStack::current() {
    switch (mode) {
        case MODE_SCRATCH: return &scratchStack;
        case MODE_WORLD:
        case MODE_WORLD_ALT: return &worldStack;
        case MODE_TEXTURE: return &textureStack;
        default: return nullptr;
    }
}

const std::vector<math::Matrix44>* MatrixStack::current() const {
    return const_cast<MatrixStack*>(this)->current();
}

void MatrixStack::push() {
    auto* s = current();
    if (!s) return;
    // Duplicates the top; an emptied stack gets an identity entry instead.
    s->push_back(s->empty() ? math::Matrix44() : s->back());
}

void MatrixStack::pop() {
    auto* s = current();
    if (s && !s->empty()) s->pop_back();
}

void MatrixStack::load(const math::Matrix44& m) {
    auto* s = current();
    if (!s) return;
    if (s->empty()) s->push_back(m);
    else s->back() = m;
}

void MatrixStack::multiply(const math::Matrix44& m) {
    auto* s = current();
    if (!s) return;
    if (s->empty()) s->push_back(m);
    else s->back() = math::multiply(m, s->back());
}

void MatrixStack::loadIdentity() { load(math::Matrix44()); }

const math::Matrix44& MatrixStack::getTop() const {
    const auto* s = current();
    return (s && !s->empty()) ? s->back() : kIdentity;
}

const math::Matrix44& MatrixStack::getWorldTop() const { return worldStack.empty() ? kIdentity : worldStack.back(); }

const math::Matrix44& MatrixStack::getTextureTop() const {
    return textureStack.empty() ? kIdentity : textureStack.back();
}

void MatrixStack::updateWorldMatrix() {
    if (auto* d = platform::gfx::currentDevice())
        d->setTransform(platform::gfx::Transform::World, toDeviceMatrix(getWorldTop()));
}

math::Matrix44 toTextureTransform2D(const math::Matrix44& m) {
    math::Matrix44 t = m;
    // Example: a translation of (0.5, 0.25) in the fourth row is copied to m[2][0] and m[2][1], so
    // uv (0, 0) comes out at (0.5, 0.25); the fourth row itself is kept.
    t.m[2][0] = m.m[3][0];
    t.m[2][1] = m.m[3][1];
    return t;
}

void MatrixStack::updateTextureMatrix() {
    if (auto* d = platform::gfx::currentDevice())
        d->setTransform(platform::gfx::Transform::Texture0, toDeviceMatrix(toTextureTransform2D(getTextureTop())));
}

void MatrixStack::resetTextureMatrix() {
    // Only the top is replaced; deeper entries stay.
    if (textureStack.empty()) textureStack.emplace_back();
    else textureStack.back() = math::Matrix44();
    updateTextureMatrix();
}

} // namespace qx::engine::renderer
