#include "qx/engine/scene2d/WorldScene.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/scene2d/CoveredPlanes.h"
#include "qx/engine/scene2d/PlaneScene.h"

#include <algorithm>

namespace qx::engine::scene2d {

WorldScene::~WorldScene() {
    for (Scene2D* node : nodes)
        node->clearScene();
}

void WorldScene::add(Scene2D* node) {
    if (!node) return;
    const f32 depth = node->getSortDepth();
    const s32 order = node->getOrder();
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Scene2D* n) {
        const f32 d = n->getSortDepth();
        return d > depth || (d == depth && n->getOrder() > order);
    });
    nodes.insert(it, node);
    node->setScene(this);
}

void WorldScene::remove(Scene2D* node) {
    if (!node) return;
    nodes.remove(node);
    node->clearScene();
}

void WorldScene::reinsert(Scene2D* node) {
    remove(node);
    add(node);
}

void WorldScene::clear() {
    for (Scene2D* node : nodes)
        node->clearScene();
    nodes.clear();
}

void WorldScene::destroyAll() {
    // Empty first, so a node's destructor finds nothing to leave.
    std::list<Scene2D*> doomed;
    doomed.swap(nodes);
    for (Scene2D* node : doomed)
        node->clearScene();
    doomed.sort();
    doomed.unique();
    for (Scene2D* node : doomed)
        delete node;
}

void WorldScene::update(f32 dt) {
    scratch.assign(nodes.begin(), nodes.end());
    for (Scene2D* node : scratch)
        node->update(dt);
}

namespace {

bool g_skipCoveredPlanes = true;

} // namespace

void WorldScene::setSkipCoveredPlanes(bool on) { g_skipCoveredPlanes = on; }

void WorldScene::render() {
    skippedPlanes = 0;
    if (g_skipCoveredPlanes && nodes.size() > 1) {
        drawList.assign(nodes.begin(), nodes.end());
        skippedPlanes = findCoveredPlanes(drawList, skip);
    }
    if (skippedPlanes == 0) {
        for (Scene2D* node : nodes)
            node->render();
    } else {
        for (size_t i = 0; i < drawList.size(); ++i) {
            if (!skip[i]) {
                drawList[i]->render();
                continue;
            }
            // What a draw leaves behind besides pixels: the texture's address modes.
            const auto* plane = static_cast<const PlaneScene*>(drawList[i]);
            if (const renderer::TexturePtr& texture = plane->getTexture())
                texture->setAddressMode(u32(plane->getAddressModeU()), u32(plane->getAddressModeV()));
        }
    }
    if (auto* stack = renderer::MatrixStack::getInstance()) stack->resetTextureMatrix();
}

} // namespace qx::engine::scene2d
