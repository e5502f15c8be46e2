#pragma once
// One device texture of the engine, registered for device events. Textures
// come from ".etx" resources (AssetCache<Texture>), from image files
// (TextureFileCache) and blank ones drawn into pixel by pixel (TextureLock);
// render targets own a render-target texture.
//
// A managed texture survives device loss; a blank one keeps its pixels
// across device destruction and re-creation, a resource one reloads from its
// file. A render-target texture is recreated (empty) after every reset.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/ImageFile.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/File.h"
#include "qx/math/Vector.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::engine::renderer {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// Scoped pixel access to level 0 of a device texture. Every operation does
// nothing on a lock that failed.
class TextureLock {
public:
    explicit TextureLock(const platform::gfx::TexturePtr& texture);
    ~TextureLock();
    TextureLock(const TextureLock&) = delete;
    TextureLock& operator=(const TextureLock&) = delete;
    TextureLock(TextureLock&& other) noexcept;

    bool isLocked() const { return bits != nullptr; }
    s32 getPitch() const { return pitch; }
    s32 getWidth() const { return s32(width); }
    s32 getHeight() const { return s32(height); }
    void* getBits() const { return bits; }

    // A8R8G8B8 surfaces only, 0 <= x < width, 0 <= y < height.
    bool setPixel(s32 x, s32 y, const ColorRGBA& color);
    bool getPixel(s32 x, s32 y, ColorRGBA& out) const;
    // Transparent black.
    void clear();
    void fill(const ColorRGBA& color);
    void fillWhite();
    // Copies height rows of width x 4 bytes from source, whose rows are
    // sourcePitch bytes apart (0: width x 4, tightly packed).
    void copyFrom(const void* source, s32 sourcePitch = 0);

private:
    platform::gfx::TexturePtr texture;
    s32 pitch = 0;
    void* bits = nullptr;
    platform::gfx::SurfacePtr surface;
    platform::gfx::Format format = platform::gfx::Format::Unknown;
    u32 width = 0, height = 0;
};

// Which texels of an image are wholly opaque (alpha 255), kept in blocks:
// a grid of at most 64 x 64 blocks, each opaque when all its texels are, so
// a question about texels is answered for the blocks that hold them (exact
// for images up to 64 texels a side, conservative beyond).
class TextureOpacity {
public:
    // width x height A8R8G8B8 words, rows top down.
    TextureOpacity(const u32* argb, u32 width, u32 height);

    u32 getWidth() const { return width; }
    u32 getHeight() const { return height; }
    bool isWhollyOpaque() const { return whole; }
    // Texels x0..x1, y0..y1 (inclusive, inside the image).
    bool isOpaque(u32 x0, u32 y0, u32 x1, u32 y1) const;

private:
    static constexpr u32 GRID = 64;
    u32 width = 0, height = 0;
    u32 blockWidth = 1, blockHeight = 1, gridWidth = 0, gridHeight = 0;
    bool whole = false, none = false;
    // (gridWidth + 1) x (gridHeight + 1) running counts of blocks that hold
    // a texel that is not opaque.
    std::vector<u16> counts;
};

class Texture : public D3DResource {
public:
    enum Kind : s32 { KIND_MANAGED = 0, KIND_RENDER_TARGET = 1 };

    static constexpr FileType ASSET_FILE_TYPE = FileType::Texture;
    static constexpr bool ASSET_SKIPS_HEADER = true;

    explicit Texture(const AssetID& id);
    // A blank A8R8G8B8 texture of one level; with a device its device
    // texture is made at once.
    Texture(s32 width, s32 height, s32 kind);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The caches' factory.
    static Texture* create(const AssetID& id, s32 createArg = 0);
    static TexturePtr createBlank(u16 width, u16 height);
    static TexturePtr createRenderTargetTexture(u16 width, u16 height);
    // A visible checker pattern for loaders that fall back to "the
    // renderer's default texture"; one shared texture while it is held.
    static TexturePtr getDefaultTexture();

    // The image information: the file's own size for loaded textures.
    s32 getWidth() const { return s32(width); }
    s32 getHeight() const { return s32(height); }
    const ImageInfo& getImageInfo() const { return info; }
    s32 getKind() const { return kind; }
    const AssetID& getId() const { return id; }
    const std::string& getFileName() const { return fileName; }

    // Engine address modes: 0 clamp, 1 mirror, other wrap. Filters: 0 and 1
    // point, 3 anisotropic, other linear; mip: 0 none, 1 point, 3
    // anisotropic, other linear. They take effect at the next bind.
    void setAddressMode(u32 u, u32 v);
    void setFilterMode(u32 minification, u32 magnification, u32 mip);
    u32 getAddressU() const { return addressU; }
    u32 getAddressV() const { return addressV; }

    // Sets the sampler states of the stage, then the texture unless the
    // stage cache says it is bound there already.
    void bind(u32 stage);

    TextureLock lock();

    // From a resource file positioned after its 136-byte header; fails
    // without a device.
    bool loadFromResource(const fs::FilePtr& file);
    bool load(const fs::FilePtr& file) { return loadFromResource(file); }
    // From an image file on the data file system (0).
    bool loadFromFile(const std::string& path);

    // Each side clamped to 1..2048, then a multiple of 4 where the device
    // takes any size and the power-of-two switch is off, else a power of two.
    static math::Point2 getSupportedSize(const math::Point2& size);
    // The process-wide power-of-two switch the game sets (off at start).
    static void setPowerOfTwoSwitch(bool on);
    static bool getPowerOfTwoSwitch();
    // Bits per pixel of a Direct3D format code; 0 for unknown and compressed ones.
    static u32 getBitsPerPixel(u32 format);

    const platform::gfx::TexturePtr& getDeviceTexture() const { return texture; }

    // The opacity of the pixels made from an image file (null for blank and
    // render-target textures, and once the texture was locked for writing).
    const TextureOpacity* getOpacity() const { return opacity.get(); }
    // Whether every texel that sampling between these coordinates can read
    // is opaque, with this texture's filters and the given engine address
    // modes (0 clamp, 1 mirror, other wrap); false when the pixels are not
    // known. Linear filtering reads the texel after each sample point too.
    bool isOpaqueWhereSampled(f32 uMin, f32 vMin, f32 uMax, f32 vMax, u32 addressModeU, u32 addressModeV) const;

    void onDeviceCreated() override;
    void onDeviceLost() override;
    void onDeviceReset() override;
    void onDeviceDestroyed() override;

protected:
    void createManaged();
    void createRenderTarget();
    bool createFromImage(const void* data, size_t size);
    bool hasResourceId() const { return id.nameHash != 0 && id.namespaceHash != 0; }
    void releaseTexture();

    AssetID id;
    std::string fileName;
    s32 kind = KIND_MANAGED;
    platform::gfx::TexturePtr texture;
    ImageInfo info;
    u32 width = 0, height = 0, depth = 0, mipLevels = 1;
    platform::gfx::Format format = platform::gfx::Format::A8R8G8B8;
    u32 addressU = platform::gfx::AddressWrap, addressV = platform::gfx::AddressWrap;
    u32 minFilter = platform::gfx::FilterLinear, magFilter = platform::gfx::FilterLinear,
        mipFilter = platform::gfx::FilterLinear;
    // Level 0 kept between device destruction and re-creation.
    std::vector<u8> savedPixels;
    std::unique_ptr<const TextureOpacity> opacity;
};

using TextureCache = AssetCache<Texture>;

// Textures by image-file path ("textures/" + name for the game's loader),
// with the language fallbacks below "lang/".
class TextureFileCache {
public:
    static TexturePtr get(const std::string& filePath);
    static TexturePtr find(const std::string& filePath);
    static TexturePtr load(const std::string& filePath);
    // Rough bytes of the live cached textures.
    static s32 getTotalMemory();
    static void destroyObject(Texture* texture);
};

} // namespace qx::engine::renderer
