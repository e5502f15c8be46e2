/*
 * Checks the MatrixStack singleton against a null device opened with no event sink. The tests
 * cover the order in which multiply composes with the entry below it, push and pop, what
 * updateWorldMatrix and updateTextureMatrix send to the device, and that an unknown mode leaves
 * every stack alone. Each test gets a fresh stack and device, and the device is closed before the
 * stack is destroyed.
 */
#include "qx/engine/renderer/MatrixStack.h"

#include "platform/gfx/Device.h"
#include "qx/math/Math3D.h"

#include <gtest/gtest.h>

using namespace qx::engine::renderer;
using qx::math::Matrix44;

class MatrixStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        MatrixStack::createInstance();
        stack = MatrixStack::getInstance();
        device = platform::gfx::Device::createNull({});
        device->open(nullptr);
    }
    void TearDown() override {
        device->close();
        MatrixStack::destroyInstance();
    }
    MatrixStack* stack = nullptr;
    std::unique_ptr<platform::gfx::Device> device;
};

TEST_F(MatrixStackTest, MultiplyActsFirstAndPopRestores) {
    stack->load(qx::math::createTranslation(10, 0, 0));
    stack->push();
    stack->multiply(qx::math::createScale(2, 2, 2));
    // Scale first, then the translation below it.
    const auto p = qx::math::transformPoint({1, 1, 1}, stack->getTop());
    // (1, 1, 1) scaled to (2, 2, 2) and then moved 10 in x gives (12, 2, 2).
    EXPECT_EQ(p, qx::math::Vector3(12, 2, 2));
    stack->pop();
    EXPECT_EQ(stack->getTop(), qx::math::createTranslation(10, 0, 0));
    stack->updateWorldMatrix();
    // The world transform holds the translation in row 3.
    EXPECT_EQ(device->getTransform(platform::gfx::Transform::World).m[3][0], 10.0f);
}

TEST_F(MatrixStackTest, TextureMatrixCarriesItsTranslationInTheThirdRow) {
    // The texture entry is loaded in texture mode and the mode then goes back to world;
    // updateTextureMatrix still sends the texture entry, with its x and y translation moved into
    // row 2.
    stack->mode = MatrixStack::MODE_TEXTURE;
    stack->load(qx::math::createTranslation(0.25f, 0.5f, 0));
    stack->mode = MatrixStack::MODE_WORLD;
    stack->updateTextureMatrix();
    const auto& m = device->getTransform(platform::gfx::Transform::Texture0);
    EXPECT_FLOAT_EQ(m.m[2][0], 0.25f);
    EXPECT_FLOAT_EQ(m.m[2][1], 0.5f);
    EXPECT_EQ(stack->getWorldTop(), Matrix44());
    stack->resetTextureMatrix();
    EXPECT_EQ(device->getTransform(platform::gfx::Transform::Texture0), platform::gfx::Matrix());
}

TEST_F(MatrixStackTest, UnknownModeChangesNothing) {
    stack->mode = 7;
    stack->push();
    stack->load(qx::math::createScale(3, 3, 3));
    stack->multiply(qx::math::createScale(3, 3, 3));
    stack->loadIdentity();
    stack->pop();
    for (s32 mode : {0, 1, 3}) {
        stack->mode = mode;
        EXPECT_EQ(stack->getTop(), Matrix44()) << mode;
        stack->pop();  // the base entry
        stack->pop();  // an empty stack: nothing
        EXPECT_EQ(stack->getTop(), Matrix44());
        // Puts an entry back before the next mode is checked.
        stack->push();
    }
}
