// Effects: parsing the text format, passes against the null device (states,
// textures and values recorded and restored) and one OpenGL pixel check.
#include "platform/gfx/Effect.h"
#include "tests/support/DriverLeaks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace platform::gfx;

namespace {

// This text is shared by several tests. It has two techniques; Tinted is index 0 and its pass has
// no name, while Flat is index 1. tint defaults to 1 1 1 1. time is shared, and Image samples with
// clamp addressing and point filtering. The common block is pasted into every pass source.
const char* kTint = R"(qxeffect 1
// A textured quad multiplied by a colour.
param float4 tint = 1 1 1 1
shared param float time
param texture Image address=clamp filter=point
common
vec4 applyTint(vec4 c) { return c * tint; }
end
technique Tinted
  pass
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = qx_WorldViewProj * vec4(qx_Position, 1.0);
          uv = qx_TexCoord0;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = applyTint(texture(Image, uv)); }
    end
  end
end
technique Flat
  pass P0
    vertex
      void main() { gl_Position = qx_WorldViewProj * vec4(qx_Position, 1.0); }
    end
    fragment
      void main() { qx_FragColor = tint; }
    end
  end
end
)";

// The pool and error arguments are optional; without a pool, shared parameters stay private to the
// effect.
EffectPtr make(Device& d, const std::string& text, const EffectPoolPtr& pool = nullptr, std::string* error = nullptr) {
    return Effect::create(d, text.data(), text.size(), pool, error);
}

// The layout matches FvfXyz | FvfDiffuse | fvfTex(1): a position, a packed colour and one texture
// coordinate. The stride is 24 bytes.
struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// Clip-space quad over the whole target (identity transforms), white.
const Vertex kFullQuad[4] = {{-1, -1, 0, 0xFFFFFFFF, 0, 1}, {-1, 1, 0, 0xFFFFFFFF, 0, 0},
                             {1, -1, 0, 0xFFFFFFFF, 1, 1},  {1, 1, 0, 0xFFFFFFFF, 1, 0}};

// A hidden 4 x 4 target on the offscreen video driver.
DeviceSettings offscreenSettings() {
    // The last argument 0 keeps any video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    DeviceSettings s;
    s.width = 4;
    s.height = 4;
    s.hidden = true;
    return s;
}

TEST(Effect, ParsesTechniquesPassesAndParameters) {
    NullDevice d({});
    std::string error;
    EffectPtr e = make(d, kTint, nullptr, &error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->techniqueCount(), 2u);
    EXPECT_EQ(e->getTechniqueByName("Flat"), 1);
    EXPECT_EQ(e->getTechniqueByName("Missing"), NoHandle);
    // technique(0) is Tinted. Its pass has no name in the text and is called "P0", which is its
    // index.
    EXPECT_EQ(e->technique(0)->passes[0].name, "P0");
    // These are the two state lines of Tinted's pass.
    EXPECT_EQ(e->technique(0)->passes[0].states.size(), 2u);
    const EffectHandle tint = e->getParameterByName("tint");
    ASSERT_NE(tint, NoHandle);
    f32 v[4] = {};
    // This reads back the initial values "1 1 1 1" from the declaration.
    ASSERT_TRUE(e->getFloatArray(tint, v, 4));
    EXPECT_EQ(v[3], 1.0f);
    const Effect::Param* image = e->parameter(e->getParameterByName("Image"));
    ASSERT_TRUE(image);
    // Image, the only texture parameter, gets sampler stage 0.
    EXPECT_EQ(image->stage, 0u);
    EXPECT_EQ(image->address, u32(AddressClamp));
    EXPECT_EQ(image->filter, u32(FilterPoint));
    // The pass source carries the declarations and the common block.
    EXPECT_NE(e->technique(1)->passes[0].fragmentSource.find("uniform vec4 tint;"), std::string::npos);
    EXPECT_NE(e->technique(1)->passes[0].fragmentSource.find("applyTint"), std::string::npos);
    // Typed setters refuse the wrong kind of parameter.
    EXPECT_FALSE(e->setMatrix(tint, Matrix()));
    // A texture parameter cannot be set as a float.
    EXPECT_FALSE(e->setFloat(e->getParameterByName("Image"), 1.0f));
    EXPECT_FALSE(e->setFloat(NoHandle, 1.0f));
}

TEST(Effect, MalformedTextsFailWithTheLine) {
    NullDevice d({});
    // A minimal valid vertex and fragment pair, reused by the cases that need a complete pass.
    const std::string pass = "vertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "empty effect"},
        {"effect 2\n", "line 1: expected \"qxeffect 1\""},
        {"qxeffect 2\n", "unsupported effect version"},
        {"qxeffect 1\n", "no technique"},
        {"qxeffect 1\ntechnique T\npass\nvertex\nvoid main() {}\n", "block without \"end\""},
        {"qxeffect 1\ntechnique T\npass\n" + pass + "end\n", "without \"end\""},
        {"qxeffect 1\ntechnique T\nend\n", "has no pass"},
        {"qxeffect 1\ntechnique T\npass\nvertex\nvoid main() {}\nend\nend\nend\n", "needs a vertex and a fragment"},
        {"qxeffect 1\ntechnique T\npass\nstate Blend 1\n" + pass + "end\nend\n", "line 4: unknown render state"},
        {"qxeffect 1\ntechnique T\npass\nstate ZEnable maybe\n" + pass + "end\nend\n", "unknown state value"},
        {"qxeffect 1\nparam float5 x\n", "unknown parameter type"},
        {"qxeffect 1\nparam float gl_x\n", "bad parameter name"},
        {"qxeffect 1\nparam float2 x = 1\n", "needs 2 initial values"},
        {"qxeffect 1\nparam float x\nparam float4 x\n", "declared twice"},
        {"qxeffect 1\nparam texture t address=border\n", "unknown address mode"},
        {std::string("qxeffect 1\0x", 12), "binary data"},
    };
    // Only the reason is checked, as a substring, so messages may carry a "line N:" prefix or more
    // text.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(make(d, c.text, nullptr, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Effect, SharedParametersLiveInThePool) {
    NullDevice d({});
    auto pool = EffectPool::create();
    EffectPtr a = make(d, kTint, pool);
    // b declares time with its own initial value 5, but it reads back the 2.5 written through a,
    // so both handles name one stored value.
    EffectPtr b = make(d, "qxeffect 1\nshared param float time = 5\nparam float own\n"
                          "technique T\npass\nvertex\nvoid main() { gl_Position = vec4(time); }\nend\n"
                          "fragment\nvoid main() { qx_FragColor = vec4(own); }\nend\nend\nend\n",
                       pool);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->setFloat(a->getParameterByName("time"), 2.5f));
    f32 t = 0;
    ASSERT_TRUE(b->getFloat(b->getParameterByName("time"), t));
    EXPECT_EQ(t, 2.5f);
    // Without a pool the same declaration stays private.
    EffectPtr c = make(d, kTint);
    // c has no pool and no initial value, so its time stays 0 after a's write.
    ASSERT_TRUE(c->getFloat(c->getParameterByName("time"), t));
    EXPECT_EQ(t, 0.0f);
    // Another type under a shared name does not fit the pool.
    std::string error;
    // time is already a float in the pool, so a float4 under the same name is refused with
    // "another type".
    EXPECT_FALSE(make(d, "qxeffect 1\nshared param float4 time\n", pool, &error));
    EXPECT_NE(error.find("another type"), std::string::npos);
}

TEST(Effect, PassIsRecordedAndEndPassRestoresStatesAndTextures) {
    NullDevice d({});
    ASSERT_TRUE(d.open(nullptr));
    EffectPtr e = make(d, kTint);
    ASSERT_TRUE(e);
    auto before = d.createTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed);
    auto image = d.createTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed);
    // These settings conflict with the pass. They must come back after endPass.
    d.setTexture(0, before);
    d.setSamplerState(0, SamplerState::AddressU, AddressWrap);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::CullMode, CullCounterClockwise);

    // This sets the parameter only; the device stage changes at beginPass.
    ASSERT_TRUE(e->setTexture(e->getParameterByName("Image"), image));
    ASSERT_TRUE(e->setVector(e->getParameterByName("tint"), 0.5f, 0.25f, 1.0f, 1.0f));
    ASSERT_TRUE(e->setTechnique("Tinted"));
    u32 passes = 0;
    ASSERT_TRUE(e->begin(&passes));
    EXPECT_EQ(passes, 1u);
    // Switching technique is refused between begin and end.
    EXPECT_FALSE(e->setTechnique("Flat"));  // not while begun
    ASSERT_TRUE(e->beginPass(0));
    // beginPass applies the pass states ("AlphaBlendEnable false" becomes 0) and binds Image to
    // stage 0 with its clamp addressing.
    EXPECT_EQ(d.getRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(d.getTexture(0), image);
    EXPECT_EQ(d.getSamplerState(0, SamplerState::AddressU), u32(AddressClamp));

    // The buffer is never filled; only what the null device records for each draw is checked.
    auto vb = d.createVertexBuffer(4 * sizeof(Vertex), UsageWriteOnly, 0, Pool::Managed);
    d.setStreamSource(0, vb, 0, sizeof(Vertex));
    d.setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
    ASSERT_TRUE(d.beginScene());
    ASSERT_TRUE(d.drawPrimitive(Primitive::TriangleStrip, 0, 2));
    // A value changed inside the pass reaches the device on commit.
    e->setFloat(e->getParameterByName("time"), 3.0f);
    ASSERT_TRUE(e->commitChanges());
    ASSERT_TRUE(d.drawPrimitive(Primitive::TriangleStrip, 0, 2));
    ASSERT_TRUE(e->endPass());
    ASSERT_TRUE(d.drawPrimitive(Primitive::TriangleStrip, 0, 2));
    ASSERT_TRUE(e->end());
    d.endScene();

    // There are three records: two draws inside the pass and one after it.
    ASSERT_EQ(d.draws().size(), 3u);
    const DrawRecord& first = d.draws()[0];
    EXPECT_EQ(first.program, e->technique(0)->passes[0].program);
    ASSERT_TRUE(first.programValues);
    const ProgramValues::Value* tint = first.programValues->find("tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->floats[1], 0.25f);
    EXPECT_EQ(first.programValues->find("time")->floats[0], 0.0f);
    EXPECT_EQ(d.draws()[1].programValues->find("time")->floats[0], 3.0f);
    EXPECT_EQ(first.textures[0], image);
    // After the pass: fixed function again, with what was set before.
    EXPECT_FALSE(d.draws()[2].program);
    EXPECT_EQ(d.getTexture(0), before);
    EXPECT_EQ(d.getSamplerState(0, SamplerState::AddressU), u32(AddressWrap));
    EXPECT_EQ(d.getRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.getRenderState(RenderState::CullMode), u32(CullCounterClockwise));
    // A second endPass without a matching beginPass fails.
    EXPECT_FALSE(e->endPass());
    d.close();
}

// ------------------------------------------------------------ OpenGL

TEST(EffectGL, PassDrawsTextureTimesTint) {
    qx::test::IgnoreDriverLeaks driver;
    const DeviceSettings s = offscreenSettings();
    std::string error;
    auto d = Device::createOpenGL(s, &error);
    // The test is skipped, not failed, where no OpenGL context can be created.
    if (!d) GTEST_SKIP() << "no OpenGL context can be made here: " << error;
    ASSERT_TRUE(d->open(nullptr));
    EffectPtr e = make(*d, kTint, nullptr, &error);
    ASSERT_TRUE(e) << error;
    // A GLSL error names the pass.
    EXPECT_FALSE(make(*d, "qxeffect 1\ntechnique Bad\npass\nvertex\nvoid main() { nonsense; }\nend\n"
                          "fragment\nvoid main() {}\nend\nend\nend\n",
                      nullptr, &error));
    // An unnamed pass is reported by its index name "P0", together with the shader stage that
    // failed.
    EXPECT_NE(error.find("technique \"Bad\" pass \"P0\": vertex shader"), std::string::npos) << error;

    // 2 x 2 texture: left column red, right column blue (rows alike).
    auto tex = d->createTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed);
    LockedRect r;
    ASSERT_TRUE(tex->lockRect(0, r));
    for (int y = 0; y < 2; ++y) {
        // Rows are stepped by pitch, which may be larger than 2 texels times 4 bytes.
        u32* row = reinterpret_cast<u32*>(static_cast<u8*>(r.bits) + y * r.pitch);
        row[0] = 0xFFFF0000u;
        row[1] = 0xFF0000FFu;
    }
    tex->unlockRect(0);

    auto vb = d->createVertexBuffer(sizeof kFullQuad, UsageWriteOnly, 0, Pool::Managed);
    void* p = vb->lock(0, 0);
    std::memcpy(p, kFullQuad, sizeof kFullQuad);
    vb->unlock();

    d->setRenderState(RenderState::ZEnable, 0);
    d->setRenderState(RenderState::Lighting, 0);
    ASSERT_TRUE(d->beginScene());
    // The target is cleared to opaque black.
    d->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    e->setTexture(e->getParameterByName("Image"), tex);
    // A blue tint of 0.5 halves only the blue channel.
    e->setVector(e->getParameterByName("tint"), 1.0f, 1.0f, 0.5f, 1.0f);
    d->setStreamSource(0, vb, 0, sizeof(Vertex));
    d->setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
    u32 passes = 0;
    ASSERT_TRUE(e->setTechnique("Tinted"));
    ASSERT_TRUE(e->begin(&passes));
    ASSERT_TRUE(e->beginPass(0));
    ASSERT_TRUE(d->drawPrimitive(Primitive::TriangleStrip, 0, 2));
    e->endPass();
    e->end();
    d->endScene();

    std::vector<u32> px;
    ASSERT_TRUE(d->readPixels(d->getBackBuffer(), px));
    // 4 x 4 pixels give 16 values.
    ASSERT_EQ(px.size(), 16u);
    for (u32 y = 0; y < 4; ++y) {
        // Point filtering maps texel 0 to columns 0 and 1, so column 0 shows red times (1, 1,
        // 0.5), which is still 0xFFFF0000.
        EXPECT_EQ(px[y * 4 + 0], 0xFFFF0000u) << "row " << y;
        EXPECT_EQ(px[y * 4 + 3] & 0xFFFFFF00u, 0xFF000000u) << "row " << y;  // blue halved
        // Column 3 samples blue: 255 times 0.5 is 127.5, so both 127 and 128 pass.
        EXPECT_NEAR(int(px[y * 4 + 3] & 0xFF), 128, 1) << "row " << y;
    }
    d->close();
}

// The vertex shader uses the position directly as clip space, and the fragment shader samples the
// centre of the volume.
const char* kVolume = R"(qxeffect 1
param texture3d Volume
technique Sample
  pass
    state CullMode None
    vertex
      void main() { gl_Position = vec4(qx_Position, 1.0); }
    end
    fragment
      void main() { qx_FragColor = texture(Volume, vec3(0.5)); }
    end
  end
end
)";

TEST(EffectGL, VolumeTexturesAndProgramsLiveWithTheirDevice) {
    qx::test::IgnoreDriverLeaks driver;
    const DeviceSettings s = offscreenSettings();
    const Vertex* quad = kFullQuad;
    // One device's draws: a volume texture of one texel through the effect,
    // or a 2D texture through the fixed-function stages.
    struct Session {
        std::unique_ptr<Device> device;
        EffectPtr effect;
        VertexBufferPtr vb;
        // Index 5 is row 1, column 1 of the 4 x 4 target (1 * 4 + 1). A read of any other size
        // gives 0.
        u32 centre() {
            std::vector<u32> px;
            EXPECT_TRUE(device->readPixels(device->getBackBuffer(), px));
            return px.size() == 16 ? px[5] : 0;
        }
        void begin(const Vertex* v) {
            device->setRenderState(RenderState::ZEnable, 0);
            device->setRenderState(RenderState::Lighting, 0);
            device->setRenderState(RenderState::CullMode, CullNone);
            // The buffer is filled once and reused by every later draw of the session.
            if (!vb) {
                vb = device->createVertexBuffer(4 * sizeof(Vertex), UsageWriteOnly, 0, Pool::Managed);
                std::memcpy(vb->lock(0, 0), v, 4 * sizeof(Vertex));
                vb->unlock();
            }
            device->setStreamSource(0, vb, 0, sizeof(Vertex));
            device->setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
            device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
            // A failed assertion here returns only from begin, not from the test.
            ASSERT_TRUE(device->beginScene());
        }
        u32 volume(const Vertex* v, u32 argb) {
            // A 1 x 1 x 1 texture holds exactly the 4 bytes of argb, so the centre pixel should
            // equal it.
            auto tex = device->createVolumeTexture(1, 1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
            LockedBox box;
            EXPECT_TRUE(tex->lockBox(0, box));
            std::memcpy(box.bits, &argb, 4);
            tex->unlockBox(0);
            begin(v);
            effect->setTexture(effect->getParameterByName("Volume"), tex);
            u32 passes = 0;
            effect->begin(&passes);
            effect->beginPass(0);
            EXPECT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
            effect->endPass();
            effect->end();
            // The parameter is cleared so the effect stops naming this texture after the draw.
            effect->setTexture(effect->getParameterByName("Volume"), nullptr);
            device->endScene();
            return centre();
        }
        u32 flat(const Vertex* v, const TexturePtr& tex) {
            begin(v);
            device->setTexture(0, tex);
            EXPECT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
            device->setTexture(0, nullptr);
            device->endScene();
            return centre();
        }
    };
    std::string error;
    {
        Session a{Device::createOpenGL(s, &error), nullptr, nullptr};
        if (!a.device) GTEST_SKIP() << "no OpenGL context can be made here: " << error;
        ASSERT_TRUE(a.device->open(nullptr));
        a.effect = Effect::create(*a.device, kVolume, std::strlen(kVolume), nullptr, &error);
        ASSERT_TRUE(a.effect) << error;
        EXPECT_EQ(a.volume(quad, 0xFFFF0000u), 0xFFFF0000u);
        // The effect and the buffer are released before the device is closed.
        a.effect.reset();
        a.vb.reset();
        a.device->close();
    }
    // The next device (often made at the same address) keeps its own names:
    // nothing of the first one's volume texture touches them.
    Session b{Device::createOpenGL(s, &error), nullptr, nullptr};
    ASSERT_TRUE(b.device);
    ASSERT_TRUE(b.device->open(nullptr));
    b.effect = Effect::create(*b.device, kVolume, std::strlen(kVolume), nullptr, &error);
    ASSERT_TRUE(b.effect) << error;
    auto green = b.device->createTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
    LockedRect r;
    ASSERT_TRUE(green->lockRect(0, r));
    *static_cast<u32*>(r.bits) = 0xFF00FF00u;
    green->unlockRect(0);
    // Flat and volume draws alternate; each must show its own colour, so neither path leaves a
    // binding that colours the other.
    EXPECT_EQ(b.flat(quad, green), 0xFF00FF00u);
    EXPECT_EQ(b.volume(quad, 0xFF0000FFu), 0xFF0000FFu);
    EXPECT_EQ(b.flat(quad, green), 0xFF00FF00u);

    // A reset in the middle of a pass leaves the fixed-function stages drawing.
    u32 passes = 0;
    b.effect->begin(&passes);
    b.effect->beginPass(0);
    // The device is lost and reset while the effect's pass is still begun; the flat draw after it
    // must still show green.
    ASSERT_TRUE(b.device->raiseLostAndReset());
    EXPECT_EQ(b.flat(quad, green), 0xFF00FF00u);
    b.effect->endPass();
    b.effect->end();
    // Everything made from the device is released before close.
    b.effect.reset();
    b.vb.reset();
    green.reset();
    b.device->close();
}

}  // namespace
