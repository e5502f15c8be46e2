#pragma once
// The nodes of a 2D scene and the scene interface that holds them.
//
// A Scene2D is one flat node (a textured plane or a particle emitter) with a
// position whose z is its depth; a scene keeps its nodes sorted by depth,
// then by order, updates them and draws them back to front. A node records
// the scene that holds it and re-sorts itself there when its depth or order
// changes. A node deleted while in a scene takes itself out of it, and a
// scene that goes away makes its nodes forget it, so neither side is left
// with a dangling pointer.
#include "qx/code/Types.h"
#include "qx/engine/particles/WorldObject.h"
#include "qx/math/Vector.h"

namespace qx::engine::scene2d {

class Scene2D;

class SceneInterface {
public:
    virtual ~SceneInterface() = default;
    virtual void update(f32 dt) = 0;
    virtual void render() = 0;
    virtual void add(Scene2D* node) = 0;
    // Takes every occurrence of the node out and clears its scene.
    virtual void remove(Scene2D* node) = 0;
    virtual void reinsert(Scene2D* node) = 0;
    // Forgets all nodes without deleting them.
    virtual void clear() = 0;
    // Deletes every node, then empties the scene.
    virtual void destroyAll() = 0;
    virtual bool queryFlag() { return false; }
};

class Scene2D : public particles::WorldObject {
public:
    Scene2D() = default;
    // Leaves the scene that holds the node.
    ~Scene2D() override;
    Scene2D(const Scene2D&) = delete;
    Scene2D& operator=(const Scene2D&) = delete;

    math::Vector3 getWorldPosition() const override { return position; }
    virtual void update(f32 dt) = 0;
    virtual void render() = 0;
    virtual f32 getHeight() const = 0;
    virtual f32 getWidth() const = 0;
    // The key the scene sorts by: the depth (position z) unless a node says otherwise.
    virtual f32 getSortDepth() const { return position.z; }
    virtual void onTransformChanged() {}
    // Whether render leaves alone every device state a later plane's draw
    // depends on. A node may change what a plane sets for itself (blend
    // factors, stage 0's texture and operations, vertex format, streams and
    // the world and texture transforms); one that may change more stops a
    // later plane from being counted on to draw over an earlier one.
    virtual bool keepsDrawStates() const { return false; }

    // Sets x and y; the node keeps its place in its scene.
    void setPosition(f32 x, f32 y);
    // Nothing when unchanged; else stores the depth, re-sorts the node in
    // its scene and calls onTransformChanged.
    void setDepth(f32 z);
    f32 getDepth() const { return position.z; }
    // Tie-break among equal depths; re-sorts when changed.
    void setOrder(s32 order);
    s32 getOrder() const { return order; }
    void setBlendMode(s32 mode) { blendMode = mode; }
    s32 getBlendMode() const { return blendMode; }
    void reinsertInScene();

    // Used by the scene to record or forget itself.
    void setScene(SceneInterface* s) { scene = s; }
    void clearScene() { scene = nullptr; }
    SceneInterface* getScene() const { return scene; }
    // Leaves the scene that holds the node (every occurrence); nothing when in none.
    void removeFromScene();

protected:
    s32 order = 0;
    math::Vector3 position;
    SceneInterface* scene = nullptr;
    s32 blendMode = 0;
};

} // namespace qx::engine::scene2d
