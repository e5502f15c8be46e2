#pragma once
// A camera: position, target and a perspective or orthographic projection
// turned into the device's view and projection transforms, with view-volume
// tests and conversions between screen pixels and world points.
#include "qx/code/Types.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/math/Math3D.h"

#include <memory>

namespace qx::engine::scene {

class Camera;
using CameraPtr = std::shared_ptr<Camera>;

// The view volume of a perspective camera (all zero until set).
struct Frustum {
    f32 tanHalfFieldOfView = 0.0f;
    f32 farPlane = 0.0f;
    f32 nearPlane = 0.0f;
    f32 aspect = 0.0f;

    void setFieldOfView(f32 fieldOfView, f32 aspectRatio);
    void setClipPlanes(f32 nearDistance, f32 farDistance);
    // For points and spheres in view space (the camera looks along -z).
    bool containsPoint(const math::Vector3& p) const;
    bool containsSphere(const math::Vector3& center, f32 radius) const;
};

class Camera : public SceneObject {
public:
    enum ProjectionKind : s32 { ORTHOGRAPHIC = 0, PERSPECTIVE = 1 };

    // Viewport 0, 0 and the renderer's logical screen size.
    static CameraPtr createPerspective(const math::Vector3& position, const math::Vector3& target, f32 nearPlane,
                                       f32 farPlane, f32 fieldOfViewDegrees);
    static CameraPtr createOrthographic(const math::Vector3& position, const math::Vector3& target, f32 nearPlane,
                                        f32 farPlane);

    Camera(const math::Vector3& position, const math::Vector3& target, f32 width, f32 height, f32 nearPlane,
           f32 farPlane);
    Camera(const math::Vector3& position, const math::Vector3& target, f32 width, f32 height, f32 nearPlane,
           f32 farPlane, f32 fieldOfViewDegrees);
    ~Camera() override;

    Model* asModel() override { return nullptr; }
    math::Vector3 getPosition() const override { return viewPosition; }
    void updateTransforms(AnimationSlot, Instance*) override { update(); }
    bool load(const fs::FilePtr& file) override;
    s32 getObjectSize() const override { return OBJECT_SIZE; }
    void render(RenderContext&) override {}

    // Rebuilds the view when it is dirty or the position moved.
    void update();
    // Sends projection and view to the device and resets the world stack's top.
    void apply();
    void setViewport(f32 x, f32 y, f32 width, f32 height);
    void setFieldOfView(f32 degrees);
    void setClipPlanes(f32 nearDistance, f32 farDistance);
    void setNearPlane(f32 nearDistance);
    void setFarPlane(f32 farDistance);
    void updateViewProjection();
    void updateVisibleArea();
    bool isSphereVisible(const math::Sphere& sphere) const;
    bool isSphereVisible(const math::Vector3& viewSpaceCenter, f32 radius) const;
    // Viewport pixels (origin not added); a point at w = 0 gives (0, 0) and false.
    bool worldToScreen(const math::Vector3& world, s32& x, s32& y) const;
    bool unproject(s32 x, s32 y, math::Vector3& nearPoint, math::Vector3* farPoint);
    bool getPickRay(s32 x, s32 y, math::Ray& ray);
    math::Vector3 screenToWorld(f32 x, f32 y, f32 worldZ) const;
    f32 getDistanceForVisibleHeight(f32 height) const;
    f32 getPixelPerfectDistance() const;
    f32 getPixelScale() const;

    const math::Matrix44& getView() const { return viewMatrix; }
    const math::Matrix44& getProjection() const { return *projection; }

    f32 fieldOfView = 0.0f;
    f32 nearPlane = 0.0f;
    f32 farPlane = 0.0f;
    f32 viewportX = 0.0f, viewportY = 0.0f, viewportWidth = 0.0f, viewportHeight = 0.0f;
    f32 aspect = 0.0f;
    f32 halfVisibleWidth = 0.0f, halfVisibleHeight = 0.0f;
    struct Area {
        f32 x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
    } visibleArea;
    bool visibleAreaPending = true;
    math::Vector3 viewPosition;
    math::Vector3 target;
    math::Vector3 viewUp;
    math::Vector3 up{0.0f, 1.0f, 0.0f};
    math::Matrix44 viewProjection;
    bool inversePending = true;
    math::Matrix44 inverseViewProjection;
    s32 projectionKind = PERSPECTIVE;
    math::Matrix44 world;
    bool autoVisibleArea = false;
    std::shared_ptr<Instance> targetInstance;
    std::unique_ptr<math::Matrix44> projection;
    Frustum frustum;
    bool viewDirty = true;

private:
    void buildView();
    math::Vector3 lookAtPoint() const;
};

} // namespace qx::engine::scene
