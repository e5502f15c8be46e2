/*
 * Keeps one off-screen render target through the device's life cycle. It is registered as a device
 * resource: onDeviceLost drops its surfaces and onDeviceReset builds them again. A rebuild makes a
 * texture, then a multisampled colour surface in the texture's format or else the texture's own
 * level 0, then a depth-stencil surface with the same multisample type. begin binds and clears the
 * surfaces, and getTexture resolves a multisampled surface into the texture.
 */
#include "qx/engine/renderer/pp/RenderTarget.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Texture.h"

#include <algorithm>

namespace qx::engine::renderer::pp {

namespace gfx = platform::gfx;

// Negative sizes become 0, and a multisample value of 1 or below 0 becomes 0. So 1 and -4 both
// give 0, while 4 stays 4.
RenderTarget::RenderTarget(s32 w, s32 h, bool follows, bool depth, s32 multisample)
    : width(std::max(w, 0)), height(std::max(h, 0)), multisampleType(multisample == 1 ? 0 : std::max(multisample, 0)),
      hasDepth(depth), followsScreenSize(follows) {
    D3DResourceRegistry::registerResource(this);
    if (gfx::currentDevice()) onDeviceReset();
}

RenderTarget::~RenderTarget() {
    releaseSurfaces();
    D3DResourceRegistry::unregisterResource(this);
    texture.reset();
}

RenderTargetPtr RenderTarget::create(s32 w, s32 h, s32 multisample, bool depth) {
    return std::make_shared<RenderTarget>(w, h, false, depth, multisample);
}

RenderTargetPtr RenderTarget::createFullScreen(bool depth, s32 multisample) {
    // Without a renderer the size starts at 0 by 0. The target follows the screen, so
    // onDeviceReset reads the size again when it rebuilds the colour surface.
    s32 w = 0, h = 0;
    if (Renderer* r = Renderer::getInstance()) {
        w = r->getScreenWidth();
        h = r->getScreenHeight();
    }
    return std::make_shared<RenderTarget>(w, h, true, depth, multisample);
}

bool RenderTarget::begin() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || !colorSurface) return false;
    if (!d->setRenderTarget(0, colorSurface)) return false;
    d->setDepthStencilSurface(depthSurface);
    u32 flags = gfx::ClearTarget;
    if (hasDepth && depthSurface) flags |= gfx::ClearZBuffer | gfx::ClearStencil;
    d->clear(flags, clearColor.toArgb(), 1.0f, 0);
    return true;
}

TexturePtr RenderTarget::getTexture() {
    // The copy runs on every call while the type is above 1. A target that fell back to 0 hands
    // out its texture directly.
    if (multisampleType > 1 && colorSurface && texture && texture->getDeviceTexture()) {
        if (gfx::Device* d = gfx::currentDevice())
            d->stretchRect(colorSurface, nullptr, texture->getDeviceTexture()->getSurfaceLevel(0), nullptr,
                           gfx::FilterLinear);
    }
    return texture;
}

void RenderTarget::onDeviceReset() {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    if (!colorSurface) {
        if (followsScreenSize) {
            if (Renderer* r = Renderer::getInstance()) {
                width = r->getScreenWidth();
                height = r->getScreenHeight();
            }
        }
        // A new texture each time: the old one may have another size.
        texture = Texture::createRenderTargetTexture(u16(std::clamp(width, 0, 0xFFFF)),
                                                     u16(std::clamp(height, 0, 0xFFFF)));
        const gfx::TexturePtr& deviceTexture = texture->getDeviceTexture();
        // Without a device texture no colour surface is made, and begin keeps returning false.
        if (deviceTexture) {
            if (multisampleType != 0) {
                // The texture's own format, so the resolve copy is a plain one.
                colorSurface = d->createRenderTarget(u32(width), u32(height), deviceTexture->format(),
                                                     u32(multisampleType), false);
                // A device without that multisample type: draw into the texture itself.
                if (!colorSurface) multisampleType = 0;
            }
            if (!colorSurface) colorSurface = deviceTexture->getSurfaceLevel(0);
        }
    }
    // This comes after the colour surface so that depth uses the final multisample type, which is
    // 0 after the fallback above. A zero size gets no depth surface.
    if (hasDepth && !depthSurface && width > 0 && height > 0)
        depthSurface = d->createDepthStencilSurface(u32(width), u32(height), gfx::Format::D24S8,
                                                    u32(multisampleType), true);
}

// The texture is kept; onDeviceReset replaces it when it rebuilds the colour surface.
void RenderTarget::onDeviceLost() { releaseSurfaces(); }

void RenderTarget::releaseSurfaces() {
    colorSurface.reset();
    depthSurface.reset();
}

} // namespace qx::engine::renderer::pp
