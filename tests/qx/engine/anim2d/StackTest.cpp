/*
 * Drives AnimationStack2D and ColorAnimationStack2D through their public calls. It covers sorting
 * by kind, folding translation, rotation and scale into one matrix, tag-filtered starts, status
 * flags, pause, stop and reset, deep clones, merging and additive clamped colours. The helpers
 * build one-second animations whose ranges have equal ends, so each expected point can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/math/Math3D.h"

using namespace qx;
using namespace qx::engine::anim2d;
using qx::engine::renderer::ColorRGBA;

namespace {

std::shared_ptr<TranslationAnimation2D> translation(math::Vector3 from, math::Vector3 to) {
    auto a = std::make_shared<TranslationAnimation2D>();
    a->setDuration(1.0f);
    // Each range has equal min and max, so the start and end values are exact.
    a->setRanges({from.x, from.x}, {from.y, from.y}, {from.z, from.z}, {to.x, to.x}, {to.y, to.y}, {to.z, to.z});
    return a;
}

std::shared_ptr<RotationAnimation2D> rotation(f32 from, f32 to) {
    auto a = std::make_shared<RotationAnimation2D>();
    a->setDuration(1.0f);
    a->setRotation(from, to);
    return a;
}

std::shared_ptr<ScaleAnimation2D> scale(f32 from, f32 to) {
    auto a = std::make_shared<ScaleAnimation2D>();
    a->setDuration(1.0f);
    a->setScale(from, to);
    return a;
}

void expectPoint(const math::Vector3& got, const math::Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

} // namespace

TEST(AnimationStack2D, FoldsTranslationRotationAndScaleIntoOneTransform) {
    AnimationStack2D stack;
    stack.setAutoSort(true);
    // Added out of order: the sort puts translations first, then rotations,
    // then scales, so a point is scaled, rotated, then translated.
    stack.addAnimation(scale(1.0f, 3.0f));
    stack.addAnimation(rotation(0.0f, 3.1415927f));
    stack.addAnimation(translation({0, 0, 0}, {20, 40, 0}));
    ASSERT_EQ(stack.getAnimations().size(), 3u);
    EXPECT_EQ(stack.getAnimations()[0]->getKind(), KIND_TRANSLATION);
    EXPECT_EQ(stack.getAnimations()[2]->getKind(), KIND_SCALE);
    EXPECT_TRUE(stack.hasRotation());
    EXPECT_FALSE(stack.hasDepthAnimation());

    stack.update(0.5f, false);  // halfway: scale 2, a quarter turn, (10, 20)
    // (1,0,0) scaled by 2 gives (2,0,0), a quarter turn gives (0,2,0), and adding (10,20) gives
    // (10,22,0).
    expectPoint(math::transformPoint({1, 0, 0}, stack.getTransform()), {10, 22, 0});
    EXPECT_TRUE(stack.isStillPlaying());
    stack.update(0.5f, false);
    // At the end, scale 3 gives (3,0,0), a half turn gives (-3,0,0), and adding (20,40) gives
    // (17,40,0).
    expectPoint(math::transformPoint({1, 0, 0}, stack.getTransform()), {17, 40, 0});
    EXPECT_FALSE(stack.isStillPlaying());
    EXPECT_TRUE(stack.isAnyEnabled());

    // A disabled animation is left out.
    auto tagged = translation({0, 0, 5}, {0, 0, 5});
    tagged->addTag("menu");
    stack.addAnimation(tagged);
    // Its constant z of 5 counts as depth animation until the animation is disabled.
    EXPECT_TRUE(stack.hasDepthAnimation());
    TagSet game{TagHash("game")};
    // The start tags do not include "menu", so the tagged animation is disabled.
    stack.start(game);
    EXPECT_FALSE(tagged->isEnabled());
    EXPECT_FALSE(stack.hasDepthAnimation());
    // The finished ones started again from their beginning.
    expectPoint(math::transformPoint({1, 0, 0}, stack.getTransform()), {1, 0, 0});
    stack.update(1.0f, false);
    expectPoint(math::transformPoint({1, 0, 0}, stack.getTransform()), {17, 40, 0});
    // The tags of disabled animations are still reported.
    EXPECT_EQ(stack.getTags(), TagSet{TagHash("menu")});
}

TEST(AnimationStack2D, ColoursAddToTheBaseAndClamp) {
    ColorAnimationStack2D stack;
    EXPECT_EQ(stack.getColor({1, 2, 3, 4}), (ColorRGBA{1, 2, 3, 4}));
    auto offset = std::make_shared<ColorAnimation2D>();
    offset->setRanges({0.5f, 0.5f}, {0.5f, 0.5f}, {-0.2f, -0.2f}, {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f},
                      {-0.2f, -0.2f}, {0, 0});
    stack.addAnimation(offset);
    // The stack is not suspended, so an added animation starts playing at once.
    EXPECT_TRUE(offset->isPlaying());
    // 227.5 is cut to 227, -51 clamped to 0.
    EXPECT_EQ(stack.getColor({200, 100, 0, 255}), (ColorRGBA{255, 227, 0, 255}));

    auto fade = std::make_shared<ColorAnimation2D>();
    fade->setDuration(2.0f);
    fade->setRanges({0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {-1, -1});
    stack.addAnimation(fade);
    // One of two seconds has passed, so the alpha offset is halfway from 0 to -1.
    stack.update(1.0f, false);
    EXPECT_EQ(stack.getColor({200, 100, 0, 255}).a, 127);  // 255 - 127.5
    fade->stop();
    fade->reset();
    // After stop and reset the fade's offset is back at 0, so alpha is the base again.
    EXPECT_EQ(stack.getColor({200, 100, 0, 255}).a, 255);
}

TEST(AnimationStack2D, StatusFlags) {
    AnimationStack2D empty;
    empty.update(0.1f, false);
    // With no animations, "all looping" and "still playing" hold trivially while "any enabled"
    // does not.
    EXPECT_TRUE(empty.isStillPlaying());
    EXPECT_TRUE(empty.isAllLooping());
    EXPECT_FALSE(empty.isAnyEnabled());
    EXPECT_EQ(empty.getTransform(), math::Matrix44::identity2D);

    // Looping animations disabled by a tag start still count as looping.
    AnimationStack2D stack;
    // Suspending before adding keeps the added animations from starting.
    stack.setSuspended(true);
    for (int i = 0; i < 2; ++i) {
        auto a = scale(1.0f, 2.0f);
        a->setLooping(true);
        a->addTag("intro");
        stack.addAnimation(a);
    }
    EXPECT_FALSE(stack.getAnimations()[0]->isPlaying());  // suspended: not started
    stack.start(TagSet{TagHash("outro")});
    EXPECT_FALSE(stack.isAnyEnabled());
    // Both animations are disabled yet still counted as looping.
    EXPECT_TRUE(stack.isAllLooping());
    EXPECT_TRUE(stack.isStillPlaying());

    stack.start();
    EXPECT_TRUE(stack.isAnyEnabled());
    stack.pause();
    stack.update(0.5f, false);
    // A paused update does not advance progress.
    EXPECT_EQ(stack.getAnimations()[0]->getProgress(), 0.0f);
    stack.resume();
    stack.update(0.5f, false);
    EXPECT_FLOAT_EQ(stack.getAnimations()[0]->getProgress(), 0.5f);
    stack.stop();
    EXPECT_FALSE(stack.getAnimations()[0]->isPlaying());
    EXPECT_FLOAT_EQ(stack.getAnimations()[0]->getValue(), 0.5f);  // values stay
    stack.reset();
    EXPECT_EQ(stack.getAnimations()[0]->getValue(), 0.0f);
}

TEST(AnimationStack2D, CopiesAreDeepAndGameTranslationsFollow) {
    AnimationStack2D stack;
    // This turns on auto-sort and suspension and adds one two-second game translation.
    stack.initGameTranslation();
    EXPECT_TRUE(stack.getAutoSort());
    EXPECT_TRUE(stack.isSuspended());
    ASSERT_EQ(stack.getGameTranslations().size(), 1u);
    EXPECT_EQ(stack.getGameTranslations()[0]->getDurationRange(), (math::Range{2.0f, 2.0f}));
    stack.addAnimation(rotation(0.0f, 1.0f));

    auto copy = stack.clone();
    ASSERT_EQ(copy->getAnimations().size(), 2u);
    ASSERT_EQ(copy->getGameTranslations().size(), 1u);
    EXPECT_NE(copy->getAnimations()[0], stack.getAnimations()[0]);
    // The clone points its game translation at its own copy, which sorts first as a translation.
    EXPECT_EQ(copy->getGameTranslations()[0], copy->getAnimations()[0]);

    // The ends of a game translation are given at run time, to the copy alone.
    copy->setGameTranslation({1, 2, 3}, {4, 5, 6});
    copy->start();
    copy->update(1.0f, false);
    // After 1 of 2 seconds, each coordinate is halfway between its two ends, e.g. (1+4)/2 = 2.5.
    expectPoint(copy->getGameTranslations()[0]->getPosition(), {2.5f, 3.5f, 4.5f});
    expectPoint(stack.getGameTranslations()[0]->getPosition(), {0, 0, 0});

    // Merging takes the other's animations and shares its game translations.
    AnimationStack2D other;
    other.initGameTranslation();
    // Animations move out of other, while other keeps its game translation list and stack gains a
    // second entry.
    stack.merge(other);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(other.getGameTranslations().size(), 1u);
    EXPECT_EQ(stack.getAnimations().size(), 3u);
    EXPECT_EQ(stack.getGameTranslations().size(), 2u);
    // The merged translation sorts ahead of the rotation, so the rotation ends last.
    EXPECT_EQ(stack.getAnimations()[2]->getKind(), KIND_ROTATION);  // sorted
}
