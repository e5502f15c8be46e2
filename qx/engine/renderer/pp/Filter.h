#pragma once
// One full-screen shader pass: a technique of an effect that reads a
// texture through its "ScreenBuffer" parameter and draws the
// post-processor's screen quad into a render target (or, without one, into
// whatever is render target 0).
#include "qx/engine/renderer/pp/RenderTarget.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::renderer {
class Shader;
using ShaderPtr = std::shared_ptr<Shader>;
}

namespace qx::engine::renderer::pp {

class Filter;
using FilterPtr = std::shared_ptr<Filter>;

class Filter {
public:
    Filter(const ShaderPtr& shader, const std::string& technique);
    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    static FilterPtr create(const ShaderPtr& shader, const std::string& technique);

    // Keeps the texture and binds it to the effect's "ScreenBuffer".
    void setInput(const TexturePtr& texture);
    // Empty: draw into the current render target 0.
    void setOutput(const RenderTargetPtr& target);
    // Begins the output target (bound and cleared), then draws the screen
    // quad once per pass of the technique. Nothing without a compiled
    // shader, when the technique does not exist or when the output target
    // has no surface.
    void render();

    // A second technique of the same shader that render draws after the
    // first, over it, inside these rectangles of the output only (pixels
    // from its top left; each by the scissor test, so every pixel in them
    // gets what a pass of that technique over the whole output gives it).
    // No rectangles: nothing more is drawn.
    void setOverdraw(const std::string& technique, std::vector<platform::gfx::Rect> rects);
    const std::string& getOverdrawTechnique() const { return overdrawTechnique; }
    const std::vector<platform::gfx::Rect>& getOverdrawRects() const { return overdrawRects; }

    const ShaderPtr& getShader() const { return shader; }
    const TexturePtr& getInput() const { return input; }
    const RenderTargetPtr& getOutput() const { return output; }
    const std::string& getTechnique() const { return technique; }

private:
    ShaderPtr shader;
    TexturePtr input;
    RenderTargetPtr output;
    std::string technique;
    std::string overdrawTechnique;
    std::vector<platform::gfx::Rect> overdrawRects;
};

} // namespace qx::engine::renderer::pp

namespace qx::engine::renderer {
using pp::FilterPtr;
}
