// Tile layers on the null device: the quads one draw sends, rebuilding after
// tile bytes change, animated tiles at fixed ticks, overlays and tile sets
// of odd sizes; particle layers by render group.
#include "pibwren/gamelayers/GameLayer.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tools/trigger/TriggerWriter.h"

#include <cstring>

using namespace pibwren;
using namespace pibwren::gamelayers;
using qx::engine::renderer::BatchQuad;
using qx::engine::renderer::BatchQuadVertex;

namespace {

// A 128 x 64 tile set: 4 columns, 2 rows.
const char* TILESET = "tiles/test.png";
// A 16 x 16 tile set, narrower and shorter than one 32-pixel tile.
const char* NARROW = "tiles/narrow.png";

// Each test gets fresh in-memory tile sets under textures/, a started renderer and an open scene;
// TearDown ends the scene before the renderer goes and drops the files last.
class TileLayerTest : public qx::engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        files->addFile(std::string("textures/") + TILESET,
                       qx::engine::renderer::testing::pngBytes(128, 64, std::vector<u32>(128 * 64, 0xFFFFFFFFu)));
        files->addFile(std::string("textures/") + NARROW,
                       qx::engine::renderer::testing::pngBytes(16, 16, std::vector<u32>(16 * 16, 0xFFFFFFFFu)));
        start(64, 64);
        ASSERT_TRUE(device->beginScene());
        // The overlay rules are set through a static call, so they are reset here to keep one
        // test's setting from reaching the next.
        TileLayer::setOverlayRules(0, 0);
    }
    void TearDown() override {
        if (device) device->endScene();
        RendererTest::TearDown();
        files.reset();
    }

    // The layer reads this data again on update and rebuild, so the returned value must outlive
    // the layer made from it; animations points at the fixture's map, shared by every layer of a
    // test.
    levels::TileLayerData layer(s32 width, s32 height, std::vector<u8> bytes, const char* tileset = TILESET) {
        levels::TileLayerData data;
        data.width = width;
        data.height = height;
        data.size = width * height;
        data.data = std::move(bytes);
        data.tileset = tileset;
        data.animations = &animations;
        return data;
    }

    // The quads the last render sent in its one draw.
    std::vector<BatchQuad> drawnQuads(GameLayer& l, bool secondPass = false) {
        // Draws are cleared first, so only this render's draws count; a render that sends nothing
        // gives no quads, and more than one draw fails.
        null().clearDraws();
        secondPass ? l.renderSecondPass() : l.render();
        if (null().draws().empty()) return {};
        EXPECT_EQ(null().draws().size(), 1u);
        const auto& bytes = null().draws().back().vertices;
        // The vertex bytes are copied back into whole quads; a partial quad at the end would be
        // dropped.
        std::vector<BatchQuad> quads(bytes.size() / sizeof(BatchQuad));
        std::memcpy(quads.data(), bytes.data(), quads.size() * sizeof(BatchQuad));
        return quads;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    levels::TileAnimationMap animations;
};

// The (column, row) of the tile set a quad shows, from its top-left texture
// coordinate, for a tile set of w x h pixels.
std::pair<s32, s32> tileCell(const BatchQuad& q, f32 w = 128, f32 h = 64) {
    const auto& uv = q.vertices[1].texCoord;
    // Vertex 1 is the top-left corner; scaling by the set size and dividing by 32 gives the tile
    // cell, and adding 0.5 rounds: u 0.25 on a 128-wide set gives column 1.
    return {s32(uv.x * w / 32 + 0.5f), s32(uv.y * h / 32 + 0.5f)};
}

TEST_F(TileLayerTest, OneQuadPerNonEmptyCellInOneDraw) {
    // Row 0: tile bytes 1, 0, 6; row 1: 0, 3, 8.
    levels::TileLayerData data = layer(3, 2, {1, 0, 6, 0, 3, 8});
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getColumns(), 4);
    // 128 x 64 pixels hold 4 columns and 2 rows of 32-pixel tiles.
    EXPECT_EQ(l->getRows(), 2);
    const std::vector<BatchQuad> quads = drawnQuads(*l);
    ASSERT_EQ(quads.size(), 4u);
    // Two triangles for each of the four quads; the two empty cells send none.
    EXPECT_EQ(null().draws().back().primitiveCount, 8u);

    struct Expect {
        s32 column, row;        // cell
        // Byte b shows tile index b - 1, at column (b - 1) % 4 and row (b - 1) / 4: byte 6 is
        // index 5, column 1, row 1.
        s32 tileColumn, tileRow; // where tile byte - 1 lies in the tile set
    } expected[] = {{0, 0, 0, 0}, {2, 0, 1, 1}, {1, 1, 2, 0}, {2, 1, 3, 1}};
    for (size_t i = 0; i < quads.size(); ++i) {
        const Expect& e = expected[i];
        const BatchQuadVertex* v = quads[i].vertices;
        // Cells are 32 pixels, shifted half a pixel, with y negated: cell (2, 1) has left 63.5 and
        // top -31.5.
        const f32 left = 32.0f * f32(e.column) - 0.5f, top = -(32.0f * f32(e.row) - 0.5f);
        // Bottom-left, top-left, bottom-right, top-right.
        EXPECT_FLOAT_EQ(v[0].position.x, left) << i;
        EXPECT_FLOAT_EQ(v[0].position.y, top - 32) << i;
        EXPECT_FLOAT_EQ(v[1].position.y, top) << i;
        EXPECT_FLOAT_EQ(v[3].position.x, left + 32) << i;
        EXPECT_FLOAT_EQ(v[3].position.y, top) << i;
        EXPECT_EQ(tileCell(quads[i]), std::make_pair(e.tileColumn, e.tileRow)) << i;
        // One tile spans 32 / 128 = 0.25 of the set's width and 32 / 64 = 0.5 of its height.
        EXPECT_FLOAT_EQ(v[3].texCoord.x - v[0].texCoord.x, 0.25f) << i;
        EXPECT_FLOAT_EQ(v[0].texCoord.y - v[3].texCoord.y, 0.5f) << i;
        EXPECT_EQ(v[2].color, 0xFFFFFFFFu);
    }
}

TEST_F(TileLayerTest, TileCoordinatesFollowTheTileSetWidth) {
    // Sets under 32 pixels wide pass zero columns and are drawn as one column, so index 5 lands in
    // row 5 and index 3 in row 3.
    struct Case {
        s32 width, height, t, column, row;
    } cases[] = {
        {512, 512, 17, 1, 1},   // 16 columns
        {1024, 256, 17, 17, 0}, // 32 columns
        {1024, 256, 255, 31, 7},
        {16, 16, 5, 0, 5},      // narrower than a tile: one column, no division by zero
        {0, 0, 3, 0, 3},
    };
    for (const Case& c : cases) {
        const BatchQuad q = TileLayer::makeTileQuad(c.t, 0, 0, c.width / 32, c.width, c.height);
        // The size is clamped to 1 so the zero-size case does not divide by zero in tileCell
        // either.
        const f32 w = f32(std::max(c.width, 1)), h = f32(std::max(c.height, 1));
        EXPECT_EQ(tileCell(q, w, h), std::make_pair(c.column, c.row)) << c.width << " " << c.t;
    }
}

TEST_F(TileLayerTest, NarrowTileSetDrawsWithOneColumn) {
    levels::TileLayerData data = layer(2, 1, {1, 3}, NARROW);
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getColumns(), 1);
    EXPECT_EQ(l->getRows(), 1);
    // Both cells still draw, though byte 3's index 2 lies past the set's one row.
    EXPECT_EQ(drawnQuads(*l).size(), 2u);
}

TEST_F(TileLayerTest, MissingTileSetDrawsWithTheDefaultTexture) {
    levels::TileLayerData data = layer(2, 1, {1, 2}, "tiles/missing.png");
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    // A tile set that cannot be found falls back to the default texture rather than failing
    // create.
    EXPECT_EQ(l->getTexture(), qx::engine::renderer::Texture::getDefaultTexture());
    EXPECT_EQ(drawnQuads(*l).size(), 2u);
    EXPECT_EQ(TileLayer::create(nullptr), nullptr);
}

TEST_F(TileLayerTest, RebuildFollowsChangedTileBytes) {
    levels::TileLayerData data = layer(3, 1, {1, 0, 2});
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    ASSERT_EQ(drawnQuads(*l).size(), 2u);

    data.data = {0, 5, 0};
    // Quads are built at create and on rebuildQuads, not on render.
    EXPECT_EQ(drawnQuads(*l).size(), 2u); // nothing changes until the rebuild
    l->rebuildQuads();
    std::vector<BatchQuad> quads = drawnQuads(*l);
    ASSERT_EQ(quads.size(), 1u);
    // Byte 5 at column 1: left 32 - 0.5 = 31.5, and index 4 is column 0, row 1.
    EXPECT_FLOAT_EQ(quads[0].vertices[0].position.x, 31.5f);
    EXPECT_EQ(tileCell(quads[0]), std::make_pair(0, 1));

    data.data = {0, 0, 0};
    l->rebuildQuads();
    // With no tile left the render sends no draw at all.
    EXPECT_TRUE(drawnQuads(*l).empty());
}

TEST_F(TileLayerTest, AnimatedTilesShowTheFrameOfEachTick) {
    // Tile index 4 (byte 5) runs through bytes 5, 6, 7, two ticks a frame.
    levels::PibLevel level;
    levels::TileAnimation a;
    a.tile = 4;
    a.offset = 5;
    a.current = 5;
    a.frameCount = 3;
    // a.tile is the animated tile index, while offset and current are tile bytes; the frame moves
    // on every timeout ticks.
    a.timeout = a.countdown = 2;
    level.tileAnimations.emplace(4, a);
    levels::TileLayerData data = layer(3, 1, {5, 1, 5});
    data.animations = &level.tileAnimations;
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getStaticQuadCount(), 1);
    // Both byte 5 cells animate; the byte 1 cell is static.
    EXPECT_EQ(l->getAnimatedQuadCount(), 2);

    // Frame (tile index) at each tick: 4, 4, 5, 5, 6, 6, 4.
    const s32 frames[] = {4, 4, 5, 5, 6, 6, 4};
    for (s32 tick = 0; tick < 7; ++tick) {
        l->update();
        const std::vector<BatchQuad> quads = drawnQuads(*l);
        ASSERT_EQ(quads.size(), 3u);
        const s32 t = frames[tick];
        for (size_t i : {size_t(1), size_t(2)})
            EXPECT_EQ(tileCell(quads[i]), std::make_pair(t % 4, t / 4)) << "tick " << tick;
        // Static quads are drawn first, then the animated ones, so quads[0] is the byte 1 cell.
        EXPECT_EQ(tileCell(quads[0]), std::make_pair(0, 0));
        // Frames advance after the draw, so each layer update picks up the frame set at the end of
        // the previous tick.
        level.updateTileAnimations();
    }
    // The animated quads keep their cells.
    const std::vector<BatchQuad> quads = drawnQuads(*l);
    EXPECT_FLOAT_EQ(quads[1].vertices[0].position.x, -0.5f);
    EXPECT_FLOAT_EQ(quads[2].vertices[0].position.x, 63.5f);
}

TEST_F(TileLayerTest, AnimationRecordsDecideWhichCellsAnimate) {
    levels::TileAnimation stopped;
    stopped.tile = 1;
    stopped.current = 0; // draws nothing, and is never a static quad either
    animations.emplace(1, stopped);
    levels::TileLayerData data = layer(3, 1, {2, 1, 0});
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    l->update();
    // Byte 2 has the stopped record and draws nothing, byte 1 has no record and is the one static
    // quad, and byte 0 is empty.
    EXPECT_EQ(drawnQuads(*l).size(), 1u);

    // Tile bytes under animated tiles change, then fewer cells animate:
    // the dropped quads must not linger behind the static ones.
    levels::TileAnimation running;
    running.tile = 0;
    running.offset = running.current = 1;
    running.frameCount = 1;
    running.timeout = running.countdown = 1;
    animations.emplace(0, running);
    data.data = {1, 1, 1};
    l->rebuildQuads();
    l->markAnimationsDirty();
    l->update();
    // After the rebuild and the dirty mark, all three byte 1 cells animate.
    EXPECT_EQ(drawnQuads(*l).size(), 3u);
    data.data = {1, 0, 0};
    l->markAnimationsDirty();
    // Only the animated list is refreshed here; the one remaining byte 1 cell is drawn and the two
    // dropped quads are gone.
    l->update();
    EXPECT_EQ(drawnQuads(*l).size(), 1u);
}

TEST_F(TileLayerTest, OverlaysByWorldAndEffectsLevel) {
    // Tile bytes 248 (index 247), 170 (index 169: column 9, row 5), 169 (index 168) and 2.
    const std::vector<u8> bytes = {248, 170, 169, 2};
    struct Case {
        s32 effects, world;
        std::vector<s32> tiles; // overlay tile indices in drawing order; -1: no overlay at all
    } cases[] = {
        {3, 1, {247}},
        {3, 2, {234, 169}},
        {2, 2, {-1}},
        {3, 3, {-1}},
        {3, 4, {-1}},
        {3, 5, {}},
    };
    files->addFile("textures/tiles/big.png",
                   qx::engine::renderer::testing::pngBytes(1024, 256, std::vector<u32>(1024 * 256, ~0u)));
    for (const Case& c : cases) {
        // The rules are set before create, since the -1 cases find no overlay right after create.
        TileLayer::setOverlayRules(c.effects, c.world);
        levels::TileLayerData data = layer(4, 1, bytes, "tiles/big.png");
        std::unique_ptr<TileLayer> l(TileLayer::create(&data));
        ASSERT_TRUE(l);
        // -1 means no overlay at all: effects level 2, and worlds 3 and 4; world 5 builds an
        // overlay that draws nothing.
        if (!c.tiles.empty() && c.tiles[0] == -1) {
            EXPECT_FALSE(l->getOverlayQuads()) << c.world;
            continue;
        }
        ASSERT_TRUE(l->getOverlayQuads()) << c.world;
        // The overlay is drawn by the second pass, not by render.
        const std::vector<BatchQuad> quads = drawnQuads(*l, true);
        ASSERT_EQ(quads.size(), c.tiles.size()) << c.world;
        for (size_t i = 0; i < quads.size(); ++i)
            EXPECT_EQ(tileCell(quads[i], 1024, 256), std::make_pair(c.tiles[i] % 32, c.tiles[i] / 32));
    }
}

TEST_F(TileLayerTest, HiddenLayersDrawNothing) {
    levels::TileLayerData data = layer(1, 1, {1});
    std::unique_ptr<TileLayer> l(TileLayer::create(&data));
    ASSERT_TRUE(l);
    l->visible = false;
    EXPECT_TRUE(drawnQuads(*l).empty());
}

TEST_F(TileLayerTest, ForestTileSetTurnsSnowyInWinter) {
    // The forest's set takes the _snow name in winter; outside winter, and for the castle's set,
    // the name is kept.
    EXPECT_EQ(TileLayer::seasonalTileset("forestfalls/tileset.png", true), "forestfalls/tileset_snow.png");
    EXPECT_EQ(TileLayer::seasonalTileset("forestfalls/tileset.png", false), "forestfalls/tileset.png");
    EXPECT_EQ(TileLayer::seasonalTileset("creepycastle/tileset.png", true), "creepycastle/tileset.png");
}

TEST_F(TileLayerTest, ParticleLayersDrawTheirRenderGroup) {
    namespace particles = qx::engine::particles;
    // With texture files on, the trigger's texture loads from the in-memory TILESET.
    particles::useTextureFiles = true;
    particles::ParticleManager::createInstance(0);
    particles::EmitterSettings s;
    s.maxParticles = 4;
    s.textureFile = TILESET;
    s.emissionType = particles::EmitterSettings::BURST;
    s.emissionParticles = 4;
    s.lifeMin = s.lifeMax = 10.0f;
    std::string bytes;
    // The trigger is written in memory as a burst of four particles with lifetime 10.
    ASSERT_TRUE(tools::trigger::writeTriggerBinary({"dust", -1, {s}}, bytes));
    files->addFile("fx/dust.trigger", bytes);
    auto* manager = particles::ParticleManager::getInstance();
    particles::ParticleTrigger* dust = manager->createTrigger("fx/dust.trigger", nullptr, 1.0f, 1, 2);
    ASSERT_TRUE(dust);
    dust->trigger(particles::TriggerType_Start);
    // Starting and updating once makes the burst's particles live before any layer draws.
    manager->update(0.1f, 1);

    struct Case {
        s32 group;
        bool visible;
        size_t draws;
    } cases[] = {{2, true, 1}, {1, true, 0}, {2, false, 0}};
    for (const Case& c : cases) {
        ParticlesLayer layer(c.group);
        layer.visible = c.visible;
        null().clearDraws();
        layer.render();
        EXPECT_EQ(null().draws().size(), c.draws) << c.group << " " << c.visible;
    }
    particles::ParticleManager::destroyInstance();
    // The shared manager and the texture flag are restored so later tests start without them.
    particles::useTextureFiles = false;
    ParticlesLayer without(2);
    without.render(); // no particle manager: nothing to draw
}

} // namespace
