#pragma once
// Base of the game's full-screen effects: a chain of filters run from the
// post-processor's current target into its next one, with intermediate
// targets between the filters. Subclasses fill filters and
// intermediateTargets in their constructors and set their shader values in
// the hooks; the shared values go on the first filter's shader.
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/RenderTarget.h"

#include <memory>
#include <vector>

namespace qx::engine::renderer::pp {

class Effect {
public:
    Effect() = default;
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Values that do not change per frame; after enabling and after a
    // device reset.
    virtual void setStaticParameters() {}
    // Per-frame values; every apply, once input and output are known.
    virtual void updateParameters() {}
    // Parameter handles by name; just before setStaticParameters.
    virtual void acquireParameters() {}
    // Not called by the engine.
    virtual void reservedHook() {}

    // Turning it on runs acquireParameters, then setStaticParameters.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    // Runs the filters when enabled and post-processing is active in the
    // current viewport: reads what the previous effect wrote, writes the
    // post-processor's next target.
    void apply();
    // The first filter's shader; empty without filters.
    ShaderPtr getShader() const;

    // Set by the post-processor for each run.
    void setInput(const std::weak_ptr<Texture>& texture) { input = texture; }
    void setOutput(const std::weak_ptr<RenderTarget>& target) { output = target; }
    TexturePtr getInput() const { return input.lock(); }
    RenderTargetPtr getOutput() const { return output.lock(); }

    // Run in order; filter i (all but the last) writes intermediateTargets[i].
    std::vector<FilterPtr> filters;
    std::vector<RenderTargetPtr> intermediateTargets;

private:
    bool enabled = false;
    std::weak_ptr<Texture> input;
    std::weak_ptr<RenderTarget> output;
};

} // namespace qx::engine::renderer::pp
