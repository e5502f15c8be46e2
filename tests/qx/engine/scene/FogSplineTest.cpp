// Fog curves and the scene lists that hand a material's fog to the device;
// spline keys.
#include "SceneFixture.h"

#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Scene.h"
#include "qx/engine/scene/Spline.h"
#include "qx/streams/BinaryStream.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene;
using namespace qx::engine::scene::testing;
namespace gfx = platform::gfx;

namespace {

// A linear curve through the two keys (tangents equal to the slope).
eso::Curve line(f32 t0, f32 v0, f32 t1, f32 v1) {
    // The slope serves as both keys' tangent so the curve stays a straight line; for line(0, 0,
    // 30, 300) it is 10. t0 and t1 must differ.
    const f32 slope = (v1 - v0) / (t1 - t0);
    // The first value is the curve's default and the two keys are (time, value, tangent).
    return {v0, {{t0, v0, slope}, {t1, v1, slope}}};
}

// A curve with no keys, so every time yields its default value v.
eso::Curve constant(f32 v) { return {v, {}}; }

// Loads fog lists into a Scene, lets a material apply one, and reads back the device render states
// it set.
class FogTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        start(32, 32);
    }
    // openBytes puts the bytes into a data file, so Scene::loadFogs reads them as it would read a
    // file.
    bool loadFogs(Scene& scene, const std::string& bytes) { return scene.loadFogs(openBytes(bytes)); }
    u32 state(gfx::RenderState s) const { return device->getRenderState(s); }
    // A material of that fog number applied inside the scene.
    void applyWithFog(Scene& scene, s32 fogId) {
        // The material has an empty asset id; only its fogId matters here. The context carries
        // nothing but the scene, which the material looks up its fog in when applied.
        renderer::Material m(AssetID(), 0);
        m.fogId = fogId;
        RenderContext context;
        context.scene = &scene;
        m.apply(context);
    }

    // The first field is the kind. The second is the number a material's fogId selects: fogId 1
    // gives the first fog and fogId 2 the second. Then come the red, green and blue curves, then
    // start and end.
    const std::vector<eso::Fog> fogs = {
        {0, 1, constant(200.7f), line(0, 0, 30, 300), constant(10), line(0, 5, 30, 15), constant(100)},
        {3, 2, constant(0), constant(0), constant(0), constant(1), constant(2)},
    };
};

TEST_F(FogTest, CurvesGiveColourAndDistancesAtTheirTimes) {
    Scene scene;
    ASSERT_TRUE(loadFogs(scene, eso::fogList(fogs)));
    ASSERT_EQ(scene.fogs.size(), 2u);
    // The first fog: red 200.7, green rising 10 per time unit, blue 10, start running from 5 to 15
    // over 0 to 30, end 100.
    const Fog& f = *scene.fogs[0];
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(scene.fogs[1]->kind, 3);
    struct Case {
        f32 time;
        renderer::ColorRGBA color;
        f32 start;
    };
    // Red truncates 200.7; green passes 255 at time 25.5 and is clamped.
    const Case cases[] = {{0, {200, 0, 10, 255}, 5}, {15, {200, 150, 10, 255}, 10}, {30, {200, 255, 10, 255}, 15}};
    // At time 15, green is 10 × 15 = 150 and start is 5 + 15 × (10 / 30) = 10. At time 30, green
    // reaches 300 and start 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(f.getColor(c.time), c.color);
        EXPECT_NEAR(f.getStart(c.time), c.start, 1e-4f);
        // The end curve has no keys, so it gives 100 at every time.
        EXPECT_EQ(f.getEnd(c.time), 100.0f);
    }
}

TEST_F(FogTest, AMaterialPicksTheScenesFogAtTheScenesTime) {
    Scene scene;
    ASSERT_TRUE(loadFogs(scene, eso::fogList(fogs)));
    // fogId 1 at scene time 0 enables fog with the first fog's values.
    applyWithFog(scene, 1);
    EXPECT_EQ(state(gfx::RenderState::FogEnable), 1u);
    // ARGB with alpha FF, red C8 (200), green 00 and blue 0A (10).
    EXPECT_EQ(state(gfx::RenderState::FogColor), 0xFFC8000Au);
    // The FogStart and FogEnd states hold the distance encoded as a u32, and fogDistance turns it
    // back into a float.
    EXPECT_EQ(gfx::fogDistance(state(gfx::RenderState::FogStart)), 5.0f);
    EXPECT_EQ(gfx::fogDistance(state(gfx::RenderState::FogEnd)), 100.0f);

    // Half a second later the scene's clock reads 15 time units.
    renderer->update(0.5f);
    // The scene picks up the renderer's new time, and the next apply reads the curves at 15: green
    // becomes 0x96 (150) and start becomes 10.
    scene.updateAll();
    applyWithFog(scene, 1);
    EXPECT_EQ(state(gfx::RenderState::FogColor), 0xFFC8960Au);
    EXPECT_NEAR(gfx::fogDistance(state(gfx::RenderState::FogStart)), 10.0f, 1e-4f);

    // fogId 7 matches no loaded fog, so applying turns fog off rather than keeping the previous
    // state.
    applyWithFog(scene, 7);
    EXPECT_EQ(state(gfx::RenderState::FogEnable), 0u) << "no fog of that number switches fog off";
    applyWithFog(scene, 2);
    EXPECT_EQ(state(gfx::RenderState::FogEnable), 1u);
    // The second fog has all colour curves at 0, so only the alpha byte FF is set.
    EXPECT_EQ(state(gfx::RenderState::FogColor), 0xFF000000u);
}

// The glass material is transparent with fogId 1. Its node is drawn through the scene so that the
// scene's fog applies to it.
TEST_F(FogTest, TransparentNodesOfAFoggedSceneDrawFogged) {
    eso::Material glass;
    glass.flags = renderer::Material::FLAG_TRANSPARENT;
    glass.fogId = 1;
    addNode("glass", model(addMaterial("glass", glass)));
    Scene scene;
    ASSERT_TRUE(loadFogs(scene, eso::fogList(fogs)));
    InstancePtr instance = Instance::create("glass", NS, 0, false);
    instance->translation = {0, 0, -20};
    // Without this flag the instance would not rebuild its placement from the new translation
    // during the update.
    instance->flags |= Instance::FLAG_PLACEMENT_CHANGED;
    // The scene keeps a raw pointer. The instance stays alive through the InstancePtr held for the
    // whole test.
    scene.instances.push_back(instance.get());
    scene.updateAll();
    renderer->beginFrame();
    renderer->beginViewport(renderer::getViewports()[0], true);
    scene.renderAll();
    ASSERT_EQ(null().draws().size(), 1u) << "drawn before the scene ends";
    // The draw record keeps the render states in force when it was drawn, so fog was on while the
    // transparent node drew.
    EXPECT_EQ(null().draws()[0].renderStates[u32(gfx::RenderState::FogEnable)], 1u);
    // Once renderAll returns, the device's fog is off again.
    EXPECT_EQ(state(gfx::RenderState::FogEnable), 0u);
    renderer->endViewport(renderer::getViewports()[0]);
    renderer->endFrame();
}

TEST_F(FogTest, FogListsThatDoNotFitAreRefused) {
    Scene empty;
    // A list with a count of zero loads and gives no fogs.
    EXPECT_TRUE(loadFogs(empty, eso::fogList({})));
    EXPECT_TRUE(empty.fogs.empty());

    std::string huge = eso::fogList(fogs);
    // The count is a little-endian u32 at the start of the list, so byte 3 is its top byte.
    huge[3] = '\x10';  // count 0x10000002
    Scene a;
    EXPECT_FALSE(loadFogs(a, huge));
    // A refused count leaves the scene with no fogs at all.
    EXPECT_TRUE(a.fogs.empty());

    // The second fog is cut inside its id: the first one (long enough for
    // the count to fit) stays.
    eso::Fog keyed = fogs[0];
    // Ten red keys make the first fog long enough for the count check to pass when the list is
    // cut.
    keyed.red.keys.assign(10, {0, 1, 0});
    const std::string both = eso::fogList({keyed, fogs[1]});
    const std::string first = eso::fogList({keyed});
    Scene b;
    // The cut falls six bytes into the second fog. The load fails, but the first fog, read in
    // full, stays in the scene.
    EXPECT_FALSE(loadFogs(b, both.substr(0, first.size() + 6)));
    EXPECT_EQ(b.fogs.size(), 1u);
}

// ---------------------------------------------------------------- splines

struct StringOStream : streams::BOStream {
    // Each write appends the whole buffer and reports every byte written, so Spline::write never
    // sees a short write.
    s32 write(const void* buffer, s32 count) override {
        bytes.append(static_cast<const char*>(buffer), size_t(count));
        return count;
    }
    std::string bytes;
};

using SplineTest = FogTest;

TEST_F(SplineTest, KeysRoundTripAndBoundThePath) {
    Spline written;
    // Each key is (in control, point, out control). Here the controls lie on the line through the
    // point, as keys[1].inControl confirms.
    written.keys = {{{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                    {{9, 0, 0}, {10, 0, 0}, {11, 0, 0}},
                    {{10, 9, 0}, {10, 10, 0}, {10, 11, 0}}};
    StringOStream out;
    ASSERT_TRUE(written.write(out));

    Spline s;
    streams::BIFStream in(openBytes(out.bytes));
    ASSERT_TRUE(s.read(in));
    ASSERT_EQ(s.count, 3);
    ASSERT_EQ(s.keys.size(), 3u);
    EXPECT_EQ(s.keys[1].inControl, math::Vector3(9, 0, 0));
    // Parameters below 0 clamp to the first key's point, and parameters above 1 clamp to the last.
    EXPECT_EQ(s.getPoint(-1.0f), math::Vector3(0, 0, 0));
    EXPECT_EQ(s.getPoint(2.0f), math::Vector3(10, 10, 0));
    // With three keys each segment spans half of the parameter range, so 0.5 falls exactly on the
    // middle key.
    EXPECT_EQ(s.getPoint(0.5f), math::Vector3(10, 0, 0)) << "the middle key";
    // Controls on the line between two keys keep the path on it.
    const math::Vector3 quarter = s.getPoint(0.25f);
    // At 0.25, halfway along the first segment from (0, 0, 0) to (10, 0, 0), the collinear
    // controls keep x at 5.
    EXPECT_NEAR(quarter.x, 5.0f, 1e-4f);
    EXPECT_EQ(quarter.y, 0.0f);
    // After a read the spline reports a length of 0.
    EXPECT_EQ(s.getLength(), 0.0f);

    // A count beyond the keys that follow fails after reading what is there.
    std::string cut = out.bytes;
    // Byte 0 is the key count, written as 3, so this claims 9 keys with only 3 in the stream.
    cut[0] = 9;
    Spline t;
    streams::BIFStream short_(openBytes(cut));
    EXPECT_FALSE(t.read(short_));
    // The three keys that were present stay read even though read returns false.
    EXPECT_EQ(t.keys.size(), 3u);
}

// A spline node loaded from a file holds no keys, and getPoint gives the origin for every t,
// including ones outside 0 to 1.
TEST_F(SplineTest, ASplineNodeFromAFileHasNoKeysAndAnswersTheOrigin) {
    eso::Node n;
    n.type = eso::SPLINE;
    addNode("path", n);
    auto node = load("path");
    ASSERT_TRUE(node);
    const auto* spline = dynamic_cast<const Spline*>(node.get());
    ASSERT_TRUE(spline);
    for (f32 t : {-1.0f, 0.5f, 2.0f}) EXPECT_EQ(spline->getPoint(t), math::Vector3());
}

} // namespace
