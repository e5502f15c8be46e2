/*
 * Device textures of the engine and their helpers. Loaded textures all pass through
 * createFromImage: it decodes, resizes to powers of two when required, copies through a
 * TextureLock and builds a TextureOpacity. Across device events, blank managed textures copy level
 * 0 into savedPixels on destruction and write it back on creation. Resource textures reload from
 * their file name or resource file, and render targets are released on loss and recreated on
 * reset. isOpaqueWhereSampled turns texture coordinates into texel spans with sampledTexels and
 * asks TextureOpacity. TextureFileCache maps paths to weak pointers, falls back through language
 * folders and erases expired entries in its deleter.
 */
#include "qx/engine/renderer/Texture.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/TextureStage.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/system/System.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

namespace {

// Set through Texture::setPowerOfTwoSwitch; when on, it forces rounding whatever the device
// supports.
bool g_powerOfTwoSwitch = false;

// Whether textures must be rounded up to powers of two now.
bool powerOfTwoOnly() {
    // Precedence: the switch, then the renderer's settings, then the device caps; with neither
    // renderer nor device the answer is true.
    if (g_powerOfTwoSwitch) return true;
    if (const Renderer* r = Renderer::getInstance()) return r->forcesPow2Textures() || !r->supportsNonPow2Textures();
    const gfx::Device* d = gfx::currentDevice();
    return !d || d->caps().textureMustBePow2 || d->caps().nonPow2Conditional;
}

// The smallest power of two not below v: 0 and 1 give 1, and 300 gives 512.
u32 nextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

} // namespace

// ------------------------------------------------------------------ lock

TextureLock::TextureLock(const gfx::TexturePtr& t) {
    if (!t) return;
    gfx::LockedRect r;
    // If the lock fails, bits stays null, so isLocked is false and every operation does nothing.
    if (!t->lockRect(0, r)) return;
    surface = t->getSurfaceLevel(0);
    if (!surface) {
        // The texture is unlocked again so a failed lock object leaves nothing locked.
        t->unlockRect(0);
        return;
    }
    texture = t;
    pitch = r.pitch;
    bits = r.bits;
    format = surface->format();
    width = surface->width();
    height = surface->height();
}

TextureLock::TextureLock(TextureLock&& o) noexcept
    : texture(std::move(o.texture)), pitch(o.pitch), bits(o.bits), surface(std::move(o.surface)), format(o.format),
      width(o.width), height(o.height) {
    // The moved-from lock gets null bits, so its destructor does not unlock a second time.
    o.bits = nullptr;
    o.texture.reset();
}

TextureLock::~TextureLock() {
    if (!bits) return;
    // The surface reference is dropped before level 0 is unlocked.
    surface.reset();
    texture->unlockRect(0);
}

bool TextureLock::setPixel(s32 x, s32 y, const ColorRGBA& color) {
    // Negative coordinates are rejected before the unsigned casts.
    if (!bits || format != gfx::Format::A8R8G8B8 || x < 0 || y < 0 || u32(x) >= width || u32(y) >= height) return false;
    // Rows are pitch bytes apart, which may be more than width x 4.
    u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + size_t(y) * size_t(pitch));
    row[x] = color.toArgb();
    return true;
}

bool TextureLock::getPixel(s32 x, s32 y, ColorRGBA& out) const {
    if (!bits || format != gfx::Format::A8R8G8B8 || x < 0 || y < 0 || u32(x) >= width || u32(y) >= height) return false;
    const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + size_t(y) * size_t(pitch));
    out = ColorRGBA::fromArgb(row[x]);
    return true;
}

void TextureLock::clear() {
    // Zeroes every byte of height x pitch, including row padding, whatever the format.
    if (bits) std::memset(bits, 0, size_t(height) * size_t(pitch));
}

void TextureLock::fill(const ColorRGBA& color) {
    if (!bits) return;
    // Writes width 32-bit words per row and leaves row padding untouched.
    const u32 word = color.toArgb();
    for (u32 y = 0; y < height; ++y) {
        u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + size_t(y) * size_t(pitch));
        std::fill(row, row + width, word);
    }
}

void TextureLock::fillWhite() {
    // Every byte 0xFF, which in A8R8G8B8 is opaque white.
    if (bits) std::memset(bits, 0xFF, size_t(height) * size_t(pitch));
}

void TextureLock::copyFrom(const void* source, s32 sourcePitch) {
    if (!bits || !source) return;
    const size_t rowBytes = size_t(width) * 4;
    const size_t srcPitch = sourcePitch > 0 ? size_t(sourcePitch) : rowBytes;
    // Each row copies the smallest of the three widths. With width 10 and sourcePitch 0, rowBytes
    // and srcPitch are 40, so 40 bytes per row when the lock's pitch is at least 40.
    const size_t n = std::min(rowBytes, std::min(srcPitch, size_t(pitch)));
    for (u32 y = 0; y < height; ++y)
        std::memcpy(static_cast<u8*>(bits) + size_t(y) * size_t(pitch), static_cast<const u8*>(source) + y * srcPitch, n);
}

// ------------------------------------------------------------------ opacity

TextureOpacity::TextureOpacity(const u32* argb, u32 w, u32 h) : width(w), height(h) {
    if (!argb || w == 0 || h == 0) {
        // With no pixels, isOpaque answers false everywhere because whole stays false.
        none = true;
        return;
    }
    // For w = 100: blockWidth (100+63)/64 = 2, gridWidth (100+1)/2 = 50. For w = 130: blockWidth
    // 3, gridWidth 44. For w = 40: blockWidth 1, so the answers are exact per texel.
    blockWidth = (w + GRID - 1) / GRID;
    blockHeight = (h + GRID - 1) / GRID;
    gridWidth = (w + blockWidth - 1) / blockWidth;
    gridHeight = (h + blockHeight - 1) / blockHeight;
    std::vector<u8> seeThrough(size_t(gridWidth) * gridHeight, 0);
    size_t opaque = 0;
    for (u32 y = 0; y < h; ++y) {
        const u32* row = argb + size_t(y) * w;
        u8* blocks = seeThrough.data() + size_t(y / blockHeight) * gridWidth;
        for (u32 x = 0; x < w; ++x) {
            // Only alpha exactly 255 is opaque; any other alpha marks the texel's whole block as
            // see-through.
            if ((row[x] >> 24) == 0xFFu) ++opaque;
            else blocks[x / blockWidth] = 1;
        }
    }
    whole = opaque == size_t(w) * h;
    none = opaque == 0;
    // Wholly opaque or wholly see-through images need no table.
    if (whole || none) return;
    const size_t stride = size_t(gridWidth) + 1;
    // A summed-area table with a zero first row and column. The entry at (by+1, bx+1) is the
    // number of see-through blocks in blocks 0..bx by 0..by, at most 64 x 64 = 4096, so u16 is
    // enough.
    counts.assign(stride * (size_t(gridHeight) + 1), 0);
    for (u32 by = 0; by < gridHeight; ++by)
        for (u32 bx = 0; bx < gridWidth; ++bx)
            counts[(by + 1) * stride + bx + 1] =
                u16(seeThrough[size_t(by) * gridWidth + bx] + counts[by * stride + bx + 1] +
                    counts[(by + 1) * stride + bx] - counts[by * stride + bx]);
}

bool TextureOpacity::isOpaque(u32 x0, u32 y0, u32 x1, u32 y1) const {
    // Reversed or out-of-image ranges are answered false.
    if (x0 > x1 || y0 > y1 || x1 >= width || y1 >= height) return false;
    if (whole || none) return whole;
    const size_t stride = size_t(gridWidth) + 1;
    // Texel bounds become half-open block ranges [bx0, bx1) and [by0, by1).
    const size_t bx0 = x0 / blockWidth, bx1 = x1 / blockWidth + 1, by0 = y0 / blockHeight, by1 = y1 / blockHeight + 1;
    // The rectangle's see-through count is S(by1,bx1) - S(by0,bx1) - S(by1,bx0) + S(by0,bx0), and
    // it is zero exactly when these two sums match.
    return counts[by1 * stride + bx1] + counts[by0 * stride + bx0] == counts[by0 * stride + bx1] + counts[by1 * stride + bx0];
}

namespace {

// Inclusive texel ranges of one axis, inside 0..size-1.
struct TexelSpan {
    u32 first = 0, last = 0;
};

// The texels of one axis of `size` texels that sampling between coordinates
// lo and hi can read: up to two spans (a wrapped range splits in two).
// `reach` is how many texels past the coordinates a sample may read.
s32 sampledTexels(f64 lo, f64 hi, u32 size, u32 address, f64 reach, TexelSpan out[2]) {
    const s64 n = s64(size);
    // Coordinates scaled to texels: lo 0.25 on 64 texels gives a = 16.
    const f64 a = lo * f64(size), b = hi * f64(size);
    // Room for the device's own rounding of large coordinates.
    const f64 slack = reach + 1e-3 + std::max(std::fabs(a), std::fabs(b)) * 1e-6;
    // Beyond this the floats tell nothing: every texel is read.
    constexpr f64 LIMIT = 1e9;
    const bool bounded = std::isfinite(a) && std::isfinite(b) && std::fabs(a) < LIMIT && std::fabs(b) < LIMIT;
    if (address == gfx::AddressClamp) {
        // Coordinates too large to trust read every texel.
        if (!bounded) {
            out[0] = {0, u32(n - 1)};
            return 1;
        }
        // Clamp addressing reads edge texels for coordinates outside the image, so both ends are
        // clamped into 0..n-1.
        const s64 first = std::clamp(s64(std::floor(a - slack)), s64(0), n - 1);
        const s64 last = std::clamp(s64(std::floor(b + slack)), s64(0), n - 1);
        out[0] = {u32(first), u32(last)};
        return 1;
    }
    // Unbounded values make last - first + 1 = n + 1, so the next test returns every texel.
    s64 first = bounded ? s64(std::floor(a - slack)) : 0, last = bounded ? s64(std::floor(b + slack)) : n;
    // A span of n or more texels covers the whole axis. Mirror addressing that leaves 0..n-1 is
    // also answered with every texel.
    if (last - first + 1 >= n || (address != gfx::AddressWrap && (first < 0 || last >= n))) {
        out[0] = {0, u32(n - 1)};
        return 1;
    }
    // Wrap reduces both ends modulo n into 0..n-1. For example, n 16, a -2.3, b 1.2, reach 0.5:
    // slack is about 0.501, first floor(-2.801) = -3 becomes 13, last floor(1.701) = 1, so the
    // spans are 13..15 and 0..1.
    first = ((first % n) + n) % n;
    last = ((last % n) + n) % n;
    if (first <= last) {
        out[0] = {u32(first), u32(last)};
        return 1;
    }
    out[0] = {u32(first), u32(n - 1)};
    out[1] = {0, u32(last)};
    return 2;
}

} // namespace

// ------------------------------------------------------------------ texture

Texture::Texture(const AssetID& assetId) : id(assetId) { D3DResourceRegistry::registerResource(this); }

// Negative sizes become 0, and with zero size createManaged and createRenderTarget make no device
// texture. Managed ones go through onDeviceCreated, the same path a later device creation takes.
Texture::Texture(s32 w, s32 h, s32 k) : kind(k), width(u32(w > 0 ? w : 0)), height(u32(h > 0 ? h : 0)) {
    info.width = width;
    info.height = height;
    info.mipLevels = 1;
    info.format = D3DFMT_A8R8G8B8;
    D3DResourceRegistry::registerResource(this);
    if (gfx::currentDevice()) {
        if (kind == KIND_RENDER_TARGET) createRenderTarget();
        else onDeviceCreated();
    }
}

Texture::~Texture() {
    D3DResourceRegistry::unregisterResource(this);
    // releaseTexture also tells the stage cache to forget this object before the device texture is
    // dropped.
    releaseTexture();
}

void Texture::releaseTexture() {
    forgetTextureInStageCache(this);
    texture.reset();
    opacity.reset();
}

Texture* Texture::create(const AssetID& assetId, s32) { return new Texture(assetId); }

TexturePtr Texture::createBlank(u16 w, u16 h) { return std::make_shared<Texture>(w, h, KIND_MANAGED); }

TexturePtr Texture::createRenderTargetTexture(u16 w, u16 h) {
    return std::make_shared<Texture>(w, h, KIND_RENDER_TARGET);
}

TexturePtr Texture::getDefaultTexture() {
    static std::weak_ptr<Texture> shared;
    // Only a weak pointer is kept, so once every holder lets go the next call builds a fresh
    // texture.
    if (TexturePtr t = shared.lock()) return t;
    TexturePtr t = createBlank(16, 16);
    {
        // The lock sits in its own scope so it is released before the texture is handed out.
        TextureLock lock = t->lock();
        for (s32 y = 0; y < 16; ++y)
            for (s32 x = 0; x < 16; ++x)
                lock.setPixel(x, y, ((x / 4 + y / 4) & 1) ? ColorRGBA(0, 0, 0, 255) : ColorRGBA(255, 0, 255, 255));
    }
    // Point filtering and no mip filter keep the checker edges sharp.
    t->setFilterMode(0, 0, 0);
    shared = t;
    return t;
}

void Texture::setAddressMode(u32 u, u32 v) {
    auto map = [](u32 m) -> u32 {
        if (m == 0) return gfx::AddressClamp;
        if (m == 1) return gfx::AddressMirror;
        return gfx::AddressWrap;
    };
    addressU = map(u);
    addressV = map(v);
}

void Texture::setFilterMode(u32 minification, u32 magnification, u32 mip) {
    auto filter = [](u32 f) -> u32 {
        if (f == 0 || f == 1) return gfx::FilterPoint;
        if (f == 3) return gfx::FilterAnisotropic;
        return gfx::FilterLinear;
    };
    minFilter = filter(minification);
    magFilter = filter(magnification);
    if (mip == 0) mipFilter = gfx::FilterNone;
    else if (mip == 1) mipFilter = gfx::FilterPoint;
    else if (mip == 3) mipFilter = gfx::FilterAnisotropic;
    else mipFilter = gfx::FilterLinear;
}

void Texture::bind(u32 stage) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    // Sampler states are set on every call; only setTexture is skipped when the stage cache
    // already shows this object at that stage.
    d->setSamplerState(stage, gfx::SamplerState::AddressU, addressU);
    d->setSamplerState(stage, gfx::SamplerState::AddressV, addressV);
    d->setSamplerState(stage, gfx::SamplerState::MinFilter, minFilter);
    d->setSamplerState(stage, gfx::SamplerState::MagFilter, magFilter);
    d->setSamplerState(stage, gfx::SamplerState::MipFilter, mipFilter);
    if (isBoundInStageCache(stage, this)) return;
    d->setTexture(stage, texture);
    recordInStageCache(stage, this);
}

TextureLock Texture::lock() {
    // Whatever is written through the lock is not known here.
    opacity.reset();
    return TextureLock(texture);
}

bool Texture::isOpaqueWhereSampled(f32 uMin, f32 vMin, f32 uMax, f32 vMax, u32 modeU, u32 modeV) const {
    // Unknown pixels answer false; a wholly opaque image answers true for any coordinates.
    if (!opacity || !texture || opacity->getWidth() == 0 || opacity->getHeight() == 0) return false;
    if (opacity->isWhollyOpaque()) return true;
    // A mip chain or anisotropic filtering may read anything.
    if (texture->levelCount() > 1 || minFilter == gfx::FilterAnisotropic || magFilter == gfx::FilterAnisotropic)
        return false;
    auto address = [](u32 m) -> u32 {
        if (m == 0) return gfx::AddressClamp;
        if (m == 1) return gfx::AddressMirror;
        return gfx::AddressWrap;
    };
    // Bilinear reads reach half a texel either side of the sample point; the
    // device nudges point samples towards the next texel by a share of the
    // coordinates' change from pixel to pixel, so they get more room.
    const bool point = minFilter == gfx::FilterPoint && magFilter == gfx::FilterPoint;
    auto reach = [&](f32 lo, f32 hi, u32 size) {
        // Point reach example: u 0..0.5 on 64 texels gives 1 + 32 x 0.25 = 9 texels either side;
        // linear filtering uses 0.5.
        return point ? 1.0 + std::fabs(f64(hi) - f64(lo)) * f64(size) * 0.25 : 0.5;
    };
    TexelSpan us[2], vs[2];
    // The opacity grid has the device texture's possibly rounded-up size, which is the size
    // sampling reads.
    const s32 nu = sampledTexels(uMin, uMax, opacity->getWidth(), address(modeU), reach(uMin, uMax, opacity->getWidth()), us);
    const s32 nv = sampledTexels(vMin, vMax, opacity->getHeight(), address(modeV), reach(vMin, vMax, opacity->getHeight()), vs);
    // Every pair of u and v spans must be opaque; one see-through pair answers false.
    for (s32 i = 0; i < nu; ++i)
        for (s32 j = 0; j < nv; ++j)
            if (!opacity->isOpaque(us[i].first, vs[j].first, us[i].last, vs[j].last)) return false;
    return nu > 0 && nv > 0;
}

void Texture::createManaged() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || width == 0 || height == 0) return;
    texture = d->createTexture(width, height, mipLevels, gfx::UsageNone, format, gfx::Pool::Managed);
}

void Texture::createRenderTarget() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || width == 0 || height == 0) return;
    // Default-pool textures are why render targets are released on device loss and recreated on
    // reset.
    texture = d->createTexture(width, height, mipLevels, gfx::UsageRenderTarget, format, gfx::Pool::Default);
}

bool Texture::createFromImage(const void* data, size_t size) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return false;
    DecodedImage image;
    // The decoder gets the device's maximum size; only plain textures are accepted afterwards, not
    // volume or other resource types.
    if (!decodeImage(data, size, image, nullptr, d->caps().maxTextureWidth, d->caps().maxTextureHeight))
        return false;
    if (image.info.resourceType != ImageInfo::TYPE_TEXTURE) return false;
    u32 w = image.info.width, h = image.info.height;
    std::vector<u32> pixels = std::move(image.pixels);
    if (powerOfTwoOnly()) {
        const u32 pw = nextPowerOfTwo(w), ph = nextPowerOfTwo(h);
        // For example, 100 x 60 is resized to 128 x 64.
        if (pw != w || ph != h) pixels = resizeImage(pixels, w, h, pw, ph);
        w = pw;
        h = ph;
    }
    // Checked again because rounding up can pass the device limits.
    if (w > d->caps().maxTextureWidth || h > d->caps().maxTextureHeight) return false;
    gfx::TexturePtr t = d->createTexture(w, h, 1, gfx::UsageNone, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    if (!t) return false;
    {
        TextureLock lock(t);
        // On failure the new texture is dropped and the members stay unchanged.
        if (!lock.isLocked()) return false;
        lock.copyFrom(pixels.data(), s32(w * 4));
    }
    texture = t;
    // Built from the copied pixels, so its size matches the device texture.
    opacity = std::make_unique<TextureOpacity>(pixels.data(), w, h);
    info = image.info;
    info.mipLevels = 1;
    // width and height keep the file's own size even when the device texture was rounded up.
    width = info.width;
    height = info.height;
    depth = info.depth;
    mipLevels = 1;
    format = gfx::Format::A8R8G8B8;
    return true;
}

bool Texture::loadFromResource(const fs::FilePtr& file) {
    if (!gfx::currentDevice()) {
        releaseTexture();
        return false;
    }
    code::BufferPtr content = fs::getFileContent(file);
    const s32 position = fs::getPosition(file);
    // Released before the checks, so a failed load never leaves the old texture in place.
    releaseTexture();
    if (!content || position < 0 || position >= content->getSize()) return false;
    // The image starts at the file's current position, which the callers place after the resource
    // header.
    return createFromImage(content->getData() + position, size_t(content->getSize() - position));
}

bool Texture::loadFromFile(const std::string& path) {
    releaseTexture();
    code::BufferPtr content = fs::getFileContent(path, fs::DATA_FILE_SYSTEM);
    if (!content || content->getSize() <= 0) return false;
    if (!createFromImage(content->getData(), size_t(content->getSize()))) return false;
    // Remembered only on success; onDeviceCreated reloads from it.
    fileName = path;
    return true;
}

math::Point2 Texture::getSupportedSize(const math::Point2& size) {
    auto side = [](s32 v) -> s32 {
        v = std::clamp(v, 1, 2048);
        // 300 gives 300 and 301 gives 304 here; with powers of two, 300 gives 512, and 5000 is
        // first clamped to 2048.
        if (!powerOfTwoOnly()) return (v + 3) / 4 * 4;
        return s32(nextPowerOfTwo(u32(v)));
    };
    return {side(size.x), side(size.y)};
}

void Texture::setPowerOfTwoSwitch(bool on) { g_powerOfTwoSwitch = on; }
bool Texture::getPowerOfTwoSwitch() { return g_powerOfTwoSwitch; }

u32 Texture::getBitsPerPixel(u32 f) {
    switch (f) {
        case 20: return 24;                                          // R8G8B8
        case 21: case 22: case 31: case 32: case 33: case 34: case 35: return 32;
        case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: return 16;
        case 27: case 28: case 41: case 50: case 52: return 8;
        case 36: return 64;                                          // A16B16G16R16
        // Unlisted codes give 0, so getTotalMemory counts only its fixed 100 bytes for them.
        default: return 0;
    }
}

void Texture::onDeviceCreated() {
    // Render targets are made by the constructor and onDeviceReset instead.
    if (kind != KIND_MANAGED) return;
    if (!hasResourceId()) {
        createManaged();
        if (texture && !savedPixels.empty()) {
            gfx::LockedRect r;
            if (texture->lockRect(0, r)) {
                const size_t bytes = size_t(r.pitch) * height;
                // The pitch may differ from when the pixels were saved, so at most the smaller
                // size is copied.
                std::memcpy(r.bits, savedPixels.data(), std::min(bytes, savedPixels.size()));
                texture->unlockRect(0);
            }
            // Freed once written back; onDeviceDestroyed saves afresh only when this is empty.
            savedPixels.clear();
            savedPixels.shrink_to_fit();
        }
        return;
    }
    // A texture loaded from an image file reloads from that path first.
    if (!fileName.empty() && loadFromFile(fileName)) return;
    FileUtils* resolver = FileUtils::getInstance();
    fs::FilePtr file = resolver ? resolver->getFile(id, FileType::Texture) : nullptr;
    // The resource header is skipped before the image is decoded.
    if (!file || !fs::seek(file, RESOURCE_HEADER_SIZE, 1)) return;
    loadFromResource(file);
}

void Texture::onDeviceLost() {
    if (kind == KIND_RENDER_TARGET) releaseTexture();
}

void Texture::onDeviceReset() {
    if (kind == KIND_RENDER_TARGET && !texture) createRenderTarget();
}

void Texture::onDeviceDestroyed() {
    if (!texture) return;
    // Only blank managed textures keep their pixels; resource textures reload instead.
    if (kind == KIND_MANAGED && !hasResourceId() && savedPixels.empty()) {
        gfx::LockedRect r;
        if (texture->lockRect(0, r, gfx::LockReadOnly)) {
            const size_t bytes = size_t(r.pitch) * height;
            if (bytes) savedPixels.assign(static_cast<u8*>(r.bits), static_cast<u8*>(r.bits) + bytes);
            texture->unlockRect(0);
        }
    }
    releaseTexture();
}

// ------------------------------------------------------------------ file cache

namespace {

struct FileCacheHolder {
    std::map<AssetID, std::weak_ptr<Texture>> map;
    static inline bool gone = false;
    // Set at static teardown so later cache calls skip the destroyed map.
    ~FileCacheHolder() { gone = true; }
};

FileCacheHolder& fileCache() {
    static FileCacheHolder h;
    return h;
}

AssetID fileKey(const std::string& path) { return AssetID(path, "dummy"); }

} // namespace

TexturePtr TextureFileCache::get(const std::string& filePath) {
    TexturePtr t = find(filePath);
    return t ? t : load(filePath);
}

TexturePtr TextureFileCache::find(const std::string& filePath) {
    if (FileCacheHolder::gone) return nullptr;
    auto& map = fileCache().map;
    auto it = map.find(fileKey(filePath));
    return it == map.end() ? nullptr : it->second.lock();
}

TexturePtr TextureFileCache::load(const std::string& filePath) {
    std::string path = filePath;
    if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
        // Fallback order: the path as given, then lang/<system language>/, then lang/en/.
        path = "lang/" + system::getSystemLanguage() + "/" + filePath;
        if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
            path = "lang/en/" + filePath;
            if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
                fs::reportMissingDataFile(filePath);
                return nullptr;
            }
        }
    }
    // Keyed by the path as given, not the resolved one, so later finds with the same name hit this
    // entry.
    const AssetID key = fileKey(filePath);
    auto* t = new Texture(key);
    if (!t->loadFromFile(path)) {
        // Without a device nothing can be made, whatever the file holds.
        if (gfx::currentDevice()) fs::reportUnreadableDataFile(path);
        delete t;
        return nullptr;
    }
    // The deleter removes the map entry when the last holder lets go.
    TexturePtr result(t, &TextureFileCache::destroyObject);
    if (!FileCacheHolder::gone) fileCache().map[key] = result;
    return result;
}

s32 TextureFileCache::getTotalMemory() {
    if (FileCacheHolder::gone) return 0;
    s64 total = 0;
    for (const auto& [key, weak] : fileCache().map) {
        if (TexturePtr t = weak.lock()) {
            const ImageInfo& i = t->getImageInfo();
            // Example: 256 x 256 at 32 bits gives 4 x 65536 + 100 = 262244 bytes.
            total += s64(Texture::getBitsPerPixel(i.format) / 8) * i.height * i.width + 100;
        }
    }
    // Capped at the largest s32 so the total never wraps.
    return s32(std::min<s64>(total, 0x7FFFFFFF));
}

void TextureFileCache::destroyObject(Texture* texture) {
    if (!texture) return;
    if (!FileCacheHolder::gone) {
        auto& map = fileCache().map;
        auto it = map.find(texture->getId());
        // Erased only when expired, so an entry that already points at a newer texture under the
        // same key is kept.
        if (it != map.end() && it->second.expired()) map.erase(it);
    }
    delete texture;
}

} // namespace qx::engine::renderer
