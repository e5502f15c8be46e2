#pragma once
// The renderer's post-processor: redirects each viewport into off-screen
// targets, lets the game's effects run their filter chains from one target
// into the other (ping-pong between targetA and targetB) and at the end of
// the viewport copies the last result to the previous render target through
// the output filter.
//
// The game builds the output filter (the "Normal" technique of the
// "postprocess" effect of "fx.shaders"), calls init with it and sets active;
// deinit and clearing active switch post-processing off again.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/pp/Effect.h"
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/RenderTarget.h"

#include <memory>

namespace qx::engine::renderer {
class Quad2D;
}

namespace qx::engine::renderer::pp {

class PostProcessor {
public:
    PostProcessor();
    ~PostProcessor();
    PostProcessor(const PostProcessor&) = delete;
    PostProcessor& operator=(const PostProcessor&) = delete;

    // Needs pixel shader 2.0 on the current device.
    bool isSupported() const;

    // Keeps the output filter; with a usable one (a compiled shader that has
    // the filter's technique) builds the screen quad and the two full-screen
    // targets. An unusable filter clears active and builds nothing.
    void init(const FilterPtr& outputFilter, bool targetsWithDepth);
    // Releases the targets and the quad; the output filter is kept.
    void deinit();
    // After init and after a device reset: the multisample target follows
    // the renderer's multisampling; every effect re-reads its parameters.
    void recreateTargets();
    // Gives the renderer's clear colour to every existing target.
    void setClearColor();
    // Device lost: releases the saved back-buffer and depth surfaces.
    void releaseSavedSurfaces();

    // Renderer::beginViewport: redirects the viewport when it can run.
    void begin();
    // Effect::apply: hands the effect its input (the current target's
    // texture) and output (the next target). False when the viewport is not
    // redirected, and the effect then draws nothing.
    bool prepareEffect(Effect& effect);
    // Renderer::endViewport: restores the saved targets and the viewport's
    // rectangle and draws the last result through the output filter.
    void end();
    // Draws the screen quad (every filter pass does).
    void drawQuad();

    bool isInitialised() const { return initialised; }
    // Post-processing runs in the current viewport.
    bool isActive() const { return active && initialised; }
    bool isRedirected() const { return savedBackBuffer != nullptr; }
    bool areParametersStale() const { return parametersStale; }
    s32 getPassCount() const { return passCount; }
    const FilterPtr& getOutputFilter() const { return outputFilter; }
    const RenderTargetPtr& getTargetA() const { return targetA; }
    const RenderTargetPtr& getTargetB() const { return targetB; }
    const RenderTargetPtr& getMultisampleTarget() const { return multisampleTarget; }
    // The target the next effect reads, and the one it writes.
    RenderTargetPtr getCurrentTarget() const;
    RenderTargetPtr getNextTarget() const;
    const std::shared_ptr<Quad2D>& getQuad() const { return quad; }

    // The renderer's multisample count when its multisampling is on, else 0.
    static s32 getRendererSampleCount();

    // The game's switch: set after a successful init, cleared to switch
    // post-processing off; begin clears it when post-processing cannot run.
    bool active = false;

private:
    void restoreSavedSurfaces();

    std::shared_ptr<Quad2D> quad;
    RenderTargetPtr targetA;
    RenderTargetPtr targetB;
    RenderTargetPtr multisampleTarget;
    bool initialised = false;
    bool parametersStale = true;
    bool targetsWithDepth = false;
    s32 passCount = 0;
    platform::gfx::SurfacePtr savedBackBuffer;
    platform::gfx::SurfacePtr savedDepthSurface;
    // The viewport's rectangle: binding a target resets the device viewport
    // to the whole target, the copy back goes into the viewport again.
    platform::gfx::Viewport savedViewport;
    FilterPtr outputFilter;
};

} // namespace qx::engine::renderer::pp
