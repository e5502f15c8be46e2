// A plane's animation stacks: who owns them, how the transform stack moves
// the centre (and so the plane's place in its scene), and what a draw sends
// to the device: the transform stack inside the world matrix, the texture
// stack in front of the scroll, the colour stack on the corner colours.
#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "qx/math/Math3D.h"
#include "tests/qx/engine/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene2d;
using anim2d::AnimationStack2D;
using anim2d::ColorAnimationStack2D;
using renderer::ColorRGBA;

namespace {

template <typename Stack>
struct Counted : Stack {
    explicit Counted(s32& deaths) : deaths(deaths) {}
    ~Counted() override { ++deaths; }
    s32& deaths;
};

// A translation from begin to end over `seconds`, linear, started.
std::unique_ptr<AnimationStack2D> translationStack(const math::Vector3& begin, const math::Vector3& end,
                                                   f32 seconds, s32* deaths = nullptr) {
    std::unique_ptr<AnimationStack2D> stack;
    if (deaths) stack = std::make_unique<Counted<AnimationStack2D>>(*deaths);
    else stack = std::make_unique<AnimationStack2D>();
    auto move = std::make_shared<anim2d::TranslationAnimation2D>();
    move->setDuration(seconds);
    move->setRanges({begin.x, begin.x}, {begin.y, begin.y}, {begin.z, begin.z}, {end.x, end.x}, {end.y, end.y},
                    {end.z, end.z});
    stack->addAnimation(move);
    return stack;
}

// Colour offsets (fractions of a full channel) from 0 to end over `seconds`.
std::unique_ptr<ColorAnimationStack2D> colorStack(f32 red, f32 green, f32 blue, f32 alpha, f32 seconds,
                                                  s32* deaths = nullptr) {
    std::unique_ptr<ColorAnimationStack2D> stack;
    if (deaths) stack = std::make_unique<Counted<ColorAnimationStack2D>>(*deaths);
    else stack = std::make_unique<ColorAnimationStack2D>();
    auto tint = std::make_shared<anim2d::ColorAnimation2D>();
    tint->setDuration(seconds);
    tint->setRanges({0, 0}, {0, 0}, {0, 0}, {0, 0}, {red, red}, {green, green}, {blue, blue}, {alpha, alpha});
    stack->addAnimation(tint);
    return stack;
}

void expectMatrixNear(const platform::gfx::Matrix& got, const math::Matrix44& want, const char* what) {
    for (s32 r = 0; r < 4; ++r)
        for (s32 c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
}

TEST(PlaneStacks, EachSlotOwnsItsStackAndDropsEmptyOnesAtOnce) {
    using Slot = std::function<void(PlaneScene&, s32& deaths, bool empty)>;
    struct Case {
        const char* slot;
        Slot set;
        std::function<bool(const PlaneScene&)> held;
    } cases[] = {
        {"transform",
         [](PlaneScene& p, s32& d, bool empty) {
             p.setTransformStack(empty ? std::make_unique<Counted<AnimationStack2D>>(d)
                                       : translationStack({}, {1, 0, 0}, 1, &d));
         },
         [](const PlaneScene& p) { return p.getTransformStack() != nullptr; }},
        {"texture",
         [](PlaneScene& p, s32& d, bool empty) {
             p.setTextureStack(empty ? std::make_unique<Counted<AnimationStack2D>>(d)
                                     : translationStack({}, {1, 0, 0}, 1, &d));
         },
         [](const PlaneScene& p) { return p.getTextureStack() != nullptr; }},
        {"colour",
         [](PlaneScene& p, s32& d, bool empty) {
             p.setColorStack(empty ? std::make_unique<Counted<ColorAnimationStack2D>>(d)
                                   : colorStack(0.1f, 0, 0, 0, 1, &d));
         },
         [](const PlaneScene& p) { return p.getColorStack() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        s32 deaths = 0;
        {
            PlaneScene plane(8, 8, nullptr, {}, 0, 0, 0, 0, 0, true);
            c.set(plane, deaths, true);
            EXPECT_EQ(deaths, 1) << "an empty stack is deleted at once";
            EXPECT_FALSE(c.held(plane));
            c.set(plane, deaths, false);
            EXPECT_TRUE(c.held(plane));
            c.set(plane, deaths, false);
            EXPECT_EQ(deaths, 2) << "the stack held before is deleted";
            c.set(plane, deaths, true);
            EXPECT_EQ(deaths, 4) << "an empty stack also clears the slot";
            EXPECT_FALSE(c.held(plane));
            c.set(plane, deaths, false);
            plane.update(0.1f);
        }
        EXPECT_EQ(deaths, 5) << "the plane deletes what it holds";
    }
}

TEST(PlaneStacks, TextureStackMakesTheTextureWrap) {
    PlaneScene plane(8, 8, nullptr, {}, 0, 0, 0, 0, 0, false);
    ASSERT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_CLAMP);
    plane.setTextureStack(std::make_unique<AnimationStack2D>());  // empty: nothing changes
    EXPECT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_CLAMP);
    plane.setTextureStack(translationStack({}, {0.5f, 0, 0}, 1));
    EXPECT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_WRAP);
    EXPECT_EQ(plane.getAddressModeV(), PlaneScene::ADDRESS_WRAP);
    // Coordinates within 0..1 still wrap while the stack may move them.
    plane.setTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_WRAP);
    EXPECT_EQ(plane.getAddressModeV(), PlaneScene::ADDRESS_WRAP);
    plane.setTextureStack(nullptr);
    plane.setTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(plane.getAddressModeU(), PlaneScene::ADDRESS_CLAMP);
}

TEST(PlaneStacks, TransformStackMovesTheCentreBeforeTheWorldTransformAndResorts) {
    WorldScene scene;
    // Turned by 90 degrees: the stack's x becomes the world's y.
    PlaneScene moving(8, 8, nullptr, {10, 0, 1}, 90, 0, 0, 0, 0, false);
    PlaneScene still(8, 8, nullptr, {0, 0, 2}, 0, 0, 0, 0, 0, false);
    scene.add(&moving);
    scene.add(&still);
    ASSERT_EQ(scene.getNodes().front(), &moving);
    moving.setTransformStack(translationStack({0, 0, 0}, {4, 2, 4}, 2));
    scene.update(1.0f);  // half way: (2, 1, 2)
    EXPECT_NEAR(moving.getStackMatrix().m[3][0], 2.0f, 1e-4f);
    const math::Vector3 centre = moving.getCentre();
    EXPECT_NEAR(centre.x, 9.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(moving.getSortDepth(), 3.0f);
    EXPECT_EQ(scene.getNodes().front(), &still) << "the deeper centre moved the plane behind";
    // Without the stack the centre is the plane's own again at its next change.
    moving.setTransformStack(nullptr);
    moving.setPosition(10, 0);
    scene.update(0.0f);
    EXPECT_FLOAT_EQ(moving.getSortDepth(), 1.0f);
    EXPECT_EQ(scene.getNodes().front(), &moving);
}

TEST(PlaneStacks, ColourStackOffsetsEachCornerFromItsOwnColour) {
    PlaneScene plane(8, 8, nullptr, {}, 0, 0, 0, 0, 0, true);
    plane.setCornerColors(ColorRGBA(100, 100, 100, 255), ColorRGBA(250, 0, 10, 128), ColorRGBA(0, 0, 0, 0),
                          ColorRGBA(200, 100, 0, 255));
    plane.setColorStack(colorStack(0.3f, 0.3f, -0.3f, 0.1f, 1));
    // Vertices: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right. Half
    // way the offsets are 38.25, 38.25, -38.25 and 12.75, at the end twice that.
    struct Step {
        f32 dt;
        ColorRGBA topLeft, topRight, bottomLeft, bottomRight;
    } steps[] = {
        {0.5f, {138, 138, 61, 255}, {255, 38, 0, 140}, {38, 38, 0, 12}, {238, 138, 0, 255}},
        {0.0f, {138, 138, 61, 255}, {255, 38, 0, 140}, {38, 38, 0, 12}, {238, 138, 0, 255}},  // no drift
        {0.5f, {176, 176, 23, 255}, {255, 76, 0, 153}, {76, 76, 0, 25}, {255, 176, 0, 255}},
    };
    for (const Step& st : steps) {
        plane.update(st.dt);
        EXPECT_EQ(plane.getQuad().getColor(1), st.topLeft.toArgb());
        EXPECT_EQ(plane.getQuad().getColor(3), st.topRight.toArgb());
        EXPECT_EQ(plane.getQuad().getColor(0), st.bottomLeft.toArgb());
        EXPECT_EQ(plane.getQuad().getColor(2), st.bottomRight.toArgb());
    }
    EXPECT_EQ(plane.getCornerColor(0).r, 100) << "the stored colours stay the base";
}

class PlaneStacksDraw : public renderer::testing::RendererTest {};

TEST_F(PlaneStacksDraw, StacksReachTheWorldAndTextureMatricesOfTheDraw) {
    start(64, 64);
    PlaneScene plane(16, 8, nullptr, {10, 20, 0}, 90, 0, 0, 0, 0, false);
    plane.setTransformStack(translationStack({0, 0, 0}, {8, 0, 0}, 1));
    plane.setTextureStack(translationStack({0, 0, 0}, {0.5f, 0.25f, 0}, 1));
    plane.update(0.5f);
    null().clearDraws();
    ASSERT_TRUE(device->beginScene());
    plane.render();
    device->endScene();
    ASSERT_EQ(null().draws().size(), 1u);
    const platform::gfx::DrawRecord& draw = null().draws()[0];
    // Scaled to its size, moved by the stack, then turned and placed.
    expectMatrixNear(draw.world,
                     math::createScale(2, 1, 1) * math::createTranslation(4, 0, 0) *
                         math::createRotationZ(90 * math::DEGREES_TO_RADIANS) * math::createTranslation(10, 20, 0),
                     "world");
    // The stack's (0.25, 0.125) in front of the (still) scroll, as a 2D texture transform.
    math::Matrix44 texture = math::createTranslation(0.25f, 0.125f, 0);
    texture.m[2][0] = 0.25f;
    texture.m[2][1] = 0.125f;
    expectMatrixNear(draw.texture0, texture, "texture");
    // Afterwards the texture transform is back to identity and the world stack as it was.
    expectMatrixNear(device->getTransform(platform::gfx::Transform::Texture0), math::Matrix44(), "texture after");
    expectMatrixNear(renderer::toDeviceMatrix(renderer::MatrixStack::getInstance()->getWorldTop()), math::Matrix44(),
                     "world stack after");
}

} // namespace
