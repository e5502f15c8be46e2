#pragma once
// The 2D scene of the game's scenery: a list of nodes sorted ascending by
// depth, then by order (equal keys keep insertion order), updated from a
// snapshot so nodes may leave or re-sort during an update, and drawn in list
// order. The scene does not own its nodes unless destroyAll is used.
#include "qx/engine/scene2d/Scene2D.h"

#include <list>
#include <vector>

namespace qx::engine::scene2d {

class WorldScene : public SceneInterface {
public:
    WorldScene() = default;
    // Nodes are not deleted; they forget the scene.
    ~WorldScene() override;
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

    void update(f32 dt) override;
    // Draws every node in list order, then resets the texture transform.
    // With skipping on, a plane that later planes draw over wholly this frame
    // (see CoveredPlanes.h) is left out: the picture is the same.
    void render() override;
    void add(Scene2D* node) override;
    void remove(Scene2D* node) override;
    void reinsert(Scene2D* node) override;
    void clear() override;
    void destroyAll() override;
    bool queryFlag() override { return false; }

    const std::list<Scene2D*>& getNodes() const { return nodes; }
    size_t size() const { return nodes.size(); }
    // How many planes the last render left out.
    size_t getSkippedPlanes() const { return skippedPlanes; }

    // The process-wide switch of the skipping (on at start); off, every
    // node is drawn.
    static void setSkipCoveredPlanes(bool on);

private:
    std::list<Scene2D*> nodes;
    std::vector<Scene2D*> scratch;
    std::vector<Scene2D*> drawList;
    std::vector<u8> skip;
    size_t skippedPlanes = 0;
};

} // namespace qx::engine::scene2d
