/*
 * Checks that PathImages cuts each shipped path image into frames of the expected size. The
 * fixture's SetUp registers the .art source of every image, read from the source tree, with the
 * sprite test fixture under the image's file name, before the test constructs PathImages. The test
 * then checks each sheet and runs the draw calls, reading the step count back from the badge.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pibwren/game/PathImages.h"
#include "tests/pibwren/sprites/SpriteFixture.h"

using namespace pibwren::game;

namespace {

// Reads a file under the source tree as raw bytes; a file that cannot be opened yields an empty
// string, which SetUp turns into a failure naming the image.
std::string readSource(const std::string& path) {
    std::string full = QX_SOURCE_DIR "/";
    full += path;
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PathImagesTest : public pibwren::sprites::testing::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        start(64, 64);
        // Covers every PathImage value from 0 to IMAGE_COUNT - 1, so an image the test does not
        // list below is still registered.
        for (s32 i = 0; i < PathImages::IMAGE_COUNT; ++i) {
            std::string name = PathImages::fileName(static_cast<PathImage>(i));
            // The last four characters of the image's file name are replaced by ".art" to find its
            // source.
            const std::string source = readSource("data/textures/" + name.substr(0, name.size() - 4) + ".art");
            ASSERT_FALSE(source.empty()) << name;
            addArt(name, source);
        }
    }
};

TEST_F(PathImagesTest, CutsTheShippedImagesInTheirFrames) {
    PathImages images({64, 64});
    struct Expected {
        PathImage image;
        s32 width, height;
    };
    // Grid is cut into 32 by 32 frames and the others into 64 by 64, each as a single frame shown
    // at frame 0.
    for (const Expected& e : {Expected{PathImage::Walk, 64, 64}, Expected{PathImage::FallHazard, 64, 64},
                              Expected{PathImage::BubbleNoPath, 64, 64}, Expected{PathImage::Grid, 32, 32},
                              Expected{PathImage::Target, 64, 64}, Expected{PathImage::BubbleTarget, 64, 64}}) {
        const pibwren::sprites::SpriteSheet& sheet = images.getSheet(e.image);
        // Names the failing image in the output.
        SCOPED_TRACE(PathImages::fileName(e.image));
        ASSERT_TRUE(sheet.texture);
        EXPECT_EQ(sheet.frameWidth, e.width);
        EXPECT_EQ(sheet.frameHeight, e.height);
        EXPECT_EQ(sheet.frameCount, 1);
        EXPECT_EQ(sheet.currentFrame, 0);
    }
    // The draw calls are only run; drawStepCount is checked through the number it leaves on the
    // badge.
    images.drawImage(PathImage::Walk, 32, 32, 128);
    images.drawImageCentred(PathImage::Grid, 64, 64, 255);
    images.drawStepCount(3, 0, 0, 255);
    EXPECT_EQ(images.getBadge().getNumber(), 3);
}

} // namespace
