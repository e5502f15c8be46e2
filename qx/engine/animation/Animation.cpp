#include "qx/engine/animation/Animation.h"

#include "qx/engine/renderer/MatrixStack.h"

#include <set>

namespace qx::engine::animation {

void Animation::setTime(f32 t) {
    // Siblings iteratively, children recursively (trees are shallow, sibling lists long).
    for (Animation* a = this; a; a = a->next.get()) {
        a->control.time = t;
        if (a->child) a->child->setTime(t);
    }
}

void Animation::applyTransform() {
    transform = math::Matrix44();
    if (controller) controller->evaluate(control.time, transform);
    if (auto* stack = renderer::MatrixStack::getInstance()) stack->multiply(transform);
}

math::Vector3 Animation::getPosition() const { return {transform.m[3][0], transform.m[3][1], transform.m[3][2]}; }

namespace {

// Animations whose load is under way: the cache stores one only once its
// load succeeds, so a child or next identifier naming one of these (itself,
// or any A -> B -> A chain) would load it again without end.
std::set<AssetID>& loadsUnderWay() {
    static std::set<AssetID> ids;
    return ids;
}

// Marks an animation's load as under way for the guard's lifetime.
class LoadGuard {
public:
    explicit LoadGuard(const AssetID& id) : id(id), entered(loadsUnderWay().insert(id).second) {}
    ~LoadGuard() {
        if (entered) loadsUnderWay().erase(id);
    }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;
    // False when the animation was being loaded already: a cycle.
    bool ok() const { return entered; }

private:
    AssetID id;
    bool entered;
};

} // namespace

bool Animation::load(const fs::FilePtr& file) {
    LoadGuard guard(id);
    if (!guard.ok()) return false;
    code::ErrorStatus status;
    control.load(file, &status);
    AssetID childId, nextId;
    if (!childId.load(file) || !nextId.load(file)) return false;
    auto c = std::make_shared<TransformController>();
    code::ErrorStatus controllerStatus;
    // A record cut short by the end of the file is tolerated (its status
    // reports it); one that stops with bytes left held a count the file cannot hold.
    if (!c->load(file, &controllerStatus) && fs::getPosition(file) < fs::getLength(file)) return false;
    controller = c;
    if (childId.nameHash != 0 && childId.namespaceHash != 0) {
        child = AnimationCache::get(childId, false, 0);
        if (!child) return false;
    }
    if (nextId.nameHash != 0 && nextId.namespaceHash != 0) {
        next = AnimationCache::get(nextId, false, 0);
        if (!next) return false;
    }
    return true;
}

} // namespace qx::engine::animation
