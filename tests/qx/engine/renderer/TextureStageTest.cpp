/*
 * Checks TextureStage value clamping and its argument and operation mappings, TextureStageArray
 * applied through the renderer, texture binding through the stage cache, and HardwareLight colours
 * with LightTable slots, all against the fixture's device. Each test calls start first so textures
 * and lights reach an open device. The checks read stage, sampler, transform and light state back
 * from that device.
 */
#include "RendererFixture.h"

#include "qx/engine/renderer/HardwareLight.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/TextureStage.h"
#include "qx/math/Math3D.h"

using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

TEST_F(RendererTest, StageSettersClampTheirValues) {
    start(32, 32);
    TextureStage s;
    // Colour operation 9 falls back to OP_MODULATE. Argument 8 falls back per slot, to ARG_CURRENT
    // for argument 2 and ARG_TEXTURE for argument 1, while 7 is kept.
    s.setColorOperation(9);
    EXPECT_EQ(s.colorOperation, OP_MODULATE);
    s.setAlphaOperation(5);
    EXPECT_EQ(s.alphaOperation, OP_SUBTRACT);
    s.setColorArgument2(8);
    EXPECT_EQ(s.colorArgument2, ARG_CURRENT);
    s.setColorArgument1(8);
    EXPECT_EQ(s.colorArgument1, ARG_TEXTURE);
    s.setAlphaArgument1(7);
    EXPECT_EQ(s.alphaArgument1, 7);
    // Coordinate indices run from 0 to 7, so 8 becomes 0.
    s.setTexCoordIndex(8);
    EXPECT_EQ(s.texCoordIndex, 0);
    s.setTexCoordIndex(7);
    EXPECT_EQ(s.texCoordIndex, 7);
    EXPECT_EQ(toDeviceArgument(5), u32(gfx::ArgDiffuse | gfx::ArgComplement));
    EXPECT_EQ(toDeviceArgument(7), u32(gfx::ArgConstant | gfx::ArgComplement));
    EXPECT_EQ(toDeviceOperation(4), u32(gfx::OpAdd));
}

TEST_F(RendererTest, StageArrayAppliesUpToTheFirstInactiveStage) {
    start(32, 32);
    auto tex0 = Texture::createBlank(4, 4), tex2 = Texture::createBlank(4, 4);
    TextureStageArray stages;
    ASSERT_EQ(stages.getCount(), 8);
    stages.getStage(0).texture = tex0;
    stages.getStage(0).colorOperation = OP_MODULATE;
    stages.getStage(0).textureMatrix = qx::math::createTranslation(0.5f, 0.25f, 0);
    stages.getStage(0).constantColor = {1, 2, 3, 4};
    stages.getStage(2).texture = tex2;
    stages.getStage(2).colorOperation = OP_ADD;
    // Stage 1 was never set and reports inactive.
    EXPECT_FALSE(stages.isStageActive(1));
    // Stage 1 stays disabled, so stage 2 is never applied.
    renderer->applyTextureStages(stages);
    EXPECT_EQ(renderer->getAppliedStageCount(), 1);
    EXPECT_EQ(device->getTexture(0), tex0->getDeviceTexture());
    EXPECT_EQ(device->getTextureStageState(0, gfx::StageState::ColorOp), u32(gfx::OpModulate));
    // Constant (1, 2, 3, 4) reaches the device as 0x04010203, with the fourth value in the top
    // byte.
    EXPECT_EQ(device->getTextureStageState(0, gfx::StageState::Constant), 0x04010203u);
    const auto& m = device->getTransform(gfx::Transform::Texture0);
    // The texture matrix carries the translation in row 2, not row 3: 0.5 and 0.25 sit at m[2][0]
    // and m[2][1].
    EXPECT_FLOAT_EQ(m.m[2][0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[2][1], 0.25f);
    // Unapplied stages are disabled and use their own index as their coordinate set.
    for (u32 s = 1; s < 8; ++s) {
        EXPECT_EQ(device->getTextureStageState(s, gfx::StageState::ColorOp), u32(gfx::OpDisable));
        EXPECT_EQ(device->getTextureStageState(s, gfx::StageState::TexCoordIndex), s);
    }
    EXPECT_NE(device->getTexture(2), tex2->getDeviceTexture());

    renderer->resetAppliedTextureStages();
    EXPECT_EQ(renderer->getAppliedStageCount(), 0);
    EXPECT_EQ(device->getTextureStageState(0, gfx::StageState::ColorOp), u32(gfx::OpDisable));
    EXPECT_FALSE(isBoundInStageCache(0, tex0.get()));

    // Out of range and texture-less stages are refused.
    EXPECT_FALSE(renderer->applyTextureStage(8, stages.getStage(0), false));
    EXPECT_FALSE(renderer->applyTextureStage(1, stages.getStage(1), false));
    EXPECT_TRUE(renderer->applyTextureStage(1, stages.getStage(1), true));
}

TEST_F(RendererTest, TextureBindsOnlyWhenTheStageChanges) {
    start(32, 32);
    auto a = Texture::createBlank(4, 4);
    // Address modes 0 and 1 give clamp on U and mirror on V; filter (1, 3, 0) gives anisotropic
    // magnification and no mip filter.
    a->setAddressMode(0, 1);
    a->setFilterMode(1, 3, 0);
    a->bind(1);
    EXPECT_EQ(device->getTexture(1), a->getDeviceTexture());
    EXPECT_EQ(device->getSamplerState(1, gfx::SamplerState::AddressU), u32(gfx::AddressClamp));
    EXPECT_EQ(device->getSamplerState(1, gfx::SamplerState::AddressV), u32(gfx::AddressMirror));
    EXPECT_EQ(device->getSamplerState(1, gfx::SamplerState::MagFilter), u32(gfx::FilterAnisotropic));
    EXPECT_EQ(device->getSamplerState(1, gfx::SamplerState::MipFilter), u32(gfx::FilterNone));
    device->setTexture(1, nullptr);
    a->bind(1);  // the cache says it is bound: the device is not asked
    EXPECT_EQ(device->getTexture(1), nullptr);
    // A texture that goes away leaves no stale entry for a newcomer at the same address.
    const Texture* old = a.get();
    // Releasing a must drop its stage 1 cache entry.
    a.reset();
    EXPECT_FALSE(isBoundInStageCache(1, old));
}

TEST_F(RendererTest, HardwareLightColoursAndSlots) {
    start(32, 32);
    // Kind 3 carries the colour in specular, with diffuse left at 0. Kind 0 puts it in diffuse,
    // with attenuation 1 and a range above 1e18.
    HardwareLight red(3);
    red.setColor({255, 0, 0, 255});
    EXPECT_EQ(red.getLight().diffuse, (gfx::ColorValue{0, 0, 0, 0}));
    EXPECT_EQ(red.getLight().specular, (gfx::ColorValue{1, 0, 0, 0}));
    HardwareLight plain(0);
    plain.setColor({0, 255, 0, 255});
    EXPECT_EQ(plain.getLight().diffuse, (gfx::ColorValue{0, 1, 0, 0}));
    EXPECT_EQ(plain.getLight().specular, (gfx::ColorValue{0, 0, 0, 0}));
    EXPECT_EQ(plain.getLight().attenuation0, 1.0f);
    EXPECT_GT(plain.getLight().range, 1e18f);

    LightTable table;
    std::vector<std::unique_ptr<HardwareLight>> lights;
    // Eight lights of kinds 0 to 3 fill the table, and a ninth is refused.
    for (int i = 0; i < 8; ++i) {
        lights.push_back(std::make_unique<HardwareLight>(i % 4));
        ASSERT_TRUE(table.addLight(lights.back().get()));
    }
    HardwareLight ninth(1);
    EXPECT_FALSE(table.addLight(&ninth));
    EXPECT_TRUE(device->isLightEnabled(7));
    lights[7]->apply({1, 2, 3}, {0, 0, -1});  // kind 3: directional
    EXPECT_EQ(device->getLight(7).type, gfx::LightType::Directional);
    EXPECT_EQ(device->getLight(7).direction, (gfx::Vec3{0, 0, -1}));
    lights[1]->apply({1, 2, 3}, {0, 0, -1});  // kind 1: point
    EXPECT_EQ(device->getLight(1).type, gfx::LightType::Point);
    EXPECT_EQ(device->getLight(1).position, (gfx::Vec3{1, 2, 3}));
    // Removal disables slot 3 on the device, and a second removal of the same light fails.
    EXPECT_TRUE(table.removeLight(lights[3].get()));
    EXPECT_FALSE(device->isLightEnabled(3));
    EXPECT_FALSE(table.removeLight(lights[3].get()));
    table.disableAll();
    EXPECT_FALSE(device->isLightEnabled(0));
}
