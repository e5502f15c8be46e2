#include "qx/engine/scene/SceneObject.h"

namespace qx::engine::scene {

SceneObject::SceneObject(s32 objectType) : type(objectType) {}

SceneObject::~SceneObject() {
    // Long sibling chains are released one by one instead of recursively.
    SceneObjectPtr n = std::move(next);
    while (n && n.use_count() == 1) {
        SceneObjectPtr after = std::move(n->next);
        n = std::move(after);
    }
}

void SceneObject::updateTransforms(std::shared_ptr<animation::TransformController>*, Instance*) {}

bool SceneObject::load(const fs::FilePtr&) { return false; }

void SceneObject::render(RenderContext&) {}

SceneProperty* SceneObject::findProperty(const std::string& name) {
    for (auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

void SceneObject::assignNodeIndices(s32& counter) {
    // Siblings iteratively, children recursively (trees are shallow, sibling lists long).
    for (SceneObject* n = this; n; n = n->next.get()) {
        n->nodeIndex = u32(counter++);
        if (n->child) n->child->assignNodeIndices(counter);
    }
}

void SceneObject::setFlags(u32 bits) {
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
    flags = other.flags;
    child = other.child;
    next = other.next;
}

} // namespace qx::engine::scene
