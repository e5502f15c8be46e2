// Every sample level of the data folder draws its tile layers from its
// world's tile set and reads its world's scenery, as the game does at level
// start; the test levels' scenery and the winter snow layers read as well.
#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/shoebox/Shoebox.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/RendererFixture.h"

#include <filesystem>
#include <fstream>

using namespace pibwren;
using namespace qx::engine;

namespace {

constexpr f32 SCENERY_SCALE = 1.3333334f;

class SampleSceneryTest : public renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        const std::filesystem::path data = QX_BINARY_DIR "/data";
        for (const char* folder : {"maps", "textures", "fx", "animdata"}) {
            if (!std::filesystem::exists(data / folder)) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(data / folder)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                paths.push_back(std::filesystem::relative(entry.path(), data).generic_string());
                files->addFile(paths.back(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
        }
        start(64, 64);
        particles::useTextureFiles = true;
        particles::ParticleManager::createInstance(0);
    }
    void TearDown() override {
        keptTextures.clear();
        particles::ParticleManager::destroyInstance();
        particles::useTextureFiles = false;
        RendererTest::TearDown();
        files.reset();
    }

    // A file of this scenery: planes with their own textures in both
    // sections (the test levels' sceneries, which cannot know the level's
    // bottom edge, in the background only), and at least one running effect.
    void expectScenery(const std::string& file, s32 width, s32 height, bool foreground = true) {
        shoebox::Shoebox box;
        ASSERT_TRUE(box.load(file, width, height, SCENERY_SCALE)) << file;
        std::vector<scene2d::WorldScene*> scenes = {box.background};
        if (foreground) scenes.push_back(box.foreground);
        for (auto* scene : scenes) {
            s32 planes = 0;
            for (const scene2d::Scene2D* node : scene->getNodes()) {
                auto* plane = dynamic_cast<const scene2d::PlaneScene*>(node);
                if (!plane) continue;
                EXPECT_NE(plane->getTexture(), renderer::Texture::getDefaultTexture()) << file;
                keptTextures.push_back(plane->getTexture());
                ++planes;
            }
            EXPECT_GT(planes, 0) << file;
        }
        // A level's own scenery lays its foreground strip on the level's bottom edge (scene y
        // -height), reaching at most two rows up into the level.
        if (foreground && file.find("maps/testlevel/") == std::string::npos &&
            file.find("snowlayers") == std::string::npos) {
            const f32 edge = -f32(height);
            bool onEdge = false;
            for (const scene2d::Scene2D* node : box.foreground->getNodes())
                if (auto* plane = dynamic_cast<const scene2d::PlaneScene*>(node)) {
                    const f32 top = plane->getCentre().y + plane->getHeight() * 0.5f;
                    const f32 bottom = plane->getCentre().y - plane->getHeight() * 0.5f;
                    onEdge = onEdge || (bottom <= edge && edge <= top && top <= edge + 64.0f);
                }
            EXPECT_TRUE(onEdge) << file << ": no foreground strip on the level's bottom edge; after a level "
                                << "changes its height, run tools/scenery/scenery.sh";
        }
        if (file.find("snowlayers") == std::string::npos) {
            ASSERT_FALSE(box.particles.empty()) << file;
            EXPECT_TRUE(box.particles[0]->isActive()) << file;
        }
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::vector<std::string> paths;
    // The textures of the levels drawn so far, held so that the next level of
    // the same world finds its tile set and scenery images in the cache
    // instead of decoding them again.
    std::vector<renderer::TexturePtr> keptTextures;
};

s32 worldOfFolder(const std::string& folder) {
    const std::pair<const char*, s32> worlds[] = {{"ForestFalls", 1},  {"ForestFalls_snow", 1}, {"CreepyCastle", 2},
                                                  {"SlimySewer", 3},   {"BubbleBarrage", 4},    {"TestLab", 5}};
    for (const auto& [name, world] : worlds)
        if (folder == name) return world;
    return 0;
}

s32 worldOfCutScene(const std::string& rel) {
    const std::string name = rel.substr(rel.rfind('/') + 1);
    for (const char* folder : {"ForestFalls", "CreepyCastle", "SlimySewer", "BubbleBarrage", "TestLab"}) {
        std::string lower = folder;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == "enter_" + lower + ".piblevel")
            return worldOfFolder(folder);
    }
    return 0;
}

TEST_F(SampleSceneryTest, EverySampleLevelDrawsItsTileLayersAndScenery) {
    s32 count = 0;
    for (const std::string& rel : paths) {
        if (rel.rfind("maps/", 0) != 0 || rel.size() < 9 || rel.substr(rel.size() - 9) != ".piblevel") continue;
        // The level's own folder names its world (maps/bonus/ForestFalls/01 too); a cut-scene's name does
        // ("enter_testlab").
        const std::string dir = rel.substr(0, rel.rfind('/'));
        const std::string folder = dir.substr(dir.rfind('/') + 1);
        const s32 world = folder == "cutscenes" ? worldOfCutScene(rel) : worldOfFolder(folder);
        levels::PibLevel level;
        ASSERT_TRUE(level.load(rel, true)) << rel;
        gamelayers::decorateTiles(level.tileLayers, world);
        gamelayers::TileLayer::setOverlayRules(3, world);
        s32 animated = 0;
        for (const auto& data : level.tileLayers) {
            std::unique_ptr<gamelayers::TileLayer> layer(gamelayers::TileLayer::create(data.get()));
            ASSERT_TRUE(layer) << rel;
            EXPECT_NE(layer->getTexture(), renderer::Texture::getDefaultTexture()) << rel << " " << data->tileset;
            keptTextures.push_back(layer->getTexture());
            EXPECT_EQ(layer->getColumns(), world == 5 ? 16 : 32) << rel;
            const bool empty = std::all_of(data->data.begin(), data->data.end(), [](u8 v) { return v == 0; });
            EXPECT_EQ(layer->getStaticQuadCount() + layer->getAnimatedQuadCount() > 0, !empty) << rel;
            animated += layer->getAnimatedQuadCount();
        }
        // A level's hazard animates, also after the decoration.
        const auto& cells = level.getAttributeLayer()->data;
        if (std::any_of(cells.begin(), cells.end(), [](u8 v) { return (v & 3) == 3; })) {
            EXPECT_GT(animated, 0) << rel;
        }
        expectScenery(rel.substr(0, rel.size() - 9) + "_shoebox.xml", level.width * 32, level.height * 32);
        ++count;
    }
    EXPECT_GE(count, 6);
}

TEST_F(SampleSceneryTest, TestLevelSceneryAndSnowLayersRead) {
    for (const char* world : {"ForestFalls", "CreepyCastle", "SlimySewer", "BubbleBarrage", "TestLab", "forestfalls"})
        expectScenery(std::string("maps/testlevel/") + world + "_shoebox.xml", 640, 384, false);
    expectScenery("maps/ForestFalls/snowlayers_shoebox.xml", 640, 384);
    shoebox::Shoebox box;
    box.addParticle("effects/snow.trigger", {320, -20, 50});
    EXPECT_EQ(box.particles.size(), 1u);
}

} // namespace
