// Hermite curves, the controllers and clock built from them, and animation
// trees read through the animation cache.
#include "qx/engine/animation/Animation.h"
#include "qx/engine/animation/Controllers.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/math/Math3D.h"
#include "tests/support/ByteWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::animation;
using qx::test::ByteWriter;

namespace {

HermiteFloatController curve(std::vector<HermiteKey> keys, f32 def = 0.0f) {
    return HermiteFloatController(def, std::move(keys));
}

// Writes a curve as load() reads it: a leading zero word, the default value, the key count, then
// time, value and tangent for each key. A count of zero or more is written in place of
// keys.size(), so a record can claim more or fewer keys than it holds.
ByteWriter curveRecord(f32 def, const std::vector<HermiteKey>& keys, s32 count = -1) {
    ByteWriter w;
    w.u32v(0).f32v(def).s32v(count < 0 ? s32(keys.size()) : count);
    for (const auto& k : keys) w.f32v(k.time).f32v(k.value).f32v(k.tangent);
    return w;
}

// With zero tangents and keys (0, 0) and (10, 10), t = 2.5 gives s = 0.25 and 10 × (3s² − 2s³) =
// 10 × (0.1875 − 0.03125) = 1.5625. Times before the first key or after the last give that key's
// value, and times a few ten-thousandths inside an end land on it within the tolerance.
TEST(Hermite, ValuesBetweenAndAtKeys) {
    const auto flat = curve({{0, 0, 0}, {10, 10, 0}});
    const auto steep = curve({{0, 0, 1}, {10, 10, 1}});
    const struct {
        const HermiteFloatController& c;
        f32 t, expected;
    } cases[] = {
        {flat, 5.0f, 5.0f},      {steep, 5.0f, 5.0f},   {flat, 10.0004f, 10.0f}, {flat, 9.9997f, 10.0f},
        {flat, -1.0f, 0.0f},     {flat, 0.0003f, 0.0f}, {flat, 2.5f, 1.5625f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.c.evaluate(c.t), c.expected, 1e-5f) << "t = " << c.t;
    // A step: at the shared time the later key wins.
    const auto step = curve({{0, 0, 0}, {5, 1, 0}, {5, 2, 0}, {10, 3, 0}});
    EXPECT_EQ(step.evaluate(5.0f), 2.0f);
    // No keys: the default is returned at any time.
    EXPECT_EQ(curve({}, 7.0f).evaluate(123.0f), 7.0f);
    // A single key answers for every time, before it too, and its tangent plays no part.
    EXPECT_EQ(curve({{3, 4, 9}}).evaluate(-50.0f), 4.0f);
}

// Rotation curves hold 0 and every other curve holds 2, so the matrix has 2 in m[0][0] and 2 in
// m[3][0], the X translation row.
TEST(Controllers, TransformIsIdentityWithoutTranslationX) {
    TransformController c;
    for (int i = 0; i < TransformController::CURVE_COUNT; ++i) {
        const bool rotation = i >= TransformController::RX && i <= TransformController::RZ;
        c.curves[i] = std::make_shared<HermiteFloatController>(curve({}, rotation ? 0.0f : 2.0f));
    }
    math::Matrix44 m;
    c.evaluate(0.0f, m);
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[3][0], 2.0f);
    // With the TX curve emptied, evaluate gives the identity even though the other curves still
    // hold 2.
    c.curves[TransformController::TX].reset();
    c.evaluate(0.0f, m);
    EXPECT_EQ(m, math::Matrix44());
}

TEST(Controllers, TextureMatrixTurnsAboutTheCentre) {
    // Argument values of 1, 1, 0, 0, 0 leave texture coordinates unchanged.
    EXPECT_TRUE(math::nearlyEqual(createTextureMatrix(1, 1, 0, 0, 0), math::Matrix44()));
    // A turn of 90 keeps the centre (0.5, 0.5) in place and carries the corner (0, 0) to (0, 1).
    const math::Matrix44 m = createTextureMatrix(1, 1, 90, 0, 0);
    const math::Vector3 c = math::transformPoint({0.5f, 0.5f, 0.0f}, m);
    EXPECT_NEAR(c.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.y, 0.5f, 1e-5f);
    const math::Vector3 corner = math::transformPoint({0.0f, 0.0f, 0.0f}, m);
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
}

TEST(Controllers, ClockLoopsPausesAndFreezes) {
    AnimationControl c;
    c.end = 10.0f;
    // Starting from the default time, an update of 0.5 with end 10 reaches 5.
    c.update(0.5f);
    EXPECT_FLOAT_EQ(c.time, 5.0f);
    c.time = 0.0f;
    // Paused and frozen both leave the time unchanged, whatever the update.
    c.paused = true;
    c.update(1.0f);
    EXPECT_EQ(c.time, 0.0f);
    c.paused = false;
    c.mode = AnimationControl::MODE_FROZEN;
    c.update(1.0f);
    EXPECT_EQ(c.time, 0.0f);
    c.mode = 0;
    // Without looping the time is not wrapped to the end of 10: in mode 0 one update of 1.0 from 0
    // reaches 30.
    c.loop = false;
    c.update(1.0f);
    EXPECT_FLOAT_EQ(c.time, 30.0f);
}

class ControllerFiles : public ::testing::Test {
protected:
    // FileUtils must exist before addAnimation asks it for file names, and it is destroyed in
    // TearDown before the file system is released.
    void SetUp() override {
        fsys = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(fsys);
        FileUtils::createInstance();
    }
    void TearDown() override {
        FileUtils::destroyInstance();
        fsys.reset();
    }
    // Stores the bytes as "record.bin" in the memory file system and opens that file.
    fs::FilePtr file(const ByteWriter& w) {
        fsys->addFile("record.bin", w.bytes);
        return fs::open("record.bin", 1, fs::DATA_FILE_SYSTEM);
    }
    // An ".ean" resource: header, control, child and next identifiers, nine curves.
    void addAnimation(const AssetID& id, AssetID childId, AssetID nextId, f32 tx) {
        ByteWriter w;
        w.zeros(RESOURCE_HEADER_SIZE).f32v(0).f32v(10).u32v(1).s32v(2);
        w.u32v(childId.nameHash).u32v(childId.namespaceHash).u32v(nextId.nameHash).u32v(nextId.namespaceHash);
        for (int i = 0; i < 9; ++i) w.append(curveRecord(i == 0 ? tx : (i >= 6 ? 1.0f : 0.0f), {}));
        fsys->addFile(FileUtils::getInstance()->getFileName(id, FileType::Animation), w.bytes);
    }
    std::shared_ptr<fs::MemoryFileSystem> fsys;
};

TEST_F(ControllerFiles, CurveRecordsAndTheirFaults) {
    HermiteFloatController c;
    code::ErrorStatus ok;
    // A good record loads both keys and keeps default 3 without setting the status.
    ASSERT_TRUE(c.load(file(curveRecord(3.0f, {{0, 1, 0}, {2, 5, 0}})), &ok));
    EXPECT_FALSE(ok.isError());
    EXPECT_EQ(c.getKeys().size(), 2u);
    EXPECT_EQ(c.getDefaultValue(), 3.0f);

    // Negative count: no keys, no error.
    code::ErrorStatus none;
    ASSERT_TRUE(c.load(file(curveRecord(1.0f, {}, -4)), &none));
    EXPECT_TRUE(c.getKeys().empty());

    // A count the file cannot hold fails without allocating; so does the limit and a short record.
    for (s32 count : {1000000, HermiteFloatController::MAX_KEY_COUNT, 3}) {
        code::ErrorStatus bad;
        EXPECT_FALSE(c.load(file(curveRecord(1.0f, {{0, 1, 0}, {1, 2, 0}}, count)), &bad)) << count;
        EXPECT_TRUE(bad.isError()) << count;
        EXPECT_TRUE(c.getKeys().empty());
    }
    // A status already in error reads nothing.
    code::ErrorStatus failed;
    failed.setError();
    fs::FilePtr f = file(curveRecord(1.0f, {}));
    // The load is refused before any read, so the file position stays at 0.
    EXPECT_FALSE(c.load(f, &failed));
    EXPECT_EQ(fs::getPosition(f), 0);
}

TEST_F(ControllerFiles, AnimationTreeLoadsThroughTheCache) {
    const AssetID root("root", "anim"), kid("kid", "anim"), sibling("sibling", "anim");
    addAnimation(root, kid, sibling, 1.0f);
    addAnimation(kid, {}, {}, 2.0f);
    addAnimation(sibling, {}, {}, 3.0f);
    // root names kid as its child and sibling as its next.
    AnimationPtr a = AnimationCache::get(root, false, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->child && a->next);
    // The cache hands out the same object that the parent holds as its child.
    EXPECT_EQ(AnimationCache::get(kid, false, 0), a->child);
    EXPECT_EQ(a->control.end, 10.0f);
    EXPECT_EQ(a->control.mode, 2);
    // setTime reaches the child and next animations too.
    a->setTime(4.0f);
    EXPECT_EQ(a->child->control.time, 4.0f);
    EXPECT_EQ(a->next->control.time, 4.0f);
    a->child->applyTransform();
    EXPECT_EQ(a->child->getPosition().x, 2.0f);

    // A missing child fails the parent; the cache then answers empty.
    const AssetID orphan("orphan", "anim");
    addAnimation(orphan, AssetID("missing", "anim"), {}, 0.0f);
    EXPECT_FALSE(AnimationCache::get(orphan, false, 0));
    // A curve count the file cannot hold fails the animation.
    ByteWriter w;
    // The four identifiers are zero bytes, and the curve claims 50000 keys, 50000 × 12 = 600000
    // bytes, while only 64 more bytes follow.
    w.zeros(RESOURCE_HEADER_SIZE).f32v(0).f32v(10).u32v(1).s32v(0).zeros(16).append(curveRecord(0, {}, 50000));
    w.zeros(64);
    const AssetID corrupt("corrupt", "anim");
    fsys->addFile(FileUtils::getInstance()->getFileName(corrupt, FileType::Animation), w.bytes);
    EXPECT_FALSE(AnimationCache::get(corrupt, false, 0));
    // An animation naming itself or its parent is refused instead of loading without end.
    const AssetID self("self", "anim"), loopA("loop_a", "anim"), loopB("loop_b", "anim");
    addAnimation(self, {}, self, 0.0f);
    // loop_a names loop_b as its child, and loop_b names loop_a as its next.
    addAnimation(loopA, loopB, {}, 0.0f);
    addAnimation(loopB, {}, loopA, 0.0f);
    EXPECT_FALSE(AnimationCache::get(self, false, 0));
    EXPECT_FALSE(AnimationCache::get(loopA, false, 0));
    // Released animations leave the cache.
    a.reset();
    EXPECT_FALSE(AnimationCache::find(root));
}

TEST_F(ControllerFiles, CyclesOfChildAndNextNamesFailTheLoad) {
    const AssetID self("self", "anim"), a("a", "anim"), b("b", "anim"), c("c", "anim");
    addAnimation(self, self, {}, 0.0f);  // its own child
    addAnimation(a, {}, b, 0.0f);         // a -> b -> c -> a through next and child
    addAnimation(b, c, {}, 0.0f);
    addAnimation(c, {}, a, 0.0f);
    for (const AssetID& id : {self, a, b, c}) {
        EXPECT_FALSE(AnimationCache::get(id, false, 0)) << id.toString();
        // A failed load leaves nothing in the cache, including the animations reached before the
        // cycle was found.
        EXPECT_EQ(AnimationCache::size(), 0u);
    }
    // The same animation named twice without a cycle is no cycle.
    const AssetID top("top", "anim"), shared("shared", "anim"), middle("middle", "anim");
    addAnimation(shared, {}, {}, 1.0f);
    addAnimation(middle, shared, {}, 0.0f);
    // shared is reached twice, as middle's child and as top's next. The cache loads it once, so
    // both links point to one object.
    addAnimation(top, middle, shared, 0.0f);
    AnimationPtr t = AnimationCache::get(top, false, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->next, t->child->child);
}

} // namespace
