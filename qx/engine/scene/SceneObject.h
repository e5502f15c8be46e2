#pragma once
// Base of every node of the retained 3D scene (models, helpers, splines,
// event objects) and of the camera: the record, its flags, named
// properties, the draw context and the simple operations on a node tree.
#include "qx/code/Types.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/File.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Vector.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::animation {
struct AnimationControl;
class Animation;
} // namespace qx::engine::animation

namespace qx::engine::scene {

class SceneObject;
class Model;
class Instance;
class Scene;
using SceneObjectPtr = std::shared_ptr<SceneObject>;
// Where the transform update finds a node's animation: the instance's
// animation for the root, then the animations' child and next links.
using AnimationSlot = const std::shared_ptr<animation::Animation>*;

// How deep the transform update and the draw follow child links; a tree
// read from files is bounded anyway by the cache's nested loads.
constexpr u32 MAX_TREE_DEPTH = 256;

// Object types: the first field of every object and the type in files.
enum ObjectType : s32 {
    TYPE_MODEL = 1,
    TYPE_CAMERA = 2,
    TYPE_CAMERA_TARGET = 3,
    TYPE_DUMMY = 4,
    TYPE_LIGHT_TARGET = 7,
    TYPE_SHADOW_MODEL = 9,
    TYPE_SPLINE = 10,
    TYPE_EVENT_OBJECT = 12,
};

// Bits of SceneObject::flags (a file's flags word is ORed in).
enum SceneObjectFlag : u32 {
    FLAG_REBUILD_TRANSFORM = 0x001,  // transform is rebuilt from position, rotation, scale
    FLAG_APPLY_TRANSFORM = 0x002,    // transform is applied during the transform update
    FLAG_UNLIT = 0x004,              // the meshes' materials get their unlit bit
    FLAG_ENSURE_SLOT = 0x010,        // the instance's matrix slot is ensured again after the siblings
    FLAG_LOADED = 0x100,             // the node record was read
    FLAG_PIVOT = 0x200,              // the pivot is applied
    FLAG_TRANSPARENT = 0x400,        // drawn through the renderer's sorted queue
    FLAG_ANIMATED = 0x1000,          // numbered for an instance; a Model reads a control record
};

// A named value carried by a node.
struct SceneProperty {
    enum Kind : s32 { KIND_BYTES = 0, KIND_VALUE1 = 1, KIND_VALUE2 = 2 };

    std::string name;
    s32 kind = KIND_VALUE2;
    u32 value2 = 0;  // kind 2
    u32 value1 = 0;  // kind 1
    std::vector<u8> bytes;  // kind 0
};

// What a 3D draw hands down.
struct RenderContext {
    enum Pass : s32 { PASS_NORMAL = 0, PASS_QUEUED = 1, PASS_QUEUED_ALT = 2, PASS_GEOMETRY = 3 };

    Scene* scene = nullptr;        // picks the fog of a material; may be null
    Instance* instance = nullptr;  // the instance being drawn
    f32 time = 0.0f;               // the current control time
    s32 pass = PASS_NORMAL;
};

class SceneObject {
public:
    static constexpr s32 OBJECT_SIZE = 448;
    static constexpr FileType ASSET_FILE_TYPE = FileType::SceneObject;
    static constexpr bool ASSET_SKIPS_HEADER = true;

    explicit SceneObject(s32 type);
    // Copies everything but the identifier (0, 0); the control is
    // duplicated; child and next are shared, except models, which are copied
    // with their own chains.
    SceneObject(const SceneObject& other);
    SceneObject& operator=(const SceneObject&) = delete;
    // Releases the tree below without recursion, however deep or long.
    virtual ~SceneObject();

    // The cache's factory: the object of the type the file names (null for
    // an unknown type or a short read), with loadFlags in its flags.
    static SceneObject* create(const fs::FilePtr& file, const AssetID& id, s32 loadFlags);

    virtual Model* asModel() { return nullptr; }
    // (0, 0, 0) in the base; a camera answers its view position.
    virtual math::Vector3 getPosition() const { return {}; }
    // Computes the world matrix of this node, its subtree and its following
    // siblings into the instance, on the world matrix stack.
    virtual void updateTransforms(AnimationSlot animation, Instance* instance);
    // The node record: flags, child and next (through the cache), pivot,
    // uniform scale, position, rotation, scale, opacity and properties.
    virtual bool load(const fs::FilePtr& file);
    virtual s32 getObjectSize() const { return OBJECT_SIZE; }
    virtual void render(RenderContext& context);

    const AssetID& getId() const { return id; }
    // Advances the node's control by the frame time once per draw.
    void advanceControl();
    // Draws the tree: opaque nodes at once, transparent ones through the
    // renderer's sorted queue; pass 1 and 2 draw this node alone.
    void renderTree(RenderContext& context);

    // The first property of that name, else null.
    SceneProperty* findProperty(const std::string& name);
    // Pre-order numbering: self, the child's subtree, then the next sibling
    // and its subtrees.
    void assignNodeIndices(s32& counter);
    // On the node, its child's subtree and every following sibling.
    void setFlags(u32 bits);
    void clearFlags(u32 bits);
    // Copies localTransform, flags, child and next.
    void copyTransformFrom(const SceneObject& other);

    s32 type;
    AssetID id;
    math::Matrix44 transform;
    math::Matrix44 viewMatrix;
    std::shared_ptr<animation::AnimationControl> control;
    SceneObjectPtr child;
    SceneObjectPtr next;
    math::Vector3 pivot;
    math::Vector3 position;
    math::Vector3 rotation;
    math::Vector3 scale{1.0f, 1.0f, 1.0f};
    f32 uniformScale = 1.0f;
    math::Matrix44 localTransform;
    math::Vector3 filePosition;
    math::Vector3 fileRotation;
    math::Vector3 fileScale{1.0f, 1.0f, 1.0f};
    bool visible = true;
    u32 flags = 0;
    u32 nodeIndex = 0;
    u8 baseAlpha = 255;
    u8 alpha = 255;
    f32 currentOpacity = 1.0f;
    f32 opacity = 1.0f;
    bool controlAdvanced = false;
    std::vector<SceneProperty> properties;

private:
    void updateNode(AnimationSlot animation, Instance* instance, u32 depth);
    static void updateChain(SceneObject* first, AnimationSlot animation, Instance* instance, u32 depth);
    static void renderChain(SceneObject* first, RenderContext& context, u32 depth);
};

using SceneObjectCache = AssetCache<SceneObject>;

// Whether the ".eso" file of the resource exists (no language fallback).
bool sceneObjectExists(const std::string& name, const std::string& namespaceName);

// Helper nodes that add nothing to the base.
class Dummy : public SceneObject {
public:
    Dummy() : SceneObject(TYPE_DUMMY) {}
};
class CameraTarget : public SceneObject {
public:
    CameraTarget() : SceneObject(TYPE_CAMERA_TARGET) {}
};
class LightTarget : public SceneObject {
public:
    LightTarget() : SceneObject(TYPE_LIGHT_TARGET) {}
};

} // namespace qx::engine::scene

namespace qx::engine::renderer {
class Material;
}

namespace qx::engine::scene {

// A node that carries two event entries and a list of materials.
class EventObject : public SceneObject {
public:
    static constexpr s32 EVENT_COUNT = 2;

    EventObject() : SceneObject(TYPE_EVENT_OBJECT) {}
    // The node record, then s32 count, the two event entries of three
    // 4-byte values and count material identifiers.
    bool load(const fs::FilePtr& file) override;
    virtual void onEvent() {}

    u32 events[EVENT_COUNT][3] = {};
    s32 count = 0;
    std::vector<std::shared_ptr<renderer::Material>> materials;
};

} // namespace qx::engine::scene
