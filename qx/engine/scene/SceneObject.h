#pragma once
// Base of every node of the retained 3D scene (models, helpers, splines,
// event objects) and of the camera: the record, its flags, named
// properties, the draw context and the simple operations on a node tree.
#include "qx/code/Types.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/File.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Vector.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::animation {
class AnimationControl;
class TransformController;
} // namespace qx::engine::animation

namespace qx::engine::scene {

class SceneObject;
class Model;
class Instance;
class Scene;
using SceneObjectPtr = std::shared_ptr<SceneObject>;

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

    explicit SceneObject(s32 type);
    virtual ~SceneObject();

    virtual Model* asModel() { return nullptr; }
    // (0, 0, 0) in the base; a camera answers its view position.
    virtual math::Vector3 getPosition() const { return {}; }
    // The transform update of the scene module; nothing in the base.
    virtual void updateTransforms(std::shared_ptr<animation::TransformController>* animation, Instance* instance);
    // The node record reader of the scene module; false in the base.
    virtual bool load(const fs::FilePtr& file);
    virtual s32 getObjectSize() const { return OBJECT_SIZE; }
    virtual void render(RenderContext& context);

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
};

} // namespace qx::engine::scene
