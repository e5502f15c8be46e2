// 2D scenes: sorting by depth and order, updating from a snapshot, node and
// scene lifetimes; textured planes: address modes, bounds, sway, re-sorting.
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/engine/scene2d/WorldScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace qx;
using namespace qx::engine::scene2d;

namespace {

struct Node : Scene2D {
    Node(f32 depth, s32 o, s32 id_, s32* deaths_ = nullptr) : id(id_), deaths(deaths_) {
        setDepth(depth);
        setOrder(o);
        transformChanges = 0;
    }
    ~Node() override {
        if (deaths) ++*deaths;
    }
    void update(f32) override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    void render() override {}
    f32 getHeight() const override { return 0.0f; }
    f32 getWidth() const override { return 0.0f; }
    void onTransformChanged() override { ++transformChanges; }

    s32 id;
    s32* deaths;
    s32 updates = 0;
    s32 transformChanges = 0;
    std::function<void()> onUpdate;
};

std::vector<s32> ids(const WorldScene& scene) {
    std::vector<s32> out;
    for (const Scene2D* n : scene.getNodes())
        out.push_back(static_cast<const Node*>(n)->id);
    return out;
}

TEST(WorldScene, KeepsNodesSortedByDepthThenOrder) {
    struct Case {
        std::vector<std::pair<f32, s32>> nodes;  // depth, order; ids count from 1
        std::vector<s32> expected;
    } cases[] = {
        {{{2, 0}, {1, 0}, {3, 0}}, {2, 1, 3}},
        {{{1, 5}, {1, 3}}, {2, 1}},
        {{{1, 5}, {1, 3}, {1, 5}}, {2, 1, 3}},  // equal keys keep insertion order
        {{{0, 0}, {-1, 9}, {0, -1}}, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        WorldScene scene;
        std::vector<std::unique_ptr<Node>> nodes;
        for (const auto& [depth, order] : c.nodes) {
            nodes.push_back(std::make_unique<Node>(depth, order, s32(nodes.size()) + 1));
            scene.add(nodes.back().get());
        }
        EXPECT_EQ(ids(scene), c.expected);
    }
}

TEST(WorldScene, DepthAndOrderChangesResortOnlyWhenTheyChange) {
    WorldScene scene;
    Node a(1, 0, 1), b(2, 0, 2);
    scene.add(&a);
    scene.add(&b);
    a.setDepth(1);
    EXPECT_EQ(a.transformChanges, 0);
    a.setDepth(3);
    EXPECT_EQ(a.transformChanges, 1);
    EXPECT_EQ(ids(scene), (std::vector<s32>{2, 1}));
    b.setOrder(4);
    b.setDepth(3);
    EXPECT_EQ(ids(scene), (std::vector<s32>{1, 2}));
    a.setPosition(5, 6);  // keeps its place
    EXPECT_EQ(ids(scene), (std::vector<s32>{1, 2}));
    EXPECT_EQ(a.getWorldPosition(), math::Vector3(5, 6, 3));
}

TEST(WorldScene, UpdatesFromASnapshot) {
    WorldScene scene;
    Node a(1, 0, 1), b(2, 0, 2), c(3, 0, 3);
    for (Node* n : {&a, &b, &c})
        scene.add(n);
    a.onUpdate = [&] {
        scene.remove(&c);    // still updated this time
        b.setDepth(0);       // re-sorted meanwhile
    };
    scene.update(0.1f);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(ids(scene), (std::vector<s32>{2, 1}));
    EXPECT_EQ(c.getScene(), nullptr);
}

TEST(WorldScene, NodesAndScenesNeverPointAtEachOtherAfterEitherGoes) {
    s32 deaths = 0;
    auto scene = std::make_unique<WorldScene>();
    auto gone = std::make_unique<Node>(1, 0, 1);
    Node stays(2, 0, 2);
    scene->add(gone.get());
    scene->add(&stays);
    gone.reset();  // a deleted node leaves its scene
    EXPECT_EQ(ids(*scene), (std::vector<s32>{2}));
    scene.reset();  // a deleted scene is forgotten by its nodes
    EXPECT_EQ(stays.getScene(), nullptr);

    WorldScene owner;
    auto* twice = new Node(1, 0, 1, &deaths);
    owner.add(twice);
    owner.add(twice);
    owner.add(new Node(2, 0, 2, &deaths));
    owner.destroyAll();  // each node deleted once
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(owner.size(), 0u);
}

engine::renderer::TexturePtr noTexture() { return nullptr; }

TEST(PlaneScene, ScrollingTexturesWrapAndStillOnesClamp) {
    struct Case {
        f32 scrollU, scrollV;
        s32 u, v;
    } cases[] = {
        {0.0004f, 0.0f, PlaneScene::ADDRESS_CLAMP, PlaneScene::ADDRESS_CLAMP},
        {0.001f, -0.001f, PlaneScene::ADDRESS_WRAP, PlaneScene::ADDRESS_WRAP},
        {0.0f, -0.0004f, PlaneScene::ADDRESS_CLAMP, PlaneScene::ADDRESS_CLAMP},
    };
    for (const Case& c : cases) {
        PlaneScene plane(8, 8, noTexture(), {}, 0, c.scrollU, c.scrollV, 0, 0, false);
        EXPECT_EQ(plane.getAddressModeU(), c.u) << c.scrollU;
        EXPECT_EQ(plane.getAddressModeV(), c.v) << c.scrollV;
    }
    // Coordinates outside 0..1 wrap; a parallax plane always wraps.
    PlaneScene plane(8, 8, noTexture(), {}, 0, 0, 0, 0, 0, false);
    plane.setTexCoords(0, 0, 2, 0, 2, 1, 0, 1);
    EXPECT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_WRAP);
    EXPECT_EQ(plane.getAddressModeV(), PlaneScene::ADDRESS_CLAMP);
    PlaneScene parallax(8, 8, noTexture(), {}, 0, 0, 0, 0.5f, 0, false);
    parallax.setTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(parallax.getAddressModeV(), PlaneScene::ADDRESS_WRAP);
}

TEST(PlaneScene, BoundsCoverTheRotatedPlaneAndItsSway) {
    PlaneScene plane(80, 40, noTexture(), {0, 0, 0}, 90, 0, 0, 0, 0, false);
    plane.setOffsetAnimation(10, 1, 0, 5, 1, 0);
    const PlaneBounds& b = plane.getBounds();
    EXPECT_NEAR(b.x, -30.0f, 1e-3f);
    EXPECT_NEAR(b.y, -45.0f, 1e-3f);
    EXPECT_NEAR(b.width, 60.0f, 1e-3f);
    EXPECT_NEAR(b.height, 90.0f, 1e-3f);
    EXPECT_NEAR(plane.getBoundingRadius(), 44.72136f, 1e-3f);
}

TEST(PlaneScene, SwaysOnItsOffsetAnimation) {
    struct Case {
        f32 move, duration, timeOffset, after, dx;
    } cases[] = {
        {16, 2, 0, 0.5f, 16},   // a quarter period: the full amplitude
        {16, 2, 0.5f, 0.5f, 0}, // half a period
        {16, 0, 0, 0.5f, 0},    // no period: still
    };
    for (const Case& c : cases) {
        PlaneScene plane(8, 8, noTexture(), {100, 0, 0}, 0, 0, 0, 0, 0, false);
        plane.setOffsetAnimation(c.move, c.duration, c.timeOffset, 0, 0, 0);
        plane.update(c.after);
        EXPECT_NEAR(plane.getAnimatedPosition().x, 100 + c.dx, 1e-3f) << c.duration << " " << c.timeOffset;
        EXPECT_NEAR(plane.getWorldMatrix().m[3][0], 100 + c.dx, 1e-3f);
    }
}

TEST(PlaneScene, MovesToItsNewPlaceWhenItsCentreChangesDepth) {
    WorldScene scene;
    PlaneScene a(8, 8, noTexture(), {0, 0, 1}, 0, 0, 0, 0, 0, false);
    PlaneScene b(8, 8, noTexture(), {0, 0, 2}, 0, 0, 0, 0, 0, false);
    scene.add(&b);
    scene.add(&a);
    EXPECT_EQ(scene.getNodes().front(), &a);  // sorted by depth before any update
    a.setDepth(3);
    scene.update(0.1f);
    EXPECT_EQ(scene.getNodes().front(), &b);
    EXPECT_FLOAT_EQ(a.getSortDepth(), 3.0f);
}

} // namespace
