/*
 * Runs the post-processing of each viewport. begin saves the device's render target, depth surface
 * and viewport, then binds the first off-screen target. Each Effect then asks prepareEffect for an
 * input texture and an output target, and end rebinds the saved state and draws the last result
 * through the output filter. The targets alternate by the parity of passCount, and a multisample
 * target, when the renderer multisamples, is the first input. parametersStale stays set from
 * recreateTargets until the next end.
 */
#include "qx/engine/renderer/pp/PostProcessor.h"

#include "platform/gfx/Device.h"
#include "platform/host/Host.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"

namespace qx::engine::renderer::pp {

namespace gfx = platform::gfx;

namespace {

// A filter that would draw nothing: without it every frame would be black.
bool isUsable(const FilterPtr& filter) {
    if (!filter || !filter->getShader() || !filter->getShader()->getEffect()) return false;
    return filter->getShader()->getEffect()->getTechniqueByName(filter->getTechnique()) != gfx::NoHandle;
}

} // namespace

PostProcessor::PostProcessor() = default;

PostProcessor::~PostProcessor() {
    // A viewport that is still redirected is bound back to its saved surfaces before the targets
    // are released.
    restoreSavedSurfaces();
    quad.reset();
    targetA.reset();
    targetB.reset();
    multisampleTarget.reset();
    outputFilter.reset();
}

bool PostProcessor::isSupported() const {
    auto* d = gfx::currentDevice();
    return d && d->caps().pixelShaderVersion >= 0xFFFF0200u;
}

s32 PostProcessor::getRendererSampleCount() {
    const Renderer* renderer = Renderer::getInstance();
    return renderer && renderer->isMultisampleEnabled() ? renderer->getMultisampleCount() : 0;
}

void PostProcessor::init(const FilterPtr& filter, bool withDepth) {
    outputFilter = filter;
    // The filter is kept even when unusable, so getOutputFilter still returns it, but no quad or
    // targets are built.
    if (!isUsable(filter)) {
        active = false;
        return;
    }
    quad = std::make_shared<Quad2D>(Quad2D::TYPE_TEXTURED, ColorRGBA(255, 255, 255, 255));
    targetsWithDepth = withDepth;
    targetA = RenderTarget::createFullScreen(withDepth, 0);
    targetB = RenderTarget::createFullScreen(withDepth, 0);
    initialised = true;
    recreateTargets();
    // This runs after recreateTargets so that a newly made multisample target also gets the
    // renderer's clear colour.
    setClearColor();
}

void PostProcessor::deinit() {
    // Switched off inside a viewport: drawing goes back where it was.
    restoreSavedSurfaces();
    targetA.reset();
    targetB.reset();
    multisampleTarget.reset();
    quad.reset();
    initialised = false;
}

void PostProcessor::recreateTargets() {
    if (!initialised) return;
    const s32 samples = getRendererSampleCount();
    if (samples > 1) multisampleTarget = RenderTarget::createFullScreen(targetsWithDepth, samples);
    else multisampleTarget.reset();
    // Until the next end, each effect calls acquireParameters and setStaticParameters in
    // prepareEffect.
    parametersStale = true;
}

void PostProcessor::setClearColor() {
    Renderer* renderer = Renderer::getInstance();
    if (!renderer) return;
    for (const RenderTargetPtr& target : {targetA, targetB, multisampleTarget})
        if (target) target->clearColor = renderer->getClearColor();
}

void PostProcessor::releaseSavedSurfaces() {
    savedBackBuffer.reset();
    savedDepthSurface.reset();
}

void PostProcessor::restoreSavedSurfaces() {
    if (!savedBackBuffer) return;
    if (gfx::Device* d = gfx::currentDevice()) {
        d->setRenderTarget(0, savedBackBuffer);
        d->setDepthStencilSurface(savedDepthSurface);
        d->setViewport(savedViewport);
    }
    releaseSavedSurfaces();
}

RenderTargetPtr PostProcessor::getCurrentTarget() const {
    // Only pass 0 reads the multisample target; after that, an even passCount reads targetA and an
    // odd one reads targetB. Example with multisampling: pass 0 reads it and writes B, pass 1
    // reads B and writes A, and end with passCount 2 reads A.
    if (passCount == 0 && multisampleTarget) return multisampleTarget;
    return passCount % 2 == 0 ? targetA : targetB;
}

// This is never the multisample target and always the opposite of the current parity, so an effect
// never reads and writes the same target.
RenderTargetPtr PostProcessor::getNextTarget() const { return passCount % 2 == 0 ? targetB : targetA; }

void PostProcessor::begin() {
    if (!initialised || !isUsable(outputFilter)) active = false;
    if (!active) return;
    // A viewport left open (a frame cut short) is closed first.
    restoreSavedSurfaces();
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    gfx::SurfacePtr backBuffer = d->getRenderTarget(0);
    if (!backBuffer) return;
    gfx::SurfacePtr depth = d->getDepthStencilSurface();
    const gfx::Viewport viewport = d->getViewport();
    const RenderTargetPtr& first = multisampleTarget ? multisampleTarget : targetA;
    if (!first || !first->begin()) {
        // Not redirected this time: the viewport draws straight to where it was.
        d->setRenderTarget(0, backBuffer);
        d->setDepthStencilSurface(depth);
        d->setViewport(viewport);
        return;
    }
    // The surfaces are saved only on success; a set savedBackBuffer marks the viewport as
    // redirected for prepareEffect and end.
    savedBackBuffer = std::move(backBuffer);
    savedDepthSurface = std::move(depth);
    savedViewport = viewport;
    passCount = 0;

    gfx::Effect& effect = *outputFilter->getShader()->getEffect();
    // time is updated only while the host is active; with no renderer it becomes 0.
    if (platform::host::isActive()) {
        Renderer* renderer = Renderer::getInstance();
        effect.setFloat(effect.getParameterByName("time"), renderer ? renderer->getRunningTime() : 0.0f);
    }
    // Set in every viewport: a stale size after a reset would shift the copy.
    const TexturePtr texture = first->getTexture();
    // Example: a 1280 by 720 texture gives (1/1280, 1/720). A texture of zero size leaves the
    // parameter unchanged.
    if (texture && texture->getWidth() > 0 && texture->getHeight() > 0)
        effect.setVector(effect.getParameterByName("inverseScreenSize"), 1.0f / f32(texture->getWidth()),
                         1.0f / f32(texture->getHeight()));
}

bool PostProcessor::prepareEffect(Effect& effect) {
    if (!initialised || !outputFilter || !savedBackBuffer) return false;
    if (parametersStale) {
        effect.acquireParameters();
        effect.setStaticParameters();
    }
    const RenderTargetPtr current = getCurrentTarget();
    effect.setInput(current ? current->getTexture() : nullptr);
    effect.setOutput(getNextTarget());
    // Example without multisampling: three effects go A to B, B to A and A to B, so end with
    // passCount 3 reads B.
    ++passCount;
    return true;
}

void PostProcessor::end() {
    if (!initialised || !active || !savedBackBuffer) return;
    const RenderTargetPtr current = getCurrentTarget();
    // The saved back buffer, depth surface and viewport rectangle are bound again before the
    // output filter draws, so the final copy lands in the viewport.
    restoreSavedSurfaces();
    parametersStale = false;
    if (!outputFilter) return;
    outputFilter->setInput(current ? current->getTexture() : nullptr);
    outputFilter->render();
}

void PostProcessor::drawQuad() {
    if (quad) quad->render();
}

} // namespace qx::engine::renderer::pp
