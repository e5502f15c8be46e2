/*
 * Wraps one named technique of a shader as a full-screen pass. setInput binds the source texture
 * to the effect's "ScreenBuffer" and setOutput picks the target. render begins that target and
 * draws the post-processor's quad once per pass, then optionally an overdraw technique clipped to
 * rectangles. Filters sharing a shader share its effect, so setInput must come just before this
 * filter's render.
 */
#include "qx/engine/renderer/pp/Filter.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/pp/PostProcessor.h"

namespace qx::engine::renderer::pp {

namespace gfx = platform::gfx;

Filter::Filter(const ShaderPtr& s, const std::string& t) : shader(s), technique(t) {}

Filter::~Filter() = default;

FilterPtr Filter::create(const ShaderPtr& shader, const std::string& technique) {
    return std::make_shared<Filter>(shader, technique);
}

void Filter::setInput(const TexturePtr& texture) {
    input = texture;
    // The texture is kept even when there is no effect to bind it to.
    if (!shader || !shader->getEffect()) return;
    gfx::Effect& effect = *shader->getEffect();
    effect.setTexture(effect.getParameterByName("ScreenBuffer"), texture ? texture->getDeviceTexture() : nullptr);
}

void Filter::setOutput(const RenderTargetPtr& target) { output = target; }

void Filter::setOverdraw(const std::string& name, std::vector<gfx::Rect> rects) {
    overdrawTechnique = name;
    overdrawRects = std::move(rects);
}

namespace {

// Draws the screen quad once per pass of the technique, and with rects once
// per rectangle under the scissor test.
void drawPasses(gfx::Effect& effect, gfx::EffectHandle handle, const std::vector<gfx::Rect>* rects) {
    if (!effect.setTechnique(handle)) return;
    u32 passes = 0;
    if (!effect.begin(&passes)) return;
    PostProcessor* postProcessor = Renderer::getInstance() ? Renderer::getInstance()->getPostProcessor() : nullptr;
    gfx::Device* device = gfx::currentDevice();
    for (u32 i = 0; i < passes; ++i) {
        // A pass that fails to begin is skipped without endPass.
        if (!effect.beginPass(i)) continue;
        if (!rects) {
            if (postProcessor) postProcessor->drawQuad();
        } else if (device && postProcessor) {
            // The scissor test and rectangle are saved and restored afterwards, so later drawing
            // is clipped as it was before.
            const u32 scissorTest = device->getRenderState(gfx::RenderState::ScissorTestEnable);
            const gfx::Rect scissor = device->getScissorRect();
            device->setRenderState(gfx::RenderState::ScissorTestEnable, 1);
            for (const gfx::Rect& rect : *rects) {
                device->setScissorRect(rect);
                postProcessor->drawQuad();
            }
            device->setScissorRect(scissor);
            device->setRenderState(gfx::RenderState::ScissorTestEnable, scissorTest);
        }
        effect.endPass();
    }
    effect.end();
}

} // namespace

void Filter::render() {
    if (!shader || !shader->getEffect()) return;
    gfx::Effect& effect = *shader->getEffect();
    // A missing technique draws nothing and leaves the output target unbegun.
    const gfx::EffectHandle handle = effect.getTechniqueByName(technique);
    if (handle == gfx::NoHandle) return;
    // A target without surfaces (device lost) must not send the pass elsewhere.
    if (output && !output->begin()) return;
    drawPasses(effect, handle, nullptr);
    // The overdraw runs after the main technique, so inside the rectangles it lands on top; an
    // unknown overdraw technique draws nothing more.
    if (overdrawRects.empty()) return;
    const gfx::EffectHandle over = effect.getTechniqueByName(overdrawTechnique);
    if (over != gfx::NoHandle) drawPasses(effect, over, &overdrawRects);
}

} // namespace qx::engine::renderer::pp
