#include "qx/engine/scene2d/Scene2D.h"

namespace qx::engine::scene2d {

Scene2D::~Scene2D() { removeFromScene(); }

void Scene2D::setPosition(f32 x, f32 y) {
    position.x = x;
    position.y = y;
    onTransformChanged();
}

void Scene2D::setDepth(f32 z) {
    if (z == position.z) return;
    position.z = z;
    if (scene) scene->reinsert(this);
    onTransformChanged();
}

void Scene2D::setOrder(s32 o) {
    if (o == order) return;
    order = o;
    if (scene) scene->reinsert(this);
}

void Scene2D::reinsertInScene() {
    if (scene) scene->reinsert(this);
}

void Scene2D::removeFromScene() {
    if (scene) scene->remove(this);
    scene = nullptr;
}

} // namespace qx::engine::scene2d
