// Textures against the null device: supported sizes, locks, the device
// cycle of blank and render-target textures, resource and file caches.
#include "ImageFixtures.h"
#include "RendererFixture.h"

#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/system/System.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

// Makes the in-memory data file system for each test; tear-down also clears the power-of-two
// switch so a test that sets it does not change the next one.
class TextureTest : public RendererTest {
protected:
    void SetUp() override {
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(files);
    }
    void TearDown() override {
        RendererTest::TearDown();
        Texture::setPowerOfTwoSwitch(false);
        files.reset();
    }
    // An ".etx" resource: the 136-byte header, then the image file.
    void addResource(const AssetID& id, const std::string& image, FileType type = FileType::Texture,
                     bool header = true) {
        // The name comes from the file utilities for the asset and type, which is where the caches
        // look.
        const std::string name = FileUtils::getInstance()->getFileName(id, type);
        // With header false the image bytes are stored alone, as the DDS tests need.
        files->addFile(name, (header ? std::string(RESOURCE_HEADER_SIZE, '\0') : std::string()) + image);
    }
    std::shared_ptr<fs::MemoryFileSystem> files;
};

// Pixels of a 2 x 2 image, row by row: red, green, blue and half-transparent white.
const std::vector<u32> kPixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};

TEST_F(TextureTest, SupportedSizes) {
    start(32, 32);
    // Without the switch, 0 and -7 give 4, 5 gives 8 and 300 is kept. With it, 0 gives 1, 5 gives
    // 8 and 300 gives 512. 3000 is capped at 2048 both ways, and 2048 x 1 is kept.
    const struct {
        math::Point2 in;
        bool pow2;
        math::Point2 out;
    } cases[] = {
        {{0, 3000}, true, {1, 2048}}, {{0, 3000}, false, {4, 2048}}, {{300, 5}, true, {512, 8}},
        {{300, 5}, false, {300, 8}},  {{-7, 64}, false, {4, 64}},    {{2048, 1}, true, {2048, 1}},
    };
    for (const auto& c : cases) {
        Texture::setPowerOfTwoSwitch(c.pow2);
        const math::Point2 out = Texture::getSupportedSize(c.in);
        EXPECT_EQ(out, c.out) << c.in.x << " x " << c.in.y << (c.pow2 ? " pow2" : "");
    }
}

TEST_F(TextureTest, BitsPerPixel) {
    // Format codes paired with their expected bits; 0 and the compressed DXT1 code both give 0.
    const std::pair<u32, u32> cases[] = {{20, 24}, {21, 32}, {35, 32}, {23, 16}, {51, 16}, {28, 8},
                                         {52, 8},  {36, 64}, {0, 0},   {827611204u /* DXT1 */, 0}};
    for (const auto& [format, bits] : cases) EXPECT_EQ(Texture::getBitsPerPixel(format), bits) << format;
}

TEST_F(TextureTest, LockReadsWritesAndCopiesWithTheSourcePitch) {
    start(32, 32);
    TexturePtr t = Texture::createBlank(3, 2);
    {
        TextureLock lock = t->lock();
        ASSERT_TRUE(lock.isLocked());
        // The image is 3 x 2, so x 3 and y -1 lie outside and are refused.
        EXPECT_TRUE(lock.setPixel(2, 1, ColorRGBA(1, 2, 3, 4)));
        EXPECT_FALSE(lock.setPixel(3, 0, ColorRGBA()));
        EXPECT_FALSE(lock.setPixel(0, -1, ColorRGBA()));
        ColorRGBA c;
        ASSERT_TRUE(lock.getPixel(2, 1, c));
        EXPECT_EQ(c, ColorRGBA(1, 2, 3, 4));
        lock.fill(ColorRGBA(9, 9, 9, 9));
        ASSERT_TRUE(lock.getPixel(0, 0, c));
        EXPECT_EQ(c, ColorRGBA(9, 9, 9, 9));
        // A caller buffer of height x width x 4 bytes: exactly that much is read.
        std::vector<u32> packed = {1, 2, 3, 4, 5, 6};
        // Six packed words fill both rows of three, so pixel (0, 1) gets the fourth word, 4.
        lock.copyFrom(packed.data());
        ASSERT_TRUE(lock.getPixel(0, 1, c));
        EXPECT_EQ(c.toArgb(), 4u);
        // A padded source: rows 4 words apart.
        std::vector<u32> padded = {1, 2, 3, 0, 7, 8, 9, 0};
        // With a 16-byte pitch, rows start four words apart, so row 1 begins at 7 and pixel (2, 1)
        // gets 9.
        lock.copyFrom(padded.data(), 16);
        ASSERT_TRUE(lock.getPixel(2, 1, c));
        EXPECT_EQ(c.toArgb(), 9u);
    }
    // Other formats refuse pixel access.
    TextureLock x8(device->createTexture(2, 2, 1, 0, gfx::Format::X8R8G8B8, gfx::Pool::Managed));
    ASSERT_TRUE(x8.isLocked());
    EXPECT_FALSE(x8.setPixel(0, 0, ColorRGBA()));
    // A lock on no texture is not locked; clear and copyFrom are called on it all the same.
    TextureLock none(nullptr);
    EXPECT_FALSE(none.isLocked());
    none.clear();
    none.copyFrom(kPixels.data());
}

TEST_F(TextureTest, BlankKeepsPixelsAcrossDeviceRecreationRenderTargetComesBackEmpty) {
    start(32, 32);
    TexturePtr blank = Texture::createBlank(2, 2);
    TexturePtr target = Texture::createRenderTargetTexture(2, 2);
    ASSERT_TRUE(target->getDeviceTexture());
    EXPECT_TRUE(target->getDeviceTexture()->isRenderTarget());
    {
        TextureLock lock = blank->lock();
        lock.setPixel(1, 1, ColorRGBA(10, 20, 30, 40));
    }
    // Draw into the target: clear it white.
    ASSERT_TRUE(device->setRenderTarget(0, target->getDeviceTexture()->getSurfaceLevel(0)));
    device->setViewport({0, 0, 2, 2, 0.0f, 1.0f});
    ASSERT_TRUE(device->clear(gfx::ClearTarget, 0xFFFFFFFFu, 1.0f, 0));
    device->setRenderTarget(0, nullptr);
    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(target->getDeviceTexture()->getSurfaceLevel(0), px));
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    // After a lost-and-reset the target exists again, but its white is gone and it reads 0.
    ASSERT_TRUE(device->raiseLostAndReset());
    ASSERT_TRUE(target->getDeviceTexture());
    ASSERT_TRUE(device->readPixels(target->getDeviceTexture()->getSurfaceLevel(0), px));
    EXPECT_EQ(px[0], 0u);
    // Closing drops the blank's device texture; reopening brings it back with the pixel written
    // through the lock.
    device->close();
    EXPECT_FALSE(blank->getDeviceTexture());
    ASSERT_TRUE(device->open(&events));
    ASSERT_TRUE(blank->getDeviceTexture());
    TextureLock lock = blank->lock();
    ColorRGBA c;
    ASSERT_TRUE(lock.getPixel(1, 1, c));
    EXPECT_EQ(c, ColorRGBA(10, 20, 30, 40));
}

TEST_F(TextureTest, ResourceCacheFallsBackOnlyWhereAskedAndNotForCorruptFiles) {
    start(32, 32);
    // The default/default resource is what fallback requests return. broken has the header
    // followed by non-image bytes, and short is smaller than the header itself.
    addResource(AssetID("default", "default"), pngBytes(2, 2, kPixels));
    addResource(AssetID("logo", "menu"), pngBytes(2, 2, kPixels));
    addResource(AssetID("broken", "menu"), "not an image at all");
    files->addFile(FileUtils::getInstance()->getFileName(AssetID("short", "menu"), FileType::Texture), "tiny");

    TexturePtr logo = TextureCache::get("logo", "menu", false, 0);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->getWidth(), 2);
    EXPECT_EQ(logo->getImageInfo().imageFileFormat, u32(ImageInfo::FILE_PNG));
    EXPECT_EQ(TextureCache::get("logo", "menu", false, 0), logo);

    // Without the flag a missing name gives nothing; with it, a missing name gives the default
    // texture, but broken and short files never do.
    EXPECT_FALSE(TextureCache::get("missing", "menu", false, 0));
    TexturePtr fallback = TextureCache::get("missing", "menu", true, 0);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback, TextureCache::getDefault());
    EXPECT_FALSE(TextureCache::get("broken", "menu", true, 0));
    EXPECT_FALSE(TextureCache::get("short", "menu", true, 0));

    // Released textures leave the cache; the next get loads again.
    const gfx::Texture* first = logo->getDeviceTexture().get();
    // Once the last reference is gone, the cache no longer finds the entry.
    logo.reset();
    EXPECT_FALSE(TextureCache::find(AssetID("logo", "menu")));
    TexturePtr again = TextureCache::get("logo", "menu", false, 0);
    ASSERT_TRUE(again);
    (void)first;

    // A resource texture reloads from its file after device re-creation.
    device->close();
    EXPECT_FALSE(again->getDeviceTexture());
    ASSERT_TRUE(device->open(&events));
    ASSERT_TRUE(again->getDeviceTexture());
    TextureLock lock = again->lock();
    ColorRGBA c;
    ASSERT_TRUE(lock.getPixel(1, 0, c));
    // Pixel (1, 0) is the second of kPixels, green.
    EXPECT_EQ(c.toArgb(), 0xFF00FF00u);
}

TEST_F(TextureTest, FileCacheLooksBelowLanguageFoldersAndLoadsOnce) {
    start(32, 32);
    // The file exists only under lang/en, yet textures/hud.png finds it, and the texture's file
    // name records the full path.
    files->addFile("lang/en/textures/hud.png", pngBytes(2, 2, kPixels));
    TexturePtr a = TextureFileCache::get("textures/hud.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getFileName(), "lang/en/textures/hud.png");
    EXPECT_EQ(TextureFileCache::get("textures/hud.png"), a);
    // 4 bytes per pixel of the 2 x 2 texture make 16, plus 100.
    EXPECT_EQ(TextureFileCache::getTotalMemory(), 4 * 2 * 2 + 100);
    // The folder of the system's own language is searched as well.
    const std::string own = "lang/" + system::getSystemLanguage() + "/textures/own.png";
    files->addFile(own, pngBytes(1, 1, {0xFFFFFFFFu}));
    EXPECT_TRUE(TextureFileCache::get("textures/own.png"));
    // A missing file answers empty; the loader that wants a fallback asks for the default texture.
    EXPECT_FALSE(TextureFileCache::get("textures/none.png"));
    // The default texture is built once and returned again; pixels 0 and 4 of its first row
    // differ.
    TexturePtr checker = Texture::getDefaultTexture();
    ASSERT_TRUE(checker);
    EXPECT_EQ(Texture::getDefaultTexture(), checker);
    TextureLock lock = checker->lock();
    ColorRGBA c0, c1;
    ASSERT_TRUE(lock.getPixel(0, 0, c0));
    ASSERT_TRUE(lock.getPixel(4, 0, c1));
    EXPECT_NE(c0, c1);
}

TEST_F(TextureTest, OpacityIsRecordedAtLoadAndAnsweredForTheTexelsSamplingReads) {
    start(32, 32);
    // 8 x 8 with its top-right texel half transparent; 256 x 4 (kept in
    // blocks of 4 texels) with texel 130 of each row transparent.
    std::vector<u32> small(8 * 8, 0xFF102030u), wide(256 * 4, 0xFF102030u);
    // Index 7 is row 0, column 7.
    small[7] = 0x80102030u;
    for (size_t row = 0; row < 4; ++row) wide[row * 256 + 130] = 0x00102030u;
    files->addFile("textures/small.png", pngBytes(8, 8, small));
    files->addFile("textures/wide.png", pngBytes(256, 4, wide));
    files->addFile("textures/solid.png", pngBytes(3, 5, std::vector<u32>(15, 0xFF000000u)));
    TexturePtr t = TextureFileCache::get("textures/small.png"), w = TextureFileCache::get("textures/wide.png");
    // Loads from file record opacity, which isOpaqueWhereSampled consults.
    ASSERT_TRUE(t && w && t->getOpacity());
    const struct {
        TexturePtr texture;
        f32 u0, v0, u1, v1;
        u32 mode;  // both ways: 0 clamp, 2 wrap
        bool opaque;
    } cases[] = {
        {t, 0, 0, 0.8f, 1, 0, true},    // linear reads reach texel 6 (6.4 + 0.5)
        {t, 0, 0, 0.85f, 1, 0, false},  // and texel 7 (6.8 + 0.5)
        {t, 0.9f, 0.2f, 1, 1, 0, true}, // from row 1 (1.6 - 0.5)
        {t, 0.9f, 0.1f, 1, 1, 0, false},
        {t, -0.05f, 0, 0.5f, 1, 2, false},  // wraps round to texel 7
        {t, -0.05f, 0, 0.5f, 1, 0, true},   // clamps to texel 0
        {t, 0.2f, 0.5f, 1.5f, 1, 2, false}, // more than the width wraps to all of it
        {w, 0, 0, 0.49f, 1, 0, true},      // texels to 125: blocks to 31
        {w, 0.53f, 0, 1, 1, 0, true},      // texels from 135: blocks from 33
        {w, 0.5f, 0, 1, 1, 0, false},      // texel 127 on: block 32 holds texel 130
    };
    // Each case asks about u0..u1 by v0..v1, with the same address mode on both axes.
    for (const auto& c : cases)
        EXPECT_EQ(c.texture->isOpaqueWhereSampled(c.u0, c.v0, c.u1, c.v1, c.mode, c.mode), c.opaque)
            << c.texture->getWidth() << " wide, " << c.u0 << ".." << c.u1 << " x " << c.v0 << ".." << c.v1;
    TexturePtr solid = TextureFileCache::get("textures/solid.png");
    ASSERT_TRUE(solid && solid->getOpacity());
    EXPECT_TRUE(solid->getOpacity()->isWhollyOpaque());
    // A wholly opaque texture is opaque for any range, even one far outside 0..1 with wrapping.
    EXPECT_TRUE(solid->isOpaqueWhereSampled(-3, -3, 40, 7, 2, 2));
    // Pixels written through a lock are not known.
    solid->lock();
    EXPECT_FALSE(solid->getOpacity());
    EXPECT_FALSE(solid->isOpaqueWhereSampled(0, 0, 1, 1, 0, 0));
}

TEST_F(TextureTest, ImageSizeIsTheFilesOwnUnlessPowerOfTwoIsForced) {
    start(32, 32);
    std::vector<u32> px(3 * 5, 0xFF102030u);
    files->addFile("textures/odd.png", pngBytes(3, 5, px));
    TexturePtr t = TextureFileCache::get("textures/odd.png");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getWidth(), 3);
    EXPECT_EQ(t->getDeviceTexture()->width(), 3u);
    t.reset();
    // With the switch on, 3 x 5 becomes a device texture of 4 x 8, the next powers of two.
    Texture::setPowerOfTwoSwitch(true);
    t = TextureFileCache::get("textures/odd.png");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getWidth(), 3);  // the image information keeps the file's size
    EXPECT_EQ(t->getDeviceTexture()->width(), 4u);
    EXPECT_EQ(t->getDeviceTexture()->height(), 8u);
    TextureLock lock = t->lock();
    ColorRGBA c;
    // Pixel (3, 7) lies in the padding beyond the file's 3 x 5, yet it holds the image colour.
    ASSERT_TRUE(lock.getPixel(3, 7, c));
    EXPECT_EQ(c.toArgb(), 0xFF102030u);
}

TEST_F(TextureTest, VolumeTexturesFromDds) {
    start(32, 32);
    std::vector<u32> voxels(2 * 2 * 3);
    // Each voxel's low byte is its index, so the last of 2 x 2 x 3 = 12 is 0xFF00000B.
    for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = 0xFF000000u | u32(i);
    addResource(AssetID("noise", "fx"), ddsBytes(2, 2, 3, voxels), FileType::Texture, false);
    // flat has depth 0 and cut stops at 150 bytes; neither gives a volume texture.
    addResource(AssetID("flat", "fx"), ddsBytes(2, 2, 0, std::vector<u32>(4)), FileType::Texture, false);
    addResource(AssetID("cut", "fx"), ddsBytes(2, 2, 3, voxels).substr(0, 150), FileType::Texture, false);
    Texture3DPtr v = Texture3DCache::get("noise", "fx", false, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getWidth(), 2);
    EXPECT_EQ(v->getDepth(), 3);
    ASSERT_TRUE(v->getVolumeTexture());
    const u8* bytes = v->getVolumeTexture()->bytes();
    u32 last;
    // The twelfth voxel starts at byte 11 x 4 = 44.
    std::memcpy(&last, bytes + 11 * 4, 4);
    EXPECT_EQ(last, 0xFF00000Bu);
    EXPECT_FALSE(Texture3DCache::get("flat", "fx", false, 0));
    EXPECT_FALSE(Texture3DCache::get("cut", "fx", false, 0));
    device->close();
    // The volume texture follows the device: it is gone on close and rebuilt on open.
    EXPECT_FALSE(v->getVolumeTexture());
    ASSERT_TRUE(device->open(&events));
    EXPECT_TRUE(v->getVolumeTexture());
}

TEST_F(TextureTest, DdsReaderRejectsWhatItCannotRead) {
    const std::string good = ddsBytes(2, 2, 0, std::vector<u32>(4, 0x11223344u));
    DecodedImage image;
    ASSERT_TRUE(decodeImage(good.data(), good.size(), image, nullptr));
    EXPECT_EQ(image.pixels[3], 0x11223344u);
    EXPECT_EQ(image.info.format, u32(D3DFMT_A8R8G8B8));
    std::string compressed = good;
    compressed[80] = 4;  // DDPF_FOURCC
    std::string error;
    EXPECT_FALSE(decodeImage(compressed.data(), compressed.size(), image, &error));
    EXPECT_NE(error.find("compressed"), std::string::npos);
    std::string huge = good;
    huge[12] = char(0xFF);  // height far beyond the data
    huge[13] = char(0x3F);
    EXPECT_FALSE(decodeImage(huge.data(), huge.size(), image, &error));
    // The good file cut to 100 bytes fails as well.
    EXPECT_FALSE(decodeImage(good.data(), 100, image, &error));
    // A PNG whose header claims 20000 pixels a side is refused before decoding.
    std::string png = pngBytes(1, 1, {0xFFFFFFFFu});
    // In a PNG the IHDR width is big-endian at bytes 16..19, after the signature and chunk header;
    // 0x4E20 is 20000.
    png[16] = 0;
    png[17] = 0;
    png[18] = char(0x4E);
    png[19] = char(0x20);
    EXPECT_FALSE(decodeImage(png.data(), png.size(), image, &error));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
}

// An uncompressed 32-bit TGA header announcing width x height, and pixels bytes.
std::string tgaBytes(u16 width, u16 height, size_t pixels) {
    // An 18-byte header follows: no ID, no colour map, image type 2, a five-byte colour-map field,
    // origin 0, 0, then width, height, 32 bits per pixel and descriptor 8. The pixel bytes are all
    // 0x7F.
    test::ByteWriter w;
    w.u8v(0).u8v(0).u8v(2).zeros(5).u16v(0).u16v(0).u16v(width).u16v(height).u8v(32).u8v(8);
    return w.bytes + std::string(pixels, '\x7F');
}

TEST_F(TextureTest, ImagesAreMeasuredBeforeTheyAreDecoded) {
    // Sizes above the limit and files far too short for their size are
    // refused from the header alone: nothing is allocated for their pixels.
    const struct {
        const char* name;
        std::string file;
        u32 limit;
        const char* reason;  // null: decodes
    } cases[] = {
        {"whole small image", tgaBytes(2, 2, 16), 4096, nullptr},
        {"short small image", tgaBytes(2, 2, 3), 4096, nullptr},  // stb pads what is missing
        {"header alone, 16384 a side", tgaBytes(16384, 16384, 0), 16384, "too short"},
        {"header alone, over the limit", tgaBytes(16384, 16384, 0), 4096, "larger"},
        {"just over the limit", tgaBytes(4097, 1, 4 * 4097), 4096, "larger"},
        {"DDS over the limit", ddsBytes(8, 1, 0, std::vector<u32>(8)), 4, "larger"},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        std::string error;
        // The case's limit applies to both width and height.
        const bool decoded = decodeImage(c.file.data(), c.file.size(), image, &error, c.limit, c.limit);
        EXPECT_EQ(decoded, c.reason == nullptr) << c.name << ": " << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
            // A refusal leaves no pixels behind.
            EXPECT_TRUE(image.pixels.empty()) << c.name;
        }
    }
    // Textures pass the device's own limit.
    start(32, 32);
    // Lowering the device's maximum width to 8 makes a 9-wide file fail while an 8-wide one loads.
    static_cast<gfx::NullDevice*>(device.get())->mutableCaps().maxTextureWidth = 8;
    files->addFile("textures/wide.tga", tgaBytes(9, 1, 4 * 9));
    files->addFile("textures/fits.tga", tgaBytes(8, 1, 4 * 8));
    EXPECT_FALSE(TextureFileCache::get("textures/wide.tga"));
    EXPECT_TRUE(TextureFileCache::get("textures/fits.tga"));
}

TEST_F(TextureTest, PngDataMayNotExpandPastTheDeclaredRows) {
    // A 2 x 1 RGBA row: its filter byte and eight sample bytes.
    const std::string row = std::string(1, '\0') + "\x10\x20\x30\x40\x50\x60\x70\x80";
    // Adam7 splits 3 x 2 pixels into passes of 1, 1, 1 and 3 pixels: four
    // filter bytes and 24 sample bytes.
    const std::string interlaced = std::string(28, '\x01');
    std::string pastTheEnd = pngFromRows(2, 1, 8, 6, 0, row);
    // The IDAT length follows the 8-byte signature and the 25-byte IHDR chunk, at 8 + 25 = 33, and
    // the new value runs far past the end of the file.
    pastTheEnd.replace(33, 4, be32(0x6A000019));  // the IDAT chunk's length
    // A 9-pixel row at 1 bit per pixel is 2 bytes plus its filter byte, so two rows are 6 bytes
    // and 9 is one row too many.
    const struct {
        const char* name;
        std::string file;
        const char* reason;  // null: decodes
    } cases[] = {
        {"rows as declared", pngFromRows(2, 1, 8, 6, 0, row), nullptr},
        {"one byte more", pngFromRows(2, 1, 8, 6, 0, row + '\0'), "larger than the image"},
        {"a megabyte of rows for one pixel", pngFromRows(1, 1, 8, 6, 0, std::string(1 << 20, '\0')),
         "larger than the image"},
        {"interlaced, as declared", pngFromRows(3, 2, 8, 6, 1, interlaced), nullptr},
        {"interlaced, one byte more", pngFromRows(3, 2, 8, 6, 1, interlaced + '\0'), "larger than the image"},
        {"1-bit grey, as declared", pngFromRows(9, 2, 1, 0, 0, std::string(6, '\0')), nullptr},
        {"1-bit grey, a row more", pngFromRows(9, 2, 1, 0, 0, std::string(9, '\0')), "larger than the image"},
        {"a chunk longer than the file", pastTheEnd, "past the end of the file"},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        std::string error;
        const bool decoded = decodeImage(c.file.data(), c.file.size(), image, &error);
        EXPECT_EQ(decoded, c.reason == nullptr) << c.name << ": " << error;
        if (c.reason) {
            // Each refusal message carries the same leading text.
            EXPECT_EQ(error.rfind("cannot decode image: ", 0), 0u) << c.name << ": " << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
            EXPECT_TRUE(image.pixels.empty()) << c.name;
        }
    }
    DecodedImage image;
    ASSERT_TRUE(decodeImage(cases[0].file.data(), cases[0].file.size(), image, nullptr));
    // The row's samples 10 20 30 40 and 50 60 70 80, read as R, G, B, A, come out as ARGB
    // 0x40102030 and 0x80506070.
    EXPECT_EQ(image.pixels, (std::vector<u32>{0x40102030u, 0x80506070u}));
    // A texture made from such a file is refused like any unreadable one.
    start(32, 32);
    std::vector<std::string> heard;
    // The listener collects the data problems reported during the load and is removed before the
    // lines are compared.
    fs::setDataProblemListener([&](const std::string& line) { heard.push_back(line); });
    // cases[2] is the megabyte of rows for one pixel.
    files->addFile("textures/bloated.png", cases[2].file);
    EXPECT_FALSE(TextureFileCache::get("textures/bloated.png"));
    fs::setDataProblemListener(nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"Unreadable data file: textures/bloated.png"});
}

} // namespace
