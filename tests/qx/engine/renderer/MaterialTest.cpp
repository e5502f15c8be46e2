// Materials: records read through the material cache, texture matrices and
// what apply sends to the device.
#include "ImageFixtures.h"
#include "RendererFixture.h"

#include "qx/engine/renderer/Material.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/math/Math3D.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
using qx::test::ByteWriter;
namespace gfx = platform::gfx;

namespace {

// One stage as materialRecord writes it; in the first test address value 0 comes back as clamp and
// 1 as mirror, and the blend value picks the stage's colour and alpha operations.
struct StageRecord {
    AssetID texture;
    u32 addressU = 2, addressV = 2;
    u32 texCoordIndex = 0, matrixIndex = 0, blend = 0;
};

struct CurveKeys {
    f32 def = 0;
};

// A ".ema" resource: header, name, stages, colours, matrices, controllers, blend.
ByteWriter materialRecord(const std::vector<StageRecord>& stages, const std::vector<std::array<f32, 5>>& matrices,
                          const std::vector<std::pair<u32, f32>>& controllers, u32 flags = 0) {
    ByteWriter w;
    // A zeroed resource header, then the name "mat1" after a 16-bit value equal to its four
    // characters, then the stage count; each stage takes 36 bytes: two hashes, two address modes,
    // eight zero bytes and three indices.
    w.zeros(RESOURCE_HEADER_SIZE).u16v(4).text("mat1").u32v(u32(stages.size()));
    for (const auto& s : stages)
        w.u32v(s.texture.nameHash).u32v(s.texture.namespaceHash).u32v(s.addressU).u32v(s.addressV).zeros(8)
            .u32v(s.texCoordIndex).u32v(s.matrixIndex).u32v(s.blend);
    // Colours are four bytes, red first: the first test reads ambient red back as 10 / 255.
    w.u8v(10).u8v(20).u8v(30).u8v(40);     // ambient
    w.u8v(255).u8v(0).u8v(0).u8v(255);     // diffuse
    w.zeros(4).u8v(0).u8v(0).u8v(255).u8v(255);  // spare, specular
    // Specular power 8 and fog id 3, which the first test reads back, then a signed -1 and the
    // flags.
    w.f32v(8.0f).s32v(3).s32v(-1).u32v(flags);
    w.u32v(u32(matrices.size()));
    for (const auto& m : matrices)
        for (f32 v : m) w.f32v(v);
    w.u32v(u32(controllers.size()));
    // A controller is its index, followed by five channels only when that index names a written
    // matrix: channels 0 and 1 hold 1, channel 2 the rotation, 3 and 4 zero, each as a zero word,
    // the value and a zero word. An index of 5 with two matrices therefore writes just four bytes.
    for (const auto& [index, rotation] : controllers) {
        w.u32v(index);
        if (index < matrices.size())
            for (int c = 0; c < 5; ++c) w.u32v(0).f32v(c == 2 ? rotation : (c < 2 ? 1.0f : 0.0f)).s32v(0);
    }
    // Blend source 1 and destination 5, checked as blendSource and blendDestination.
    w.s32v(1).s32v(5);
    return w;
}

class MaterialTest : public RendererTest {
protected:
    // Only the in-memory data file system is made here; each test calls start itself to choose its
    // size and back end.
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }
    // The renderer is torn down first; the used-stage count is static, so it is zeroed before the
    // next test counts stages again.
    void TearDown() override {
        RendererTest::TearDown();
        Material::resetUsedStageCount();
        files.reset();
    }
    // Stores the record under the file name FileUtils gives the id as a material, which is where
    // MaterialCache::get reads it from.
    void add(const AssetID& id, const ByteWriter& w) {
        files->addFile(FileUtils::getInstance()->getFileName(id, FileType::Material), w.bytes);
    }
    void applyOn(Material& m) {
        scene::RenderContext context;
        m.apply(context);
    }
    std::shared_ptr<fs::MemoryFileSystem> files;
};

TEST_F(MaterialTest, BlendValuesBecomeStageOperations) {
    start(32, 32);
    const AssetID texId("stone", "tex");
    // The texture file is a zeroed resource header followed by a 1 x 1 white PNG.
    files->addFile(FileUtils::getInstance()->getFileName(texId, FileType::Texture),
                   std::string(RESOURCE_HEADER_SIZE, '\0') + pngBytes(1, 1, {0xFFFFFFFFu}));
    // Blend values 3, 2, 7 and 1 on the four stages; the second stage has an empty id and address
    // modes 2, 2.
    add(AssetID("m", "mat"), materialRecord({{texId, 0, 1, 0, 0, 3}, {{}, 2, 2, 1, 0, 2}, {texId, 0, 1, 0, 0, 7},
                                             {texId, 0, 1, 0, 0, 1}},
                                            {}, {}));
    MaterialPtr m = MaterialCache::get("m", "mat", false, 0);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->stages.size(), 4u);
    // Expected operations per stage: blend 3 adds both, 2 blends colour by texture alpha and adds
    // alpha, 7 modulates both, and 1 doubles the colour modulation.
    const std::pair<u32, u32> ops[] = {{gfx::OpAdd, gfx::OpAdd},
                                       {Material::OP_BLEND_TEXTURE_ALPHA, gfx::OpAdd},
                                       {gfx::OpModulate, gfx::OpModulate},
                                       {gfx::OpModulate2x, gfx::OpModulate}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m->stages[i].colorOp, ops[i].first) << i;
        EXPECT_EQ(m->stages[i].alphaOp, ops[i].second) << i;
    }
    ASSERT_TRUE(m->textures[0]);
    EXPECT_FALSE(m->textures[1]);  // identifier 0, 0
    EXPECT_EQ(m->textures[0]->getAddressU(), u32(gfx::AddressClamp));
    EXPECT_EQ(m->textures[0]->getAddressV(), u32(gfx::AddressMirror));
    EXPECT_EQ(m->diffuse, ColorRGBA(255, 0, 0, 255));
    EXPECT_EQ(m->deviceMaterial.ambient.r, 10.0f / 255.0f);
    EXPECT_EQ(m->power, 8.0f);
    EXPECT_EQ(m->fogId, 3);
    EXPECT_EQ(m->blendSource, 1);
    EXPECT_EQ(m->blendDestination, 5);
}

TEST_F(MaterialTest, ShortAndCorruptRecordsFail) {
    start(32, 32);
    ByteWriter good = materialRecord({}, {{1, 1, 0, 0, 0}}, {{0, 45.0f}});
    // Cuts three bytes past the header, inside the name, and one byte short of the end, inside the
    // blend destination.
    for (size_t cut : {size_t(RESOURCE_HEADER_SIZE + 3), good.size() - 1}) {
        ByteWriter w;
        w.bytes = good.bytes.substr(0, cut);
        add(AssetID("cut" + std::to_string(cut), "mat"), w);
        EXPECT_FALSE(MaterialCache::get("cut" + std::to_string(cut), "mat", false, 0)) << cut;
    }
    // A texture count far beyond the file fails before allocating anything.
    ByteWriter huge;
    // An empty name, then a count of 0x10000000 stages: at 36 bytes each that claims about 9.7 GB
    // where only 64 bytes follow.
    huge.zeros(RESOURCE_HEADER_SIZE).u16v(0).u32v(0x10000000u).zeros(64);
    add(AssetID("huge", "mat"), huge);
    EXPECT_FALSE(MaterialCache::get("huge", "mat", false, 0));
    // A controller naming a matrix the material lacks reads only its index.
    add(AssetID("ok", "mat"), materialRecord({}, {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}, {{5, 0.0f}, {1, 90.0f}}));
    // The first controller names matrix 5 and so attaches to nothing; the second drives matrix 1.
    MaterialPtr m = MaterialCache::get("ok", "mat", false, 0);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->textureMatrices[0].controller);
    EXPECT_TRUE(m->textureMatrices[1].controller);
}

TEST_F(MaterialTest, TextureMatricesAndControllersReachTheStages) {
    start(32, 32);
    auto tex = Texture::createBlank(2, 2);
    Material m(AssetID(), 0);
    m.setTexture(tex, 0);
    // Scale 1, 1 with rotation 90 gives m[0][1] of -1 in what apply sends for stage 0.
    m.setTextureMatrix(Material::createTextureMatrix(1, 1, 90, 0, 0), 0);
    EXPECT_EQ(m.textureMatrices.size(), 1u);
    // Index 3 lies beyond the one matrix, so the list neither grows nor changes.
    m.setTextureMatrix(math::Matrix44(), 3);  // not there: nothing
    EXPECT_EQ(m.textureMatrices.size(), 1u);
    // Out-of-range indices, high or negative, return the same fallback matrix.
    EXPECT_EQ(&m.getTextureMatrix(7), &m.getTextureMatrix(-1));
    applyOn(m);
    const gfx::Matrix& sent = device->getTransform(gfx::textureTransform(0));
    EXPECT_NEAR(sent.m[0][1], -1.0f, 1e-6f);
    EXPECT_EQ(device->getTexture(0), tex->getDeviceTexture());

    // A stage whose matrix index is out of range (a corrupt file) gets the identity.
    m.stages[0].matrixIndex = 9;
    applyOn(m);
    EXPECT_EQ(device->getTransform(gfx::textureTransform(0)), gfx::Matrix());

    // Controllers drive their matrix at the context's time, translation copied for 2D sets.
    add(AssetID("anim", "mat"), materialRecord({{{}, 2, 2, 0, 0, 0}}, {{1, 1, 0, 0, 0}}, {{0, 90.0f}}));
    MaterialPtr animated = MaterialCache::get("anim", "mat", false, 0);
    ASSERT_TRUE(animated);
    applyOn(*animated);
    const gfx::Matrix& turned = device->getTransform(gfx::textureTransform(0));
    EXPECT_NEAR(turned.m[1][0], 1.0f, 1e-6f);
    EXPECT_EQ(turned.m[2][1], turned.m[3][1]);
    EXPECT_FALSE(device->getTexture(0));  // its only stage has no texture
}

TEST_F(MaterialTest, StagesBeyondTheMaterialAreDisabled) {
    start(32, 32);
    auto tex = Texture::createBlank(2, 2);
    Material four(AssetID(), 0), two(AssetID(), 0);
    for (u32 i = 0; i < 4; ++i) four.setTexture(tex, i);
    // Setting only stage 1 grows the stages to two, leaving stage 0 default and giving stage 1
    // modulate for colour and alpha.
    two.setTexture(tex, 1);
    EXPECT_EQ(two.stages[0], Material::TextureStage{});
    EXPECT_EQ(two.stages[1], (Material::TextureStage{0, 0, gfx::OpModulate, gfx::OpModulate}));
    EXPECT_FALSE(two.getTexture(0));
    EXPECT_FALSE(two.getTexture(5));

    applyOn(four);
    EXPECT_EQ(device->getTextureStageState(3, gfx::StageState::ColorOp), u32(gfx::OpModulate));
    device->resetStateWrites();
    applyOn(two);
    // Stages 2 and 3, left on by the four-stage material, are disabled when the two-stage one
    // applies, and the used count drops to 2.
    EXPECT_EQ(device->getTextureStageState(2, gfx::StageState::ColorOp), u32(gfx::OpDisable));
    EXPECT_EQ(device->getTextureStageState(3, gfx::StageState::AlphaOp), u32(gfx::OpDisable));
    EXPECT_EQ(Material::getUsedStageCount(), 2u);
    applyOn(four);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(device->getTextureStageState(i, gfx::StageState::ColorOp), u32(gfx::OpModulate));
    // The blend factors go through the renderer.
    two.blendSource = 1;
    two.blendDestination = 1;
    applyOn(two);
    // Blend value 1 for both factors reaches the device as BlendOne.
    EXPECT_EQ(device->getRenderState(gfx::RenderState::SrcBlend), u32(gfx::BlendOne));
    EXPECT_EQ(device->getRenderState(gfx::RenderState::DestBlend), u32(gfx::BlendOne));
    // Copies share textures; clones are independent records.
    MaterialPtr c = four.clone();
    c->setTexture(nullptr, 0);
    EXPECT_TRUE(four.getTexture(0));
}

} // namespace
