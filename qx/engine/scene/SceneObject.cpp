/*
 * Reads scene nodes from files, copies and releases node trees, computes each node's world matrix
 * into an instance, and draws the tree. A node's child and next links form a tree of sibling
 * chains. updateTransforms walks that tree on the shared matrix stack, pushing once per node and
 * storing the stack top into the instance slot numbered by nodeIndex. renderTree later multiplies
 * that slot back in when drawing. Animations have the same child and next shape as the nodes, so
 * the update steps through both together, and load fills localTransform and, with FLAG_ANIMATED,
 * the node indices that both walks rely on.
 */
#include "qx/engine/scene/SceneObject.h"

#include "qx/engine/animation/Animation.h"
#include "qx/engine/renderer/Material.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/FileRead.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Model.h"
#include "qx/engine/scene/Spline.h"
#include "qx/math/Math3D.h"

#include <algorithm>
#include <cmath>

namespace qx::engine::scene {

using renderer::MatrixStack;
using renderer::Renderer;

namespace {

// A model link is copied with its own chain; anything else is shared.
SceneObjectPtr copyLink(const SceneObjectPtr& link) {
    // The type is tested before the cast; a link that claims to be a model but does not cast is
    // shared like any other link.
    if (link && link->type == TYPE_MODEL)
        if (const auto* model = dynamic_cast<const Model*>(link.get())) return std::make_shared<Model>(*model);
    return link;
}

bool readVector(const fs::FilePtr& file, math::Vector3& v) {
    // The && stops at the first failed read, leaving the later components as they were.
    return fs::readFloat(file, &v.x) && fs::readFloat(file, &v.y) && fs::readFloat(file, &v.z);
}

// A child or sibling named by the file; an identifier with a zero half names none.
bool readLink(const fs::FilePtr& file, u32 childFlags, SceneObjectPtr& link) {
    AssetID id;
    if (!id.load(file)) return false;
    // A zero half means no link and is not an error: link is left unchanged and reading goes on.
    if (id.nameHash == 0 || id.namespaceHash == 0) return true;
    // The target is loaded through the cache with the flags this node had before its file word was
    // merged (see load). A lookup that yields nothing fails the whole record.
    link = SceneObjectCache::get(id, true, s32(childFlags));
    return link != nullptr;
}

bool readProperty(const fs::FilePtr& file, SceneProperty& p) {
    u16 nameLength = 0;
    if (!fs::readU16(file, &nameLength) || !readString(file, nameLength, p.name)) return false;
    u16 kind = 0;
    if (!fs::readU16(file, &kind)) return false;
    // The kind is stored signed, so a word above 32767 becomes negative: 65535 gives -1, which
    // falls to the default case and reads nothing more.
    p.kind = s16(kind);
    switch (p.kind) {
        case SceneProperty::KIND_BYTES: {
            u16 length = 0;
            // The length is checked against the bytes remaining before resizing, so a length
            // larger than what remains fails before any allocation.
            if (!fs::readU16(file, &length) || length > bytesLeft(file)) return false;
            p.bytes.resize(length);
            return fs::read(file, p.bytes.data(), length) == length;
        }
        case SceneProperty::KIND_VALUE1: return fs::readU32(file, &p.value1);
        case SceneProperty::KIND_VALUE2: return fs::readU32(file, &p.value2);
        // Unknown kinds carry no payload: the property keeps only its name and kind.
        default: return true;
    }
}

} // namespace

SceneObject::SceneObject(s32 objectType) : type(objectType) {}

SceneObject::SceneObject(const SceneObject& o)
    : type(o.type), transform(o.transform), viewMatrix(o.viewMatrix),
      control(o.control ? std::make_shared<animation::AnimationControl>(*o.control) : nullptr),
      child(copyLink(o.child)), next(copyLink(o.next)), pivot(o.pivot), position(o.position), rotation(o.rotation),
      scale(o.scale), uniformScale(o.uniformScale), localTransform(o.localTransform), filePosition(o.filePosition),
      fileRotation(o.fileRotation), fileScale(o.fileScale), visible(o.visible), flags(o.flags),
      nodeIndex(o.nodeIndex), baseAlpha(o.baseAlpha), alpha(o.alpha), currentOpacity(o.currentOpacity),
      opacity(o.opacity), controlAdvanced(o.controlAdvanced), properties(o.properties) {}

SceneObject::~SceneObject() {
    // Nodes this one owns alone give up their own links before they go, so
    // no destructor runs inside another.
    std::vector<SceneObjectPtr> pending;
    // Moving the links out empties this node's own pointers, so its member destructors find
    // nothing to release afterwards.
    if (child) pending.push_back(std::move(child));
    if (next) pending.push_back(std::move(next));
    while (!pending.empty()) {
        SceneObjectPtr n = std::move(pending.back());
        pending.pop_back();
        // A node held by nothing but this list dies at the end of this iteration; taking its links
        // first means its own destructor finds them empty, so the release never nests. A node
        // still shared elsewhere keeps its subtree, and only its count drops here.
        if (n.use_count() == 1) {
            if (n->child) pending.push_back(std::move(n->child));
            if (n->next) pending.push_back(std::move(n->next));
        }
    }
}

// The object is returned as a raw pointer from new, so ownership passes to the caller; an unknown
// type returns null before anything is built.
SceneObject* SceneObject::create(const fs::FilePtr& file, const AssetID& objectId, s32 loadFlags) {
    u32 objectType = 0;
    if (!fs::readU32(file, &objectType)) return nullptr;
    SceneObject* object = nullptr;
    switch (objectType) {
        case TYPE_MODEL: object = new Model(); break;
        case TYPE_CAMERA_TARGET: object = new CameraTarget(); break;
        case TYPE_DUMMY: object = new Dummy(); break;
        case TYPE_LIGHT_TARGET: object = new LightTarget(); break;
        case TYPE_SHADOW_MODEL: object = new ShadowModel(); break;
        case TYPE_SPLINE: object = new Spline(); break;
        case TYPE_EVENT_OBJECT: object = new EventObject(); break;
        default: return nullptr;
    }
    // The load flags are set before load runs, so load can pass them on to the children it links.
    object->flags |= u32(loadFlags);
    object->id = objectId;
    return object;
}

bool sceneObjectExists(const std::string& name, const std::string& namespaceName) {
    FileUtils* resolver = FileUtils::getInstance();
    // A missing FileUtils instance counts as the file not existing.
    return resolver && resolver->exists(AssetID(name, namespaceName), FileType::SceneObject);
}

bool SceneObject::load(const fs::FilePtr& file) {
    u32 fileFlags = 0;
    if (!fs::readU32(file, &fileFlags)) return false;
    // This snapshot is taken before the file's word is merged: the linked nodes inherit the
    // caller's load flags, not this node's file flags.
    const u32 childFlags = flags;
    flags |= fileFlags;
    // Child is read before next, and each link loads its whole target through the cache at once,
    // so a link that yields no object fails this record too.
    if (!readLink(file, childFlags, child) || !readLink(file, childFlags, next)) return false;
    if (!readVector(file, pivot) || !fs::readFloat(file, &uniformScale)) return false;
    if (!readVector(file, filePosition) || !readVector(file, fileRotation) || !readVector(file, fileScale))
        return false;
    // The file values are kept apart from position, rotation and scale, which may be changed and
    // rebuilt into transform later; localTransform stays built from the file values.
    position = filePosition;
    rotation = fileRotation;
    scale = fileScale;
    localTransform = math::createTransform(fileScale, fileRotation, filePosition);
    if (!fs::readFloat(file, &opacity)) return false;
    s32 propertyCount = 0;
    // A property takes at least 4 bytes (name length and kind).
    if (!readCount(file, propertyCount, 4)) return false;
    // The list is sized first, so a failing property leaves the later ones default-constructed in
    // the partly read list.
    properties.assign(size_t(propertyCount), SceneProperty());
    for (SceneProperty& p : properties)
        if (!readProperty(file, p)) return false;
    // The flag is set only after every field has been read; any early return leaves it clear.
    flags |= FLAG_LOADED;
    // Numbering starts at 0 from this node and covers its following siblings too; the counter is
    // local and discarded.
    if (flags & FLAG_ANIMATED) {
        s32 counter = 0;
        assignNodeIndices(counter);
    }
    return true;
}

void SceneObject::render(RenderContext&) {}

void SceneObject::advanceControl() {
    // controlAdvanced makes repeated calls in one draw a no-op; renderChain clears it for each
    // node with a control, so each draw allows one advance.
    if (!control || controlAdvanced) return;
    const Renderer* r = Renderer::getInstance();
    // Without a renderer the control is still updated, with a zero step.
    control->update(r ? r->getFrameTime() : 0.0f);
    controlAdvanced = true;
}

// ------------------------------------------------------- transform update

void SceneObject::updateTransforms(AnimationSlot animation, Instance* instance) {
    updateChain(this, animation, instance, 0);
}

void SceneObject::updateChain(SceneObject* first, AnimationSlot animation, Instance* instance, u32 depth) {
    // Past this depth the nodes are not visited and keep whatever matrices they had.
    if (depth >= MAX_TREE_DEPTH) return;
    for (SceneObject* n = first; n; n = n->next.get()) {
        n->updateNode(animation, instance, depth);
        // The animation slot moves along its own next chain in step with the nodes; once it
        // reaches a null entry it stays there, and the remaining siblings use their
        // localTransform.
        if (animation && *animation) animation = &(*animation)->next;
    }
}

void SceneObject::updateNode(AnimationSlot animation, Instance* instance, u32 depth) {
    MatrixStack* stack = MatrixStack::getInstance();
    if (!stack) return;
    // Each node pushes and later pops, so its matrix builds on the parent's top and siblings do
    // not pick up each other's transforms.
    stack->push();
    const bool animated = animation && *animation;
    // Either the animation's applyTransform or localTransform is used, never both.
    if (animated) (*animation)->applyTransform();
    else stack->multiply(localTransform);
    currentOpacity = opacity;
    // Example: baseAlpha 255 with opacity 0.5 gives 127.5, which the u8 conversion truncates to
    // 127.
    alpha = u8(std::clamp(f32(baseAlpha) * opacity, 0.0f, 255.0f));
    // This update only sets the bit; it stays after alpha returns to 255 unless it is cleared
    // elsewhere, for example by clearFlags.
    if (alpha < 255) flags |= FLAG_TRANSPARENT;
    if (flags & FLAG_APPLY_TRANSFORM) {
        if (flags & FLAG_REBUILD_TRANSFORM) {
            // The transform is rebuilt once and the flag dropped; setting FLAG_REBUILD_TRANSFORM
            // again after changing position, rotation or scale is what refreshes it.
            transform = math::createTransform(scale, rotation, position);
            flags &= ~u32(FLAG_REBUILD_TRANSFORM);
        }
        stack->multiply(transform);
    }
    // Children are updated before the pivot and uniform scale are multiplied, so they inherit this
    // node's animated or local transform and its applied transform, but not its pivot or scale.
    // With an animation the children take its child link; otherwise the same empty slot is passed
    // down.
    if (child) updateChain(child.get(), animated ? &(*animation)->child : animation, instance, depth + 1);
    if (flags & FLAG_PIVOT) stack->multiply(math::createTranslation(pivot.x, pivot.y, pivot.z));
    // A scale within TOLERANCE of 1 is skipped.
    if (std::fabs(uniformScale - 1.0f) >= math::TOLERANCE)
        stack->multiply(math::createScale(uniformScale, uniformScale, uniformScale));
    // The stored matrix includes the pivot and uniform scale; with no instance nothing is stored.
    if (instance) instance->getNodeMatrix(nodeIndex) = stack->getTop();
    stack->pop();
    if ((flags & FLAG_ENSURE_SLOT) && instance) instance->getNodeMatrix(nodeIndex);
}

// ------------------------------------------------------------------- draw

void SceneObject::renderTree(RenderContext& context) { renderChain(this, context, 0); }

void SceneObject::renderChain(SceneObject* first, RenderContext& context, u32 depth) {
    if (depth >= MAX_TREE_DEPTH) return;
    Renderer* r = Renderer::getInstance();
    MatrixStack* stack = MatrixStack::getInstance();
    for (SceneObject* n = first; n; n = n->next.get()) {
        if (n->control) {
            // The context takes the node's control time, and clearing controlAdvanced lets
            // advanceControl run once during this draw.
            context.time = n->control->time;
            n->controlAdvanced = false;
        }
        // In the queued passes only the first node is drawn and the function returns at once, with
        // no children, siblings, visibility test or matrix push.
        if (context.pass == RenderContext::PASS_QUEUED || context.pass == RenderContext::PASS_QUEUED_ALT) {
            if (r) r->setGlobalAlpha(n->alpha);
            n->render(context);
            return;
        }
        // Children draw before their parent and outside its visibility test, so a hidden or fully
        // transparent node still lets its subtree draw.
        if (n->child) renderChain(n->child.get(), context, depth + 1);
        if (!n->visible || n->currentOpacity <= 0.0f || n->alpha == 0 || !stack) continue;
        stack->push();
        // The instance slot already holds the node's full world matrix from the update.
        if (context.instance) stack->multiply(context.instance->getNodeMatrix(n->nodeIndex));
        // Transparent nodes are queued with their squared distance from the active camera (from
        // the origin when there is none), except in the geometry pass, where they draw at once
        // like opaque ones.
        if ((n->flags & FLAG_TRANSPARENT) && context.pass != RenderContext::PASS_GEOMETRY) {
            const math::Matrix44 world = stack->getTop();
            const CameraPtr camera = r ? r->getActiveCamera() : nullptr;
            const math::Vector3 eye = camera ? camera->getPosition() : math::Vector3();
            // The translation row of the world matrix is the node's origin in world space.
            const math::Vector3 at{world.m[3][0], world.m[3][1], world.m[3][2]};
            if (r) r->queueTransparent(math::distanceSquared(eye, at), n, world, context.scene);
        } else {
            if (r) r->setGlobalAlpha(n->alpha);
            n->render(context);
        }
        stack->pop();
    }
}

// ------------------------------------------------------------- tree helpers

SceneProperty* SceneObject::findProperty(const std::string& name) {
    for (auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

void SceneObject::assignNodeIndices(s32& counter) {
    // Siblings iteratively, children recursively (trees are shallow, sibling lists long).
    for (SceneObject* n = this; n; n = n->next.get()) {
        // Example: node R whose child is A (A's next B) and whose next is C is numbered R 0, A 1,
        // B 2, C 3.
        n->nodeIndex = u32(counter++);
        if (n->child) n->child->assignNodeIndices(counter);
    }
}

void SceneObject::setFlags(u32 bits) {
    // This is the same walk as assignNodeIndices, so the bits reach this node's following siblings
    // as well as its subtree.
    for (SceneObject* n = this; n; n = n->next.get()) {
        n->flags |= bits;
        if (n->child) n->child->setFlags(bits);
    }
}

void SceneObject::clearFlags(u32 bits) {
    for (SceneObject* n = this; n; n = n->next.get()) {
        n->flags &= ~bits;
        if (n->child) n->child->clearFlags(bits);
    }
}

void SceneObject::copyTransformFrom(const SceneObject& other) {
    localTransform = other.localTransform;
    // The flags are replaced wholesale, FLAG_LOADED included; child and next become shared with
    // other, so later changes to those nodes show in both trees.
    flags = other.flags;
    child = other.child;
    next = other.next;
}

// ------------------------------------------------------------ event object

bool EventObject::load(const fs::FilePtr& file) {
    // The base record comes first; if it fails, count and events are left untouched.
    if (!SceneObject::load(file)) return false;
    // count is read through its bytes as a u32, so a stored 0x80000000 lands as a negative count
    // and is rejected below.
    if (!fs::readU32(file, reinterpret_cast<u32*>(&count))) return false;
    for (auto& entry : events)
        for (u32& value : entry)
            if (!fs::readU32(file, &value)) return false;
    // Each identifier takes 8 bytes.
    if (count < 0 || s64(count) * 8 > bytesLeft(file)) return false;
    materials.assign(size_t(count), nullptr);
    for (auto& material : materials) {
        AssetID materialId;
        if (!materialId.load(file)) return false;
        // A zero half leaves that slot null. A null from the cache is stored too and does not fail
        // the load.
        if (materialId.nameHash != 0 && materialId.namespaceHash != 0)
            material = renderer::MaterialCache::get(materialId, true, 0);
    }
    return true;
}

} // namespace qx::engine::scene
