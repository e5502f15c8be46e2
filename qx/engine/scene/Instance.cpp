/*
 * Instance drives one placed scene tree each frame. `update` advances the root's control and this
 * instance's animation control, rebuilds `world` from scale, rotation and translation while the
 * placement flag is set, then loads that matrix on the world matrix stack so the root's
 * `updateTransforms` can fill the node matrices. `render` draws the tree with `renderTree`, with
 * the instance stored in the context and an optional temporary base alpha on the root.
 * `WorldStackMode` switches the shared matrix stack to world mode for one call and puts the
 * caller's mode back on exit.
 */
#include "qx/engine/scene/Instance.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/scene/Model.h"
#include "qx/math/Math3D.h"

namespace qx::engine::scene {

using renderer::MatrixStack;

namespace {

// Runs the calls on the world stack, whatever stack was current.
struct WorldStackMode {
    MatrixStack* stack = MatrixStack::getInstance();
    // Member initializers run before the constructor body, so this holds the caller's mode before
    // it is switched.
    s32 saved = stack ? stack->mode : 0;
    WorldStackMode() {
        if (stack) stack->mode = MatrixStack::MODE_WORLD;
    }
    ~WorldStackMode() {
        if (stack) stack->mode = saved;
    }
};

} // namespace

// Starting with the changed flag and the countdown keeps the flag set for four updates; the fifth
// update clears it (4, 3, 2, 1, 0, then cleared).
Instance::Instance(const SceneObjectPtr& rootNode)
    : root(rootNode), flags(FLAG_ANIMATION_CHANGED), refreshFrames(REFRESH_FRAMES) {}

InstancePtr Instance::create(const std::string& name, const std::string& namespaceName, u32 loadFlags,
                             bool useDefault) {
    SceneObjectPtr node = SceneObjectCache::get(name, namespaceName, useDefault, s32(loadFlags));
    return node ? std::make_shared<Instance>(node) : nullptr;
}

InstancePtr Instance::clone() const {
    SceneObjectPtr node = root;
    // Only a model root is copied, so its meshes get their own buffers; any other root stays
    // shared by both instances.
    if (root && root->type == TYPE_MODEL)
        if (const auto* model = dynamic_cast<const Model*>(root.get())) node = std::make_shared<Model>(*model);
    auto copy = std::make_shared<Instance>(node);
    copy->animation = animation;
    if (animation) copy->control = animation->control;
    // The copy plays the animation's own control from time 0, but with this instance's play mode.
    copy->control.time = 0.0f;
    copy->setPlayMode(control.mode);
    return copy;
}

void Instance::setAnimation(const animation::AnimationPtr& next, s32 mode, f32 startTime) {
    if (next) {
        control = next->control;
        control.time = startTime;
        setPlayMode(mode);
    } else if (animation && mode != 1) {
        flags |= FLAG_ANIMATION_CHANGED;
        refreshFrames = REFRESH_FRAMES;
    }
    animation = next;
    // This clears the ended flag on every call, so `update` must set it after its own
    // `setAnimation(nullptr, ...)` call, not before.
    flags &= ~u32(FLAG_ANIMATION_ENDED);
}

void Instance::queueAnimation(const animation::AnimationPtr& next, s32 mode) {
    // Overshoot carries into the next animation: time 5.3 with end 5.0 starts the next one at
    // about 0.3.
    setAnimation(next, mode, control.time > control.end ? control.time - control.end : 0.0f);
}

void Instance::setPlayMode(s32 mode) {
    control.mode = mode;
    control.loop = mode == animation::AnimationControl::MODE_LOOP;
}

math::Vector3 Instance::getActualPosition() const {
    // The node matrices are empty until the first update fills them, so until then the placement
    // is returned. The fourth row holds the translation.
    if (root && root->nodeIndex < nodeMatrices.size()) {
        const math::Matrix44& m = nodeMatrices[root->nodeIndex];
        return {m.m[3][0], m.m[3][1], m.m[3][2]};
    }
    return translation;
}

math::Matrix44& Instance::getNodeMatrix(u32 index) {
    // Growing the vector can invalidate a reference returned by an earlier call.
    if (index >= nodeMatrices.size()) nodeMatrices.resize(size_t(index) + 1);
    return nodeMatrices[index];
}

void Instance::update() {
    if (!root) return;
    root->advanceControl();
    if (animation) {
        // A non-looping animation past its end is dropped here instead of advancing.
        if (!control.loop && control.end < control.time) {
            setAnimation(nullptr, control.mode, 0.0f);
            flags |= FLAG_ANIMATION_ENDED;
        } else {
            const renderer::Renderer* r = renderer::Renderer::getInstance();
            // Without a renderer the control gets a step of zero.
            control.update(r ? r->getFrameTime() : 0.0f);
            animation->setTime(control.time);
        }
    }
    // Changing scale, rotation or translation has no effect on `world` unless the placement flag
    // is set.
    if (flags & FLAG_PLACEMENT_CHANGED) world = math::createTransform(scale, rotation, translation);
    if (refreshFrames < 1) flags &= ~u32(FLAG_PLACEMENT_CHANGED | FLAG_ANIMATION_CHANGED);
    else --refreshFrames;
    WorldStackMode mode;
    // With no stack, the animation time has still advanced, but the node matrices stay as they
    // were.
    if (!mode.stack) return;
    // The caller's top is kept: the node matrices start from the placement alone.
    mode.stack->push();
    mode.stack->load(world);
    root->updateTransforms(&animation, this);
    mode.stack->pop();
}

void Instance::forceUpdate() {
    if (!root) return;
    root->setFlags(FLAG_LOADED);
    update();
}

void Instance::render(RenderContext* context) {
    if (!root || (flags & FLAG_HIDDEN)) return;
    RenderContext empty;
    RenderContext& c = context ? *context : empty;
    c.instance = this;
    WorldStackMode mode;
    if (flags & FLAG_ALPHA_OVERRIDE) {
        // The root may be shared with clones, so the override lasts only for this draw and the
        // root's own alpha is put back afterwards.
        const u8 saved = root->baseAlpha;
        root->baseAlpha = alphaOverride;
        root->renderTree(c);
        root->baseAlpha = saved;
    } else {
        root->renderTree(c);
    }
}

} // namespace qx::engine::scene
