#pragma once
// An off-screen render target: a colour surface (level 0 of its texture, or
// a multisampled surface copied into the texture on demand), an optional
// depth-stencil surface and the texture later passes read.
//
// Its surfaces live in the device's default pool: they go on device loss
// and come back on reset, a full-screen target at the renderer's logical
// screen size of that moment.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/D3DResource.h"

#include <memory>

namespace qx::engine::renderer {
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}

namespace qx::engine::renderer::pp {

class RenderTarget;
using RenderTargetPtr = std::shared_ptr<RenderTarget>;

class RenderTarget : public D3DResource {
public:
    // A multisample type of 1 counts as none (0), and so does one the device
    // cannot make. With a device the surfaces are made at once.
    RenderTarget(s32 width, s32 height, bool followsScreenSize, bool hasDepth, s32 multisampleType);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // A fixed-size target.
    static RenderTargetPtr create(s32 width, s32 height, s32 multisampleType, bool hasDepth);
    // A target of the renderer's logical screen size that follows it.
    static RenderTargetPtr createFullScreen(bool hasDepth, s32 multisampleType);

    // Binds the colour surface as render target 0 and the depth surface
    // (none when absent) as depth-stencil, then clears the colour (and the
    // depth to 1, stencil 0, when it has one) to clearColor. Setting the
    // target resets the viewport to the whole target. False, with nothing
    // bound, while the target has no colour surface.
    bool begin();
    // The texture of what was drawn; a multisampled target first copies its
    // colour surface into the texture.
    TexturePtr getTexture();

    s32 getWidth() const { return width; }
    s32 getHeight() const { return height; }
    s32 getMultisampleType() const { return multisampleType; }
    bool getHasDepth() const { return hasDepth; }
    bool getFollowsScreenSize() const { return followsScreenSize; }
    const platform::gfx::SurfacePtr& getColorSurface() const { return colorSurface; }
    const platform::gfx::SurfacePtr& getDepthSurface() const { return depthSurface; }

    void onDeviceCreated() override {}
    void onDeviceLost() override;
    void onDeviceReset() override;
    void onDeviceDestroyed() override {}

    // Transparent black suits masks; post-processing targets take the
    // renderer's clear colour.
    ColorRGBA clearColor{255, 255, 255, 255};

private:
    void releaseSurfaces();

    s32 width = 0;
    s32 height = 0;
    s32 multisampleType = 0;
    bool hasDepth = false;
    bool followsScreenSize = false;
    platform::gfx::SurfacePtr colorSurface;
    platform::gfx::SurfacePtr depthSurface;
    TexturePtr texture;
};

} // namespace qx::engine::renderer::pp

namespace qx::engine::renderer {
using pp::RenderTargetPtr;
}
