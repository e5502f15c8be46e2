#include "qx/engine/renderer/UpScaler.h"

#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/engine/renderer/pp/RenderTarget.h"
#include "qx/engine/scene/Camera.h"

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

UpScaler::UpScaler(const math::Point2& maxSize) : maxWidth(maxSize.x), maxHeight(maxSize.y) {}

UpScaler::~UpScaler() {
    releaseSaved();
    camera.reset();
    sprite.reset();
    target.reset();
}

void UpScaler::releaseSaved() {
    savedBackBuffer.reset();
    savedDepthSurface.reset();
}

math::Point2 UpScaler::computeRenderSize() {
    active = false;
    scale = {1.0f, 1.0f};
    gfx::Device* d = gfx::currentDevice();
    if (!d) return {0, 0};
    const s32 bw = s32(d->backBufferWidth()), bh = s32(d->backBufferHeight());
    math::Point2 size(bw, bh);
    if (bw <= 0 || bh <= 0) return size;

    // The aspect is held as a 32-bit float, the divisions and products are
    // done in double: 1280 / 1.7777778f is just below 720 and truncates to
    // 719, where a float division would round to 720.
    const f64 aspect = f64(f32(bw) / f32(bh));
    if (maxWidth > 0 && maxWidth < bw) {
        size = {maxWidth, s32(f64(maxWidth) / aspect)};
        if (maxHeight > 0 && maxHeight < size.y) size = {s32(aspect * f64(maxHeight)), maxHeight};
    } else if (maxHeight > 0 && maxHeight < bh) {
        size = {s32(f64(maxHeight) * aspect), maxHeight};
        if (maxWidth > 0 && maxWidth < size.x) size = {maxWidth, s32(f64(maxWidth) / aspect)};
    }

    // A target from an earlier size is no longer needed either way.
    releaseSaved();
    camera.reset();
    sprite.reset();
    target.reset();
    if (size.x != bw || size.y != bh) {
        Renderer* renderer = Renderer::getInstance();
        const pp::PostProcessor* postProcessor = renderer ? renderer->getPostProcessor() : nullptr;
        const s32 samples = postProcessor && postProcessor->active ? 0 : pp::PostProcessor::getRendererSampleCount();
        target = pp::RenderTarget::create(size.x, size.y, samples, true);
        sprite = QuadSprite::create(f32(bw), f32(bh), Quad2D::TYPE_TEXTURED);
        const TexturePtr texture = target->getTexture();
        sprite->setTexture(texture);
        sprite->update();
        if (texture) {
            texture->setAddressMode(0, 0);
            texture->setFilterMode(2, 2, 0);
        }
        camera = std::make_shared<scene::Camera>(math::Vector3(0.0f, 0.0f, 1.0f), math::Vector3(0.0f, 0.0f, 0.0f),
                                                 f32(bw), f32(bh), 1.0f, 4096.0f);
        camera->update();
        if (renderer) target->clearColor = renderer->getClearColor();
        active = true;
    }
    scale = {f32(size.x) / f32(bw), f32(size.y) / f32(bh)};
    return size;
}

void UpScaler::begin() {
    if (!active || !target) return;
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    releaseSaved();
    gfx::SurfacePtr backBuffer = d->getRenderTarget(0);
    if (!backBuffer) {
        active = false;
        return;
    }
    gfx::SurfacePtr depth = d->getDepthStencilSurface();
    // The colour the renderer clears with now, as a frame without the
    // up-scaler would be cleared.
    if (Renderer* renderer = Renderer::getInstance()) target->clearColor = renderer->getClearColor();
    if (!target->begin()) {
        // No surface to draw into this frame: draw straight to the back buffer.
        d->setRenderTarget(0, backBuffer);
        d->setDepthStencilSurface(depth);
        return;
    }
    savedBackBuffer = std::move(backBuffer);
    savedDepthSurface = std::move(depth);
}

void UpScaler::end() {
    if (!active) return;
    gfx::Device* d = gfx::currentDevice();
    // Only a frame that went into the target has anything to show.
    if (!d || !savedBackBuffer) return;
    d->setRenderTarget(0, savedBackBuffer);
    if (savedDepthSurface) d->setDepthStencilSurface(savedDepthSurface);
    releaseSaved();
    if (!sprite || !camera || !target) return;
    sprite->setTexture(target->getTexture());
    camera->apply();
    // The sprite writes every pixel of the back buffer; clearing it first
    // says the last frame's pixels are not needed, which lets the device
    // draw the frame straight where it is shown.
    d->clear(gfx::ClearTarget | (d->getDepthStencilSurface() ? gfx::ClearZBuffer : 0u), 0xFF000000u, 1.0f, 0);
    // A copy, not a blend: where the frame left its alpha below 255 a blend
    // would let the previous frame's back buffer show through.
    const u32 blending = d->getRenderState(gfx::RenderState::AlphaBlendEnable);
    d->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    d->beginScene();
    sprite->render();
    d->endScene();
    d->setRenderState(gfx::RenderState::AlphaBlendEnable, blending);
}

} // namespace qx::engine::renderer
