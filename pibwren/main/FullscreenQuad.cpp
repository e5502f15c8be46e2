/*
 * Builds and draws the screen-sized coloured quad, and turns the stored visual-effects level into
 * the renderer's half-rate flag and the post-processor's setup.
 */
#include "pibwren/main/FullscreenQuad.h"

#include "pibwren/progress/Profiles.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/PostProcessor.h"

namespace pibwren::main {

namespace {

bool sameColour(const qx::engine::renderer::ColorRGBA& a, const qx::engine::renderer::ColorRGBA& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

bool FullscreenQuad::create() {
    qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    if (!renderer)
        return false;
    const f32 width = static_cast<f32>(renderer->getScreenWidth());
    const f32 height = static_cast<f32>(renderer->getScreenHeight());
    // The new quad takes the last colour given to render, so a rebuild keeps the current fade.
    quad = qx::engine::renderer::QuadSprite::createColored(width, height, colour);
    if (!quad)
        return false;
    // Placed at the screen centre, for example (640, 360) on a 1280x720 screen.
    quad->setPosition(qx::math::Vector3(width / 2.0f, height / 2.0f, 0.0f));
    quad->update();
    return true;
}

void FullscreenQuad::render(const qx::engine::renderer::ColorRGBA& newColour) {
    if (!quad)
        return;
    // All four channels are compared, so the quad is rebuilt only on a real change.
    if (!sameColour(newColour, colour)) {
        colour = newColour;
        quad->setColor(colour);
        quad->update();
    }
    quad->render();
}

void setupPostProcessing() {
    using namespace qx::engine::renderer;
    Renderer* renderer = Renderer::getInstance();
    pp::PostProcessor* postProcessor = renderer ? renderer->getPostProcessor() : nullptr;
    if (!postProcessor)
        return;
    progress::ProgressStore* store = progress::getProgressStore();
    s32 level = store ? store->visualEffectsLevel : 0;
    // Any stored value outside 0 to 3 is treated as 0, automatic.
    if (level < 0 || level > 3)
        level = 0;
    const bool shaders = postProcessor->isSupported();
    // Traces: 0 with shaders gives 3; 0 without gives 1; 3 without shaders gives 1; 1 and 2 stay
    // as they are.
    if (level == 0 || (level == 3 && !shaders))
        level = shaders ? 3 : 1;
    // The resolved level is written back, so the store never keeps 0 or an out-of-range value.
    if (store)
        store->visualEffectsLevel = level;

    renderer->halfRate = level == 1;
    if (level == 3) {
        const pp::FilterPtr filter = pp::Filter::create(ShaderCache::get("postprocess", "fx.shaders", false, 0), "Normal");
        postProcessor->init(filter, false);
        // The post-processor is active only when its init actually succeeded.
        postProcessor->active = postProcessor->isInitialised();
    } else {
        postProcessor->deinit();
        postProcessor->active = false;
    }
}

} // namespace pibwren::main
