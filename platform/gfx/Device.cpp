/*
 * A software model of a fixed-function graphics device. Resources keep their bytes in memory, the
 * device keeps every render, sampler and stage state, and draws are checked before they are handed
 * to onClear, onDraw and onPresent. Each resource created with a device registers itself in the
 * device's list and leaves it when destroyed. Buffers and surfaces count a revision and gather the
 * range or rectangle written between takeWritten calls. open, reset and close drive the handler
 * through created, lost, reset and destroyed events, and a reset drops every binding and state.
 * NullDevice records each clear and draw and fills cleared pixels itself.
 */
#include "platform/gfx/Device.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

namespace {
// The device most recently opened; open sets it, and close or the destructor clear it only while
// it still points at that device.
Device* g_current = nullptr;
}

Device* currentDevice() { return g_current; }

// The fog distance lives in a u32 render state, so the float's bits are copied in unchanged and
// fogDistance copies them back. memcpy avoids reading the float through an integer pointer.
u32 fogDistanceBits(f32 distance) {
    u32 bits = 0;
    std::memcpy(&bits, &distance, sizeof bits);
    return bits;
}

f32 fogDistance(u32 bits) {
    f32 distance = 0.0f;
    std::memcpy(&distance, &bits, sizeof distance);
    return distance;
}

// Bytes per vertex: position and normal are three floats (12 bytes each), a diffuse colour 4
// bytes, and each texture coordinate set counted by fvfTexCount two floats. Example: position,
// diffuse and one set give 12 + 4 + 8 = 24.
u32 fvfStride(u32 fvf) {
    u32 stride = 0;
    if (fvf & FvfXyz) stride += 12;
    if (fvf & FvfNormal) stride += 12;
    if (fvf & FvfDiffuse) stride += 4;
    stride += 8 * fvfTexCount(fvf);
    return stride;
}

// Unknown and any value the switch lacks give 0, which every create call treats as an unusable
// format.
u32 formatBytesPerPixel(Format format) {
    switch (format) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::D24S8:
            return 4;
        case Format::R5G6B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
        case Format::D16:
            return 2;
        case Format::A8:
        case Format::L8:
            return 1;
        case Format::Unknown:
            break;
    }
    return 0;
}

// Vertices read by n primitives: lists take 1, 2 or 3 per primitive, a line strip one more than n,
// triangle strips and fans two more. Example: 4 triangles read 12 list vertices or 6 strip
// vertices.
u32 primitiveVertexCount(Primitive type, u32 n) {
    if (n == 0) return 0;
    switch (type) {
        case Primitive::PointList: return n;
        case Primitive::LineList: return n * 2;
        case Primitive::LineStrip: return n + 1;
        case Primitive::TriangleList: return n * 3;
        case Primitive::TriangleStrip:
        case Primitive::TriangleFan: return n + 2;
    }
    return 0;
}

// ---------------------------------------------------------------- resources

Resource::Resource(Device* device, Pool pool, u32 usage) : device_(device), pool_(pool), usage_(usage) {
    // Resources made with no device, such as a texture's levels, never enter the device's list or
    // its Default-pool count.
    if (device_) device_->resourceCreated(this);
}

Resource::~Resource() {
    if (device_) device_->resourceDestroyed(this);
}

// The union is the smallest range covering both, and an empty side leaves the other unchanged.
// Example: [8,16) with [32,40) gives [8,40), which includes the untouched bytes between them.
void ByteRange::add(const ByteRange& o) {
    if (o.empty()) return;
    if (empty()) {
        *this = o;
        return;
    }
    begin = std::min(begin, o.begin);
    end = std::max(end, o.end);
}

// The same union for rectangles. One with no area counts as empty: adding it changes nothing, and
// adding to it replaces it.
void addRect(Rect& a, const Rect& b) {
    if (b.right <= b.left || b.bottom <= b.top) return;
    if (a.right <= a.left || a.bottom <= a.top) {
        a = b;
        return;
    }
    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

namespace {

// n / d rounded down (d > 0).
s64 floorDiv(s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

} // namespace

// Fits the picture into the area keeping its aspect ratio, centred, with bars on the two spare
// sides. Comparing cross products avoids division: aw*ph <= ah*pw means the area is relatively
// taller, so the width fills and the height is scaled. Example: 320x200 in 800x600 gives 160000 <=
// 192000, h = (320000 + 320) / 640 = 500, top = 50, shown = {0, 50, 800, 550}.
PictureFit fitPicture(u32 pictureWidth, u32 pictureHeight, s32 areaWidth, s32 areaHeight) {
    PictureFit fit;
    // Negative area sizes count as zero.
    const s64 aw = std::max(areaWidth, 0), ah = std::max(areaHeight, 0);
    // With no picture or no area the whole area is shown and the picture takes the area's size, so
    // the mappings below pass coordinates through unchanged.
    if (pictureWidth == 0 || pictureHeight == 0 || aw == 0 || ah == 0) {
        fit.shown = {0, 0, s32(aw), s32(ah)};
        fit.pictureWidth = u32(aw);
        fit.pictureHeight = u32(ah);
        return fit;
    }
    fit.pictureWidth = pictureWidth;
    fit.pictureHeight = pictureHeight;
    const s64 pw = pictureWidth, ph = pictureHeight;
    s64 w = aw, h = ah;
    // Rounded to the nearest pixel, and never thinner than one.
    if (aw * ph <= ah * pw) h = std::clamp<s64>((2 * aw * ph + pw) / (2 * pw), 1, ah);
    else w = std::clamp<s64>((2 * ah * pw + ph) / (2 * ph), 1, aw);
    // Integer halving puts an odd spare pixel on the right or bottom.
    const s64 left = (aw - w) / 2, top = (ah - h) / 2;
    fit.shown = {s32(left), s32(top), s32(left + w), s32(top + h)};
    return fit;
}

// Scales the offset into shown to picture pixels, rounding down, so a point left of or above shown
// gives a negative picture coordinate rather than 0. The coordinates are filled either way; the
// result says whether the point lies inside shown. Example with the fit above: y = 50 gives 0, y =
// 549 gives 199, y = 49 gives -1.
bool PictureFit::toPicture(s32 x, s32 y, s32& pictureX, s32& pictureY) const {
    const s64 w = shown.right - shown.left, h = shown.bottom - shown.top;
    // Nothing shown: the coordinates pass through and false says the point is off the picture.
    if (w <= 0 || h <= 0) {
        pictureX = x;
        pictureY = y;
        return false;
    }
    pictureX = s32(floorDiv((s64(x) - shown.left) * pictureWidth, w));
    pictureY = s32(floorDiv((s64(y) - shown.top) * pictureHeight, h));
    return shown.left <= x && x < shown.right && shown.top <= y && y < shown.bottom;
}

void PictureFit::toArea(s32 pictureX, s32 pictureY, s32& x, s32& y) const {
    const s64 w = shown.right - shown.left, h = shown.bottom - shown.top;
    if (w <= 0 || h <= 0 || pictureWidth == 0 || pictureHeight == 0) {
        x = pictureX;
        y = pictureY;
        return;
    }
    // The smallest area offset whose picture pixel (rounded down) is reached;
    // a pixel that a shrunk picture skips near its far edge takes the last
    // area pixel, so every picture pixel lands on the picture.
    auto map = [](s32 p, s64 start, s64 size, u32 picture) {
        // -floorDiv(-a, b) is a / b rounded up, the first offset whose picture pixel reaches p.
        // Example with 200 picture rows on 500: p = 1 gives ceil(500 / 200) = 3, and toPicture
        // maps 3 back to 1 while 2 still maps to 0.
        const s64 offset = -floorDiv(-s64(p) * size, picture);
        // Only pixels on the picture are clamped; others keep their offset and land outside shown.
        // Example: 500 picture rows on 200 area rows, p = 499 gives ceil(199.6) = 200, clamped to
        // 199.
        return s32(start + ((p >= 0 && p < s32(picture)) ? std::min(offset, size - 1) : offset));
    };
    x = map(pictureX, shown.left, w, pictureWidth);
    y = map(pictureY, shown.top, h, pictureHeight);
}

Buffer::Buffer(Device* device, u32 bytes, u32 usage, Pool pool) : Resource(device, pool, usage), data_(bytes) {}

// One lock at a time. size 0 means up to the end, and the end is checked in 64 bits so offset +
// size cannot wrap. Example on 100 bytes: lock(40, 0) covers [40, 100), and lock(90, 20) fails.
void* Buffer::lock(u32 offset, u32 size, u32 flags) {
    if (locked_) return nullptr;
    const u64 total = data_.size();
    if (offset > total) return nullptr;
    if (size == 0) size = u32(total - offset);
    if (u64(offset) + size > total) return nullptr;
    locked_ = true;
    // Only a lock without LockReadOnly counts as a write when it is unlocked.
    writing_ = (flags & LockReadOnly) == 0;
    lockedRange_ = {offset, offset + size};
    return data_.data() + offset;
}

// A write lock's unlock raises the revision and adds its range to written_, which gathers ranges
// until takeWritten.
bool Buffer::unlock() {
    if (!locked_) return false;
    locked_ = false;
    if (writing_) {
        ++revision_;
        written_.add(lockedRange_);
    }
    return true;
}

// Returns the gathered range and empties it, so each write is reported once.
ByteRange Buffer::takeWritten() {
    const ByteRange r = written_;
    written_ = {};
    return r;
}

VertexBuffer::VertexBuffer(Device* device, u32 bytes, u32 usage, u32 fvf, Pool pool)
    : Buffer(device, bytes, usage, pool), fvf_(fvf) {}

IndexBuffer::IndexBuffer(Device* device, u32 bytes, u32 usage, Pool pool) : Buffer(device, bytes, usage, pool) {}

// Rows are packed, with pitch = width * bytes per pixel, so a surface of unknown format gets no
// bytes and every lock on it fails.
Surface::Surface(Device* device, u32 width, u32 height, Format format, u32 usage, Pool pool, u32 multisample)
    : Resource(device, pool, usage),
      width_(width),
      height_(height),
      format_(format),
      multisample_(multisample),
      pitch_(s32(width * formatBytesPerPixel(format))),
      data_(size_t(pitch_) * height) {}

// Refuses a second lock, a depth-stencil surface, and any rectangle that is empty or reaches
// outside the surface. bits points at the rectangle's first byte while pitch stays a whole row's.
// Example: a 64-wide X8R8G8B8 surface with left 2, top 3 starts at 3 * 256 + 2 * 4 = 776.
bool Surface::lockRect(LockedRect& out, u32 flags, const Rect* rect) {
    if (locked_ || data_.empty()) return false;
    if (usage() & UsageDepthStencil) return false;
    const Rect whole{0, 0, s32(width_), s32(height_)};
    const Rect r = rect ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
        r.top >= r.bottom)
        return false;
    locked_ = true;
    writing_ = (flags & LockReadOnly) == 0;
    lockedRect_ = r;
    out.pitch = pitch_;
    out.bits = data_.data() + size_t(r.top) * size_t(pitch_) + size_t(r.left) * formatBytesPerPixel(format_);
    return true;
}

bool Surface::unlockRect() {
    if (!locked_) return false;
    locked_ = false;
    if (writing_) {
        ++revision_;
        addRect(written_, lockedRect_);
    }
    return true;
}

// Marks the whole surface written, for writes made straight to its bytes rather than through a
// lock, as stretchRect and the null clear do.
void Surface::touch() {
    ++revision_;
    written_ = {0, 0, s32(width_), s32(height_)};
}

Rect Surface::takeWritten() {
    const Rect r = written_;
    written_ = {};
    return r;
}

// Counts the full mip chain, halving each side down to 1x1. A levels of 0, or one above the full
// chain, means the full chain, and a render target keeps one level. Example: 256x64 halves the
// width 8 times, so 9 levels, the height staying at 1 after 64 has halved six times.
Texture::Texture(Device* device, u32 width, u32 height, u32 levels, u32 usage, Format format, Pool pool)
    : BaseTexture(device, levels, format, usage, pool), width_(width), height_(height) {
    u32 full = 1;
    for (u32 w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
    if (levels_ == 0 || levels_ > full) levels_ = full;
    if (usage & UsageRenderTarget) levels_ = 1;
    u32 w = width, h = height;
    for (u32 i = 0; i < levels_; ++i) {
        // Levels are owned by the texture; they do not count as objects of
        // their own on the device.
        auto s = std::make_shared<Surface>(nullptr, w, h, format, usage, pool, 0);
        s->texture_ = this;
        s->level_ = i;
        surfaces_.push_back(std::move(s));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

bool Texture::lockRect(u32 level, LockedRect& out, u32 flags, const Rect* rect) {
    if (level >= surfaces_.size()) return false;
    // Render-target textures cannot be locked.
    if (isRenderTarget()) return false;  // render targets live on the device
    return surfaces_[level]->lockRect(out, flags, rect);
}

bool Texture::unlockRect(u32 level) {
    if (level >= surfaces_.size()) return false;
    return surfaces_[level]->unlockRect();
}

SurfacePtr Texture::getSurfaceLevel(u32 level) {
    if (level >= surfaces_.size()) return nullptr;
    return surfaces_[level];
}

// The sum of the levels' revisions changes whenever any level's revision rises.
u64 Texture::revision() const {
    u64 r = 0;
    for (auto& s : surfaces_) r += s->revision();
    return r;
}

// Only one level is kept, whatever levels asks for, with width * height * depth packed pixels.
VolumeTexture::VolumeTexture(Device* device, u32 width, u32 height, u32 depth, u32 levels, u32 usage, Format format,
                             Pool pool)
    : BaseTexture(device, levels == 0 ? 1 : levels, format, usage, pool),
      width_(width),
      height_(height),
      depth_(depth),
      data_(size_t(width) * height * depth * formatBytesPerPixel(format)) {
    levels_ = 1;
}

// Rows and slices are packed: rowPitch is one row of pixels and slicePitch a whole slice. Every
// unlock of the box counts as a write.
bool VolumeTexture::lockBox(u32 level, LockedBox& out, u32) {
    if (level != 0 || locked_ || data_.empty()) return false;
    locked_ = true;
    out.rowPitch = s32(width_ * formatBytesPerPixel(format()));
    out.slicePitch = out.rowPitch * s32(height_);
    out.bits = data_.data();
    return true;
}

bool VolumeTexture::unlockBox(u32 level) {
    if (level != 0 || !locked_) return false;
    locked_ = false;
    ++revision_;
    return true;
}

// ------------------------------------------------------------------ device

Device::Device(const DeviceSettings& settings) : settings_(settings) {
    restoreDefaultStates();
    viewport_ = {0, 0, settings_.width, settings_.height, 0.0f, 1.0f};
    scissor_ = {0, 0, s32(settings_.width), s32(settings_.height)};
}

// Every render state not named below is 0. FogEnd holds 1.0 as float bits. Stage 0 multiplies
// colour by the texture and takes alpha from the texture, the other stages are off, and each stage
// reads the coordinate set of its own index.
void Device::restoreDefaultStates() {
    renderStates_.fill(0);
    transforms_.fill(Matrix());
    lightEnabled_.fill(false);
    lights_.fill(Light());
    material_ = Material();
    fvf_ = 0;
    // Classic defaults.
    renderStates_[u32(RenderState::ZEnable)] = 1;
    renderStates_[u32(RenderState::ZWriteEnable)] = 1;
    renderStates_[u32(RenderState::ZFunc)] = CmpLessEqual;
    renderStates_[u32(RenderState::ShadeMode)] = ShadeGouraud;
    renderStates_[u32(RenderState::AlphaFunc)] = CmpAlways;
    renderStates_[u32(RenderState::SrcBlend)] = BlendOne;
    renderStates_[u32(RenderState::DestBlend)] = BlendZero;
    renderStates_[u32(RenderState::CullMode)] = CullCounterClockwise;
    renderStates_[u32(RenderState::Lighting)] = 1;
    renderStates_[u32(RenderState::DiffuseMaterialSource)] = SourceColor1;
    renderStates_[u32(RenderState::ColorWriteEnable)] = 15;
    renderStates_[u32(RenderState::MultisampleAntialias)] = 1;
    renderStates_[u32(RenderState::TextureFactor)] = 0xFFFFFFFF;
    renderStates_[u32(RenderState::FogEnd)] = fogDistanceBits(1.0f);
    for (u32 i = 0; i < MaxStages; ++i) {
        auto& s = samplerStates_[i];
        s[u32(SamplerState::AddressU)] = AddressWrap;
        s[u32(SamplerState::AddressV)] = AddressWrap;
        s[u32(SamplerState::AddressW)] = AddressWrap;
        s[u32(SamplerState::MagFilter)] = FilterPoint;
        s[u32(SamplerState::MinFilter)] = FilterPoint;
        s[u32(SamplerState::MipFilter)] = FilterNone;
        s[u32(SamplerState::MaxAnisotropy)] = 1;
        auto& t = stageStates_[i];
        t[u32(StageState::ColorOp)] = i == 0 ? OpModulate : OpDisable;
        t[u32(StageState::ColorArg1)] = ArgTexture;
        t[u32(StageState::ColorArg2)] = ArgCurrent;
        t[u32(StageState::AlphaOp)] = i == 0 ? OpSelectArg1 : OpDisable;
        t[u32(StageState::AlphaArg1)] = ArgTexture;
        t[u32(StageState::AlphaArg2)] = ArgCurrent;
        t[u32(StageState::TexCoordIndex)] = i;
        t[u32(StageState::TextureTransformFlags)] = TransformDisable;
        t[u32(StageState::Constant)] = 0xFFFFFFFF;
    }
}

Device::~Device() {
    if (g_current == this) g_current = nullptr;
    // Each resource still registered is detached before the device goes.
    for (Resource* r : objects_) r->detach();
}

// Counts of 0 and 1 mean no multisampling and always pass; others need their bit in
// caps_.sampleCounts, and 32 or more would shift past the mask.
bool Device::checkMultisample(u32 samples) const {
    if (samples <= 1) return true;
    return samples < 32 && (caps_.sampleCounts & (1u << samples)) != 0;
}

// The largest supported count not above wanted, capped at 31; 0 when none above 1 is supported.
// Example: wanted 8 with only 2 and 4 supported gives 4.
u32 Device::supportedMultisample(u32 wanted) const {
    for (u32 n = std::min(wanted, 31u); n > 1; --n)
        if (checkMultisample(n)) return n;
    return 0;
}

bool Device::setMultisample(u32 samples) {
    samples = supportedMultisample(samples);
    if (samples == settings_.multisample) return true;
    settings_.multisample = samples;
    if (!open_) return true;
    // An open device must remake its back buffer, so a change costs a reset with lost and reset
    // events.
    return reset(true);
}

// The old buffers are dropped first. The new ones register with the device but sit in SystemMem,
// so they never count as live Default-pool objects, and both become the current target again.
void Device::makeBackBuffer() {
    backBuffer_.reset();
    depthBuffer_.reset();
    settings_.multisample = supportedMultisample(settings_.multisample);
    backBuffer_ = std::make_shared<Surface>(this, settings_.width, settings_.height, Format::X8R8G8B8,
                                            UsageRenderTarget, Pool::SystemMem, settings_.multisample);
    depthBuffer_ = std::make_shared<Surface>(this, settings_.width, settings_.height, Format::D24S8,
                                             UsageDepthStencil, Pool::SystemMem, settings_.multisample);
    renderTarget_ = backBuffer_;
    depthStencil_ = depthBuffer_;
    viewport_ = {0, 0, settings_.width, settings_.height, 0.0f, 1.0f};
}

void Device::resourceCreated(Resource* r) {
    objects_.push_back(r);
    // Default-pool resources are counted apart from the list.
    if (r->pool() == Pool::Default) ++liveDefaultPool_;
}

void Device::resourceDestroyed(Resource* r) {
    onObjectReleased(r);
    // Searched from the end, where the newest objects are; the count is never taken below zero.
    auto it = std::find(objects_.rbegin(), objects_.rend(), r);
    if (it != objects_.rend()) objects_.erase(std::next(it).base());
    if (r->pool() == Pool::Default && liveDefaultPool_ > 0) --liveDefaultPool_;
}

// Sets the current device and makes the back buffer before onDeviceCreated, then resets without a
// lost event. A failed reset closes the device again, so open fails and leaves it closed.
bool Device::open(DeviceEventHandler* handler) {
    if (open_) return true;
    handler_ = handler;
    open_ = true;
    g_current = this;
    if (!backBuffer_) makeBackBuffer();
    if (handler_) handler_->onDeviceCreated(*this);
    if (!reset(false)) {
        close();
        return false;
    }
    return true;
}

// The handler hears lost, then destroyed. Every binding is dropped so a closed device holds no
// texture, buffer or program; the back buffer stays for the next open.
void Device::close() {
    if (!open_) return;
    if (handler_) {
        handler_->onDeviceLost(*this);
        handler_->onDeviceDestroyed(*this);
    }
    open_ = false;
    inScene_ = false;
    for (auto& t : textures_) t.reset();
    stream_ = {};
    indices_.reset();
    program_.reset();
    renderTarget_ = backBuffer_;
    depthStencil_ = depthBuffer_;
    if (g_current == this) g_current = nullptr;
    handler_ = nullptr;
}

bool Device::reset(bool raiseLost) {
    if (raiseLost && handler_) handler_->onDeviceLost(*this);
    // A reset drops every binding and state, as a real one does.
    restoreDefaultStates();
    for (auto& t : textures_) t.reset();
    stream_ = {};
    indices_.reset();
    program_.reset();
    inScene_ = false;
    onBackBufferChanged();
    makeBackBuffer();
    scissor_ = {0, 0, s32(settings_.width), s32(settings_.height)};
    ++resetCount_;
    // A false from onDeviceReset fails the reset after resetCount_ has already risen and the new
    // back buffer is in place.
    if (handler_ && !handler_->onDeviceReset(*this)) return false;
    return true;
}

// A zero side is refused and the same size changes nothing; on a closed device the size is only
// stored for the next open's back buffer.
bool Device::resizeBackBuffer(u32 width, u32 height) {
    if (width == 0 || height == 0) return false;
    if (width == settings_.width && height == settings_.height) return true;
    settings_.width = width;
    settings_.height = height;
    if (!open_) return true;
    return reset(true);
}

bool Device::setFullscreen(bool fullscreen) {
    if (fullscreen == settings_.fullscreen) return true;
    settings_.fullscreen = fullscreen;
    if (!open_) return true;
    return reset(true);
}

bool Device::raiseLostAndReset() {
    if (!open_) return false;
    return reset(true);
}

VertexBufferPtr Device::createVertexBuffer(u32 bytes, u32 usage, u32 fvf, Pool pool) {
    if (bytes == 0) return nullptr;
    return std::make_shared<VertexBuffer>(this, bytes, usage, fvf, pool);
}

IndexBufferPtr Device::createIndexBuffer(u32 bytes, u32 usage, Pool pool) {
    if (bytes == 0) return nullptr;
    return std::make_shared<IndexBuffer>(this, bytes, usage, pool);
}

TexturePtr Device::createTexture(u32 width, u32 height, u32 levels, u32 usage, Format format, Pool pool) {
    // Refuses empty sizes, unknown formats, sizes beyond the caps, and a render target outside the
    // Default pool.
    if (width == 0 || height == 0 || formatBytesPerPixel(format) == 0) return nullptr;
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return nullptr;
    if ((usage & UsageRenderTarget) && pool != Pool::Default) return nullptr;
    return std::make_shared<Texture>(this, width, height, levels, usage, format, pool);
}

VolumeTexturePtr Device::createVolumeTexture(u32 width, u32 height, u32 depth, u32 levels, u32 usage, Format format,
                                             Pool pool) {
    if (width == 0 || height == 0 || depth == 0 || formatBytesPerPixel(format) == 0) return nullptr;
    return std::make_shared<VolumeTexture>(this, width, height, depth, levels, usage, format, pool);
}

SurfacePtr Device::createRenderTarget(u32 width, u32 height, Format format, u32 multisample, bool) {
    if (width == 0 || height == 0 || formatBytesPerPixel(format) == 0) return nullptr;
    if (multisample > 1 && !checkMultisample(multisample)) return nullptr;
    return std::make_shared<Surface>(this, width, height, format, UsageRenderTarget, Pool::Default, multisample);
}

SurfacePtr Device::createDepthStencilSurface(u32 width, u32 height, Format format, u32 multisample, bool) {
    if (width == 0 || height == 0 || formatBytesPerPixel(format) == 0) return nullptr;
    return std::make_shared<Surface>(this, width, height, format, UsageDepthStencil, Pool::Default, multisample);
}

// Only target 0 exists. A null surface restores the back buffer, and a surface not made as a
// render target is refused.
bool Device::setRenderTarget(u32 index, const SurfacePtr& surface) {
    if (index != 0) return false;
    if (surface && !(surface->usage() & UsageRenderTarget)) return false;
    renderTarget_ = surface ? surface : backBuffer_;
    // Like the classic device, a new target resets the viewport to it.
    viewport_ = {0, 0, renderTarget_->width(), renderTarget_->height(), 0.0f, 1.0f};
    return true;
}

SurfacePtr Device::getRenderTarget(u32 index) const { return index == 0 ? renderTarget_ : nullptr; }

void Device::setDepthStencilSurface(const SurfacePtr& surface) { depthStencil_ = surface; }

bool Device::stretchRect(const SurfacePtr& source, const Rect* sourceRect, const SurfacePtr& dest,
                         const Rect* destRect, TextureFilter) {
    // Memory copy with nearest sampling; back ends with real targets override.
    if (!source || !dest || source->format() != dest->format()) return false;
    if (formatBytesPerPixel(source->format()) != 4) return false;
    Rect s = sourceRect ? *sourceRect : Rect{0, 0, s32(source->width()), s32(source->height())};
    Rect d = destRect ? *destRect : Rect{0, 0, s32(dest->width()), s32(dest->height())};
    if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return false;
    if (s.left < 0 || s.top < 0 || s.right > s32(source->width()) || s.bottom > s32(source->height())) return false;
    if (d.left < 0 || d.top < 0 || d.right > s32(dest->width()) || d.bottom > s32(dest->height())) return false;
    const s32 sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    for (s32 y = 0; y < dh; ++y) {
        // Nearest sampling by integer scaling: destination row y reads source row top + y * sh /
        // dh. Example: 4 rows stretched to 8 read source rows 0, 0, 1, 1, 2, 2, 3, 3.
        const s32 sy = s.top + y * sh / dh;
        for (s32 x = 0; x < dw; ++x) {
            const s32 sx = s.left + x * sw / dw;
            std::memcpy(dest->bytes() + size_t(d.top + y) * dest->pitch() + size_t(d.left + x) * 4,
                        source->bytes() + size_t(sy) * source->pitch() + size_t(sx) * 4, 4);
        }
    }
    // The whole destination counts as written, even when only destRect changed.
    dest->touch();
    return true;
}

bool Device::readPixels(const SurfacePtr& surface, std::vector<u32>& argb) {
    if (!surface || formatBytesPerPixel(surface->format()) != 4 || (surface->usage() & UsageDepthStencil)) return false;
    // The result is packed, width * height values, each row copied from its own pitch offset.
    argb.resize(size_t(surface->width()) * surface->height());
    for (u32 y = 0; y < surface->height(); ++y)
        std::memcpy(&argb[size_t(y) * surface->width()], surface->bytes() + size_t(y) * surface->pitch(),
                    size_t(surface->width()) * 4);
    return true;
}

void Device::setRenderState(RenderState state, u32 value) {
    if (state >= RenderState::Count) return;
    renderStates_[u32(state)] = value;
    // Each write is counted per state until resetStateWrites, whether or not the value changed.
    ++renderStateWrites_[u32(state)];
}

void Device::resetStateWrites() { renderStateWrites_.fill(0); }

void Device::setSamplerState(u32 stage, SamplerState state, u32 value) {
    if (stage >= MaxStages || state >= SamplerState::Count) return;
    samplerStates_[stage][u32(state)] = value;
}

u32 Device::getSamplerState(u32 stage, SamplerState state) const {
    if (stage >= MaxStages || state >= SamplerState::Count) return 0;
    return samplerStates_[stage][u32(state)];
}

void Device::setTextureStageState(u32 stage, StageState state, u32 value) {
    if (stage >= MaxStages || state >= StageState::Count) return;
    stageStates_[stage][u32(state)] = value;
}

u32 Device::getTextureStageState(u32 stage, StageState state) const {
    if (stage >= MaxStages || state >= StageState::Count) return 0;
    return stageStates_[stage][u32(state)];
}

void Device::setTransform(Transform which, const Matrix& matrix) {
    if (which >= Transform::Count) return;
    transforms_[u32(which)] = matrix;
}

void Device::setTexture(u32 stage, const BaseTexturePtr& texture) {
    if (stage >= MaxStages) return;
    textures_[stage] = texture;
}

BaseTexturePtr Device::getTexture(u32 stage) const { return stage < MaxStages ? textures_[stage] : nullptr; }

void Device::setLight(u32 index, const Light& light) {
    if (index < MaxLights) lights_[index] = light;
}

void Device::lightEnable(u32 index, bool enable) {
    if (index < MaxLights) lightEnabled_[index] = enable;
}

void Device::setViewport(const Viewport& v) {
    const Surface* target = renderTarget_.get();
    // A viewport reaching past the current target is ignored; the sums are taken in 64 bits so
    // they cannot wrap.
    if (target && (u64(v.x) + v.width > target->width() || u64(v.y) + v.height > target->height())) return;
    viewport_ = v;
}

void Device::setStreamSource(u32 stream, const VertexBufferPtr& buffer, u32 offset, u32 stride) {
    // Only stream 0 exists.
    if (stream != 0) return;
    stream_ = {buffer, offset, stride};
}

bool Device::beginScene() {
    // Scenes do not nest, and present is refused inside one.
    if (inScene_ || !open_) return false;
    inScene_ = true;
    return true;
}

bool Device::endScene() {
    if (!inScene_) return false;
    inScene_ = false;
    return true;
}

bool Device::clear(u32 flags, u32 argb, f32 z, u32 stencil) {
    if (!open_ || !renderTarget_) return false;
    onClear(flags, argb, z, stencil);
    return true;
}

bool Device::drawPrimitive(Primitive type, u32 startVertex, u32 primitiveCount) {
    if (!open_ || !inScene_ || primitiveCount == 0) return false;
    if (!stream_.buffer || stream_.stride == 0) return false;
    const u32 count = primitiveVertexCount(type, primitiveCount);
    // Every vertex read must lie in the bound buffer. Example: a strip of 2 triangles from vertex
    // 10 reads 4 vertices, so with stride 24 and offset 0 it needs 14 * 24 = 336 bytes.
    const u64 end = u64(stream_.offset) + (u64(startVertex) + count) * stream_.stride;
    if (end > stream_.buffer->size()) return false;
    onDraw(type, 0, startVertex, count, 0, primitiveCount, false);
    return true;
}

bool Device::drawIndexedPrimitive(Primitive type, s32 baseVertex, u32 minIndex, u32 vertexCount, u32 startIndex,
                                  u32 primitiveCount) {
    if (!open_ || !inScene_ || primitiveCount == 0) return false;
    if (!stream_.buffer || stream_.stride == 0 || !indices_) return false;
    const u32 count = primitiveVertexCount(type, primitiveCount);
    // Indices are 16-bit, two bytes each.
    if ((u64(startIndex) + count) * 2 > indices_->size()) return false;
    // Every index the draw reads must address a vertex of the stream.
    const u16* idx = reinterpret_cast<const u16*>(indices_->data()) + startIndex;
    // Vertices left after the stream offset; an offset past the end leaves none, so every draw
    // fails.
    const u64 vertices = (stream_.buffer->size() - std::min<u64>(stream_.offset, stream_.buffer->size())) / stream_.stride;
    for (u32 i = 0; i < count; ++i) {
        // baseVertex is added to each index, and a negative sum is out of range as well.
        const s64 v = s64(baseVertex) + idx[i];
        if (v < 0 || u64(v) >= vertices) return false;
    }
    (void)minIndex;
    onDraw(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount, true);
    return true;
}

bool Device::present() {
    if (!open_ || inScene_) return false;
    onPresent();
    ++presentCount_;
    return true;
}

// ------------------------------------------------------------- null device

NullDevice::NullDevice(const DeviceSettings& settings) : Device(settings) {}

std::unique_ptr<Device> Device::createNull(const DeviceSettings& settings) {
    return std::make_unique<NullDevice>(settings);
}

// Each clear is recorded with the viewport it used. Only a target clear on a 4-byte format writes
// pixels, within the viewport clipped to the target.
void NullDevice::onClear(u32 flags, u32 argb, f32 z, u32 stencil) {
    clears_.push_back({flags, argb, z, stencil, getViewport()});
    if (!(flags & ClearTarget)) return;
    SurfacePtr rt = getRenderTarget(0);
    if (formatBytesPerPixel(rt->format()) != 4) return;
    const Viewport& vp = getViewport();
    const u32 x1 = std::min(rt->width(), vp.x + vp.width), y1 = std::min(rt->height(), vp.y + vp.height);
    if (x1 > vp.x && y1 > vp.y) {
        // One row by doubling, then whole-row copies: a few calls per frame
        // instead of one per pixel.
        const size_t rowBytes = size_t(x1 - vp.x) * 4;
        u8* first = rt->bytes() + size_t(vp.y) * rt->pitch() + size_t(vp.x) * 4;
        std::memcpy(first, &argb, 4);
        // Each copy doubles the filled prefix, and the last one is trimmed to the row. Example: 10
        // pixels, 40 bytes, take copies of 4, 8, 16 and 8 bytes.
        for (size_t filled = 4; filled < rowBytes; filled *= 2)
            std::memcpy(first + filled, first, std::min(filled, rowBytes - filled));
        for (u32 y = vp.y + 1; y < y1; ++y)
            std::memcpy(rt->bytes() + size_t(y) * rt->pitch() + size_t(vp.x) * 4, first, rowBytes);
    }
    rt->touch();
}

// Snapshots every state, binding and transform the draw depends on, so each recorded draw can be
// checked after the frame.
void NullDevice::onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex,
                        u32 primitiveCount, bool indexed) {
    DrawRecord r;
    r.type = type;
    r.indexed = indexed;
    r.primitiveCount = primitiveCount;
    r.startVertex = startVertex;
    r.startIndex = startIndex;
    r.baseVertex = baseVertex;
    r.fvf = getFvf();
    r.stride = stream().stride;
    r.world = getTransform(Transform::World);
    r.view = getTransform(Transform::View);
    r.projection = getTransform(Transform::Projection);
    r.texture0 = getTransform(Transform::Texture0);
    for (u32 i = 0; i < MaxStages; ++i) {
        r.textures[i] = getTexture(i);
        for (u32 s = 0; s < u32(StageState::Count); ++s) r.stageStates[i][s] = getTextureStageState(i, StageState(s));
    }
    for (u32 s = 0; s < u32(RenderState::Count); ++s) r.renderStates[s] = getRenderState(RenderState(s));
    r.viewport = getViewport();
    r.renderTarget = getRenderTarget(0);
    r.material = getMaterial();
    r.program = getProgram();
    if (r.program) r.programValues = snapshotProgramValues(*r.program);
    const auto& st = stream();
    const u8* base = st.buffer->data() + st.offset;
    // Without recordVertexData_ only the count is kept. An indexed draw copies its indices and
    // vertexCount vertices from baseVertex + minIndex (passed in as startVertex), and a plain draw
    // copies vertexCount vertices from startVertex.
    if (!recordVertexData_) {
        r.vertexCount = vertexCount;
    } else if (indexed) {
        const u32 count = primitiveVertexCount(type, primitiveCount);
        const u16* idx = reinterpret_cast<const u16*>(indices()->data()) + startIndex;
        r.indices.assign(idx, idx + count);
        r.vertexCount = vertexCount;
        const u64 avail = (st.buffer->size() - st.offset) / st.stride;
        // A negative start is taken as 0, and a start past the buffer copies nothing.
        const u64 from = u64(std::max<s64>(0, s64(baseVertex) + startVertex));
        const u64 n = from < avail ? std::min<u64>(vertexCount, avail - from) : 0;
        r.vertices.assign(base + from * st.stride, base + (from + n) * st.stride);
    } else {
        r.vertexCount = vertexCount;
        r.vertices.assign(base + size_t(startVertex) * st.stride, base + size_t(startVertex + vertexCount) * st.stride);
    }
    draws_.push_back(std::move(r));
}

}  // namespace platform::gfx
