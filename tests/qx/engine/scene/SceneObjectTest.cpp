/*
 * These tests check SceneObject trees without a renderer. Numbering is depth first: a node, then
 * its child subtree, then its next sibling. Flags set on a node spread down its children and along
 * its siblings but never up to a parent. Property lookup, copyTransformFrom, and the release of a
 * very long sibling chain are also covered.
 */
#include "qx/engine/scene/SceneObject.h"

#include <gtest/gtest.h>

using namespace qx::engine::scene;

namespace {
// A fresh dummy node with no links.
SceneObjectPtr node() { return std::make_shared<SceneObject>(TYPE_DUMMY); }
} // namespace

TEST(SceneObject, TreeNumberingAndFlags) {
    // root -> child A (-> child B), root's next sibling C; parent P above root.
    auto parent = node(), root = node(), a = node(), b = node(), c = node();
    // The parent is linked above the root to show that numbering and flags do not reach upward.
    parent->child = root;
    root->child = a;
    a->child = b;
    root->next = c;
    s32 counter = 0;
    // b gets 2 before c gets 3 because a child's subtree is numbered before the next sibling. The
    // counter ends at the number of nodes visited, which is 4.
    root->assignNodeIndices(counter);
    EXPECT_EQ(root->nodeIndex, 0u);
    EXPECT_EQ(a->nodeIndex, 1u);
    EXPECT_EQ(b->nodeIndex, 2u);
    EXPECT_EQ(c->nodeIndex, 3u);
    EXPECT_EQ(counter, 4);

    // The flag reaches root's child chain (a, b) and its sibling c, but not the parent.
    root->setFlags(FLAG_TRANSPARENT);
    for (auto& n : {root, a, b, c}) EXPECT_EQ(n->flags & FLAG_TRANSPARENT, u32(FLAG_TRANSPARENT));
    EXPECT_EQ(parent->flags, 0u);
    // Clearing from a reaches a and its child b, but leaves root's flag set.
    a->clearFlags(FLAG_TRANSPARENT);
    EXPECT_EQ(a->flags, 0u);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(root->flags, u32(FLAG_TRANSPARENT));
}

TEST(SceneObject, DefaultsPropertiesAndCopies) {
    SceneObject o(TYPE_MODEL);
    EXPECT_EQ(o.type, TYPE_MODEL);
    EXPECT_EQ(o.scale, qx::math::Vector3(1, 1, 1));
    EXPECT_EQ(o.baseAlpha, 255);
    EXPECT_TRUE(o.visible);
    // The object reports a size of 448. A plain TYPE_MODEL object is not a Model, so asModel gives
    // null.
    EXPECT_EQ(o.getObjectSize(), 448);
    EXPECT_EQ(o.asModel(), nullptr);
    EXPECT_EQ(o.findProperty("x"), nullptr);
    SceneProperty p1, p2;
    p1.name = p2.name = "speed";
    p1.value2 = 1;
    p2.value2 = 2;
    o.properties = {p1, p2};
    ASSERT_NE(o.findProperty("speed"), nullptr);
    // With two properties named "speed", the first one wins.
    EXPECT_EQ(o.findProperty("speed")->value2, 1u);
    EXPECT_EQ(SceneProperty().kind, SceneProperty::KIND_VALUE2);

    SceneObject copy(TYPE_DUMMY);
    o.localTransform.m[3][0] = 5;
    o.flags = 0x1234;
    o.child = node();
    // copyTransformFrom takes the transform, the flags and the same child pointer, but keeps the
    // copy's own type.
    copy.copyTransformFrom(o);
    EXPECT_EQ(copy.localTransform.m[3][0], 5.0f);
    EXPECT_EQ(copy.flags, 0x1234u);
    EXPECT_EQ(copy.child, o.child);
    EXPECT_EQ(copy.type, TYPE_DUMMY);
}

TEST(SceneObject, LongSiblingChainsAreReleasedWithoutDeepRecursion) {
    auto head = node();
    SceneObject* tail = head.get();
    for (int i = 0; i < 200000; ++i) {
        // Builds a 200,000-node chain through next links only.
        tail->next = node();
        tail = tail->next.get();
    }
    // Releasing the head frees the whole chain.
    head.reset();  // must not overflow the stack
    SUCCEED();
}
