// The post-processor on the null device: which target each pass reads and
// writes, parameter hooks across enabling and device resets, and unusable
// output filters.
#include "PostProcessFixture.h"

#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/UpScaler.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

// A one-technique screen effect ("Invert") that also declares an "Original" texture parameter. The
// chain check below relies on that parameter to see what each pass binds as its source.
const std::string kInvert = screenEffect("Invert", "qx_FragColor = vec4(1.0 - c.rgb, 1.0);",
                                         "param texture Original address=clamp\n");

// Yields null when the target or its texture is missing, so a comparison against a draw's bound
// texture still works on emptied targets.
const gfx::BaseTexture* deviceTexture(const pp::RenderTargetPtr& target) {
    return target && target->getTexture() ? target->getTexture()->getDeviceTexture().get() : nullptr;
}

class PostProcessorTest : public PostProcessTest {
protected:
    // Starts a 64 x 48 null device and registers the shipped data plus "fxtest". An ASSERT failing
    // here aborts the test before its body runs.
    void SetUp() override {
        PostProcessTest::SetUp();
        start(64, 48);
        addShippedData();
        addShader("fxtest", kInvert);
        output = shader("postprocess");
        ASSERT_TRUE(output && output->getEffect()) << (output ? output->getLastError() : "postprocess not found");
        effectShader = shader("fxtest");
        ASSERT_TRUE(effectShader && effectShader->getEffect());
    }
    void TearDown() override {
        // The shader references are dropped before the base teardown runs.
        output.reset();
        effectShader.reset();
        PostProcessTest::TearDown();
    }

    // The effect passes of the recorded draws (the game's own quads have no program).
    std::vector<const gfx::DrawRecord*> passes() const {
        // Draws without a program (the scene quads) are filtered out, so index 0 is the first
        // effect pass.
        std::vector<const gfx::DrawRecord*> out;
        // null() is reached through a non-const this; the records are only read.
        for (const gfx::DrawRecord& d : const_cast<PostProcessorTest*>(this)->null().draws())
            if (d.program) out.push_back(&d);
        return out;
    }
    // A pass without "inverseScreenSize" yields (0, 0), which then fails the size comparisons
    // instead of dereferencing null.
    static std::pair<f32, f32> inverseSize(const gfx::DrawRecord& d) {
        const gfx::ProgramValues::Value* v = d.programValues ? d.programValues->find("inverseScreenSize") : nullptr;
        return v ? std::make_pair(v->floats[0], v->floats[1]) : std::make_pair(0.0f, 0.0f);
    }

    // output backs the output filter; effectShader backs every CountingEffect.
    ShaderPtr output, effectShader;
};

// Traces the ping-pong: the scene goes into targetA, the first effect reads A and writes B, the
// second reads B and writes A, and the output filter then copies A to the back buffer.
TEST_F(PostProcessorTest, TwoEffectsPingPongAndTheOutputFilterCopiesTargetA) {
    enablePostProcessing(output);
    ASSERT_TRUE(post().isActive());
    ASSERT_TRUE(post().getTargetA() && post().getTargetB());
    EXPECT_FALSE(post().getMultisampleTarget());
    EXPECT_EQ(post().getTargetA()->getWidth(), 64);
    EXPECT_EQ(post().getTargetA()->getHeight(), 48);

    // Two effects on the same shader, each with a single Invert pass.
    CountingEffect first(effectShader, {"Invert"}), second(effectShader, {"Invert"});
    first.setEnabled(true);
    // The second enable is a no-op for the hooks.
    first.setEnabled(true);
    EXPECT_EQ(first.acquired, 1) << "enabling twice runs the hooks once";
    second.setEnabled(true);

    Quad2D scene(Quad2D::TYPE_COLOR, ColorRGBA(10, 20, 30));
    // Sets the renderer's clock to 0.25, which the output filter's "time" value later reports.
    renderer->update(0.25f);
    // Clearing here makes draws()[0] the scene quad drawn inside the frame.
    null().clearDraws();
    frame([&] {
        scene.render();
        first.apply();
        second.apply();
    });

    const gfx::Surface* a = post().getTargetA()->getColorSurface().get();
    const gfx::Surface* b = post().getTargetB()->getColorSurface().get();
    ASSERT_FALSE(null().draws().empty());
    EXPECT_EQ(null().draws()[0].renderTarget.get(), a) << "the scene is drawn into targetA";

    const auto p = passes();
    // Three program draws: one per enabled effect plus the output filter.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->renderTarget.get(), b);
    EXPECT_EQ(p[0]->textures[0].get(), deviceTexture(post().getTargetA()));
    EXPECT_EQ(p[1]->renderTarget.get(), a);
    EXPECT_EQ(p[1]->textures[0].get(), deviceTexture(post().getTargetB()));
    EXPECT_EQ(p[2]->renderTarget.get(), device->getBackBuffer().get());
    EXPECT_EQ(p[2]->textures[0].get(), deviceTexture(post().getTargetA()));
    // Each effect binds what it reads to "Original" too.
    const gfx::ProgramValues::Value* original = p[1]->programValues->find("Original");
    ASSERT_TRUE(original);
    EXPECT_EQ(p[1]->textures[original->stage].get(), deviceTexture(post().getTargetB()));
    // 1/64 = 0.015625 and 1/48, taken from the 64 x 48 targets.
    EXPECT_EQ(inverseSize(*p[2]), std::make_pair(1.0f / 64.0f, 1.0f / 48.0f));
    const gfx::ProgramValues::Value* time = p[2]->programValues->find("time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->floats[0], 0.25f) << "the output filter runs on the renderer's clock";

    // The targets were fresh after init: the hooks ran once more at the first run, not after.
    EXPECT_EQ(first.acquired, 2);
    // Static parameters follow acquisition: once when enabled and once more at the first run on
    // fresh targets.
    EXPECT_EQ(first.staticSet, 2);
    EXPECT_EQ(first.updated, 1);
    // Counts the effect passes only; the output copy is not included.
    EXPECT_EQ(post().getPassCount(), 2);
    // After the frame, render target 0 is the back buffer again.
    EXPECT_EQ(device->getRenderTarget(0), device->getBackBuffer());
    frame([&] {
        first.apply();
        second.apply();
    });
    // A second frame neither reacquires nor resets statics, but update runs once per applied
    // frame.
    EXPECT_EQ(first.acquired, 2);
    EXPECT_EQ(second.acquired, 2);
    EXPECT_EQ(first.updated, 2);

    // Switched off and on again: the hooks run again.
    first.setEnabled(false);
    // Disable then enable is a fresh enable, so acquired goes from 2 to 3.
    first.setEnabled(true);
    EXPECT_EQ(first.acquired, 3);
}

TEST_F(PostProcessorTest, WithoutEffectsTheOutputFilterCopiesTargetA) {
    enablePostProcessing(output);
    // apply on a disabled effect draws nothing and never calls its update hook.
    CountingEffect idle(effectShader, {"Invert"});  // never enabled
    null().clearDraws();
    frame([&] { idle.apply(); });
    const auto p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->renderTarget.get(), device->getBackBuffer().get());
    EXPECT_EQ(p[0]->textures[0].get(), deviceTexture(post().getTargetA()));
    EXPECT_EQ(idle.updated, 0);
}

// Each viewport redirects into the full-size target and gets its own output copy. That copy is
// drawn with that viewport's rectangle, so two viewports give two passes.
TEST_F(PostProcessorTest, EachViewportGetsItsOwnResultBack) {
    enablePostProcessing(output);
    Viewport left(0, 0, 32, 48), right(32, 0, 32, 48);
    null().clearDraws();
    renderer->beginFrame();
    for (Viewport* v : {&left, &right}) {
        renderer->beginViewport(*v, v == &right);
        // Inside, the game draws over the whole target.
        EXPECT_EQ(device->getViewport().width, 64u);
        renderer->endViewport(*v);
    }
    renderer->endFrame();
    const auto p = passes();
    ASSERT_EQ(p.size(), 2u);
    // The viewport recorded with the output pass, depth range 0 to 1.
    EXPECT_EQ(p[0]->viewport, (gfx::Viewport{0, 0, 32, 48, 0.0f, 1.0f}));
    EXPECT_EQ(p[1]->viewport, (gfx::Viewport{32, 0, 32, 48, 0.0f, 1.0f}));
}

TEST_F(PostProcessorTest, AnEffectOfTwoFiltersGoesThroughItsIntermediateTarget) {
    enablePostProcessing(output);
    // Two filters in one effect: the first writes intermediateTargets[0], the second writes the
    // effect's result target.
    CountingEffect twoPass(effectShader, {"Invert", "Invert"});
    twoPass.setEnabled(true);
    null().clearDraws();
    frame([&] { twoPass.apply(); });
    const auto p = passes();
    ASSERT_EQ(p.size(), 3u);
    // A reference into the effect's list, valid only while that list is unchanged.
    const pp::RenderTargetPtr& middle = twoPass.intermediateTargets[0];
    EXPECT_EQ(p[0]->renderTarget.get(), middle->getColorSurface().get());
    EXPECT_EQ(p[0]->textures[0].get(), deviceTexture(post().getTargetA()));
    EXPECT_EQ(p[1]->renderTarget.get(), post().getTargetB()->getColorSurface().get());
    // The second filter reads the intermediate, not targetA.
    EXPECT_EQ(p[1]->textures[0].get(), deviceTexture(middle));
    // The output copies the effect's result.
    EXPECT_EQ(p[2]->textures[0].get(), deviceTexture(post().getTargetB()));

    // Effects that cannot write a result stay out of the chain: the output
    // filter still copies this frame's targetA.
    CountingEffect broken(effectShader, {"Invert", "Invert"}), none(effectShader, {});
    // With no intermediate target, the first filter has nowhere to write. The effect with no
    // filters ("none") has no result at all, so both are left out of the chain.
    broken.intermediateTargets.clear();
    broken.setEnabled(true);
    none.setEnabled(true);
    null().clearDraws();
    frame([&] {
        broken.apply();
        none.apply();
    });
    ASSERT_EQ(passes().size(), 1u) << "only the output filter";
    EXPECT_EQ(passes()[0]->textures[0].get(), deviceTexture(post().getTargetA()));
    // Neither left-out effect runs its update hook.
    EXPECT_EQ(broken.updated + none.updated, 0);
}

TEST_F(PostProcessorTest, ADeviceResetRebuildsTheTargetsAndEveryEffectReacquires) {
    enablePostProcessing(output);
    CountingEffect effect(effectShader, {"Invert"});
    effect.setEnabled(true);
    frame([&] { effect.apply(); });
    // Enable plus the first run on fresh targets gives 2.
    ASSERT_EQ(effect.acquired, 2);

    // A resize rebuilds both targets at 80 x 40 and marks parameters stale. The reacquire is
    // deferred to the next run rather than done during the reset.
    ASSERT_TRUE(device->resizeBackBuffer(80, 40));
    EXPECT_TRUE(post().areParametersStale());
    for (const pp::RenderTargetPtr& t : {post().getTargetA(), post().getTargetB()}) {
        ASSERT_TRUE(t->getColorSurface());
        EXPECT_EQ(t->getColorSurface()->width(), 80u);
        EXPECT_EQ(t->getTexture()->getWidth(), 80);
        EXPECT_EQ(t->getTexture()->getHeight(), 40);
    }
    null().clearDraws();
    frame([&] { effect.apply(); });
    // The stale flag causes exactly one reacquire, 2 to 3, and statics follow.
    EXPECT_EQ(effect.acquired, 3);
    EXPECT_EQ(effect.staticSet, 3);
    const auto p = passes();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->renderTarget.get(), post().getTargetB()->getColorSurface().get());
    // 1/80 = 0.0125 and 1/40 = 0.025; the effect pass and the output pass both see the new size.
    EXPECT_EQ(inverseSize(*p[0]), std::make_pair(1.0f / 80.0f, 1.0f / 40.0f));
    EXPECT_EQ(inverseSize(*p[1]), std::make_pair(1.0f / 80.0f, 1.0f / 40.0f));
    frame([&] { effect.apply(); });
    // The stale flag is cleared after one run, so the next frame does not reacquire.
    EXPECT_EQ(effect.acquired, 3);

    // A plain loss and reset, and a whole close and reopen, work the same way.
    ASSERT_TRUE(device->raiseLostAndReset());
    device->close();
    ASSERT_TRUE(device->open(&events));
    null().clearDraws();
    frame([&] { effect.apply(); });
    EXPECT_EQ(effect.acquired, 4);
    EXPECT_EQ(passes().size(), 2u);
    EXPECT_TRUE(post().getTargetA()->getColorSurface());

    // A loss in the middle of a viewport: every surface goes, the saved ones too.
    LossCheck check;
    int checked = 0;
    // Runs from the device's event sink after the loss. At that point the redirection must already
    // be undone and both targets emptied.
    check.afterLoss = [&] {
        ++checked;
        EXPECT_FALSE(post().isRedirected());
        for (const pp::RenderTargetPtr& t : {post().getTargetA(), post().getTargetB()}) {
            EXPECT_FALSE(t->getColorSurface());
            EXPECT_FALSE(t->getTexture() && t->getTexture()->getDeviceTexture());
        }
    };
    device->close();
    // check replaces the fixture's events as the sink for this open.
    ASSERT_TRUE(device->open(&check));
    renderer->beginFrame();
    renderer->beginViewport(getViewports()[0], true);
    ASSERT_TRUE(post().isRedirected());
    ASSERT_TRUE(device->raiseLostAndReset());
    // The callback fires exactly once for one loss.
    EXPECT_EQ(checked, 1);
    // The viewport that was cut short ends without drawing.
    null().clearDraws();
    // Ending the interrupted viewport and frame must record no draws at all.
    renderer->endViewport(getViewports()[0]);
    renderer->endFrame();
    EXPECT_TRUE(null().draws().empty());
    null().clearDraws();
    frame([&] { effect.apply(); });
    EXPECT_EQ(passes().size(), 2u);
    device->close();
    // Reopens with the fixture's own events so later code sees the usual sink.
    ASSERT_TRUE(device->open(&events));
}

TEST_F(PostProcessorTest, SwitchingOffDrawsStraightToTheBackBuffer) {
    enablePostProcessing(output);
    CountingEffect effect(effectShader, {"Invert"});
    effect.setEnabled(true);
    Quad2D scene(Quad2D::TYPE_COLOR, ColorRGBA(1, 2, 3));

    // The game's switch.
    post().active = false;
    null().clearDraws();
    frame([&] {
        scene.render();
        effect.apply();
    });
    // Only the scene quad is drawn; the enabled effect is skipped while post-processing is off.
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_EQ(null().draws()[0].renderTarget, device->getBackBuffer());

    // deinit keeps the filter and releases the targets; begin then clears active.
    post().active = true;
    post().deinit();
    EXPECT_FALSE(post().isInitialised());
    EXPECT_FALSE(post().getTargetA());
    // The output filter survives deinit with its shader.
    EXPECT_EQ(post().getOutputFilter()->getShader(), output);
    null().clearDraws();
    frame([&] {
        scene.render();
        effect.apply();
    });
    // With no targets, starting the frame turns active back off, and the scene goes straight to
    // the back buffer.
    EXPECT_FALSE(post().active);
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_EQ(null().draws()[0].renderTarget, device->getBackBuffer());

    // Switched off in the middle of a viewport: drawing goes back to the back buffer.
    enablePostProcessing(output);
    renderer->beginFrame();
    renderer->beginViewport(getViewports()[0], true);
    // Inside the viewport, drawing is redirected to a post-processing target.
    ASSERT_NE(device->getRenderTarget(0), device->getBackBuffer());
    post().deinit();
    // deinit during the viewport restores the back buffer at once. endViewport and endFrame must
    // then cope with no targets.
    EXPECT_EQ(device->getRenderTarget(0), device->getBackBuffer());
    renderer->endViewport(getViewports()[0]);
    renderer->endFrame();
}

TEST_F(PostProcessorTest, AnEffectOutsideAViewportDrawsNothing) {
    enablePostProcessing(output);
    CountingEffect effect(effectShader, {"Invert"});
    effect.setEnabled(true);
    null().clearDraws();
    // Called outside beginViewport: no draw, no update, and render target 0 left as is.
    effect.apply();
    EXPECT_TRUE(null().draws().empty());
    EXPECT_EQ(effect.updated, 0);
    EXPECT_EQ(device->getRenderTarget(0), device->getBackBuffer());
}

TEST_F(PostProcessorTest, ClearColourReachesTheTargets) {
    renderer->setClearColor(ColorRGBA(1, 2, 3, 4));
    enablePostProcessing(output);
    // A colour set before enabling reaches targetA; one set afterwards reaches existing targets
    // too.
    EXPECT_EQ(post().getTargetA()->clearColor, ColorRGBA(1, 2, 3, 4));
    renderer->setClearColor(ColorRGBA(5, 6, 7, 8));
    EXPECT_EQ(post().getTargetB()->clearColor, ColorRGBA(5, 6, 7, 8));
    ASSERT_TRUE(device->raiseLostAndReset());
    // Targets rebuilt by the reset take the current colour (5, 6, 7, 8), not the first one.
    EXPECT_EQ(post().getTargetA()->clearColor, ColorRGBA(5, 6, 7, 8));
    null().clearDraws();
    frame([] {});
    bool clearedA = false;
    for (const auto& c : null().clears())
        if (c.argb == ColorRGBA(5, 6, 7, 8).toArgb()) clearedA = true;
    EXPECT_TRUE(clearedA);
}

TEST_F(PostProcessorTest, FixedSizeTargets) {
    struct Case {
        s32 width, height, multisample;
        bool depth;
        // The multisample count the target keeps, 0 in every case on this device.
        s32 storedMultisample;
    };
    // The null device has no multisampling: such a target draws into its texture.
    for (const Case& c : {Case{8, 4, 0, true, 0}, Case{8, 4, 1, false, 0}, Case{16, 8, 4, true, 0}}) {
        SCOPED_TRACE(c.multisample);
        pp::RenderTargetPtr t = pp::RenderTarget::create(c.width, c.height, c.multisample, c.depth);
        EXPECT_EQ(t->getMultisampleType(), c.storedMultisample);
        ASSERT_TRUE(t->getColorSurface());
        // Without multisampling, the colour surface is the texture's level 0, so drawing lands in
        // the texture directly.
        EXPECT_EQ(t->getColorSurface().get(), t->getTexture()->getDeviceTexture()->getSurfaceLevel(0).get());
        EXPECT_EQ(t->getTexture()->getWidth(), c.width);
        EXPECT_EQ(bool(t->getDepthSurface()), c.depth);
        // A zero clear colour makes the expected clear ARGB 0.
        t->clearColor = ColorRGBA(0, 0, 0, 0);
        null().clearDraws();
        // begin binds the colour and depth surfaces, sets a viewport of the target's width and
        // clears. The Z buffer is cleared only when a depth surface exists.
        ASSERT_TRUE(t->begin());
        EXPECT_EQ(device->getRenderTarget(0), t->getColorSurface());
        EXPECT_EQ(device->getDepthStencilSurface(), t->getDepthSurface());
        EXPECT_EQ(device->getViewport().width, u32(c.width));
        ASSERT_FALSE(null().clears().empty());
        EXPECT_EQ(null().clears().back().argb, 0u);
        EXPECT_EQ((null().clears().back().flags & gfx::ClearZBuffer) != 0, c.depth);
        device->setRenderTarget(0, nullptr);
    }
}

TEST_F(PostProcessorTest, AFilterDrawsOnlyWhereItCan) {
    enablePostProcessing(output);  // owns the screen quad
    const pp::RenderTargetPtr good = pp::RenderTarget::create(8, 8, 0, false);
    // A 0 x 0 target ends up with no surfaces, so a filter cannot draw into it.
    const pp::RenderTargetPtr empty = pp::RenderTarget::create(0, 0, 0, false);
    struct Case {
        const char* name;
        ShaderPtr shader;
        const char* technique;
        pp::RenderTargetPtr target;
        size_t draws;
    };
    // Expected draw counts: a missing shader, an unknown technique or a surfaceless target each
    // give 0.
    const Case cases[] = {
        {"into a target", effectShader, "Invert", good, 1},
        {"into render target 0", effectShader, "Invert", nullptr, 1},
        {"target without surfaces", effectShader, "Invert", empty, 0},
        {"no shader", nullptr, "Invert", good, 0},
        {"unknown technique", effectShader, "Nope", good, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A filter is created even for a null shader or an unknown technique; it just renders
        // nothing.
        const pp::FilterPtr filter = pp::Filter::create(c.shader, c.technique);
        filter->setInput(post().getTargetA()->getTexture());
        filter->setOutput(c.target);
        device->setRenderTarget(0, nullptr);
        null().clearDraws();
        device->beginScene();
        filter->render();
        device->endScene();
        ASSERT_EQ(null().draws().size(), c.draws);
        if (c.draws) {
            // With no output target, the draw goes to render target 0, here the back buffer.
            EXPECT_EQ(null().draws()[0].renderTarget,
                      c.target ? c.target->getColorSurface() : device->getBackBuffer());
        }
    }
}

// Output filters that cannot run: post-processing stays off and builds nothing.
class UnusableOutputFilterTest : public PostProcessTest {};

TEST_F(UnusableOutputFilterTest, InitClearsActiveAndBuildsNoTargets) {
    Renderer::createInstance(false, false);
    renderer = Renderer::getInstance();
    addShippedData();
    // Source with a technique line and no body, so its effect fails to compile.
    addShader("broken", "qxeffect 1\ntechnique Normal\n");
    // Asked for before the device: a shader whose effect then fails to compile.
    ShaderPtr withoutEffect = shader("broken");
    ASSERT_TRUE(withoutEffect);
    // The device opens only after "broken" was requested, so compiling happens at open.
    device = gfx::Device::createNull({});
    ASSERT_TRUE(device->open(&events));
    ASSERT_FALSE(withoutEffect->getEffect());
    ShaderPtr loaded = shader("postprocess");
    ASSERT_TRUE(loaded && loaded->getEffect());

    struct Case {
        const char* name;
        pp::FilterPtr filter;
    };
    // Each case is a filter that cannot run: none, an unloaded shader, an uncompiled effect, or a
    // missing technique.
    const Case cases[] = {
        {"no filter", nullptr},
        {"shader that failed to load", pp::Filter::create(ShaderCache::get("missing", "fx.shaders", false, 0), "Normal")},
        {"shader that failed to compile", pp::Filter::create(withoutEffect, "Normal")},
        {"technique that does not exist", pp::Filter::create(loaded, "NoSuchTechnique")},
    };
    Quad2D scene(Quad2D::TYPE_COLOR, ColorRGBA(1, 2, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // active is forced on so the check below shows init clearing it.
        post().active = true;
        post().init(c.filter, false);
        EXPECT_FALSE(post().active);
        EXPECT_FALSE(post().isInitialised());
        EXPECT_FALSE(post().getTargetA());
        EXPECT_FALSE(post().getTargetB());
        // No screen quad is built either.
        EXPECT_FALSE(post().getQuad());
        post().active = true;  // a game that switches it on regardless
        null().clearDraws();
        // Even with active forced on, starting the frame clears it and the scene reaches the back
        // buffer.
        frame([&] { scene.render(); });
        EXPECT_FALSE(post().active);
        ASSERT_EQ(null().draws().size(), 1u);
        EXPECT_EQ(null().draws()[0].renderTarget, device->getBackBuffer());
    }
}

} // namespace

namespace {

// With the up-scaler on, post-processing works at the render size and its
// output filter writes the up-scaler's target, which then covers the back buffer.
TEST_F(PostProcessTest, UnderTheUpScalerTheOutputGoesIntoItsTarget) {
    Renderer::createInstance(false, false);
    // Capping the width at 64 on a 128 x 64 screen gives a render size of 64 x 32, keeping the 2:1
    // aspect.
    Renderer::getInstance()->getUpScaler()->maxWidth = 64;
    start(128, 64);
    addShippedData();
    ShaderPtr output = shader("postprocess");
    ASSERT_TRUE(output && output->getEffect());
    enablePostProcessing(output);
    const UpScaler& up = *renderer->getUpScaler();
    ASSERT_TRUE(up.isActive());
    EXPECT_EQ(post().getTargetA()->getWidth(), 64);
    EXPECT_EQ(post().getTargetA()->getHeight(), 32);

    null().clearDraws();
    frame([] {});
    // An empty frame gives two draws: the output copy into the up-scaler's target, then the
    // stretch of that target onto the back buffer.
    ASSERT_EQ(null().draws().size(), 2u);
    const gfx::DrawRecord& copy = null().draws()[0];
    EXPECT_EQ(copy.renderTarget, up.getTarget()->getColorSurface());
    EXPECT_EQ(copy.textures[0], post().getTargetA()->getTexture()->getDeviceTexture());
    const gfx::DrawRecord& stretch = null().draws()[1];
    EXPECT_EQ(stretch.renderTarget, device->getBackBuffer());
    EXPECT_EQ(stretch.textures[0], up.getTarget()->getTexture()->getDeviceTexture());
}

} // namespace
