#pragma once
// A tree of transform controllers that mirrors a scene tree (first child,
// next sibling), read from ".ean" resources through the animation cache.
#include "qx/engine/animation/Controllers.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/math/Vector.h"

#include <memory>

namespace qx::engine::animation {

class Animation;
using AnimationPtr = std::shared_ptr<Animation>;

class Animation {
public:
    static constexpr FileType ASSET_FILE_TYPE = FileType::Animation;
    static constexpr bool ASSET_SKIPS_HEADER = true;

    explicit Animation(const AssetID& id) : id(id) {}
    static Animation* create(const AssetID& id, s32) { return new Animation(id); }

    // control.time on this animation, its child's tree and every following sibling's tree.
    void setTime(f32 t);
    // transform = the controller at control.time, multiplied into the world matrix stack.
    void applyTransform();
    math::Vector3 getPosition() const;
    // Control record, child and next identifiers, transform controller;
    // then the named child and next animations through the cache. Fails when
    // an identifier cannot be read, a named animation is missing, or a count
    // in the controller cannot fit the file.
    bool load(const fs::FilePtr& file);

    const AssetID& getId() const { return id; }

    AssetID id;
    AnimationPtr child, next;
    AnimationControl control;
    TransformControllerPtr controller;
    math::Matrix44 transform;
};

using AnimationCache = AssetCache<Animation>;

} // namespace qx::engine::animation
