// Instances: node matrices under an animation, culling against the camera
// and the order in which opaque and transparent nodes reach the device.
#include "SceneFixture.h"

#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Model.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene;
using namespace qx::engine::scene::testing;
using animation::HermiteFloatController;
using animation::HermiteKey;
namespace gfx = platform::gfx;

namespace {

// Translation is taken from row 3 of the matrix.
math::Vector3 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// An animation whose translation x runs linearly from 0 at time 0 to 30 at time 30.
animation::AnimationPtr slideAlongX(bool loop) {
    // Builds an animation whose curve 0 runs from 0 to 30 over times 0 to 30. Curves 6, 7 and 8
    // are held at 1 and every other curve at 0.
    auto a = std::make_shared<animation::Animation>(AssetID());
    a->controller = std::make_shared<animation::TransformController>();
    auto constant = [](f32 v) { return std::make_shared<HermiteFloatController>(v, std::vector<HermiteKey>{}); };
    for (auto& c : a->controller->curves) c = constant(0.0f);
    for (int s : {6, 7, 8}) a->controller->curves[s] = constant(1.0f);
    // Both keys have tangent 1, equal to the slope (30 − 0) / (30 − 0), so the value equals the
    // time at every point.
    a->controller->curves[0] =
        std::make_shared<HermiteFloatController>(0.0f, std::vector<HermiteKey>{{0, 0, 1}, {30, 30, 1}});
    // The end is at 30. With loop set, time wraps there; without it, the instance reports finished
    // once past it.
    a->control.end = 30.0f;
    a->control.loop = loop;
    return a;
}

class InstanceTest : public SceneTest {
protected:
    // Each test draws into a 64 by 64 viewport.
    void SetUp() override {
        SceneTest::SetUp();
        start(64, 64);
    }
    // One frame through the renderer: every instance drawn in the one viewport.
    void drawFrame(std::initializer_list<Instance*> instances) {
        // Clearing first means drawnDepths sees only this frame's draws.
        null().clearDraws();
        renderer->beginFrame();
        renderer->beginViewport(renderer::getViewports()[0], true);
        for (Instance* i : instances) i->render(nullptr);
        renderer->endViewport(renderer::getViewports()[0]);
        renderer->endFrame();
    }
    // Collects the z of each indexed draw's world matrix, in the order the device received them.
    // The const_cast is needed because null() is not const.
    std::vector<f32> drawnDepths() const {
        std::vector<f32> z;
        for (const auto& d : const_cast<InstanceTest*>(this)->null().draws())
            if (d.indexed) z.push_back(d.world.m[3][2]);
        return z;
    }
    // Sets the translation, flags the placement as changed and updates, so the node matrices hold
    // `at` before any draw.
    InstancePtr placed(const std::string& name, const math::Vector3& at) {
        InstancePtr i = Instance::create(name, NS, 0, false);
        i->translation = at;
        i->flags |= Instance::FLAG_PLACEMENT_CHANGED;
        i->update();
        return i;
    }
};

TEST_F(InstanceTest, NodeMatricesFollowTheAnimation) {
    // root (animated) -> a (pivot, uniform scale) -> b
    eso::Node root, a, b;
    // The animated root makes the instance keep one matrix per node, which is why three are
    // expected.
    root.flags = FLAG_ANIMATED;
    root.child = idOf("a");
    a.child = idOf("b");
    a.position = {0, 2, 0};
    a.flags = FLAG_PIVOT;
    a.pivot = {5, 0, 0};
    a.uniformScale = 2.0f;
    b.position = {1, 0, 0};
    addNode("root", root);
    addNode("a", a);
    addNode("b", b);
    InstancePtr instance = Instance::create("root", NS, 0, false);
    ASSERT_TRUE(instance);
    instance->translation = {0, 0, -10};
    instance->flags |= Instance::FLAG_PLACEMENT_CHANGED;
    // Starts the looping animation at time 0. The renderer's update then advances it 30 units a
    // second.
    instance->setAnimation(slideAlongX(true), animation::AnimationControl::MODE_LOOP, 0.0f);

    struct Step {
        f32 seconds;  // frame time of this update
        f32 rootX;    // the animation's time units after it (30 a second, looping at 30)
    };
    // 1/30 s gives 1 unit. Adding 0.25 s (7.5 units) gives 8.5, and 0.5 s (15 units) gives 23.5.
    // The last 0.25 s reaches 31, which wraps past 30 to 1.
    const Step steps[] = {{1.0f / 30.0f, 1.0f}, {0.25f, 8.5f}, {0.5f, 23.5f}, {0.25f, 1.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rootX);
        renderer->update(s.seconds);
        instance->update();
        ASSERT_EQ(instance->nodeMatrices.size(), 3u);
        EXPECT_NEAR(instance->control.time, s.rootX, 1e-4f);
        const math::Vector3 r = translationOf(instance->getNodeMatrix(0));
        EXPECT_NEAR(r.x, s.rootX, 1e-3f);
        // z comes only from the instance's translation of −10; the animation moves x alone.
        EXPECT_EQ(r.z, -10.0f);
        // a's own matrix has its pivot and scale; b inherits neither.
        const math::Matrix44& ma = instance->getNodeMatrix(1);
        // a's uniform scale of 2 shows on the diagonal.
        EXPECT_NEAR(ma.m[0][0], 2.0f, 1e-6f);
        // a's own position has x 0, so its x is the root's animated x plus the pivot's 5.
        EXPECT_NEAR(ma.m[3][0], s.rootX + 5.0f, 1e-3f) << "scale, then pivot, then the node";
        EXPECT_NEAR(ma.m[3][1], 2.0f, 1e-5f);
        const math::Matrix44& mb = instance->getNodeMatrix(2);
        // b's matrix has scale 1 and x = rootX + 1 from its own position. It has a's y of 2 but
        // neither a's pivot nor a's scale.
        EXPECT_NEAR(mb.m[0][0], 1.0f, 1e-6f);
        EXPECT_NEAR(mb.m[3][0], s.rootX + 1.0f, 1e-3f);
        EXPECT_NEAR(mb.m[3][1], 2.0f, 1e-5f);
        EXPECT_NEAR(instance->getActualPosition().x, s.rootX, 1e-3f);
    }

    // Without looping the animation is removed once past its end.
    instance->setAnimation(slideAlongX(false), 1, 29.0f);
    // A non-looping animation started at 29 passes its end of 30 after 0.1 s (3 units).
    renderer->update(0.1f);
    instance->update();
    EXPECT_TRUE(instance->isFinished());
    // The update after isFinished removes the animation and marks the instance with
    // FLAG_ANIMATION_ENDED.
    instance->update();
    EXPECT_FALSE(instance->animation);
    EXPECT_TRUE(instance->flags & Instance::FLAG_ANIMATION_ENDED);
}

// The cube has half size 1, so its bounds radius is about 1.73. The viewport is square, so 60
// degrees holds horizontally as well.
TEST_F(InstanceTest, ModelsOutsideTheViewVolumeAreNotDrawn) {
    addNode("cube", model(addMaterial("m", eso::Material())));
    // The main camera stands at (0, 0, 1) looking down -z, near 1, far 4096, 60 degrees.
    struct Case {
        math::Vector3 at;
        size_t draws;
    };
    // At x 12.5, z −20 the cube is 21 from the camera. The view's edge there is at tan 30 × 21 ≈
    // 12.1, so the centre lies just outside but the bounds reach inside and the cube is drawn. z
    // 50 is behind the camera. z −5000 is 5001 away, past the far plane of 4096.
    const Case cases[] = {
        {{0, 0, -20}, 1}, {{0, 0, 50}, 0}, {{500, 0, -20}, 0}, {{12.5f, 0, -20}, 1}, {{0, 0, -5000}, 0}};
    for (const Case& c : cases) {
        // x + z gives each case a distinct trace value: −20, 50, 480, −7.5 and −5000.
        SCOPED_TRACE(c.at.x + c.at.z);
        InstancePtr i = placed("cube", c.at);
        drawFrame({i.get()});
        EXPECT_EQ(drawnDepths().size(), c.draws);
    }
}

TEST_F(InstanceTest, OpaqueNodesDrawAtOnceTransparentOnesBackToFront) {
    eso::Material glass;
    glass.flags = renderer::Material::FLAG_TRANSPARENT;
    // The glass material's transparent flag marks its nodes as transparent. far_faded uses the
    // plain material and is treated as transparent through its opacity.
    const AssetID plain = addMaterial("plain", eso::Material()), clear = addMaterial("glass", glass);
    struct Part {
        const char* name;
        f32 z;
        AssetID material;
        f32 opacity;
    };
    // In tree order (siblings below one root): transparent ones by material or opacity.
    const Part parts[] = {{"near_glass", -10, clear, 1.0f},
                          {"opaque1", -20, plain, 1.0f},
                          {"far_faded", -40, plain, 0.5f},
                          {"mid_glass", -30, clear, 1.0f},
                          {"opaque2", -15, plain, 1.0f}};
    eso::Node root;
    root.flags = FLAG_ANIMATED;  // numbers the nodes, one matrix each
    root.child = idOf(parts[0].name);
    addNode("root", root);
    for (size_t i = 0; i < std::size(parts); ++i) {
        eso::Node n = model(parts[i].material);
        n.position = {0, 0, parts[i].z};
        n.opacity = parts[i].opacity;
        // Each part names the next as its sibling, so all five hang under root's single child
        // link.
        if (i + 1 < std::size(parts)) n.next = idOf(parts[i + 1].name);
        addNode(parts[i].name, n);
    }
    InstancePtr i = placed("root", {0, 0, 0});
    drawFrame({i.get()});
    // The opaque nodes draw first, in tree order (−20, −15). The transparent ones follow, farthest
    // first (−40, −30, −10).
    EXPECT_EQ(drawnDepths(), std::vector<f32>({-20, -15, -40, -30, -10}));
    // The faded node draws with its opacity through the global alpha.
    EXPECT_NEAR(null().draws()[2].material.diffuse.a, 127.0f / 255.0f, 1e-6f);
    // Once the frame ends, the renderer's transparent queue is empty.
    EXPECT_EQ(renderer->getTransparentQueueSize(), 0u);
}

// A shadow model and a hidden instance both produce no indexed draws.
TEST_F(InstanceTest, ShadowModelsAndHiddenInstancesDrawNothing) {
    eso::Node shadow = model(addMaterial("m", eso::Material()));
    shadow.type = eso::SHADOW_MODEL;
    addNode("shadow", shadow);
    addNode("cube", model(AssetID()));
    InstancePtr s = placed("shadow", {0, 0, -20});
    // The shadow model's root gets a base alpha of 128 instead of the default 255.
    EXPECT_EQ(s->root->baseAlpha, 128);
    InstancePtr hidden = placed("cube", {0, 0, -20});
    hidden->flags |= Instance::FLAG_HIDDEN;
    drawFrame({s.get(), hidden.get()});
    EXPECT_TRUE(drawnDepths().empty());
}

TEST_F(InstanceTest, ClonesCopyModelRootsAndTheirBuffers) {
    addNode("cube", model(AssetID()));
    InstancePtr original = placed("cube", {0, 0, -20});
    InstancePtr copy = original->clone();
    ASSERT_TRUE(copy && copy->root);
    // The clone gets its own root object, whose id is empty.
    EXPECT_NE(copy->root, original->root);
    EXPECT_EQ(copy->root->id, AssetID());
    const auto* m = copy->root->asModel();
    ASSERT_TRUE(m);
    // The cloned mesh's owner is the cloned model, and it has a vertex buffer of its own.
    EXPECT_EQ(m->meshes[0]->owner, m);
    EXPECT_TRUE(m->meshes[0]->vertexBuffer);
    copy->update();
    drawFrame({copy.get()});
    ASSERT_EQ(drawnDepths().size(), 1u);
    // The clone does not take the original's translation of z −20, so after its update it draws at
    // z 0.
    EXPECT_EQ(drawnDepths()[0], 0.0f) << "a clone starts at the default placement";
}

} // namespace
