// Shoebox scenery read into its two scenes: planes in depth order with their
// sizes, positions, colours and blend modes, the particle effects started,
// and files that are missing, damaged or name things outside the data folder.
#include "pibwren/shoebox/Shoebox.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tools/trigger/TriggerWriter.h"

using namespace pibwren::shoebox;
using namespace qx::engine;
using qx::engine::renderer::ColorRGBA;
using qx::engine::scene2d::PlaneScene;
using qx::math::Vector3;

namespace {

// Each test gets an in-memory data folder holding three plain PNG textures and one particle
// trigger, a 64 by 64 renderer from RendererTest, and a fresh ParticleManager. load() then builds
// a new Shoebox from XML text written into that folder.
class ShoeboxTest : public renderer::testing::RendererTest {
protected:
    void SetUp() override {
        // The folder is created before anything reads a file, because the textures, the trigger
        // and later the scenery XML are all looked up through it.
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // Scenery names textures relative to "textures/", so "scenery/wide.png" in the XML finds
        // this 256 by 64 image. Its width turns a scroll of 64 pixels a second into a quarter of
        // the texture.
        files->addFile("textures/scenery/wide.png", renderer::testing::pngBytes(256, 64, std::vector<u32>(256 * 64, ~0u)));
        // A plane whose XML gives no width or height takes this image's 64 by 32 size, as the size
        // cases show.
        files->addFile("textures/scenery/small.png", renderer::testing::pngBytes(64, 32, std::vector<u32>(64 * 32, ~0u)));
        files->addFile("textures/fx/dot.png", renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
        start(64, 64);
        // Set before the manager exists and reset in TearDown, so no other test sees it.
        particles::useTextureFiles = true;
        particles::ParticleManager::createInstance(0);
        manager = particles::ParticleManager::getInstance();

        // One continuous emitter with at most 10 particles, emissionParticles 5 and a fixed
        // 10-second life, so half a second of update() already leaves live particles.
        particles::EmitterSettings s;
        s.maxParticles = 10;
        s.textureFile = "fx/dot.png";
        s.emissionType = particles::EmitterSettings::CONTINUOUS;
        s.emissionParticles = 5;
        s.lifeMin = s.lifeMax = 10.0f;
        particles::TriggerData data{"ambient", -1, {s}};
        std::string bytes;
        // Written in the binary trigger format and stored under "fx/particles/", where the scenery
        // name "scenery/leaves.trigger" resolves.
        ASSERT_TRUE(tools::trigger::writeTriggerBinary(data, bytes));
        files->addFile("fx/particles/scenery/leaves.trigger", bytes);
    }
    void TearDown() override {
        // The Shoebox goes first: destroying it removes its triggers from the manager, so the
        // manager must still exist at that point.
        box.reset();
        particles::ParticleManager::destroyInstance();
        particles::useTextureFiles = false;
        RendererTest::TearDown();
        files.reset();
    }

    // Loads this file content as the level's scenery at that size and scale.
    bool load(const std::string& xml, s32 width = 640, s32 height = 480, f32 scale = 1.0f) {
        // Every call writes the same path, so a later load replaces the earlier text; the
        // table-driven tests rely on this.
        files->addFile("maps/test_shoebox.xml", xml);
        // Assigning a new Shoebox destroys the previous one together with its effects.
        box = std::make_unique<Shoebox>();
        return box->load("maps/test_shoebox.xml", width, height, scale);
    }

    // Keeps only the PlaneScene nodes, in the scene's own order, so emitters are skipped when
    // planes are counted or indexed.
    static std::vector<const PlaneScene*> planes(const scene2d::WorldScene* scene) {
        std::vector<const PlaneScene*> out;
        for (const scene2d::Scene2D* n : scene->getNodes())
            if (auto* p = dynamic_cast<const PlaneScene*>(n)) out.push_back(p);
        return out;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    particles::ParticleManager* manager = nullptr;
    std::unique_ptr<Shoebox> box;
};

// The sky element and the plane placed directly under shoebox, outside background and foreground,
// add no node to either scene. The background ends with three nodes and the foreground with one
// plane.
TEST_F(ShoeboxTest, ReadsPlanesInDepthOrderAndStartsItsEffects) {
    ASSERT_TRUE(load(R"(<shoebox>
      <background>
        <plane texture="scenery/wide.png" z="40"/>
        <particle effect_file="scenery/leaves.trigger" x="10" y="20" z="10"/>
        <plane texture="scenery/small.png" z="-20"/>
        <sky texture="scenery/small.png"/>
      </background>
      <plane texture="scenery/small.png"/>
      <foreground>
        <plane texture="scenery/small.png" z="-5"/>
      </foreground>
    </shoebox>)"));
    // Back to front: the small plane, the effect's emitter, the wide plane.
    const auto& nodes = box->background->getNodes();
    ASSERT_EQ(nodes.size(), 3u);
    auto it = nodes.begin();
    // Nodes are sorted by depth, lowest first, not kept in file order: the small plane written
    // third comes first at z -20.
    EXPECT_FLOAT_EQ((*it)->getSortDepth(), -20.0f);
    EXPECT_TRUE(dynamic_cast<particles::ParticleEmitter*>(*++it));
    EXPECT_FLOAT_EQ((*++it)->getSortDepth(), 40.0f);
    EXPECT_EQ(planes(box->foreground).size(), 1u);

    // One trigger for the one particle element, started and registered on load. Its emitter sits
    // at x 10 + 640/2 = 330, y -(20 + 480/2) = -260, with z 10 unchanged.
    ASSERT_EQ(box->particles.size(), 1u);
    particles::ParticleTrigger* effect = box->particles[0];
    EXPECT_TRUE(effect->isActive());
    EXPECT_TRUE(manager->containsTrigger(effect));
    // File y grows down, scene y up; the offset is the level's middle.
    EXPECT_EQ(effect->getEmitters()[0]->getWorldPosition(), Vector3(330.0f, -260.0f, 10.0f));

    box->update(0.5f);
    EXPECT_GT(effect->getEmitters()[0]->getParticleCount(), 0);
    // Drawing needs an open scene on the device. The null device records each draw, and the planes
    // and the emitter make at least three.
    ASSERT_TRUE(device->beginScene());
    box->renderBackground();
    box->renderForeground();
    device->endScene();
    EXPECT_GE(null().draws().size(), 3u);

    // Destroying the Shoebox removes its trigger, leaving the manager with none.
    box.reset();
    EXPECT_FALSE(manager->containsTrigger(effect));
    EXPECT_TRUE(manager->getTriggers().empty());
}

// With scale 1 and an 880 by 660 level, a plane with no x or y sits at the level's middle, (440,
// -330). With scale 2, x 10 becomes 440 + 20 = 460, y 20 becomes -(330 + 40) = -370, and the
// texture is drawn 128 by 64. With scale 1.5 and a zero-sized level, x 8 gives 12, z 2 gives 3,
// and 100 by 50 gives 150 by 75. Values that do not parse ("7q", "1e60", "nan") count as absent.
TEST_F(ShoeboxTest, PositionsAndSizesFollowScaleAndLevelSize) {
    struct Case {
        const char* plane;
        s32 width, height;
        f32 scale;
        Vector3 at;
        f32 planeWidth, planeHeight;
    } cases[] = {
        {R"(<plane texture="scenery/small.png" z="3"/>)", 880, 660, 1.0f, {440, -330, 3}, 64, 32},
        {R"(<plane texture="scenery/small.png" x="10" y="20"/>)", 880, 660, 2.0f, {460, -370, 0}, 128, 64},
        {R"(<plane texture="scenery/small.png" x="8" width="100" height="50" z="2"/>)", 0, 0, 1.5f, {12, 0, 3}, 150, 75},
        {R"(<plane texture="scenery/small.png" x="7q" y="1e60" width="nan"/>)", 100, 100, 1.0f, {50, -50, 0}, 64, 32},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(std::string("<shoebox><background>") + c.plane + "</background></shoebox>", c.width,
                         c.height, c.scale));
        auto p = planes(box->background);
        ASSERT_EQ(p.size(), 1u) << c.plane;
        EXPECT_EQ(p[0]->getWorldPosition(), c.at) << c.plane;
        EXPECT_FLOAT_EQ(p[0]->getWidth(), c.planeWidth) << c.plane;
        EXPECT_FLOAT_EQ(p[0]->getHeight(), c.planeHeight) << c.plane;
    }
}

// Three planes on one texture at z 0, 1 and 2, so p[0], p[1] and p[2] follow the file order.
// Colour elements are children of the plane they colour.
TEST_F(ShoeboxTest, ColoursBlendModesRotationAndScrolling) {
    ASSERT_TRUE(load(R"(<shoebox><background>
      <plane texture="scenery/wide.png" blend_mode="Additive" x="bad" rotation="30">
        <color_top_right r="10" g="20" b="30"/>
      </plane>
      <plane texture="scenery/wide.png" blend_mode="additive" z="1" texture_anim_u="64">
        <color_whole_quad r="300" g="0" b="0"/>
        <color_top_left r="1" g="2" b="3" a="4"/>
      </plane>
      <plane texture="scenery/wide.png" blend_mode="modulate" z="2">
        <color_whole_quad r="1" g="2" b="3" a="4"/>
      </plane>
    </background></shoebox>)"));
    auto p = planes(box->background);
    // Blend names are matched with case: "Additive" is not recognised, so the first plane keeps
    // alpha blending.
    ASSERT_EQ(p.size(), 3u);

    // Only the top-right corner given: the others white, vertex colours on.
    EXPECT_EQ(p[0]->getBlendMode(), renderer::BLEND_ALPHA);
    EXPECT_FLOAT_EQ(p[0]->getRotation(), 30.0f); // a bad position does not cost the rotation
    EXPECT_TRUE(p[0]->getQuad().hasColor());
    // Corner 1 is the top-right one named in the XML.
    EXPECT_EQ(p[0]->getCornerColor(1), ColorRGBA(10, 20, 30, 255));
    for (s32 corner : {0, 2, 3}) EXPECT_EQ(p[0]->getCornerColor(corner), ColorRGBA(255, 255, 255, 255));

    // A whole-quad colour that does not parse: no colours, corners not read.
    EXPECT_EQ(p[1]->getBlendMode(), renderer::BLEND_ADDITIVE);
    // The whole-quad colour fails on r 300, above the 255 a channel holds.
    EXPECT_FALSE(p[1]->getQuad().hasColor());

    // Lower-case "modulate" is recognised, and a whole-quad colour with alpha 4 sets all four
    // corners.
    EXPECT_EQ(p[2]->getBlendMode(), renderer::BLEND_MODULATE);
    for (s32 corner = 0; corner < 4; ++corner) EXPECT_EQ(p[2]->getCornerColor(corner), ColorRGBA(1, 2, 3, 4));

    // 64 texture pixels a second on a 256-pixel texture: a quarter a second.
    box->update(1.0f);
    // The texture matrix's translation row holds the scroll: 64 / 256 = 0.25 after one second.
    EXPECT_NEAR(p[1]->getTextureMatrix().m[3][0], 0.25f, 1e-5f);
}

// Cases: an empty file, an unclosed plane element, a root whose name differs only in case, another
// root name, and bytes that are not XML. Each must fail, leave both scenes empty, and leave update
// and renderBackground callable.
TEST_F(ShoeboxTest, MissingOrDamagedFilesLeaveNoScenery) {
    const std::string cases[] = {
        "",
        "<shoebox><background><plane texture=\"scenery/wide.png\"></background></shoebox>",
        "<Shoebox><background><plane texture=\"scenery/wide.png\"/></background></Shoebox>",
        "<scenery/>",
        "\x01\x02 not xml",
    };
    for (const std::string& xml : cases) {
        EXPECT_FALSE(load(xml)) << xml;
        EXPECT_EQ(box->background->size() + box->foreground->size(), 0u) << xml;
        box->update(0.1f);
        box->renderBackground();
    }
    // A name with no file behind it fails, and so does a null root.
    box = std::make_unique<Shoebox>();
    EXPECT_FALSE(box->load("maps/none_shoebox.xml", 640, 480, 1.0f));
    EXPECT_FALSE(box->loadFromXML(nullptr, 640, 480));
}

// Names that leave the data folder are dropped: parent steps with either slash and absolute paths,
// for textures and triggers alike. A trigger file that is absent is dropped as well, while a plane
// whose texture is absent is kept.
TEST_F(ShoeboxTest, NamesOutsideTheDataFolderAreLeftOut) {
    // A file exists where "../secret.png" would reach from "textures/", so the plane is refused
    // for its name and not for a missing file.
    files->addFile("textures/../secret.png", renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
    ASSERT_TRUE(load(R"(<shoebox><background>
      <plane texture="../secret.png"/>
      <plane texture="/etc/passwd"/>
      <plane texture="scenery\..\..\secret.png"/>
      <particle effect_file="../particles/scenery/leaves.trigger"/>
      <particle effect_file="/fx/particles/scenery/leaves.trigger"/>
      <particle effect_file="scenery/missing.trigger"/>
      <plane texture="scenery/missing.png" z="1"/>
    </background></shoebox>)"));
    // Only the plane whose texture is merely missing stays, with the default texture.
    auto p = planes(box->background);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->getTexture(), renderer::Texture::getDefaultTexture());
    EXPECT_TRUE(box->particles.empty());
    EXPECT_TRUE(manager->getTriggers().empty());
    // addParticle applies the same name check.
    box->addParticle("../scenery/leaves.trigger", {});
    EXPECT_TRUE(box->particles.empty());
}

TEST_F(ShoeboxTest, ClearAndAddedEffects) {
    ASSERT_TRUE(load(R"(<shoebox><foreground><plane texture="scenery/small.png"/>
      <particle effect_file="scenery/leaves.trigger"/></foreground></shoebox>)"));
    // The hand-added effect's emitter sits exactly at the given position, with no level offset or
    // flip. This makes three foreground nodes: the plane, the file's emitter and this one.
    box->addParticle("scenery/leaves.trigger", {320, -20, 50});
    ASSERT_EQ(box->particles.size(), 2u);
    EXPECT_EQ(box->particles[1]->getEmitters()[0]->getWorldPosition(), Vector3(320, -20, 50));
    EXPECT_EQ(box->foreground->size(), 3u);
    // clear() empties the scenes, removes every trigger from the manager and leaves the Shoebox
    // able to load again.
    box->clear();
    EXPECT_EQ(box->foreground->size(), 0u);
    EXPECT_TRUE(manager->getTriggers().empty());
    // Reusable after clearing.
    qx::xml::XmlDocument doc("maps/test_shoebox.xml", qx::fs::DATA_FILE_SYSTEM);
    // Loading the same file from its XML root gives back only the file's one effect; the one added
    // by hand is gone.
    EXPECT_TRUE(box->loadFromXML(doc.getRoot(), 100, 100));
    EXPECT_EQ(box->particles.size(), 1u);
}

} // namespace
