// Shaders through the shader cache, and OpenGL pixel checks of textured
// quads from a PNG and of an effect pass.
#include "ImageFixtures.h"
#include "RendererFixture.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/DriverLeaks.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

// An effect with a shared float time, a point-filtered texture parameter Image and one technique,
// Invert, whose single pass writes one minus each colour channel with alpha 1.
const char* kInvert = R"(qxeffect 1
shared param float time
param texture Image filter=point
technique Invert
  pass
    vertex
      out vec2 uv;
      void main() { gl_Position = qx_WorldViewProj * vec4(qx_Position, 1.0); uv = qx_TexCoord0; }
    end
    fragment
      in vec2 uv;
      void main() { vec4 c = texture(Image, uv); qx_FragColor = vec4(1.0 - c.rgb, 1.0); }
    end
  end
end
)";

// Builds the in-memory data file system for each test; tear-down runs the renderer fixture's own
// tear-down first, then drops the files and any driver-leak guard.
class ShaderTest : public RendererTest {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }
    void TearDown() override {
        RendererTest::TearDown();
        files.reset();
        driverLeaks.reset();
    }
    // Stores the text under the file name given for the asset in group fx.shaders with shader
    // type, which is where ShaderCache::get looks for that name and group.
    void addShader(const std::string& name, const std::string& text) {
        files->addFile(FileUtils::getInstance()->getFileName(AssetID(name, "fx.shaders"), FileType::Shader), text);
    }
    std::shared_ptr<fs::MemoryFileSystem> files;
    std::unique_ptr<qx::test::IgnoreDriverLeaks> driverLeaks;
};

TEST_F(ShaderTest, EffectFollowsTheDevice) {
    Renderer::createInstance(false, false);
    renderer = Renderer::getInstance();
    addShader("postprocess", kInvert);
    addShader("broken", "qxeffect 1\ntechnique T\n");
    // Asked before the device exists: cached without an effect.
    ShaderPtr s = ShaderCache::get("postprocess", "fx.shaders", false, 0);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->getEffect());
    // A second get returns the shader already cached.
    EXPECT_EQ(ShaderCache::get("postprocess", "fx.shaders", false, 0), s);

    device = gfx::Device::createNull({});
    ASSERT_TRUE(device->open(&events));
    // Opening a device gives the already cached shader its effect without another get.
    ASSERT_TRUE(s->getEffect());
    EXPECT_NE(s->getEffect()->getTechniqueByName("Invert"), gfx::NoHandle);
    // Shared parameters live in the renderer's pool.
    ASSERT_TRUE(renderer->hasEffectPool());
    EXPECT_TRUE(s->getEffect()->parameter(s->getEffect()->getParameterByName("time"))->shared);

    const gfx::Effect* first = s->getEffect().get();
    // Closing the device drops the effect, and reopening builds it again in the same shader
    // object.
    device->close();
    EXPECT_FALSE(s->getEffect());
    ASSERT_TRUE(device->open(&events));
    ASSERT_TRUE(s->getEffect());
    (void)first;

    // A file that does not compile gives no shader.
    EXPECT_FALSE(ShaderCache::get("broken", "fx.shaders", false, 0));
    // An unknown name also gives no shader.
    EXPECT_FALSE(ShaderCache::get("missing", "fx.shaders", false, 0));
}

// Pixel space (x right, y down) seen as world (x, -y): what the HUD camera does.
gfx::Matrix hudProjection(u32 w, u32 h) {
    // Scales x by 2 / w and y by 2 / h and moves by -1 and +1, so world (0, 0) lands at clip (-1,
    // 1) and (w, -h) at (1, -1).
    gfx::Matrix m;
    m.m[0][0] = 2.0f / f32(w);
    m.m[1][1] = 2.0f / f32(h);
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m;
}

TEST_F(ShaderTest, PngDrawsAsSpriteAndQuadBufferAndThroughAnEffectOnOpenGL) {
    driverLeaks = std::make_unique<qx::test::IgnoreDriverLeaks>();
    start(24, 8, true);
    // When start yields no device, the test returns without checking anything.
    if (!device) return;
    // 8 x 8: quadrants red, green (top right), blue (bottom left), white.
    std::vector<u32> px(64);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            px[y * 8 + x] = y < 4 ? (x < 4 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 4 ? 0xFF0000FFu : 0xFFFFFFFFu);
    files->addFile("textures/quads.png", pngBytes(8, 8, px));
    TexturePtr tex = TextureFileCache::get("textures/quads.png");
    ASSERT_TRUE(tex);
    tex->setFilterMode(0, 0, 0);
    addShader("invert", kInvert);
    ShaderPtr shader = ShaderCache::get("invert", "fx.shaders", false, 0);
    ASSERT_TRUE(shader && shader->getEffect()) << (shader ? shader->getLastError() : "no shader");

    device->setTransform(gfx::Transform::View, gfx::Matrix());
    // The 24 x 8 back buffer holds three 8-pixel cells side by side.
    device->setTransform(gfx::Transform::Projection, hudProjection(24, 8));
    ASSERT_TRUE(device->beginScene());
    device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);

    // Pixels 0..7: the sprite.
    QuadSpritePtr sprite = QuadSprite::create(tex);
    sprite->setPosition({4, 4, 0});
    ASSERT_TRUE(sprite->update());
    ASSERT_TRUE(sprite->render());

    // Pixels 8..15: the quad buffer.
    QuadBuffer buffer(1, tex, 0);
    BatchQuad q;
    // Corners are in world units with y negative downward, from (8, 0) with uv (0, 0) to (16, -8)
    // with uv (1, 1), covering pixels 8 to 15.
    const f32 corners[4][4] = {{8, 0, 0, 0}, {16, 0, 1, 0}, {8, -8, 0, 1}, {16, -8, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        q.vertices[i].position = {corners[i][0], corners[i][1], 0};
        q.vertices[i].texCoord = {corners[i][2], corners[i][3]};
    }
    buffer.setQuads({q}, 0);
    buffer.update();
    buffer.render();

    // Pixels 16..23: a plain quad through the inverting effect.
    gfx::Effect& effect = *shader->getEffect();
    ASSERT_TRUE(effect.setTexture(effect.getParameterByName("Image"), tex->getDeviceTexture()));
    Quad2D plain(Quad2D::TYPE_TEXTURED, ColorRGBA());
    MatrixStack* stack = MatrixStack::getInstance();
    stack->push();
    // The translation (20, -4) is the middle of pixels 16..23 in world units.
    stack->multiply(math::Matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, -4, 0, 1));
    u32 passes = 0;
    ASSERT_TRUE(effect.setTechnique("Invert"));
    // The technique is set before begin, and the quad is drawn inside pass 0; endPass and end
    // close them in reverse order.
    ASSERT_TRUE(effect.begin(&passes));
    ASSERT_TRUE(effect.beginPass(0));
    plain.render();
    effect.endPass();
    effect.end();
    stack->pop();
    device->endScene();

    std::vector<u32> out;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), out));
    ASSERT_EQ(out.size(), 24u * 8u);
    auto at = [&](u32 x, u32 y) { return out[y * 24 + x]; };
    // Both the sprite cell and the buffer cell must show the four quadrants; pixels (3, 3) and (4,
    // 4) sit on either side of the centre.
    for (u32 base : {0u, 8u}) {
        EXPECT_EQ(at(base + 1, 1), 0xFFFF0000u) << base;
        EXPECT_EQ(at(base + 6, 1), 0xFF00FF00u) << base;
        EXPECT_EQ(at(base + 1, 6), 0xFF0000FFu) << base;
        EXPECT_EQ(at(base + 6, 6), 0xFFFFFFFFu) << base;
        EXPECT_EQ(at(base + 3, 3), 0xFFFF0000u) << base;
        EXPECT_EQ(at(base + 4, 4), 0xFFFFFFFFu) << base;
    }
    // In the inverted cell red becomes 0xFF00FFFF, green 0xFFFF00FF, blue 0xFFFFFF00 and white
    // black.
    EXPECT_EQ(at(17, 1), 0xFF00FFFFu);
    EXPECT_EQ(at(22, 1), 0xFFFF00FFu);
    EXPECT_EQ(at(17, 6), 0xFFFFFF00u);
    EXPECT_EQ(at(22, 6), 0xFF000000u);
}

} // namespace
