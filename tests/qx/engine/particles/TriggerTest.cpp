// Loading triggers from both file forms, scaling, parents, scenes, and the
// files that must not load or must not cost more than they hold.
#include "ParticleFixture.h"

#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "tests/support/ByteWriter.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include "tests/support/Files.h"

using namespace qx;
using namespace qx::engine::particles;
using namespace qx::engine::particles::testing;
using qx::engine::scene2d::PlaneScene;
using qx::engine::scene2d::WorldScene;

namespace {

// A block with maxParticles 0 makes no emitter, so mixed keeps only its middle block.
TEST_F(ParticleTest, BlocksWithoutCapacityMakeNoEmitter) {
    EmitterSettings none = still(0, EmitterSettings::BURST, 1.0f);
    addTrigger("fx/mixed.trigger", "mixed", -1, {none, still(5, EmitterSettings::BURST, 1.0f), none});
    addTrigger("fx/empty.trigger", "empty", -1, {none, none});

    ParticleTrigger* mixed = manager->createTrigger("fx/mixed.trigger", nullptr, 1.0f, 1, -1);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->getEmitters().size(), 1u);

    // A file whose every block is skipped still loads, giving a trigger with no emitters.
    ParticleTrigger* empty = manager->createTrigger("fx/empty.trigger", nullptr, 1.0f, 1, -1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->getEmitters().empty());
    EXPECT_FALSE(empty->isActive());  // made inactive
    // Start makes the empty trigger active. Its first update then finds no emitter running and
    // turns it inactive again.
    empty->trigger(TriggerType_Start);
    EXPECT_TRUE(empty->isActive());
    empty->update(0.1f);
    EXPECT_FALSE(empty->isActive());
}

// Scale and render group are applied once, when the trigger is created.
TEST_F(ParticleTest, ScaleAndRenderGroupApplyAtLoad) {
    EmitterSettings s = still(5, EmitterSettings::BURST, 1.0f);
    s.sizeMinStart = 16.0f;
    s.sizeMaxStart = 32.0f;
    s.offset = {10.0f, 5.0f, 0.0f};
    s.emissionShape = EmitterSettings::CIRCLE;
    s.emissionRadius = 10.0f;
    s.renderGroup = 2;
    addTrigger("fx/scaled.trigger", "scaled", -1, {s});

    struct Case {
        s32 renderGroup, expected;
    } cases[] = {{3, 3}, {-1, 2}};
    for (const Case& c : cases) {
        ParticleTrigger* t = manager->createTrigger("fx/scaled.trigger", nullptr, 2.0f, 1, c.renderGroup);
        ASSERT_TRUE(t);
        const EmitterSettings& got = t->getEmitters()[0]->getSettings();
        EXPECT_FLOAT_EQ(got.sizeMinStart, 4.0f);
        EXPECT_FLOAT_EQ(got.sizeMaxStart, 8.0f);
        EXPECT_EQ(got.offset, math::Vector3(20.0f, 10.0f, 0.0f));
        EXPECT_FLOAT_EQ(got.emissionRadius, 10.0f);
        EXPECT_EQ(got.renderGroup, c.expected);
    }
}

// deriveTextureNames takes the file name without its extension as the name. It turns the folders
// into a dot-separated namespace under textures. Backslashes count as separators, a "." segment is
// dropped, and a bare name gets plain textures.
TEST_F(ParticleTest, TextureNamesComeFromTheTextureFile) {
    struct Case {
        const char* file;
        const char* name;
        const char* space;
    } cases[] = {
        {"fx/smoke.png", "smoke", "textures.fx"},
        {"fx\\deep/./spark.tga", "spark", "textures.fx.deep"},
        {"plain", "plain", "textures"},
    };
    for (const Case& c : cases) {
        EmitterSettings s;
        s.textureFile = c.file;
        deriveTextureNames(s, fs::DATA_FILE_SYSTEM);
        EXPECT_EQ(s.textureName, c.name) << c.file;
        EXPECT_EQ(s.textureNamespace, c.space) << c.file;
    }
}

// Each update, the emitter origin takes the parent's x and y while z stays 0, even though the
// parent sits at z 7.
TEST_F(ParticleTest, ATriggerFollowsItsMovingParentInXAndY) {
    EmitterSettings s = still(50, EmitterSettings::CONTINUOUS, 4.0f);
    addTrigger("fx/trail.trigger", "trail", -1, {s});
    MovingObject parent;
    ParticleTrigger* t = manager->createTrigger("fx/trail.trigger", &parent, 1.0f, 1, -1);
    ASSERT_TRUE(t);
    t->trigger(TriggerType_Start);
    for (s32 i = 0; i < 4; ++i) {
        parent.at = {10.0f * f32(i), -5.0f * f32(i), 7.0f};
        // Emitting 4 per second over 0.25 s gives one particle per update, born at that step's
        // origin.
        manager->update(0.25f, 1);
        EXPECT_EQ(t->getEmitters()[0]->getOrigin(), math::Vector3(10.0f * f32(i), -5.0f * f32(i), 0.0f));
    }
    // Each particle stays where it was born.
    const ParticleEmitter& e = *t->getEmitters()[0];
    ASSERT_EQ(e.getParticleCount(), 4);
    // Index 0 holds x 30, from the last step, and index 3 holds x 0, from the first. So the list
    // runs newest first, and no particle moved with the parent.
    EXPECT_FLOAT_EQ(e.getParticle(0).position.x, 30.0f);
    EXPECT_FLOAT_EQ(e.getParticle(3).position.x, 0.0f);
}

// A burst trigger goes inactive on its own once its particles die. A continuous one stays active
// until it is stopped and its last particles expire.
TEST_F(ParticleTest, OneShotTurnsInactiveWhenDoneAndALoopRunsUntilStopped) {
    EmitterSettings burst = still(10, EmitterSettings::BURST, 3.0f);
    // A 3-particle burst living 0.5 s is long gone by the end of eight 0.25 s steps, which span 2
    // s.
    burst.lifeMin = burst.lifeMax = 0.5f;
    EmitterSettings loop = still(10, EmitterSettings::CONTINUOUS, 4.0f);
    loop.lifeMin = loop.lifeMax = 0.6f;  // two live at a time
    addTrigger("fx/burst.trigger", "burst", -1, {burst});
    addTrigger("fx/loop.trigger", "loop", -1, {loop});
    ParticleTrigger* once = manager->createTrigger("fx/burst.trigger", nullptr, 1.0f, 1, -1);
    ParticleTrigger* looping = manager->createTrigger("fx/loop.trigger", nullptr, 1.0f, 1, -1);
    ASSERT_TRUE(once && looping);
    manager->startTriggers(1);
    for (s32 i = 0; i < 8; ++i)
        manager->update(0.25f, 1);
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(looping->isActive());

    // Stop only ends emission. The trigger stays active while any of its particles are alive.
    manager->trigger("loop", TriggerType_Stop);
    EXPECT_TRUE(looping->isActive());
    manager->update(0.25f, 1);
    EXPECT_TRUE(looping->isActive());  // its last particles still live
    EXPECT_GT(looping->getEmitters()[0]->getParticleCount(), 0);
    manager->update(0.25f, 1);
    EXPECT_EQ(looping->getEmitters()[0]->getParticleCount(), 0);
    // Inactivity follows the particle count reaching zero, not the stop call itself.
    EXPECT_FALSE(looping->isActive());
}

// A trigger created in a scene adds each emitter to the scene as a node. Each node sorts by the
// trigger's depth among the scene's other nodes.
TEST_F(ParticleTest, SceneTriggerSortsItsEmittersAmongTheSceneNodesByDepth) {
    addTrigger("fx/ambient.trigger", "ambient", -1,
               {still(10, EmitterSettings::CONTINUOUS, 4.0f), still(10, EmitterSettings::CONTINUOUS, 4.0f)});
    WorldScene scene;
    auto plane = [&](f32 depth) {
        auto p = std::make_unique<PlaneScene>(8, 8, nullptr, math::Vector3(0, 0, depth), 0, 0, 0, 0, 0, false);
        scene.add(p.get());
        return p;
    };
    auto back = plane(1.0f), front = plane(3.0f);
    // A trigger created this way is driven by scene.update, not by the manager's update.
    ParticleTrigger* t = manager->createTriggerInScene("fx/ambient.trigger", &scene, 1.0f, 1, -1);
    ASSERT_TRUE(t);
    t->setDepth(2.0f);
    t->trigger(TriggerType_Start);
    std::vector<f32> depths;
    for (auto* n : scene.getNodes())
        depths.push_back(n->getSortDepth());
    // Both emitters take depth 2 and sort between the planes at 1 and 3.
    EXPECT_EQ(depths, (std::vector<f32>{1.0f, 2.0f, 2.0f, 3.0f}));

    // The scene drives it: the manager's update leaves it alone.
    manager->update(0.5f, 1);
    EXPECT_EQ(t->getEmitters()[0]->getParticleCount(), 0);
    // Once the scene drives it, 4 per second over 0.5 s gives 2 particles.
    scene.update(0.5f);
    EXPECT_EQ(t->getEmitters()[0]->getParticleCount(), 2);
    // Changing the depth re-sorts the nodes: at 4 the emitters move past the front plane to the
    // end.
    t->setDepth(4.0f);
    EXPECT_EQ(scene.getNodes().back()->getSortDepth(), 4.0f);

    // A second start adds the emitters again; a kill takes every occurrence out.
    t->trigger(TriggerType_Start);
    // Two planes plus two emitters added twice: 2 + 2 + 2 = 6 nodes.
    EXPECT_EQ(scene.size(), 6u);
    t->trigger(TriggerType_Kill);
    // Kill removes both occurrences of each emitter, leaving the 2 planes.
    EXPECT_EQ(scene.size(), 2u);
}

// Whichever of trigger and scene is deleted first, the survivor holds no pointer to what went.
TEST_F(ParticleTest, ADeletedTriggerLeavesNothingBehindInItsScene) {
    addTrigger("fx/ambient.trigger", "ambient", -1, {still(10, EmitterSettings::CONTINUOUS, 4.0f)});
    {
        WorldScene scene;
        ParticleTrigger* t = manager->createTriggerInScene("fx/ambient.trigger", &scene, 1.0f, 1, -1);
        t->trigger(TriggerType_Start);
        // Removing the trigger takes its emitter out of the scene, so the update and render that
        // follow run on an empty scene.
        manager->removeTrigger(t);
        EXPECT_EQ(scene.size(), 0u);
        scene.update(0.1f);
        scene.render();
    }
    {
        // The scene deletes its nodes first: the trigger forgets those emitters.
        WorldScene scene;
        ParticleTrigger* t = manager->createTriggerInScene("fx/ambient.trigger", &scene, 1.0f, 1, -1);
        t->trigger(TriggerType_Start);
        scene.destroyAll();
        EXPECT_TRUE(t->getEmitters().empty());
        // Removing the trigger now must not reach the emitters the scene already deleted.
        manager->removeTrigger(t);
    }
    {
        // The scene goes away before the trigger.
        auto scene = std::make_unique<WorldScene>();
        ParticleTrigger* t = manager->createTriggerInScene("fx/ambient.trigger", scene.get(), 1.0f, 1, -1);
        t->trigger(TriggerType_Start);
        // Destroying the scene clears each emitter's scene pointer. reset then deletes the trigger
        // without touching the scene.
        scene.reset();
        EXPECT_EQ(t->getEmitters()[0]->getScene(), nullptr);
        manager->reset();
    }
}

// Texture names and trigger paths that climb above the data folder are refused, and so are paths
// that start with a slash, a backslash or a drive letter, and an empty name. createTrigger returns
// null for each.
TEST_F(ParticleTest, NamesThatLeaveTheDataFolderDoNotLoad) {
    const char* textures[] = {"../secret.png", "fx/../../secret.png", "/etc/secret.png", "\\\\host\\x.png",
                              "C:\\x.png", ""};
    for (const char* texture : textures) {
        EmitterSettings s = still(5, EmitterSettings::BURST, 1.0f);
        s.textureFile = texture;
        // Each round rewrites the same trigger file, so every case loads with its own texture
        // name.
        addTrigger("fx/bad.trigger", "bad", -1, {s});
        EXPECT_FALSE(manager->createTrigger("fx/bad.trigger", nullptr, 1.0f, 1, -1)) << texture;
    }
    // x.trigger really exists at the root. The refusals below therefore come from the path alone,
    // not from a missing file.
    files->addFile("x.trigger", files->contents("fx/bad.trigger"));
    EXPECT_FALSE(manager->createTrigger("fx/../x.trigger", nullptr, 1.0f, 1, -1));
    EXPECT_FALSE(manager->createTrigger("/x.trigger", nullptr, 1.0f, 1, -1));
    EXPECT_FALSE(manager->createTrigger("fx/missing.trigger", nullptr, 1.0f, 1, -1));
    // No refused or missing file leaves a trigger in the manager's list.
    EXPECT_TRUE(manager->getTriggers().empty());
}

// A binary file whose fields are stated one by one.
test::ByteWriter header(const std::string& name, s32 budget, s16 emitters) {
    test::ByteWriter w;
    // Header layout: a u16 name length, the name's bytes, an s32 budget, then a u16 emitter count.
    w.u16v(u16(name.size())).text(name).s32v(budget).u16v(u16(emitters));
    return w;
}

// The bytes go through the binary reader on a separate in-memory file system. The reader must
// report success even for input that ends early.
TriggerData readBinary(const std::string& bytes) {
    auto files = fs::MemoryFileSystem::create(fs::MemoryFileSystem::TEST_ID);
    files->addFile("t", bytes);
    TriggerData data;
    EXPECT_TRUE(readTriggerBinaryFile("t", fs::MemoryFileSystem::TEST_ID, data));
    return data;
}

// Lengths and counts that claim more than the file holds, or read as negative, stop the reading
// without failing. Whatever was read before that point is kept.
TEST_F(ParticleTest, CountsAndLengthsBeyondTheFileEndTheReading) {
    struct Case {
        const char* what;
        test::ByteWriter bytes;
        std::string eventName;
        size_t emitters;
    } cases[] = {
        {"name longer than the file", test::ByteWriter().u16v(30000).text("abc"), "", 0},
        {"negative name length", test::ByteWriter().u16v(u16(-5)).s32v(-1).u16v(0), "", 0},
        {"emitter count beyond the file", header("e", -1, 30000).u16v(7), "e", 1},
        {"negative emitter count", header("e", -1, -3).u16v(7), "e", 0},
        {"animation count beyond the file",
         header("e", -1, 1).u16v(9).f32v(0).f32v(0).u16v(0).u16v(2).text("ab").u16v(0).u16v(30000).zeros(20), "e",
         1},
    };
    // A name length of 30000 over 3 bytes leaves the name empty. An emitter count of 30000
    // followed by a single field still yields one emitter, while a count of -3 yields none.
    for (Case& c : cases) {
        const TriggerData data = readBinary(c.bytes.bytes);
        EXPECT_EQ(data.eventName, c.eventName) << c.what;
        EXPECT_EQ(data.settings.size(), c.emitters) << c.what;
        for (const EmitterSettings& s : data.settings)
            EXPECT_LE(s.animations.size(), 2u) << c.what;
    }
}

// A block whose colour flag is 0 holds no colour fields, so the next block must start right after
// that flag.
TEST_F(ParticleTest, ABlockWithoutColourHoldsNoColourFields) {
    // Two blocks; the first stops after its colour flag, the second follows at once.
    auto block = [](s16 maxParticles, f32 lifeMax) {
        test::ByteWriter w;
        w.u16v(u16(maxParticles)).f32v(1).f32v(2).u16v(u16(-1)).u16v(6).text("fx/dot").u16v(0).u16v(0);
        w.u8v(1).f32v(3).f32v(4);   // rectangle, half width and height
        w.zeros(16).u8v(0);         // forces, blend
        w.f32v(0).f32v(0).f32v(5);  // pre-generation, particles
        w.u8v(1).f32v(0).zeros(16); // continuous, lifetime, velocities
        w.f32v(1).f32v(lifeMax).zeros(48).u16v(0).u16v(0).u8v(0);
        return w;
    };
    // If colour fields were read anyway, the second block's maxParticles 4 and lifeMax 6 would
    // come from the wrong bytes.
    const TriggerData data = readBinary(header("two", 40, 2).append(block(3, 2.0f)).append(block(4, 6.0f)).bytes);
    ASSERT_EQ(data.settings.size(), 2u);
    EXPECT_EQ(data.budget, 40);
    EXPECT_EQ(data.settings[1].maxParticles, 4);
    EXPECT_FLOAT_EQ(data.settings[1].lifeMax, 6.0f);
    // The rectangle's half width of 3 becomes rectMinX -3.
    EXPECT_FLOAT_EQ(data.settings[1].rectMinX, -3.0f);
    EXPECT_EQ(data.settings[1].textureFile, "fx/dot");
}

// Each sample is compiled, dumped to XML and compiled again with the triggertool binary. Both
// compiled files must match byte for byte and read back to the same data as the XML source.
TEST_F(ParticleTest, SampleEffectsReadTheSameInBothFormsAndThroughTheTool) {
    const std::string tool = std::string(QX_BINARY_DIR) + "/bin/triggertool";
    for (const char* texture : {"fx/spark.png", "fx/motes.png"})
        files->addFile(std::string("textures/") + texture,
                       qx::test::readFileBytes(std::string(QX_SOURCE_DIR) + "/data/textures/" + texture));
    for (const char* name : {"burst", "trail", "ambient"}) {
        const std::string source = std::string(QX_SOURCE_DIR) + "/data/fx/particles/samples/" + name + ".trigger.xml";
        files->addFile("xml", qx::test::readFileBytes(source));
        TriggerData fromXml;
        ASSERT_TRUE(readTriggerXmlFile("xml", fs::DATA_FILE_SYSTEM, fromXml)) << name;
        EXPECT_FALSE(fromXml.eventName.empty());
        EXPECT_FALSE(fromXml.settings.empty());

        // XML -> binary -> XML -> binary through the tool: the same settings and bytes.
        const std::string dir = ::testing::TempDir();
        // The compiled files and the dumped XML go in the test temp folder, named after the
        // sample.
        const std::string bin1 = dir + name + "1.trigger", xml = dir + name + ".xml", bin2 = dir + name + "2.trigger";
        ASSERT_EQ(std::system((tool + " compile " + source + " " + bin1).c_str()), 0);
        ASSERT_EQ(std::system((tool + " dump " + bin1 + " " + xml + " 2>/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((tool + " compile " + xml + " " + bin2).c_str()), 0);
        const std::string bytes = qx::test::readFileBytes(bin1);
        EXPECT_EQ(bytes, qx::test::readFileBytes(bin2)) << name;
        files->addFile("bin", bytes);
        TriggerData fromBinary;
        ASSERT_TRUE(readTriggerBinaryFile("bin", fs::DATA_FILE_SYSTEM, fromBinary));
        EXPECT_EQ(fromBinary, fromXml) << name;

        // And a manager loads both forms to the same emitters.
        files->addFile(std::string("fx/") + name + ".trigger", bytes);
        files->addFile(std::string("fx/") + name + ".xml", qx::test::readFileBytes(source));
        // The manager loads the binary copy, while b loads the XML directly. Their emitters must
        // hold equal settings, index by index.
        ParticleTrigger* a = manager->createTrigger(std::string("fx/") + name + ".trigger", nullptr, 1.0f, 1, -1);
        ParticleTrigger b(static_cast<const WorldObject*>(nullptr), 1);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b.loadFromXML(std::string("fx/") + name + ".xml", -1));
        ASSERT_EQ(a->getEmitters().size(), b.getEmitters().size());
        for (size_t i = 0; i < a->getEmitters().size(); ++i)
            EXPECT_EQ(a->getEmitters()[i]->getSettings(), b.getEmitters()[i]->getSettings()) << name << " " << i;
        std::remove(bin1.c_str());
        std::remove(bin2.c_str());
        std::remove(xml.c_str());
    }
}

// The XML form negates y, turns frames per second into seconds per frame, reads blend modes by
// name, and maps an unknown animation type to loop.
TEST_F(ParticleTest, XmlFormMapsYFramesPerSecondAndBlendModes) {
    files->addFile("fx/x.xml", R"(<ParticleTrigger>
  <Texture filename="ignored.png"/>
  <GameEvent name="x" max_particles="-1"/>
  <ParticleEmitter max_particles="4" x="3" y="5">
    <Texture filename="fx/dot.png"/>
    <FrameAnimations framesize="0"><Animation start="1" end="2" fps="4" type="once"/>
      <Animation start="1" end="2" fps="0" type="?"/></FrameAnimations>
    <BlendMode type="add"/>
    <EmissionCircle radius="2"/>
  </ParticleEmitter>
  <ParticleEmitter max_particles="2"/>
  <Fade in="1" out="1"/>
</ParticleTrigger>)");
    TriggerData d;
    ASSERT_TRUE(readTriggerXmlFile("fx/x.xml", fs::DATA_FILE_SYSTEM, d));
    EXPECT_EQ(d.budget, -1);
    ASSERT_EQ(d.settings.size(), 2u);
    const EmitterSettings& s = d.settings[0];
    // y="5" becomes -5 in the offset.
    EXPECT_EQ(s.offset, math::Vector3(3.0f, -5.0f, 0.0f));
    // fps 4 becomes 0.25 s per frame. fps 0 gives 0 instead of a division by zero, and type "?"
    // becomes LOOP.
    EXPECT_EQ(s.animations, (std::vector<FrameAnimation>{{1, 2, 0.25f, FrameAnimation::ONCE},
                                                         {1, 2, 0.0f, FrameAnimation::LOOP}}));
    // Blend mode "add" is stored as 1.
    EXPECT_EQ(s.blendMode, 1);
    EXPECT_EQ(s.emissionShape, EmitterSettings::CIRCLE);
    EXPECT_EQ(d.settings[1].fadeIn, 0.0f);  // after the last emitter: ignored

    // Without an event name the XML form does not load.
    files->addFile("fx/nameless.xml", "<ParticleTrigger><ParticleEmitter max_particles=\"1\"/></ParticleTrigger>");
    ParticleTrigger t(static_cast<const WorldObject*>(nullptr), 1);
    // loadFromXML refuses a file with no GameEvent name and a file that does not exist alike.
    EXPECT_FALSE(t.loadFromXML("fx/nameless.xml", -1));
    EXPECT_FALSE(t.loadFromXML("fx/missing.xml", -1));
}

} // namespace
