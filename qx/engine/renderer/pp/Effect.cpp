/*
 * Drives the filter chain of one full-screen effect. apply first checks that the effect can run
 * and lets the post-processor prepare it, then refreshes per-frame values. It feeds each filter
 * the previous filter's intermediate texture and points it at the next target. The first filter's
 * shader effect carries the shared "Original" and "inverseScreenSize" values.
 */
#include "qx/engine/renderer/pp/Effect.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/pp/PostProcessor.h"

namespace qx::engine::renderer::pp {

namespace gfx = platform::gfx;

Effect::~Effect() {
    input.reset();
    output.reset();
    filters.clear();
    intermediateTargets.clear();
}

void Effect::setEnabled(bool on) {
    // Only a change of state acts; enabling again re-acquires handles and static values, while
    // disabling releases nothing.
    if (on == enabled) return;
    enabled = on;
    if (on) {
        acquireParameters();
        setStaticParameters();
    }
}

ShaderPtr Effect::getShader() const { return filters.empty() || !filters[0] ? nullptr : filters[0]->getShader(); }

void Effect::apply() {
    if (!enabled) return;
    Renderer* renderer = Renderer::getInstance();
    PostProcessor* postProcessor = renderer ? renderer->getPostProcessor() : nullptr;
    if (!postProcessor || !postProcessor->active) return;
    // An effect that cannot write its result is left out of the chain, so
    // the next reader still gets the last result of this frame.
    if (filters.empty() || intermediateTargets.size() + 1 < filters.size()) return;
    // With n filters, the n-1 intermediate targets must all be present: with 3 filters, entries 0
    // and 1 must both exist, which also keeps intermediateTargets[i - 1] valid in the loop below.
    for (size_t i = 0; i + 1 < filters.size(); ++i)
        if (!intermediateTargets[i]) return;
    if (!postProcessor->prepareEffect(*this)) return;
    updateParameters();

    const TexturePtr source = getInput();
    const RenderTargetPtr destination = getOutput();
    const ShaderPtr shader = getShader();
    gfx::Effect* shared = shader ? shader->getEffect().get() : nullptr;
    if (shared) {
        const gfx::EffectHandle original = shared->getParameterByName("Original");
        if (original != gfx::NoHandle)
            shared->setTexture(original, source ? source->getDeviceTexture() : nullptr);
    }

    for (size_t i = 0; i < filters.size(); ++i) {
        const bool last = i + 1 == filters.size();
        const RenderTargetPtr target = last ? destination : intermediateTargets[i];
        const TexturePtr targetTexture = target ? target->getTexture() : nullptr;
        // Set before each filter from the target it writes: a 1280 by 720 target gives (1/1280,
        // 1/720). Without a target texture the previous value stays.
        if (shared && targetTexture && targetTexture->getWidth() > 0 && targetTexture->getHeight() > 0)
            shared->setVector(shared->getParameterByName("inverseScreenSize"), 1.0f / f32(targetTexture->getWidth()),
                              1.0f / f32(targetTexture->getHeight()));
        const FilterPtr& filter = filters[i];
        if (!filter) continue;
        filter->setInput(i == 0 ? source : intermediateTargets[i - 1]->getTexture());
        filter->setOutput(target);
        filter->render();
    }
}

} // namespace qx::engine::renderer::pp
