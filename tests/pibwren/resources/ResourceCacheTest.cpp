/*
 * Tests ResourceCache against a resourcecache.xml in a memory data file system. It checks which
 * groups' file lists are accepted, how preloadGroup and releaseGroup fill and empty a group's
 * textures, and that the list shipped with the build names only textures present in the data
 * folder. The fixture starts a 64 x 64 renderer and places two tiny TGA images under textures/.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pibwren/resources/ResourceCache.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tests/support/ByteWriter.h"

using pibwren::resources::ResourceCache;

namespace {

// A 2 x 2 uncompressed 32-bit TGA image.
std::string tinyImage() {
    qx::test::ByteWriter tga;
    // TGA header: no image id and no colour map, image type 2 (uncompressed true colour), five
    // zero colour-map bytes, origin 0,0, size 2 x 2, 32 bits per pixel with 8 alpha bits. Four
    // identical pixels follow.
    tga.u8v(0).u8v(0).u8v(2).zeros(5).u16v(0).u16v(0).u16v(2).u16v(2).u8v(32).u8v(8);
    for (int i = 0; i < 4; ++i)
        tga.u32v(0xFF336699u);
    return tga.bytes;
}

class ResourceCacheTest : public qx::engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        ASSERT_NO_FATAL_FAILURE(start(64, 64));
        files->addFile("textures/a.tga", tinyImage());
        files->addFile("textures/sub/b.tga", tinyImage());
    }
    void TearDown() override {
        RendererTest::TearDown();
        files.reset();
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

} // namespace

TEST_F(ResourceCacheTest, GroupsLoadOnceAndReleaseTheirTextures) {
    // Group 7 shows that an element other than texture inside textures still counts. Ids 8 and x,
    // paths that leave the folder or are absolute, a list outside a textures element, and the
    // unlisted group 1 each give no names, as checked below.
    files->addFile("resourcecache.xml",
                   "<resourcecache>"
                   "<group id=\"0\"><textures><texture file=\"a.tga\"/><texture file=\"missing.tga\"/></textures></group>"
                   "<group id=\"7\"><textures><t file=\"sub/b.tga\"/></textures></group>"
                   "<group id=\"8\"><textures><t file=\"a.tga\"/></textures></group>"
                   "<group id=\"x\"><textures><t file=\"a.tga\"/></textures></group>"
                   "<group id=\"2\"><textures><t file=\"../../etc/passwd\"/><t file=\"/abs.tga\"/></textures></group>"
                   "<group id=\"3\"><other><t file=\"a.tga\"/></other></group>"
                   "</resourcecache>");
    ResourceCache cache;
    EXPECT_EQ(cache.getFileNames(0), (std::vector<std::string>{"a.tga", "missing.tga"}));
    EXPECT_EQ(cache.getFileNames(7), std::vector<std::string>{"sub/b.tga"});
    for (s32 group : {1, 2, 3, 8, -1})
        EXPECT_TRUE(cache.getFileNames(group).empty()) << group;

    cache.preloadGroup(0);
    ASSERT_EQ(cache.getTextures(0).size(), 2u);
    const qx::engine::renderer::TexturePtr first = cache.getTextures(0)[0];
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getWidth(), 2);
    EXPECT_FALSE(cache.getTextures(0)[1]); // a texture that fails stays empty
    cache.preloadGroup(0);                 // loaded once
    EXPECT_EQ(cache.getTextures(0).size(), 2u);
    EXPECT_EQ(cache.getTextures(0)[0], first);

    // Releasing drops the loaded textures but keeps the file list read from the XML.
    cache.releaseGroup(0);
    EXPECT_TRUE(cache.getTextures(0).empty());
    EXPECT_EQ(cache.getFileNames(0).size(), 2u);
    // These are calls on ids with no group; the test only requires that they return.
    cache.preloadGroup(8);
    cache.releaseGroup(-1);
}

TEST_F(ResourceCacheTest, AMissingFileLeavesEveryGroupEmpty) {
    ResourceCache cache;
    // Without a resourcecache.xml no group has any files, so preloading any group leaves its
    // textures empty.
    for (s32 group = 0; group < ResourceCache::GROUP_COUNT; ++group) {
        cache.preloadGroup(group);
        EXPECT_TRUE(cache.getTextures(group).empty());
    }
}

// The shipped list names only textures the build lays out.
TEST(ShippedResourceCacheTest, EveryListedTextureIsInTheDataFolder) {
    const std::string data = std::string(QX_BINARY_DIR) + "/data/";
    std::ifstream in(data + "resourcecache.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const std::regex file("file=\"([^\"]+)\"");
    size_t listed = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), file); it != std::sregex_iterator(); ++it, ++listed)
        EXPECT_TRUE(std::filesystem::exists(data + "textures/" + (*it)[1].str())) << (*it)[1].str();
    // A positive count guards against a missing or empty list passing without a single check.
    EXPECT_GT(listed, 0u);
}
