// The screen effects drawn headless on OpenGL through the shipped
// "postprocess" shader and the built noise textures: each changes a known
// picture the way it should and leaves alone what it should not touch.
#include "pibwren/effects/WorldEffect.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/sprites/PibSprite.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/scene/Camera.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/pp/PostProcessFixture.h"
#include "tests/support/DriverLeaks.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include "tests/support/Files.h"

using namespace pibwren;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;

namespace {

// The worlds whose effect wavers where the mask lies.
struct MaskedWorld {
    const char* name;
    s32 world;
    std::function<std::shared_ptr<effects::MaskedWorldEffect>()> make;
};
const MaskedWorld MASKED_WORLDS[] = {{"forest", 1, [] { return std::make_shared<effects::ForestEffect>(); }},
                                     {"castle", 2, [] { return std::make_shared<effects::CastleEffect>(); }}};

constexpr u32 W = 320, H = 240;

std::string readBuiltFile(const std::string& relative) { return qx::test::readFileBytes(std::string(QX_BINARY_DIR).append("/data/").append(relative)); }

struct Rgb {
    int r, g, b;
    int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};
Rgb rgb(u32 argb) { return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)}; }

class WorldEffectGLTest : public PostProcessTest {
protected:
    void SetUp() override {
        leaks = std::make_unique<qx::test::IgnoreDriverLeaks>();
        PostProcessTest::SetUp();
        start(W, H, true);
        if (!device) return;
        addShippedData();
        for (const char* volume : {"NoiseVolume", "Random3D"}) {
            const std::string name = FileUtils::getInstance()->getFileName(AssetID(volume, "fx.shaders"), FileType::Texture);
            files->addFile("fx/shaders/" + name, readBuiltFile("fx/shaders/" + name));
        }
        for (const char* image : {"fx/shaders/pib_mask.png", "fx/shaders/noise_rgb.png"})
            files->addFile(image, readBuiltFile(image));
        ASSERT_TRUE(post().isSupported()) << "the OpenGL device reports pixel shaders, so level 0 means 3";
        ShaderPtr output = shader("postprocess");
        ASSERT_TRUE(output && output->getEffect()) << (output ? output->getLastError() : "postprocess not found");
        enablePostProcessing(output);
        ASSERT_TRUE(post().isActive());
    }
    void TearDown() override {
        sprite.reset();
        picture.reset();
        PostProcessTest::TearDown();
        leaks.reset();
    }

    // The screen-sized picture every frame starts with.
    void paint(const std::function<u32(u32, u32)>& colourAt) {
        picture = Texture::createBlank(W, H);
        {
            TextureLock lock = picture->lock();
            ASSERT_TRUE(lock.isLocked());
            for (u32 y = 0; y < H; ++y)
                for (u32 x = 0; x < W; ++x) lock.setPixel(s32(x), s32(y), ColorRGBA::fromArgb(colourAt(x, y)));
        }
        picture->setFilterMode(0, 0, 0);
        sprite = QuadSprite::create(picture);
        sprite->setPosition({W / 2.0f - 0.5f, H / 2.0f - 0.5f, 0.0f});
        ASSERT_TRUE(sprite->update());
    }

    // One frame: `before` (the mask), the picture, then the effect.
    std::vector<u32> drawFrame(pp::Effect* effect, const std::function<void()>& before = {}) {
        frame([&] {
            if (before) before();
            renderer->beginHud();
            sprite->render();
            renderer->endHud(false);
            if (effect) effect->apply();
        });
        std::vector<u32> out;
        EXPECT_TRUE(device->readPixels(device->getBackBuffer(), out));
        return out;
    }
    static Rgb at(const std::vector<u32>& px, u32 x, u32 y) { return rgb(px[y * W + x]); }

    // Each of the effect's techniques exists in the shipped shader.
    static void expectTechnique(const effects::WorldEffect& effect, size_t filters = 1) {
        ASSERT_EQ(effect.filters.size(), filters);
        const ShaderPtr s = effect.getShader();
        ASSERT_TRUE(s && s->getEffect());
        for (const pp::FilterPtr& filter : effect.filters)
            EXPECT_NE(s->getEffect()->getTechniqueByName(filter->getTechnique()), platform::gfx::NoHandle)
                << filter->getTechnique();
    }

    std::unique_ptr<qx::test::IgnoreDriverLeaks> leaks;
    TexturePtr picture;
    QuadSpritePtr sprite;
};

u32 pattern(u32 x, u32 y) { return 0xFF000000u | (x * 4 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x * 37 + y * 91) & 0xFF); }

TEST_F(WorldEffectGLTest, ForestWatersRippleOnlyWhereTheMaskLies) {
    if (!device) return;
    paint(pattern);
    const std::vector<u32> plain = drawFrame(nullptr);
    effects::ForestEffect forest;
    expectTechnique(forest);
    ASSERT_TRUE(forest.noiseTexture && forest.noiseTexture->getVolumeTexture());
    forest.distortion = 0.05f; // far enough to move every lookup by pixels
    forest.enable();
    EXPECT_EQ(drawFrame(&forest), plain) << "an empty mask leaves the picture alone";

    // Mask the left half (a white quad drawn into the mask target).
    TexturePtr white = Texture::createBlank(W / 2, H);
    {
        TextureLock lock = white->lock();
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W / 2; ++x) lock.setPixel(s32(x), s32(y), ColorRGBA(255, 255, 255, 255));
    }
    QuadSpritePtr maskQuad = QuadSprite::create(white);
    maskQuad->setPosition({W / 4.0f - 0.5f, H / 2.0f - 0.5f, 0.0f});
    ASSERT_TRUE(maskQuad->update());
    const std::vector<u32> px = drawFrame(&forest, [&] {
        platform::gfx::Device* d = platform::gfx::currentDevice();
        const auto target = d->getRenderTarget(0);
        ASSERT_TRUE(forest.getMaskTarget()->begin());
        renderer->beginHud();
        maskQuad->render();
        renderer->endHud(false);
        d->setRenderTarget(0, target);
    });
    int changedLeft = 0;
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            if (x >= W / 2 + 4)
                EXPECT_EQ(px[y * W + x], plain[y * W + x]) << x << "," << y;
            else if (x < W / 2 - 4)
                changedLeft += px[y * W + x] != plain[y * W + x];
        }
    EXPECT_GT(changedLeft, int((W / 2 - 4) * H / 2)) << "most masked pixels move or shimmer";
}

// A frame whose mask pass drew nothing (its one waterfall tile off screen)
// runs the Still technique alone; a tile on screen, even in part, brings the
// noise back over the tile's rectangle. Either way the frame looks exactly as
// the noise technique over the whole screen makes it. Under the screen's flat
// camera and under a perspective one like the game's, the tile on whole
// pixels and between them.
TEST_F(WorldEffectGLTest, NoiseRunsOnlyWhereTheMaskIsDrawnWithTheSamePicture) {
    if (!device) return;
    paint(pattern);
    files->addFile("textures/tiles/white.png",
                   qx::engine::renderer::testing::pngBytes(32, 32, std::vector<u32>(32 * 32, 0xFFFFFFFFu)));
    // Both look at the screen's area: x from 0 to W, y from 0 down to -H
    // (tile rows run down from 0).
    const scene::CameraPtr perspective = scene::Camera::createPerspective(
        {W / 2.0f, -(H / 2.0f), 1.0f}, {W / 2.0f, -(H / 2.0f), 0.0f}, 0.1f, 8192.0f, 45.0f);
    perspective->position.z = perspective->getPixelPerfectDistance();
    perspective->update();
    // Where the tile at cell (2, 2) lands: moved by (dx, dy) screen pixels from (64, 64).
    struct Place {
        const char* name;
        f32 dx, dy;
        bool empty;
    } places[] = {{"on screen", 0, 0, false},
                  {"between pixels", 100.37f, -21.61f, false},
                  {"across the right edge", f32(W) - 80, 0, false},
                  {"across the bottom edge", 37.5f, -f32(H) + 80.25f, false},
                  {"past the right edge", f32(W), 0, true},
                  {"above the top", 0, 100, true}};
    for (const MaskedWorld& w : MASKED_WORLDS) {
        SCOPED_TRACE(w.name);
        gamelayers::TileLayer::setOverlayRules(3, w.world);
        levels::TileLayerData data;
        data.width = data.height = 4;
        data.size = 16;
        data.data.assign(16, 0);
        data.data[2 * 4 + 2] = 248; // an overlay tile in both worlds
        data.tileset = "tiles/white.png";
        std::unique_ptr<gamelayers::TileLayer> layer(gamelayers::TileLayer::create(&data));
        gamelayers::TileLayer::setOverlayRules(0, 0);
        ASSERT_TRUE(layer && layer->getOverlayQuads());
        std::vector<gamelayers::TileLayer*> layers = {layer.get()};
        auto effect = w.make();
        effect->distortion = 0.05f;
        effect->enable();
        const std::string noise = w.world == 1 ? "ForestFalls" : "CreepyCastle";
        for (const bool flat : {true, false})
            for (const Place& p : places) {
                SCOPED_TRACE(std::string(flat ? "flat, " : "perspective, ") + p.name);
                qx::math::Matrix44 place;
                place.m[3][0] = p.dx;
                place.m[3][1] = p.dy;
                const auto frameWith = [&](bool skip) {
                    effects::MaskedWorldEffect::setSkipNoiseWhereMaskClear(skip);
                    return drawFrame(effect.get(), [&] {
                        if (flat)
                            renderer->beginHud();
                        else
                            perspective->apply();
                        MatrixStack::getInstance()->push();
                        MatrixStack::getInstance()->multiply(place);
                        effect->renderMask(layers);
                        MatrixStack::getInstance()->pop();
                        if (flat)
                            renderer->endHud(false);
                    });
                };
                const std::vector<u32> noisy = frameWith(false);
                EXPECT_EQ(effect->filters[0]->getTechnique(), noise);
                std::vector<u32> mask;
                ASSERT_TRUE(device->readPixels(effect->getMaskTarget()->getColorSurface(), mask));
                EXPECT_EQ(std::any_of(mask.begin(), mask.end(), [](u32 argb) { return argb >> 24 != 0; }), !p.empty)
                    << "the tile reached the mask";
                const std::vector<u32> skipped = frameWith(true);
                EXPECT_EQ(effect->isMaskEmpty(), p.empty);
                EXPECT_EQ(effect->filters[0]->getTechnique(), noise + "Still");
                ASSERT_TRUE(effect->getMaskRects());
                EXPECT_EQ(effect->getMaskRects()->empty(), p.empty);
                EXPECT_EQ(effect->filters[0]->getOverdrawRects(), *effect->getMaskRects());
                if (!p.empty) {
                    EXPECT_EQ(effect->filters[0]->getOverdrawTechnique(), noise);
                }
                EXPECT_TRUE(skipped == noisy) << "the picture is the same either way";
            }
    }
    effects::MaskedWorldEffect::setSkipNoiseWhereMaskClear(true);
}

// The noise pass shades the pixels around the mask's few tiles, not the
// whole screen. A mask painted all over after the tile pass shows where it
// ran: the picture moves and shimmers there, and under the Still technique
// around it does not.
TEST_F(WorldEffectGLTest, NoiseShadesOnlyAroundTheMaskTiles) {
    if (!device) return;
    paint(pattern);
    files->addFile("textures/tiles/white.png",
                   qx::engine::renderer::testing::pngBytes(32, 32, std::vector<u32>(32 * 32, 0xFFFFFFFFu)));
    TexturePtr white = Texture::createBlank(W, H);
    {
        TextureLock lock = white->lock();
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) lock.setPixel(s32(x), s32(y), ColorRGBA(255, 255, 255, 255));
    }
    QuadSpritePtr wholeMask = QuadSprite::create(white);
    wholeMask->setPosition({W / 2.0f - 0.5f, H / 2.0f - 0.5f, 0.0f});
    ASSERT_TRUE(wholeMask->update());
    // The game's camera, a pixel a pixel.
    const scene::CameraPtr camera = scene::Camera::createPerspective(
        {W / 2.0f, -(H / 2.0f), 1.0f}, {W / 2.0f, -(H / 2.0f), 0.0f}, 0.1f, 8192.0f, 45.0f);
    camera->position.z = camera->getPixelPerfectDistance();
    camera->update();
    // Three tiles: two side by side and one alone.
    levels::TileLayerData tiles, none;
    for (levels::TileLayerData* data : {&tiles, &none}) {
        data->width = 10;
        data->height = 8;
        data->size = 80;
        data->data.assign(80, 0);
        data->tileset = "tiles/white.png";
    }
    for (const s32 cell : {1 * 10 + 1, 1 * 10 + 2, 4 * 10 + 6})
        tiles.data[size_t(cell)] = 248;
    const u32 tilesArea = 3 * 32 * 32;
    // Each tile's 32 pixels a side (33 between pixels), grown by the margin
    // and to the whole blocks it touches: 48.
    constexpr s32 margin = effects::MaskedWorldEffect::MASK_MARGIN, block = effects::MaskedWorldEffect::MASK_BLOCK;
    static_assert(block * ((33 + 2 * margin - 1) / block + 2) <= 48);
    const u32 most = 3 * 48 * 48;

    for (const MaskedWorld& w : MASKED_WORLDS) {
        SCOPED_TRACE(w.name);
        gamelayers::TileLayer::setOverlayRules(3, w.world);
        std::unique_ptr<gamelayers::TileLayer> tileLayer(gamelayers::TileLayer::create(&tiles));
        std::unique_ptr<gamelayers::TileLayer> emptyLayer(gamelayers::TileLayer::create(&none));
        gamelayers::TileLayer::setOverlayRules(0, 0);
        ASSERT_TRUE(tileLayer && emptyLayer);
        auto effect = w.make();
        effect->distortion = 0.05f;
        effect->enable();
        const auto frameWith = [&](gamelayers::TileLayer* layer, bool paintAll) {
            return drawFrame(effect.get(), [&] {
                camera->apply();
                effect->renderMask({layer});
                if (!paintAll)
                    return;
                platform::gfx::Device* d = platform::gfx::currentDevice();
                const auto target = d->getRenderTarget(0);
                ASSERT_TRUE(effect->getMaskTarget()->begin());
                renderer->beginHud();
                wholeMask->render();
                renderer->endHud(false);
                d->setRenderTarget(0, target);
            });
        };
        const std::vector<u32> still = frameWith(emptyLayer.get(), false);
        EXPECT_TRUE(effect->isMaskEmpty());
        for (const bool skip : {true, false}) {
            SCOPED_TRACE(skip ? "only where masked" : "over the whole screen");
            effects::MaskedWorldEffect::setSkipNoiseWhereMaskClear(skip);
            const std::vector<u32> probe = frameWith(tileLayer.get(), true);
            u32 changed = 0;
            for (size_t i = 0; i < probe.size(); ++i) changed += probe[i] != still[i];
            if (skip) {
                EXPECT_GE(changed, tilesArea / 2) << "the noise runs over the tiles";
                EXPECT_LE(changed, most) << "and only around them";
            } else {
                EXPECT_GT(changed, W * H / 2) << "the painted mask shows a whole-screen pass";
            }
        }
        effects::MaskedWorldEffect::setSkipNoiseWhereMaskClear(true);
    }
}

TEST_F(WorldEffectGLTest, CastleDarkensTheCornersAndPalesTheColours) {
    if (!device) return;
    paint([](u32, u32) { return 0xFFC86432u; }); // a warm orange
    effects::CastleEffect castle;
    expectTechnique(castle);
    castle.enable();
    EXPECT_FLOAT_EQ(castle.noiseScale[0], W / 200.0f);
    EXPECT_FLOAT_EQ(castle.noiseScale[1], H / 200.0f);
    const std::vector<u32> px = drawFrame(&castle);
    const Rgb centre = at(px, W / 2, H / 2), corner = at(px, 0, 0);
    EXPECT_NEAR(centre.luma(), (Rgb{200, 100, 50}.luma()), 12);
    EXPECT_LT(corner.luma() * 10, centre.luma() * 7) << "the corners are darker";
    EXPECT_LT(centre.r - centre.b, 150 - 30) << "the colours are paler than the picture's";
}

TEST_F(WorldEffectGLTest, SewerIsDarkButForTheLightAroundPib) {
    if (!device) return;
    paint([](u32, u32) { return 0xFFFFFFFFu; });
    sprites::PibSprite pib(nullptr);
    pib.x = 8 - 32; // Pib's middle at screen pixel (8, 20)
    pib.y = 20 - 32;
    effects::SewerEffect sewer(&pib);
    expectTechnique(sewer);
    ASSERT_TRUE(sewer.maskImage);
    sewer.enable();
    const std::vector<u32> px = drawFrame(&sewer);
    const Rgb lit = at(px, 8, 20), far = at(px, W - 1, H - 1);
    EXPECT_GT(lit.g, 200);
    EXPECT_LT(far.g, 110);
    for (const Rgb& c : {lit, far}) {
        EXPECT_GE(c.g, c.r) << "slime green";
        EXPECT_GE(c.g, c.b);
    }
    // The light follows Pib.
    pib.x = W - 8 - 32;
    const std::vector<u32> moved = drawFrame(&sewer);
    EXPECT_LT(at(moved, 8, 20).g, 110);
    EXPECT_GT(at(moved, W - 8, 20).g, 200);
}

TEST_F(WorldEffectGLTest, WholeScreenEffectsChangeEveryPixelTheirWay) {
    if (!device) return;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<effects::WorldEffect>()> make;
        u32 colour;
        std::function<void(const Rgb& before, const Rgb& after)> check;
    } cases[] = {
        {"bubbles turn the picture blue", [] { return std::make_shared<effects::BubbleEffect>(); }, 0xFF808080u,
         [](const Rgb&, const Rgb& c) {
             EXPECT_GT(c.b, c.r + 15);
             EXPECT_GT(c.b, c.g);
         }},
        {"rewind turns red to sepia",
         [] {
             auto e = std::make_shared<effects::RewindEffect>();
             e->setSpeed(0.06f);
             return e;
         },
         0xFFFF0000u,
         [](const Rgb&, const Rgb& c) {
             EXPECT_LT(std::abs(c.r - c.g), 60) << "no longer pure red";
             EXPECT_GT(c.r, c.b) << "warm";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint([&](u32, u32) { return c.colour; });
        auto effect = c.make();
        expectTechnique(*effect);
        effect->enable();
        const std::vector<u32> px = drawFrame(effect.get());
        for (u32 y = 0; y < H; y += 7)
            for (u32 x = 0; x < W; x += 5) c.check(rgb(c.colour), at(px, x, y));
    }
}

TEST_F(WorldEffectGLTest, BlurSoftensEdgesByItsRadius) {
    if (!device) return;
    paint([](u32 x, u32) { return x < W / 2 ? 0xFF000000u : 0xFFFFFFFFu; });
    effects::BlurEffect blur;
    expectTechnique(blur, 2);
    blur.enable();
    const std::vector<u32> px = drawFrame(&blur);
    EXPECT_GT(at(px, W / 2 - 1, 5).r, 20) << "black next to the edge lightens";
    EXPECT_LT(at(px, W / 2, 5).r, 235) << "white next to the edge darkens";
    EXPECT_EQ(at(px, 4, 5).r, 0) << "far from the edge nothing changes";
    EXPECT_EQ(at(px, W - 5, 5).r, 255);

    // The strength the in-game menus fade in to still blurs visibly: the
    // edge spreads over several pixels.
    blur.setRadius(0.7f);
    const std::vector<u32> menus = drawFrame(&blur);
    EXPECT_GT(at(menus, W / 2 - 3, 5).r, 10) << "black three pixels from the edge lightens";
    EXPECT_LT(at(menus, W / 2 + 2, 5).r, 245) << "white three pixels from the edge darkens";
    EXPECT_EQ(at(menus, 4, 5).r, 0);

    blur.setRadius(0.0f);
    const std::vector<u32> sharp = drawFrame(&blur);
    EXPECT_EQ(at(sharp, W / 2 - 1, 5).r, 0);
    EXPECT_EQ(at(sharp, W / 2, 5).r, 255);
}

// Radius 3 on this 240-line screen reaches as far as the menus' 0.7 on a
// 1030-line one. A one-pixel line and a small square (a ladder's rail, a
// rung's end) must spread into one soft hump that falls off steadily on each side:
// taps spread wider than a texel show as copies of the line, a ripple along
// the profile, and a grid of dots around the dot.
TEST_F(WorldEffectGLTest, BlurSpreadsAThinLineIntoOneSmoothHump) {
    if (!device) return;
    constexpr u32 lineX = 100, dotX = 240, dotY = 120;
    const auto inDot = [](u32 x, u32 y) { return x + 2 >= dotX && x <= dotX + 2 && y + 2 >= dotY && y <= dotY + 2; };
    paint([&](u32 x, u32 y) { return x == lineX || inDot(x, y) ? 0xFFFFFFFFu : 0xFF000000u; });
    effects::BlurEffect blur;
    blur.enable();
    // 0.3 blurs the whole picture, the others a half-size copy.
    for (const f32 radius : {0.3f, 0.7f, 1.5f, 3.0f}) {
        SCOPED_TRACE(radius);
        blur.setRadius(radius);
        const std::vector<u32> px = drawFrame(&blur);
        const int reach = int(radius * 0.02f * f32(H));
        // Across the line, on rows far from the dot: highest on the line,
        // never rising again further out, and still lit a reach away.
        for (u32 y : {20u, 60u, 200u}) {
            EXPECT_LT(at(px, lineX, y).r, 255) << "the line spreads";
            EXPECT_GT(at(px, lineX + u32(reach) / 2, y).r, 0) << "half a reach away it still shows";
            for (int side : {-1, 1})
                for (int d = 1; d < 3 * reach && d < 60; ++d) {
                    const int nearer = at(px, u32(int(lineX) + side * (d - 1)), y).r;
                    const int further = at(px, u32(int(lineX) + side * d), y).r;
                    EXPECT_LE(further, nearer + 1) << "row " << y << ", " << side * d << " from the line";
                }
        }
        // Along the line it is the same everywhere: no stripes.
        int lowest = 255, highest = 0;
        for (u32 y = 10; y < H - 10; ++y) {
            lowest = std::min(lowest, at(px, lineX + 1, y).r);
            highest = std::max(highest, at(px, lineX + 1, y).r);
        }
        EXPECT_LE(highest - lowest, 1) << "along the line beside it";
        // Around the square, from its middle along its row, its column and its diagonals.
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}})
            for (int d = 1; d < 2 * reach && d < 50; ++d) {
                const int nearer = at(px, u32(int(dotX) + dx * (d - 1)), u32(int(dotY) + dy * (d - 1))).r;
                const int further = at(px, u32(int(dotX) + dx * d), u32(int(dotY) + dy * d)).r;
                EXPECT_LE(further, nearer + 1) << "from the square (" << dx << "," << dy << ") x " << d;
            }
    }
}

// Behind a menu the level stands still: while held, the blurred picture is
// kept and drawn again until the radius or the device changes, whatever is
// drawn behind it, and a kept frame looks exactly like one blurred afresh.
TEST_F(WorldEffectGLTest, BlurIsKeptWhileHeldAtOneRadius) {
    if (!device) return;
    paint(pattern);
    effects::BlurEffect blur;
    blur.enable();
    // A second blur that is never held shows the fresh result.
    const auto fresh = [&] {
        effects::BlurEffect other;
        other.setRadius(blur.radius);
        other.enable();
        return drawFrame(&other);
    };
    // Not held (in rewind, or while the menu's blur fades in): every frame
    // blurs. Held, 0.03 still blurs the whole picture afresh every frame (it
    // is only reached while the blur fades in from nothing); 0.7 blurs a
    // half-size copy once and keeps it.
    struct Case {
        bool hold;
        f32 radius;
        bool keeps;
    };
    for (const Case& c : {Case{false, 0.7f, false}, Case{true, 0.03f, false}, Case{true, 0.7f, true}}) {
        SCOPED_TRACE(std::to_string(c.hold) + " " + std::to_string(c.radius));
        blur.setHold(c.hold);
        blur.setRadius(c.radius);
        const u64 before = blur.getBlurCount();
        const std::vector<u32> first = drawFrame(&blur);
        EXPECT_EQ(blur.getBlurCount(), before + 1) << "a new radius (the fade) blurs again";
        EXPECT_EQ(first, fresh());
        EXPECT_EQ(blur.isKept(), c.keeps);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(drawFrame(&blur), first) << "frame " << i;
        EXPECT_EQ(blur.getBlurCount(), before + (c.keeps ? 1 : 4));
    }
    const std::vector<u32> still = drawFrame(&blur);

    // While kept, what is drawn behind is not looked at: a spark behind
    // leaves the kept picture as it was.
    QuadSpritePtr spark = QuadSprite::createColored(4.0f, 4.0f, ColorRGBA(255, 255, 255, 255));
    spark->setPosition({99.5f, 49.5f, 0.0f});
    ASSERT_TRUE(spark->update());
    const auto withSpark = [&](pp::Effect* effect) {
        frame([&] {
            renderer->beginHud();
            sprite->render();
            spark->render();
            renderer->endHud(false);
            effect->apply();
        });
        std::vector<u32> out;
        EXPECT_TRUE(device->readPixels(device->getBackBuffer(), out));
        return out;
    };
    u64 count = blur.getBlurCount();
    EXPECT_EQ(withSpark(&blur), still);
    EXPECT_EQ(blur.getBlurCount(), count);
    // Let go, it blurs what is behind again.
    blur.setHold(false);
    const std::vector<u32> sparkled = withSpark(&blur);
    EXPECT_EQ(blur.getBlurCount(), count + 1);
    EXPECT_NE(sparkled, still);
    {
        effects::BlurEffect other;
        other.setRadius(blur.radius);
        other.enable();
        EXPECT_EQ(sparkled, withSpark(&other));
    }
    // The spark gone, the last blurred picture is kept again once held.
    EXPECT_EQ(drawFrame(&blur), still);
    blur.setHold(true);
    EXPECT_TRUE(blur.isKept());
    EXPECT_EQ(drawFrame(&blur), still);
    EXPECT_EQ(blur.getBlurCount(), count + 2);

    // A device reset loses the kept picture: blurred again, looking the same.
    count = blur.getBlurCount();
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_FALSE(blur.isKept());
    EXPECT_EQ(drawFrame(&blur), still);
    EXPECT_EQ(blur.getBlurCount(), count + 1);
    EXPECT_EQ(drawFrame(&blur), still);
    EXPECT_EQ(blur.getBlurCount(), count + 1);
}

} // namespace
