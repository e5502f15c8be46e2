/*
 * Gives the scene a camera that builds view, projection and combined matrices from a position and
 * a look-at point. Under a perspective projection it also keeps a Frustum for culling. The setters
 * for viewport, field of view and clip planes rebuild the projection and refresh the combined
 * matrix. update rebuilds the view only when flagged dirty or after the position moved, and
 * unproject computes the inverse lazily once inversePending is set. The screen helpers read the
 * renderer's screen size on each call.
 */
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/Instance.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/FileFunctions.h"

#include <cmath>

namespace qx::engine::scene {

using math::Matrix44;
using math::Vector3;
using math::Vector4;

namespace {

// Without a renderer both sizes are 0.
void screenSize(f32& w, f32& h) {
    const auto* r = renderer::Renderer::getInstance();
    w = r ? f32(r->getScreenWidth()) : 0.0f;
    h = r ? f32(r->getScreenHeight()) : 0.0f;
}

} // namespace

// ---------------------------------------------------------------- Frustum

void Frustum::setFieldOfView(f32 fov, f32 aspectRatio) {
    // Only the tangent is kept, so containsSphere needs no trigonometry; 90 degrees gives 1.
    tanHalfFieldOfView = std::tan(fov / 2.0f);
    aspect = aspectRatio;
}

void Frustum::setClipPlanes(f32 nearDistance, f32 farDistance) {
    nearPlane = nearDistance;
    farPlane = farDistance;
}

bool Frustum::containsPoint(const Vector3& p) const { return containsSphere(p, 0.0f); }

bool Frustum::containsSphere(const Vector3& c, f32 r) const {
    // Visible depths are negative: with near 1, far 100 and radius 0, only z from -100 to -1
    // passes, and the radius widens both ends.
    if (c.z < -(farPlane + r) || c.z > -(nearPlane - r)) return false;
    // This is the half height of the view at depth -c.z, grown by the radius. Example: tangent 1,
    // z -10 and radius 0 give 10; aspect 1.5 then gives a half width of 15.
    const f32 h = r - c.z * tanHalfFieldOfView;
    if (c.y < -h || c.y > h) return false;
    const f32 w = h * aspect;
    if (c.x < -w || c.x > w) return false;
    return true;
}

// ----------------------------------------------------------------- Camera

CameraPtr Camera::createPerspective(const Vector3& position, const Vector3& target, f32 nearPlane, f32 farPlane,
                                    f32 fieldOfViewDegrees) {
    f32 w, h;
    screenSize(w, h);
    return std::make_shared<Camera>(position, target, w, h, nearPlane, farPlane, fieldOfViewDegrees);
}

CameraPtr Camera::createOrthographic(const Vector3& position, const Vector3& target, f32 nearPlane, f32 farPlane) {
    f32 w, h;
    screenSize(w, h);
    return std::make_shared<Camera>(position, target, w, h, nearPlane, farPlane);
}

Camera::Camera(const Vector3& pos, const Vector3& tgt, f32 width, f32 height, f32 nearDistance, f32 farDistance)
    : SceneObject(TYPE_CAMERA),
      nearPlane(nearDistance),
      farPlane(farDistance),
      viewportWidth(width),
      viewportHeight(height),
      halfVisibleWidth(width / 2.0f),
      halfVisibleHeight(height / 2.0f),
      viewPosition(pos),
      target(tgt),
      projectionKind(ORTHOGRAPHIC),
      projection(std::make_unique<Matrix44>()) {
    // position belongs to the scene object, and viewPosition is where the view was last built;
    // update compares the two.
    position = pos;
    flags |= FLAG_REBUILD_TRANSFORM;
    aspect = width / height;
    *projection = math::createOrthographic(width, height, nearDistance, farDistance);
}

// The orthographic camera, then its projection replaced by the perspective one.
Camera::Camera(const Vector3& pos, const Vector3& tgt, f32 width, f32 height, f32 nearDistance, f32 farDistance,
               f32 fieldOfViewDegrees)
    : Camera(pos, tgt, width, height, nearDistance, farDistance) {
    // The field of view is stored in radians: 90 degrees becomes about 1.5708.
    fieldOfView = fieldOfViewDegrees * math::DEGREES_TO_RADIANS;
    projectionKind = PERSPECTIVE;
    *projection = math::createPerspective(fieldOfView, aspect, nearDistance, farDistance);
    frustum.setFieldOfView(fieldOfView, aspect);
    frustum.setClipPlanes(nearDistance, farDistance);
}

Camera::~Camera() = default;

Vector3 Camera::lookAtPoint() const {
    // A target instance, when set, takes the place of the fixed target point.
    if (targetInstance) return targetInstance->getActualPosition();
    return target;
}

void Camera::buildView() {
    const Vector3 at = lookAtPoint();
    Vector3 z = viewPosition - at;
    // When the eye and the look-at point coincide, z falls back to +z.
    if (math::length(z) > 0.0f) math::normalize(z);
    else z = {0.0f, 0.0f, 1.0f};
    viewUp = up;
    // When z lies along the y axis the up vector would be parallel to it, so up is taken along x:
    // z (0, 1, 0) gives up (-1, 0, 0).
    if (std::fabs(z.x) < math::TOLERANCE && std::fabs(z.z) < math::TOLERANCE) viewUp = {-z.y, 0.0f, 0.0f};
    Vector3 x = math::cross(viewUp, z);
    math::normalize(x);
    const Vector3 y = math::cross(z, x);
    // The stored up is the orthogonalised one, which screenToWorld checks for the along-x case.
    viewUp = y;
    const Vector3& eye = viewPosition;
    // The axes go in the columns and the eye's projections in the last row, so
    // multiply(viewMatrix, *projection) applies the view first.
    viewMatrix = Matrix44(x.x, y.x, z.x, 0.0f,
                          x.y, y.y, z.y, 0.0f,
                          x.z, y.z, z.z, 0.0f,
                          -math::dot(x, eye), -math::dot(y, eye), -math::dot(z, eye), 1.0f);
    // world holds the camera's own transform, the inverse of the view.
    world = math::getInverse(viewMatrix);
}

void Camera::update() {
    // The view is rebuilt only when it is flagged dirty or the position has moved.
    if (!viewDirty && !(position != viewPosition)) return;
    viewPosition = position;
    buildView();
    viewProjection = math::multiply(viewMatrix, *projection);
    if (autoVisibleArea && visibleAreaPending) updateVisibleArea();
    visibleAreaPending = true;
    inversePending = true;
    viewDirty = false;
}

void Camera::apply() {
    auto* d = platform::gfx::currentDevice();
    if (d) {
        d->setTransform(platform::gfx::Transform::Projection, renderer::toDeviceMatrix(*projection));
        d->setTransform(platform::gfx::Transform::View, renderer::toDeviceMatrix(viewMatrix));
    }
    if (auto* stack = renderer::MatrixStack::getInstance()) {
        // The stack is switched to world mode only for the reset and then put back, so the
        // caller's mode is unchanged.
        const s32 mode = stack->mode;
        stack->mode = renderer::MatrixStack::MODE_WORLD;
        stack->loadIdentity();
        stack->mode = mode;
    }
}

void Camera::setViewport(f32 x, f32 y, f32 width, f32 height) {
    // viewportX and viewportY only offset the pixel coordinates that unproject reads.
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    // Only the perspective projection uses the aspect; the orthographic one takes the sizes
    // directly.
    if (projectionKind == PERSPECTIVE) {
        aspect = width / height;
        *projection = math::createPerspective(fieldOfView, aspect, nearPlane, farPlane);
        frustum.setFieldOfView(fieldOfView, aspect);
    } else {
        *projection = math::createOrthographic(width, height, nearPlane, farPlane);
    }
    updateViewProjection();
}

void Camera::setFieldOfView(f32 degrees) {
    fieldOfView = degrees * math::DEGREES_TO_RADIANS;
    *projection = math::createPerspective(fieldOfView, aspect, nearPlane, farPlane);
    updateViewProjection();
    frustum.setFieldOfView(fieldOfView, aspect);
    if (autoVisibleArea && visibleAreaPending) {
        updateVisibleArea();
        visibleAreaPending = false;
    }
}

void Camera::setClipPlanes(f32 nearDistance, f32 farDistance) {
    nearPlane = nearDistance;
    farPlane = farDistance;
    if (projectionKind == PERSPECTIVE)
        *projection = math::createPerspective(fieldOfView, aspect, nearPlane, farPlane);
    else
        *projection = math::createOrthographic(viewportWidth, viewportHeight, nearPlane, farPlane);
    frustum.setClipPlanes(nearPlane, farPlane);
    updateViewProjection();
}

void Camera::setNearPlane(f32 nearDistance) { setClipPlanes(nearDistance, farPlane); }

void Camera::setFarPlane(f32 farDistance) { setClipPlanes(nearPlane, farDistance); }

void Camera::updateViewProjection() {
    viewProjection = math::multiply(viewMatrix, *projection);
    inversePending = true;
}

void Camera::updateVisibleArea() {
    f32 sw, sh;
    screenSize(sw, sh);
    if (projectionKind == PERSPECTIVE) {
        // This is half the visible height at the plane z = 0, rounded up. Example: camera z -10 at
        // 90 degrees gives 10, and a 1280 by 720 screen then gives a half width of about 17.78.
        halfVisibleHeight = std::ceil(std::fabs(viewPosition.z) * std::tan(fieldOfView / 2.0f));
        halfVisibleWidth = sh > 0.0f ? sw * halfVisibleHeight / sh : 0.0f;
    } else {
        // These are integer halves: a 1281-pixel width gives 640.
        halfVisibleWidth = f32(s32(sw) / 2);
        halfVisibleHeight = f32(s32(sh) / 2);
    }
    // The rectangle is centred on the camera's x and y, given as x, y, width and height.
    visibleArea = {viewPosition.x - halfVisibleWidth, viewPosition.y - halfVisibleHeight, 2.0f * halfVisibleWidth,
                   2.0f * halfVisibleHeight};
}

bool Camera::isSphereVisible(const math::Sphere& sphere) const { return isSphereVisible(sphere.center, sphere.radius); }

bool Camera::isSphereVisible(const Vector3& c, f32 r) const {
    if (projectionKind == PERSPECTIVE) return frustum.containsSphere(c, r);
    // Orthographic culling keeps the frustum's depth range and tests a box of half the viewport
    // size, widened by the radius.
    if (c.z < -(farPlane + r) || c.z > -(nearPlane - r)) return false;
    const f32 h = r + viewportHeight * 0.5f;
    const f32 w = r + viewportWidth * 0.5f;
    if (c.y < -h || c.y > h) return false;
    if (c.x < -w || c.x > w) return false;
    return true;
}

bool Camera::worldToScreen(const Vector3& p, s32& x, s32& y) const {
    const Vector3 t = math::transformPoint(p, viewProjection);
    // The fourth column gives the point's clip w.
    const f32 w = p.x * viewProjection.m[0][3] + p.y * viewProjection.m[1][3] + p.z * viewProjection.m[2][3] +
                  viewProjection.m[3][3];
    if (w == 0.0f || !std::isfinite(w)) {
        // A point in the camera's own plane has no screen position.
        x = 0;
        y = 0;
        return false;
    }
    // Clip x from -w to w maps onto 0 to width-1, and y is flipped so +w lands on row 0. Example:
    // t.x 0 on a 1280-wide viewport gives 639.5, truncated to 639.
    const f32 sx = (viewportWidth - 1.0f) * ((w + t.x) / (2.0f * w));
    const f32 sy = (viewportHeight - 1.0f) - (viewportHeight - 1.0f) * ((w + t.y) / (2.0f * w));
    auto toInt = [](f32 v) -> s32 {
        // Out-of-range values, and NaN (which fails both comparisons), are pinned to the s32
        // maximum or minimum; NaN gets the minimum.
        if (!(v > -2147483520.0f && v < 2147483520.0f)) return v > 0 ? 2147483647 : -2147483647 - 1;
        return s32(v);
    };
    x = toInt(sx);
    y = toInt(sy);
    return true;
}

bool Camera::unproject(s32 x, s32 y, Vector3& nearPoint, Vector3* farPoint) {
    if (inversePending) {
        inverseViewProjection = math::getInverse(viewProjection);
        inversePending = false;
    }
    // Example: on a 1280-wide viewport at x 0, pixel 0 maps to 0 and pixel 1279 to 1, which is
    // clip x -1 and 1.
    const f32 nx = (f32(x) - viewportX) / (viewportWidth - 1.0f);
    // Row 0 maps to the top (1), the last row to the bottom (0).
    const f32 ny = (viewportHeight - 1.0f - (f32(y) - viewportY)) / (viewportHeight - 1.0f);
    // Pixels outside the viewport still produce points; the result only reports whether the pixel
    // lay inside.
    const bool inside = nx >= 0.0f && nx <= 1.0f && ny >= 0.0f && ny <= 1.0f;
    const f32 X = (nx - 0.5f) * 2.0f, Y = (ny - 0.5f) * 2.0f;
    // The near point sits at clip z -1 and the far point at +1; both are taken back through the
    // inverse and divided by w.
    const Vector4 n = math::transformVector4(Vector4(X, Y, -1.0f, 1.0f), inverseViewProjection);
    const Vector4 f = math::transformVector4(Vector4(X, Y, 1.0f, 1.0f), inverseViewProjection);
    nearPoint = Vector3(n.x, n.y, n.z) / n.w;
    if (farPoint) {
        // A far point with w equal to 0 cannot be divided, so it is scaled to twice the far plane
        // distance instead.
        if (f.w != 0.0f) *farPoint = Vector3(f.x, f.y, f.z) * (1.0f / f.w);
        else *farPoint = Vector3(f.x, f.y, f.z) * (2.0f * farPlane);
    }
    return inside;
}

bool Camera::getPickRay(s32 x, s32 y, math::Ray& ray) {
    const bool inside = unproject(x, y, ray.origin, &ray.farPoint);
    // The ray starts at the near point and points toward the far point.
    ray.direction = ray.farPoint - ray.origin;
    math::normalize(ray.direction);
    return inside;
}

Vector3 Camera::screenToWorld(f32 x, f32 y, f32 worldZ) const {
    f32 W, H;
    screenSize(W, H);
    // This is the visible world height at the distance from the camera's z to worldZ; 90 degrees
    // and a distance of 10 give 20.
    const f32 h = std::tan(fieldOfView / 2.0f) * (viewPosition.z - worldZ) * 2.0f;
    // Offsets are fractions of the screen measured from its centre. Example: a 720-high screen at
    // y 0 gives -10, so the point lies 10 above the camera's y.
    const f32 dy = H > 0.0f ? h * ((y - H * 0.5f) / H) : 0.0f;
    const f32 dx = W > 0.0f ? ((x - W * 0.5f) / W) * (aspect * h) : 0.0f;
    // With the up vector along +x (as buildView sets it for a camera looking along -y), the screen
    // axes map to swapped world axes.
    if (viewUp.x > 0.9f) return {viewPosition.x - dy, viewPosition.y - dx, worldZ};
    return {viewPosition.x + dx, viewPosition.y - dy, worldZ};
}

f32 Camera::getDistanceForVisibleHeight(f32 height) const {
    if (projectionKind != PERSPECTIVE) return farPlane;
    // This is the distance at which height world units fill the view; 720 at 90 degrees gives 360.
    // Non-perspective cameras return farPlane.
    return (height * 0.5f) / std::tan(fieldOfView / 2.0f);
}

f32 Camera::getPixelPerfectDistance() const {
    if (projectionKind != PERSPECTIVE) return farPlane;
    f32 w, h;
    screenSize(w, h);
    // At this distance one world unit covers one screen pixel vertically.
    return (h * 0.5f) / std::tan(fieldOfView / 2.0f);
}

f32 Camera::getPixelScale() const {
    if (projectionKind != PERSPECTIVE) return 1.0f;
    f32 w, h;
    screenSize(w, h);
    // This is the reciprocal of getPixelPerfectDistance; 720 pixels at 90 degrees give 1/360.
    return std::tan(fieldOfView / 2.0f) / (h * 0.5f);
}

bool Camera::load(const fs::FilePtr& file) {
    // The scene object's data comes first, then the field of view in degrees and the near and far
    // distances, then two bytes that are read and dropped.
    if (!SceneObject::load(file)) return false;
    f32 degrees = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;
    if (!fs::readFloat(file, &degrees) || !fs::readFloat(file, &nearDistance) || !fs::readFloat(file, &farDistance))
        return false;
    u8 skipped[2];
    if (fs::read(file, skipped, 2) != 2) return false;
    // The members change only after every read has succeeded.
    fieldOfView = degrees * math::DEGREES_TO_RADIANS;
    nearPlane = nearDistance;
    farPlane = farDistance;
    return true;
}

} // namespace qx::engine::scene
