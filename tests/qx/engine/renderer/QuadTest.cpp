// Quads, sprites and quad buffers against the null device.
#include "RendererFixture.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Quad.h"

#include <cstring>
#include <vector>

using namespace qx;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

// Moves the renderer's clock to seconds in steps of 0.5 plus one last shorter step; from 10.0 to
// 10.5 that is a single update of 0.5, and nothing happens if the clock is already past seconds.
void advanceTo(Renderer* r, f32 seconds) {
    while (r->getRunningTime() + 0.5f <= seconds) r->update(0.5f);
    if (r->getRunningTime() < seconds) r->update(seconds - r->getRunningTime());
}

TEST_F(RendererTest, QuadVerticesFollowTheConventionAndTheirType) {
    start(64, 64);
    Quad2D colored(Quad2D::TYPE_COLOR, ColorRGBA(1, 2, 3, 4));
    Quad2D textured(Quad2D::TYPE_TEXTURED, ColorRGBA());
    Quad2D both(Quad2D::TYPE_COLOR_TEXTURED, ColorRGBA(255, 0, 0, 255));
    // Strides: a 12-byte position plus a 4-byte colour (16), plus 8 bytes of texture coordinates
    // instead (20), or both (24).
    EXPECT_EQ(colored.getStride(), 16);
    EXPECT_EQ(textured.getStride(), 20);
    EXPECT_EQ(both.getStride(), 24);
    EXPECT_EQ(both.getPosition(0), math::Vector3(-4, -4, 0));
    EXPECT_EQ(both.getPosition(3), math::Vector3(4, 4, 0));
    EXPECT_EQ(both.getTexCoord(0), math::Vector2(0, 1));
    EXPECT_EQ(both.getTexCoord(3), math::Vector2(1, 0));
    // ColorRGBA(1, 2, 3, 4) is packed alpha first, as 0x04010203.
    EXPECT_EQ(colored.getColor(2), 0x04010203u);
    both.setAlpha(0x80);
    // Gives vertex 1 red 0, green 0 and blue 9 while keeping alpha 0x80; vertex 0 stays red.
    both.setVertexColorRGB(0, 0, 9, 1);
    EXPECT_EQ(both.getColor(0), 0x80FF0000u);
    EXPECT_EQ(both.getColor(1), 0x80000009u);

    auto tex = Texture::createBlank(32, 16);
    // 8 pixels of a 32 x 16 texture are 0.25 across and 0.5 down, seen at corner 2.
    both.setTexCoordsFromPixelSize(tex, 8, 8);
    EXPECT_EQ(both.getTexCoord(2), math::Vector2(0.25f, 0.5f));
    both.update();
    ASSERT_TRUE(device->beginScene());
    both.render();
    ASSERT_EQ(null().draws().size(), 1u);
    const gfx::DrawRecord& d = null().draws()[0];
    EXPECT_EQ(d.type, gfx::Primitive::TriangleStrip);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.stride, 24u);
    // Four vertices of 24 bytes each.
    ASSERT_EQ(d.vertices.size(), 96u);
    f32 uv[2];
    // Corner 2's u sits after its 12-byte position and 4-byte colour.
    std::memcpy(uv, d.vertices.data() + 2 * 24 + 16, 8);
    EXPECT_EQ(uv[0], 0.25f);

    // Vertex buffers follow device loss and reset; copies get their own.
    device->endScene();
    Quad2D copy(both);
    // A copy makes its own vertex buffer rather than sharing the original's.
    EXPECT_NE(copy.getVertexBuffer(), both.getVertexBuffer());
    device->raiseLostAndReset();
    ASSERT_TRUE(both.getVertexBuffer());
    EXPECT_EQ(device->liveDefaultPoolObjects() > 0, true);
}

TEST_F(RendererTest, SpriteFadesOnTheRenderersClock) {
    start(64, 64);
    auto sprite = QuadSprite::createTextured(Texture::createBlank(16, 8), ColorRGBA(255, 255, 255, 255));
    advanceTo(renderer, 10.0f);
    // The fade starts at 10.0 and lasts one second.
    sprite->fadeOut(1.0f);
    advanceTo(renderer, 10.5f);
    ASSERT_TRUE(sprite->update());
    // Half way through, 255 x 0.5 = 127.5 shows as 127 in the vertices, while getAlpha keeps the
    // unfaded 255.
    EXPECT_EQ(sprite->getQuad().getColor(0) >> 24, 127u);
    EXPECT_EQ(sprite->getAlpha(), 255);
    advanceTo(renderer, 11.0f);
    sprite->update();
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_EQ(sprite->getQuad().getColor(0) >> 24, 0u);
    // Once the sprite has faded out, update returns false.
    EXPECT_FALSE(sprite->update());

    sprite->fadeIn(2.0f, 200);
    advanceTo(renderer, 12.0f);
    sprite->update();
    // Fading in to 200 over two seconds from 11.0: at 12.0 the alpha is half of 200, which is 100.
    EXPECT_EQ(sprite->getQuad().getColor(0) >> 24, 100u);
    advanceTo(renderer, 13.5f);
    sprite->update();
    // Past the end of the fade, at 13.5, the alpha holds at 200.
    EXPECT_EQ(sprite->getQuad().getColor(0) >> 24, 200u);

    sprite->setAlpha(0);
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_FALSE(sprite->render());
}

TEST_F(RendererTest, SpriteTransformFlipsAndTexture) {
    start(64, 64);
    auto tex = Texture::createBlank(16, 8);
    auto sprite = QuadSprite::create(tex);
    // A 16 x 8 texture gives width 2 and, as the world matrix shows, a y scale of 1: texture size
    // over the quad's 8 units.
    EXPECT_EQ(sprite->width, 2.0f);
    EXPECT_EQ(sprite->getTexture(), tex);
    sprite->setPosition({10, 20, 0});
    sprite->update();
    EXPECT_EQ(sprite->getWorld().m[0][0], 2.0f);
    EXPECT_EQ(sprite->getWorld().m[1][1], 1.0f);
    EXPECT_EQ(sprite->getWorld().m[3][0], 10.0f);
    // Screen y runs down, so y 20 becomes -20 in the world matrix.
    EXPECT_EQ(sprite->getWorld().m[3][1], -20.0f);

    const math::Vector2 start0 = sprite->getQuad().getTexCoord(0);
    sprite->setFlipU(true);
    // Flipping u swaps corner 0's u from 0 to 1; unflipping restores it.
    EXPECT_EQ(sprite->getQuad().getTexCoord(0), math::Vector2(1, 1));
    sprite->setFlipU(false);
    EXPECT_EQ(sprite->getQuad().getTexCoord(0), start0);

    ASSERT_TRUE(device->beginScene());
    ASSERT_TRUE(sprite->render());
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_EQ(null().draws()[0].textures[0], tex->getDeviceTexture());
    EXPECT_EQ(null().draws()[0].world.m[3][0], 10.0f);
    // After rendering, the world stack is back at identity.
    EXPECT_EQ(MatrixStack::getInstance()->getWorldTop(), math::Matrix44());

    // A colour-only sprite has no texture to give.
    auto plain = QuadSprite::createColored(8, 8, ColorRGBA(1, 2, 3, 255));
    EXPECT_FALSE(plain->getTexture());
    EXPECT_TRUE(plain->render());
    // With no texture, stage 0's colour operation is disabled.
    EXPECT_EQ(null().draws().back().stageStates[0][u32(gfx::StageState::ColorOp)], u32(gfx::OpDisable));
}

TEST_F(RendererTest, QuadBufferCapacityAndSetQuads) {
    start(64, 64);
    QuadBuffer big(20000, nullptr, 0);
    // 20000 quads are clamped to MAX_QUADS, and the vertex buffer holds 96 bytes (four 24-byte
    // vertices) per quad.
    EXPECT_EQ(big.getCapacity(), QuadBuffer::MAX_QUADS);
    EXPECT_EQ(big.getVertexBuffer()->size(), u32(QuadBuffer::MAX_QUADS) * 96);
    // 11000 quads do not fit, so the list stays empty.
    big.setQuads(std::vector<BatchQuad>(11000), 0);
    EXPECT_TRUE(big.quads.empty());

    QuadBuffer small(10, nullptr, 0);
    std::vector<BatchQuad> five(5);
    for (auto& q : five) q.vertices[0].position = {1, 2, 3};
    // Placed from index 3, five quads fill slots 3 to 7; slots 0 to 2 become default quads at the
    // origin, coloured white, giving eight.
    small.setQuads(five, 3);
    ASSERT_EQ(small.quads.size(), 8u);
    EXPECT_EQ(small.quads[0].vertices[0].position, math::Vector3());
    EXPECT_EQ(small.quads[0].vertices[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(small.quads[3].vertices[0].position, math::Vector3(1, 2, 3));
    small.setQuads(five, 6);  // 11 > 10: nothing
    EXPECT_EQ(small.quads.size(), 8u);
    small.setQuads(five, 0);  // within the list: copied, no growth
    EXPECT_EQ(small.quads.size(), 8u);

    // One indexed draw of every quad from the shared indices.
    auto tex = Texture::createBlank(4, 4);
    QuadBuffer drawn(4, tex, 1);
    drawn.setQuads(std::vector<BatchQuad>(3), 0);
    drawn.update();
    ASSERT_TRUE(device->beginScene());
    drawn.render();
    ASSERT_EQ(null().draws().size(), 1u);
    const gfx::DrawRecord& d = null().draws()[0];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitiveCount, 6u);
    EXPECT_EQ(d.vertexCount, 12u);
    ASSERT_EQ(d.indices.size(), 18u);
    // Quad 1's six indices start at vertex 4 and form two triangles, 4 5 6 and 5 7 6.
    EXPECT_EQ(std::vector<u16>(d.indices.begin() + 6, d.indices.begin() + 12), (std::vector<u16>{4, 5, 6, 5, 7, 6}));
    EXPECT_EQ(d.textures[0], tex->getDeviceTexture());
    // 130800 bytes are 10900 quads at six 16-bit indices each.
    EXPECT_EQ(QuadBuffer::getSharedIndexBuffer()->size(), 130800u);

    // Users who overfill the open list draw no more than the buffer holds.
    drawn.quads.resize(50);
    drawn.update();
    drawn.render();
    // Fifty open quads draw as the four the buffer holds, which is eight triangles.
    EXPECT_EQ(null().draws().back().primitiveCount, 8u);

    // Loss drops the vertex buffer; reset brings it back.
    device->endScene();
    device->raiseLostAndReset();
    EXPECT_TRUE(drawn.getVertexBuffer());
    // The three buffers big, small and drawn are still alive.
    EXPECT_EQ(QuadBuffer::getLiveCount(), 3);
}

TEST_F(RendererTest, SpritesSampleTheirTexelsOnOpenGL) {
    // At the game's screen size a 16 x 16 point-filtered sprite centred on
    // whole pixels (corners on whole pixels) and one placed as sprite sheets
    // and tiles are (0.5 px up and left) both show texel k at pixel k.
    start(880, 660, true);
    constexpr s32 N = 16;
    auto tex = Texture::createBlank(N, N);
    tex->setFilterMode(0, 0, 0);
    {
        TextureLock lock = tex->lock();
        for (s32 y = 0; y < N; ++y)
            for (s32 x = 0; x < N; ++x) lock.setPixel(x, y, ColorRGBA(u8(x * 16), u8(y * 16), u8((x + y) & 1) * 255, 255));
    }
    auto sprite = QuadSprite::create(tex);
    // Sprite centres; the first and third put the sprite against the top-left and bottom-right
    // edges of the 880 x 660 screen.
    const s32 centres[][2] = {{8, 8}, {424, 328}, {872, 652}, {105, 459}};
    for (f32 offset : {0.0f, -0.5f})
        for (u32 address : {0u, 2u}) {  // clamp, wrap
            tex->setAddressMode(address, address);
            renderer->setClearColor({0, 0, 0, 255});
            renderer->beginFrame();
            auto& vp = getViewports()[0];
            renderer->beginViewport(vp, true);
            renderer->beginHud();
            for (const auto& c : centres) {
                sprite->setPosition({f32(c[0]) + offset, f32(c[1]) + offset, 0});
                sprite->update();
                sprite->render();
            }
            renderer->endHud(false);
            renderer->endViewport(vp);
            renderer->endFrame();
            std::vector<u32> px;
            ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
            int wrong = 0;
            for (const auto& c : centres)
                for (s32 y = 0; y < N; ++y)
                    for (s32 x = 0; x < N; ++x) {
                        const u32 expected = 0xFF000000u | u32(x * 16) << 16 | u32(y * 16) << 8 | ((x + y) & 1) * 255u;
                        // Texel (x, y) should appear at the centre minus 8 plus (x, y); for the
                        // sprite at (424, 328), texel (0, 0) is pixel (416, 320).
                        const u32 got = px[size_t(c[1] - N / 2 + y) * 880 + size_t(c[0] - N / 2 + x)];
                        // Only the first three mismatches are reported in detail; the count below
                        // covers them all.
                        if (got != expected && ++wrong <= 3)
                            ADD_FAILURE() << "offset " << offset << " address " << address << ": texel " << x << ","
                                          << y << " of the sprite at " << c[0] << "," << c[1] << " shows " << std::hex
                                          << got << std::dec;
                    }
            EXPECT_EQ(wrong, 0) << "offset " << offset << " address " << address;
        }
}

} // namespace
