/*
 * Checks that loadMenuImages reads each menu image's file name and cell size from the
 * configuration hive, cuts each texture it finds into cells of that size, and leaves the slot of
 * an image with no file null. The fixture mounts an in-memory data file system, encodes a text
 * hive into config/config.bcfg and renders small PNG sheets from art descriptions into it. The
 * test loads, adds the missing file, loads again to see the slot filled, and ends with
 * freeMenuImages to see every slot emptied.
 */
#include <gtest/gtest.h>

#include "pibwren/menu/MenuImages.h"
#include "pibwren/utils/Config.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/HiveFormat.h"

using namespace pibwren::menu;

namespace {

// Each test starts on a fresh 64 × 64 renderer and in-memory data files, so images and
// configuration from one test never reach another.
class MenuImagesTest : public qx::engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        // The memory file system takes the data file system's place, so the image and
        // configuration loaders read the files this fixture adds.
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(files);
        // Drops any configuration hive kept from an earlier test, so the next read takes the
        // config/config.bcfg written below.
        pibwren::utils::releaseConfigHive();
        start(64, 64);
        ::tools::hive::Hive hive;
        std::string error;
        // The header's width and height are 0; the second half of the test shows that such an
        // image becomes one cell the size of the whole texture.
        ASSERT_TRUE(::tools::hive::parseText(R"(string pib.menu.images.back_button.filename = "menu/back.png"
integer pib.menu.images.back_button.width = 16
integer pib.menu.images.back_button.height = 16
string pib.menu.images.generic_button.filename = "menu/button.png"
integer pib.menu.images.generic_button.width = 40
integer pib.menu.images.generic_button.height = 10
string pib.menu.images.header.filename = "menu/header.png"
integer pib.menu.images.header.width = 0
integer pib.menu.images.header.height = 0
)",
                                             hive, error))
            << error;
        // The hive is stored in its encoded form, as the game reads it from disk.
        files->addFile("config/config.bcfg", ::tools::hive::encode(hive));
        // The description reads as cell width, cell height, columns and rows: a 16 × 16 cell
        // repeated in 3 columns and 1 row, which gives the three frames checked below; no header
        // image is added yet.
        addImage("textures/menu/back.png", "sheet 16 16 3 1\n");
        addImage("textures/menu/button.png", "sheet 40 10 1 3\n");
    }
    void TearDown() override {
        // Menu images are freed while the renderer still runs, and the file system is released
        // last, after everything that reads from it.
        freeMenuImages();
        pibwren::utils::releaseConfigHive();
        RendererTest::TearDown();
        files.reset();
    }
    void addImage(const std::string& path, const std::string& description) {
        ::tools::art::Sheet sheet;
        ::tools::art::Image image;
        std::string error;
        // ASSERT_TRUE in a void helper returns only from addImage, but the failure still marks the
        // test as failed.
        ASSERT_TRUE(::tools::art::parse(description, sheet, error) && ::tools::art::render(sheet, image, error));
        files->addFile(path, ::tools::art::encodePng(image));
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

} // namespace

TEST_F(MenuImagesTest, ButtonsAreCutIntoTheirStatesAndAMissingImageLeavesItsSlotEmpty) {
    loadMenuImages();
    ASSERT_TRUE(menuImages[MENU_IMAGE_BACK_BUTTON]);
    // The 3 × 1 sheet with a 16 × 16 cell from the configuration gives 3 frames in 3 columns.
    EXPECT_EQ(menuImages[MENU_IMAGE_BACK_BUTTON]->frameCount, 3);
    EXPECT_EQ(menuImages[MENU_IMAGE_BACK_BUTTON]->columns, 3);
    ASSERT_TRUE(menuImages[MENU_IMAGE_GENERIC_BUTTON]);
    EXPECT_EQ(menuImages[MENU_IMAGE_GENERIC_BUTTON]->frameCount, 3);
    // The same three frames stacked in 1 column and 3 rows: the column count follows the sheet's
    // layout, not the frame count.
    EXPECT_EQ(menuImages[MENU_IMAGE_GENERIC_BUTTON]->columns, 1);
    // The header's file was never added, so its slot stays null and loading still succeeds for the
    // others.
    EXPECT_FALSE(menuImages[MENU_IMAGE_HEADER]);

    // Loading again replaces the sheets; a header now found is one whole cell.
    addImage("textures/menu/header.png", "sheet 50 12 1 1\n");
    // A second load runs on slots that are already filled and must replace their sheets.
    loadMenuImages();
    ASSERT_TRUE(menuImages[MENU_IMAGE_HEADER]);
    EXPECT_EQ(menuImages[MENU_IMAGE_HEADER]->frameCount, 1);
    // With a configured size of 0 the single cell takes the texture's full width of 50.
    EXPECT_EQ(menuImages[MENU_IMAGE_HEADER]->frameWidth, 50);
    freeMenuImages();
    // After freeMenuImages every slot, not just the ones that loaded, reads null.
    for (const auto* sheet : menuImages)
        EXPECT_FALSE(sheet);
}
