/*
 * Tests config lookups: integer options read as points and colours, and the loading of the config
 * hive from config/config.bcfg on an in-memory data file system. SetUp and TearDown release the
 * cached hive, and a loaded hive is kept. Each test therefore writes its file with writeHive
 * before its first lookup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/formats/HiveFormat.h"

using namespace pibwren::utils;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        initPaths();
        // This drops any hive that an earlier test left, so this test loads its own file.
        releaseConfigHive();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    }
    void TearDown() override { releaseConfigHive(); }

    // The hive text is parsed and encoded to the binary form that getConfigHive reads, and parse
    // errors fail the test with the parser's message.
    void writeHive(const std::string& text) {
        tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(tools::hive::parseText(text, hive, error)) << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

} // namespace

TEST_F(ConfigTest, PointsAndColoursFromIntegerOptions) {
    writeHive("integer pib.menu.pos.x = 12\n"
              "integer pib.menu.pos.y = -7\n"
              "integer pib.hud.tint.r = 255\n"
              "integer pib.hud.tint.g = 256\n"
              "integer pib.hud.tint.b = -1\n"
              "integer pib.hud.tint.a = 300\n");
    EXPECT_EQ(getConfigPoint("pib.menu.pos"), qx::math::Point2(12, -7));
    const qx::engine::renderer::ColorRGBA tint = getConfigColor("pib.hud.tint");
    EXPECT_EQ(tint.r, 255);
    // Channels keep only the low 8 bits of the integer: 256 gives 0, -1 gives 255, and 300 gives
    // 300 - 256 = 44.
    EXPECT_EQ(tint.g, 0);
    EXPECT_EQ(tint.b, 255);
    EXPECT_EQ(tint.a, 44);
    // Missing options read as 0.
    EXPECT_EQ(getConfigPoint("pib.nothing"), qx::math::Point2(0, 0));
    EXPECT_EQ(getConfigColor("pib.nothing").a, 0);
}

TEST_F(ConfigTest, MissingOrDamagedFileAnswersDefaultsUntilItAppears) {
    // An empty entry adds no file, while "BCFG" alone is a damaged file. Either way the lookup
    // returns a hive with no options, with handle -1 and value 0. That hive is not kept, since the
    // file written afterwards is read.
    for (const char* bytes : {"", "BCFG"}) {
        if (*bytes)
            files->addFile("config/config.bcfg", std::string(bytes));
        const qx::cfg::ConfigHivePtr hive = getConfigHive();
        ASSERT_TRUE(hive);
        EXPECT_EQ(hive->getIntegerHandle("pib.game.fade_speed"), -1);
        EXPECT_EQ(hive->getInteger("pib.game.fade_speed"), 0);
    }
    writeHive("integer pib.game.fade_speed = 16\n");
    const qx::cfg::ConfigHivePtr hive = getConfigHive();
    EXPECT_EQ(hive->getInteger("pib.game.fade_speed"), 16);
    // Kept once loaded: a later change of the file is not read.
    writeHive("integer pib.game.fade_speed = 4\n");
    EXPECT_EQ(getConfigHive(), hive);
}

TEST_F(ConfigTest, ShippedConfigurationHoldsPlayableValues) {
    // The shipped file comes from the data target's build output.
    std::ifstream in(QX_BINARY_DIR "/data/config/config.bcfg", std::ios::binary);
    ASSERT_TRUE(in) << "build the data target";
    files->addFile("config/config.bcfg", std::string(std::istreambuf_iterator<char>(in), {}));
    const qx::cfg::ConfigHivePtr hive = getConfigHive();
    // The end fade of a level completes only with a speed of at least 4.
    EXPECT_GE(hive->getInteger("pib.game.fade_speed"), 4);
    EXPECT_GT(hive->getInteger("pib.game.rewind_mode.max_saveslots"), 0);
    EXPECT_GT(hive->getReal("pib.game.rewind_mode.autosave_timeout"), 0.0f);
    EXPECT_GT(hive->getReal("pib.game.zoom_duration"), 0.0f);
    EXPECT_STREQ(hive->getString(hive->getStringHandle("pib.menu.images.generic_button.filename")),
                 "menu/generic_button.png");
    EXPECT_EQ(getConfigColor("pib.menu.header.text_color").a, 255);
}
