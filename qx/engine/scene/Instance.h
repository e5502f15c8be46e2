#pragma once
// One placement of a scene tree in the world: a keyframe animation played on
// the tree and one world matrix per node. Every frame `update` computes the
// node matrices and `render` draws the tree with them.
#include "qx/engine/animation/Animation.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::scene {

class Instance;
using InstancePtr = std::shared_ptr<Instance>;

class Instance : public renderer::BackgroundInstance {
public:
    enum Flags : u32 {
        FLAG_PLACEMENT_CHANGED = 0x001,
        FLAG_ANIMATION_CHANGED = 0x200,
        FLAG_ALPHA_OVERRIDE = 0x400,
        FLAG_HIDDEN = 0x800,
        FLAG_ANIMATION_ENDED = 0x4000,
    };
    static constexpr s32 REFRESH_FRAMES = 4;

    explicit Instance(const SceneObjectPtr& root);

    // The root through the scene-object cache; empty when it cannot be had.
    static InstancePtr create(const std::string& name, const std::string& namespaceName, u32 loadFlags,
                              bool useDefault);
    // Same root (a model root is copied) and animation, the animation's own
    // control at time 0 with this play mode; default placement.
    InstancePtr clone() const;

    void setAnimation(const animation::AnimationPtr& animation, s32 mode, f32 startTime);
    void queueAnimation(const animation::AnimationPtr& animation, s32 mode);
    void setPlayMode(s32 mode);
    void pause() { control.paused = true; }
    void resume() { control.paused = false; }
    bool isFinished() const { return !control.loop && control.end < control.time; }
    // The root's world translation once computed, else the placement.
    math::Vector3 getActualPosition() const;
    // Grows the matrices (identity) to reach the index.
    math::Matrix44& getNodeMatrix(u32 index);

    void update() override;
    void forceUpdate();
    // A null context draws with an empty one.
    void render(RenderContext* context);
    void render() override { render(nullptr); }

    SceneObjectPtr root;
    animation::AnimationPtr animation;
    animation::AnimationControl control;
    u32 flags = 0;
    math::Vector3 translation, rotation;
    math::Vector3 scale{1.0f, 1.0f, 1.0f};
    math::Matrix44 world;
    std::vector<math::Matrix44> nodeMatrices;
    u8 alphaOverride = 255;
    s32 refreshFrames = 0;
};

} // namespace qx::engine::scene
