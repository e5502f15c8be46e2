#include "qx/engine/scene/Camera.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qx::engine::scene;
using qx::math::Vector3;
using qx::engine::renderer::Renderer;

namespace {

// The renderer on a 200 x 100 null device, so the factories see that screen.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Renderer::createInstance(false, false);
        platform::gfx::DeviceSettings s;
        s.width = 200;
        s.height = 100;
        device = platform::gfx::Device::createNull(s);
        device->open(nullptr);
        Renderer::getInstance()->onDeviceCreated();
    }
    void TearDown() override {
        device->close();
        Renderer::destroyInstance();
    }
    std::unique_ptr<platform::gfx::Device> device;
};

bool finite(const qx::math::Matrix44& m) {
    for (auto& row : m.m)
        for (f32 v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

TEST_F(CameraTest, LookAtBuildsARightHandedView) {
    auto cam = Camera::createPerspective({1, 2, 10}, {1, 2, 0}, 1, 100, 60);
    EXPECT_FLOAT_EQ(cam->viewportWidth, 200.0f);
    EXPECT_FLOAT_EQ(cam->aspect, 2.0f);
    cam->update();
    // The target lies straight ahead, along the view's -z.
    const Vector3 t = qx::math::transformPoint({1, 2, 0}, cam->getView());
    EXPECT_NEAR(t.x, 0, 1e-5);
    EXPECT_NEAR(t.y, 0, 1e-5);
    EXPECT_NEAR(t.z, -10, 1e-3);
    // world is the inverse of the view: the camera's own placement.
    const Vector3 eye = qx::math::transformPoint({0, 0, 0}, cam->world);
    EXPECT_NEAR(eye.z, 10, 1e-3);
    EXPECT_EQ(cam->getPosition(), Vector3(1, 2, 10));

    cam->apply();
    EXPECT_EQ(device->getTransform(platform::gfx::Transform::View).m[3][2], cam->getView().m[3][2]);
}

TEST_F(CameraTest, DegenerateLookAts) {
    // Position on the target: looks along -z.
    auto same = Camera::createPerspective({3, 3, 3}, {3, 3, 3}, 1, 100, 60);
    same->update();
    EXPECT_TRUE(finite(same->getView()));
    EXPECT_NEAR(same->getView().m[2][2], 1.0f, 1e-5);  // the view's z axis is (0, 0, 1)
    // Straight above the target: the up axis is replaced and the view stays valid.
    for (f32 y : {10.0f, -10.0f}) {
        auto above = Camera::createPerspective({0, y, 0}, {0, 0, 0}, 1, 100, 60);
        above->update();
        EXPECT_TRUE(finite(above->getView())) << y;
        const Vector3 t = qx::math::transformPoint({0, 0, 0}, above->getView());
        EXPECT_NEAR(t.z, -std::fabs(y), 1e-2);
    }
}

TEST_F(CameraTest, UpdateRebuildsOnlyWhenNeeded) {
    auto cam = Camera::createOrthographic({0, 0, 10}, {0, 0, 0}, 1, 512);
    cam->update();
    const auto first = cam->getView();
    cam->target = {5, 0, 0};
    cam->update();  // neither dirty nor moved
    EXPECT_EQ(cam->getView(), first);
    cam->viewDirty = true;
    cam->update();
    EXPECT_NE(cam->getView(), first);
    const auto second = cam->getView();
    cam->position = {1, 0, 10};
    cam->update();
    EXPECT_NE(cam->getView(), second);
    EXPECT_EQ(cam->viewPosition, Vector3(1, 0, 10));
}

TEST_F(CameraTest, ClipPlanesKeepTheOtherPlane) {
    auto cam = Camera::createPerspective({0, 0, 10}, {0, 0, 0}, 2, 300, 45);
    cam->setFarPlane(500);
    EXPECT_EQ(cam->nearPlane, 2.0f);
    EXPECT_EQ(cam->frustum.farPlane, 500.0f);
    cam->setNearPlane(5);
    EXPECT_EQ(cam->farPlane, 500.0f);
    EXPECT_EQ(cam->frustum.nearPlane, 5.0f);
}

TEST_F(CameraTest, SphereVisibility) {
    auto cam = Camera::createPerspective({0, 0, 10}, {0, 0, 0}, 1, 100, 90);
    struct Case {
        Vector3 c;
        f32 r;
        bool visible;
    };
    const Case cases[] = {
        {{0, 0, -50}, 1, true},
        {{0, 0, -0.5f}, 1, true},    // behind the near plane by less than its radius
        {{0, 0, 0.5f}, 0.4f, false},  // behind the camera
        {{0, 0, -102}, 1, false},     // beyond the far plane
        {{0, 0, -100.5f}, 1, true},
        {{0, 51, -50}, 0.5f, false},  // above: tan 45 = 1, so |y| <= 50 + r
        {{0, 50.4f, -50}, 0.5f, true},
        {{101, 0, -50}, 0.5f, false},  // aspect 2
        {{100, 0, -50}, 0.5f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam->isSphereVisible(qx::math::Sphere(c.c, c.r)), c.visible) << c.c.x << "," << c.c.y << "," << c.c.z;
    EXPECT_TRUE(cam->frustum.containsPoint({0, 0, -10}));

    auto ortho = Camera::createOrthographic({0, 0, 10}, {0, 0, 0}, 1, 100);
    EXPECT_TRUE(ortho->isSphereVisible({100, 0, -5}, 1));
    EXPECT_FALSE(ortho->isSphereVisible({102, 0, -5}, 1));
    EXPECT_FALSE(ortho->isSphereVisible({0, 52, -5}, 1));
}

TEST_F(CameraTest, ScreenAndWorldConversions) {
    auto cam = Camera::createOrthographic({0, 0, 10}, {0, 0, 0}, 1, 100);
    cam->update();
    s32 x = -1, y = -1;
    EXPECT_TRUE(cam->worldToScreen({0, 0, 0}, x, y));
    EXPECT_EQ(x, 99);  // (200 - 1) / 2
    EXPECT_EQ(y, 49);
    EXPECT_TRUE(cam->worldToScreen({-100, 50, 0}, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // The top row and the bottom row are both inside; one past is not.
    Vector3 nearPoint, farPoint;
    EXPECT_TRUE(cam->unproject(0, 0, nearPoint, &farPoint));
    EXPECT_NEAR(nearPoint.x, -100, 1e-2);
    EXPECT_NEAR(nearPoint.y, 50, 1e-2);
    EXPECT_TRUE(cam->unproject(199, 99, nearPoint, &farPoint));
    EXPECT_NEAR(nearPoint.x, 100, 1e-2);
    EXPECT_NEAR(nearPoint.y, -50, 1e-2);
    EXPECT_NEAR(farPoint.y, -50, 1e-2);
    EXPECT_NEAR(farPoint.z, -90, 1e-2);  // the far plane
    EXPECT_FALSE(cam->unproject(0, 100, nearPoint, nullptr));
    EXPECT_FALSE(cam->unproject(-1, 0, nearPoint, nullptr));

    qx::math::Ray ray;
    EXPECT_TRUE(cam->getPickRay(50, 20, ray));
    EXPECT_NEAR(ray.direction.z, -1.0f, 1e-3);

    // A perspective point in the camera's own plane (w = 0) has no screen position.
    auto persp = Camera::createPerspective({0, 0, 10}, {0, 0, 0}, 1, 100, 60);
    persp->update();
    x = y = 7;
    EXPECT_FALSE(persp->worldToScreen({5, 0, 10}, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(persp->worldToScreen({0, 0, 0}, x, y));
    EXPECT_EQ(x, 99);

    // The screen centre lies under the camera; a pixel to the right moves +x.
    const Vector3 w = persp->screenToWorld(100, 50, 0);
    EXPECT_NEAR(w.x, 0, 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-4);
    const Vector3 right = persp->screenToWorld(200, 0, 0);
    const f32 h = std::tan(60.0f * qx::math::DEGREES_TO_RADIANS / 2) * 10 * 2;
    EXPECT_NEAR(right.x, h, 1e-3);  // aspect 2 x h / 2
    EXPECT_NEAR(right.y, h / 2, 1e-3);
}

TEST_F(CameraTest, DistancesAndVisibleArea) {
    auto cam = Camera::createPerspective({4, 6, 10}, {4, 6, 0}, 1, 100, 60);
    const f32 t = std::tan(60.0f * qx::math::DEGREES_TO_RADIANS / 2);
    EXPECT_NEAR(cam->getPixelPerfectDistance(), 50.0f / t, 1e-3);
    EXPECT_NEAR(cam->getDistanceForVisibleHeight(20), 10.0f / t, 1e-3);
    EXPECT_NEAR(cam->getPixelScale(), t / 50.0f, 1e-6);
    cam->update();
    cam->updateVisibleArea();
    EXPECT_EQ(cam->halfVisibleHeight, std::ceil(10 * t));
    EXPECT_FLOAT_EQ(cam->halfVisibleWidth, 2 * cam->halfVisibleHeight);
    EXPECT_FLOAT_EQ(cam->visibleArea.x, 4 - cam->halfVisibleWidth);

    auto ortho = Camera::createOrthographic({0, 0, 10}, {0, 0, 0}, 1, 512);
    EXPECT_EQ(ortho->getPixelPerfectDistance(), 512.0f);
    EXPECT_EQ(ortho->getPixelScale(), 1.0f);
    ortho->update();
    ortho->updateVisibleArea();
    EXPECT_EQ(ortho->visibleArea.width, 200.0f);
}
