#pragma once
// Post-processing tests: a renderer on a device, shaders from a memory data
// file system, and a test effect of one or two filters that counts its hook
// calls.
#include "tests/qx/engine/renderer/RendererFixture.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/fs/MemoryFileSystem.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include "tests/support/Files.h"

namespace qx::engine::renderer::testing {

// A full-screen pass in the effect format: the quad at +-4 stretched over
// the target, texture coordinates on texel centres; body computes
// qx_FragColor from c, the ScreenBuffer texel.
inline std::string screenEffect(const std::string& technique, const std::string& body,
                                const std::string& extraParams = "") {
    return "qxeffect 1\n"
           "param texture ScreenBuffer address=clamp filter=linear\n"
           "param float2 inverseScreenSize\n" +
           extraParams +
           "technique " + technique +
           "\n"
           "  pass\n"
           "    state ZEnable false\n"
           "    state AlphaBlendEnable false\n"
           "    state CullMode None\n"
           "    vertex\n"
           "      out vec2 uv;\n"
           "      void main() { gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);"
           " uv = qx_TexCoord0 + 0.5 * inverseScreenSize; }\n"
           "    end\n"
           "    fragment\n"
           "      in vec2 uv;\n"
           "      void main() { vec4 c = texture(ScreenBuffer, uv); " +
           body +
           " }\n"
           "    end\n"
           "  end\n"
           "end\n";
}

inline std::string readSourceFile(const std::string& relative) { return qx::test::readFileBytes(std::string(QX_SOURCE_DIR) + "/" + relative); }

// One effect of the game's kind: its filters all use one shader's techniques.
struct CountingEffect : pp::Effect {
    CountingEffect(const ShaderPtr& shader, std::initializer_list<const char*> techniques) {
        for (const char* t : techniques) filters.push_back(pp::Filter::create(shader, t));
        for (size_t i = 1; i < filters.size(); ++i) intermediateTargets.push_back(pp::RenderTarget::createFullScreen(false, 0));
    }
    void acquireParameters() override { ++acquired; }
    void setStaticParameters() override {
        ++staticSet;
        EXPECT_EQ(acquired, staticSet) << "handles are looked up before the constant values";
    }
    void updateParameters() override {
        ++updated;
        // Input and output are known by now.
        EXPECT_TRUE(getInput());
        EXPECT_TRUE(getOutput());
    }
    int acquired = 0, staticSet = 0, updated = 0;
};

// Frame events that run a check right after a device loss has reached the
// renderer and every resource.
struct LossCheck : FrameEvents {
    void onDeviceLost(platform::gfx::Device& device) override {
        FrameEvents::onDeviceLost(device);
        if (afterLoss) afterLoss();
    }
    std::function<void()> afterLoss;
};

class PostProcessTest : public RendererTest {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }
    void TearDown() override {
        RendererTest::TearDown();
        files.reset();
    }

    // The shipped namespace map and output filter, read from the data folder;
    // needs the renderer (it owns the resource resolver).
    void addShippedData() {
        files->addFile("namespace.txt", readSourceFile("data/namespace.txt"));
        FileUtils::getInstance()->loadNamespaces();
        const std::string path = shaderPath("postprocess");
        files->addFile(path, readSourceFile("data/fx/shaders/postprocess.fx"));
    }
    static std::string shaderPath(const std::string& name) {
        return "fx/shaders/" + FileUtils::getInstance()->getFileName(AssetID(name, "fx.shaders"), FileType::Shader);
    }
    void addShader(const std::string& name, const std::string& text) { files->addFile(shaderPath(name), text); }
    ShaderPtr shader(const std::string& name) { return ShaderCache::get(name, "fx.shaders", false, 0); }

    pp::PostProcessor& post() { return *renderer->getPostProcessor(); }

    // Switches post-processing on the way the game does.
    void enablePostProcessing(const ShaderPtr& outputShader, const std::string& technique = "Normal") {
        post().init(pp::Filter::create(outputShader, technique), false);
        post().active = true;
    }

    // One frame of one viewport: beginFrame, beginViewport, draw, endViewport, endFrame.
    template <typename Draw>
    void frame(Draw draw) {
        renderer->beginFrame();
        Viewport& viewport = getViewports()[0];
        renderer->beginViewport(viewport, true);
        draw();
        renderer->endViewport(viewport);
        renderer->endFrame();
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

} // namespace qx::engine::renderer::testing
