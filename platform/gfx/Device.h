#pragma once
// The graphics device of the platform layer: a fixed-function style device
// (render, sampler and texture-stage states, transforms, lights, flexible
// vertex formats, lockable buffers and textures, render targets) with two
// back ends, a null one for tests and OpenGL 3.3 core through SDL2.
//
// Conventions:
// - Numbers of states, blend factors, compare functions, cull modes, texture
//   operations and arguments are the classic fixed-function values, so the
//   engine can compute them (blend factor = engine factor + 1 and so on).
// - Colours are A8R8G8B8 words: alpha in the top byte, then red, green, blue.
//   In memory (little-endian) a pixel's bytes are blue, green, red, alpha.
// - Matrices are row-major with row vectors (v' = v x M), translation in the
//   fourth row. Clip depth runs 0 (near) to 1 (far).
// - Pixel centres lie on integer screen coordinates, the top-left pixel is
//   (0, 0) and rows run downwards; texture row 0 is v = 0.
// - Resources are shared pointers; a default-pool resource must be released
//   before a reset (the null device counts them, see liveDefaultPoolObjects).
//
// Lifecycle: the application opens the device with an event handler; the
// device raises created then reset. A back-buffer size change, a full-screen
// toggle or raiseLostAndReset raises lost then reset; a reset restores every
// state to its default and drops all bindings. close raises lost then
// destroyed. currentDevice() is the open device or null.

#include "qx/code/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gfx {

// ---------------------------------------------------------------- values

enum class RenderState : u32 {
    ZEnable,
    ZWriteEnable,
    ZFunc,
    ShadeMode,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    CullMode,
    FogEnable,
    SpecularEnable,
    Lighting,
    Ambient,
    NormalizeNormals,
    DiffuseMaterialSource,
    ColorWriteEnable,
    ScissorTestEnable,
    MultisampleAntialias,
    TextureFactor,
    // Linear fog by view-space depth: colour (A8R8G8B8) and the start and
    // end distances (f32 bit patterns, see fogDistance).
    FogColor,
    FogStart,
    FogEnd,
    Count
};

// The render-state value of a fog distance and back.
u32 fogDistanceBits(f32 distance);
f32 fogDistance(u32 bits);

enum Blend : u32 {
    BlendZero = 1,
    BlendOne = 2,
    BlendSrcColor = 3,
    BlendInvSrcColor = 4,
    BlendSrcAlpha = 5,
    BlendInvSrcAlpha = 6,
    BlendDestAlpha = 7,
    BlendInvDestAlpha = 8,
    BlendDestColor = 9,
    BlendInvDestColor = 10,
    BlendSrcAlphaSat = 11,
};

enum Compare : u32 {
    CmpNever = 1,
    CmpLess = 2,
    CmpEqual = 3,
    CmpLessEqual = 4,
    CmpGreater = 5,
    CmpNotEqual = 6,
    CmpGreaterEqual = 7,
    CmpAlways = 8,
};

// Which winding is culled, as seen on screen.
enum Cull : u32 { CullNone = 1, CullClockwise = 2, CullCounterClockwise = 3 };

enum Shade : u32 { ShadeFlat = 1, ShadeGouraud = 2 };

enum MaterialSource : u32 { SourceMaterial = 0, SourceColor1 = 1, SourceColor2 = 2 };

enum ColorWrite : u32 { WriteRed = 1, WriteGreen = 2, WriteBlue = 4, WriteAlpha = 8 };

enum class SamplerState : u32 { AddressU, AddressV, AddressW, MagFilter, MinFilter, MipFilter, MaxAnisotropy, Count };

enum TextureAddress : u32 { AddressWrap = 1, AddressMirror = 2, AddressClamp = 3 };

enum TextureFilter : u32 { FilterNone = 0, FilterPoint = 1, FilterLinear = 2, FilterAnisotropic = 3 };

enum class StageState : u32 {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    TexCoordIndex,
    TextureTransformFlags,
    Constant,
    Count
};

enum TextureOp : u32 {
    OpDisable = 1,
    OpSelectArg1 = 2,
    OpSelectArg2 = 3,
    OpModulate = 4,
    OpModulate2x = 5,
    OpModulate4x = 6,
    OpAdd = 7,
    OpAddSigned = 8,
    OpAddSigned2x = 9,
    OpSubtract = 10,
    OpAddSmooth = 11,
    OpBlendDiffuseAlpha = 12,
    OpBlendTextureAlpha = 13,
    OpBlendFactorAlpha = 14,
    OpBlendTextureAlphaPm = 15,
    OpBlendCurrentAlpha = 16,
};

enum TextureArg : u32 {
    ArgDiffuse = 0,
    ArgCurrent = 1,
    ArgTexture = 2,
    ArgTFactor = 3,
    ArgSpecular = 4,
    ArgConstant = 6,
    ArgSelectMask = 0x0F,
    ArgComplement = 0x10,
    ArgAlphaReplicate = 0x20,
};

// Texture transform flags: how many output coordinates the transform keeps.
enum TextureTransform : u32 { TransformDisable = 0, TransformCount1 = 1, TransformCount2 = 2, TransformCount3 = 3, TransformCount4 = 4 };

enum class Transform : u32 { World, View, Projection, Texture0, Texture1, Texture2, Texture3, Texture4, Texture5, Texture6, Texture7, Count };

inline Transform textureTransform(u32 stage) { return Transform(u32(Transform::Texture0) + stage); }

// Flexible vertex format bits. A vertex is laid out as position (3 f32),
// normal (3 f32), diffuse colour (u32 A8R8G8B8), then the texture sets
// (2 f32 each, unless fvfTexSize says otherwise).
enum Fvf : u32 {
    FvfXyz = 0x002,
    FvfNormal = 0x010,
    FvfDiffuse = 0x040,
    FvfTexCountMask = 0xF00,
    FvfTexCountShift = 8,
};
inline constexpr u32 fvfTex(u32 count) { return count << FvfTexCountShift; }
inline constexpr u32 fvfTexCount(u32 fvf) { return (fvf & FvfTexCountMask) >> FvfTexCountShift; }
u32 fvfStride(u32 fvf);

enum class Format : u32 { Unknown, A8R8G8B8, X8R8G8B8, A8, L8, R5G6B5, A1R5G5B5, A4R4G4B4, D24S8, D16 };
u32 formatBytesPerPixel(Format format);

enum class Pool : u32 { Default, Managed, SystemMem };

enum Usage : u32 { UsageNone = 0, UsageRenderTarget = 1, UsageDepthStencil = 2, UsageDynamic = 0x200, UsageWriteOnly = 8 };

enum Lock : u32 { LockNone = 0, LockReadOnly = 0x10, LockDiscard = 0x2000, LockNoOverwrite = 0x1000 };

enum Clear : u32 { ClearTarget = 1, ClearZBuffer = 2, ClearStencil = 4 };

enum class Primitive : u32 { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };
u32 primitiveVertexCount(Primitive type, u32 primitiveCount);

struct Matrix {
    f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix identity() { return Matrix(); }
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

struct ColorValue {
    f32 r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

struct Vec3 {
    f32 x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

enum class LightType : u32 { Point = 1, Spot = 2, Directional = 3 };

struct Light {
    LightType type = LightType::Point;
    ColorValue diffuse, specular, ambient;
    Vec3 position, direction;
    f32 range = 0, falloff = 0;
    f32 attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    f32 theta = 0, phi = 0;
    friend bool operator==(const Light&, const Light&) = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    f32 power = 0;
    friend bool operator==(const Material&, const Material&) = default;
};

constexpr u32 MaxLights = 8;
constexpr u32 MaxStages = 8;

struct Viewport {
    u32 x = 0, y = 0, width = 0, height = 0;
    f32 minZ = 0.0f, maxZ = 1.0f;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// Pixel rectangle, right and bottom exclusive.
struct Rect {
    s32 left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Bytes [begin, end) of a buffer; empty when end <= begin.
struct ByteRange {
    u32 begin = 0, end = 0;
    bool empty() const { return end <= begin; }
    // Grows to cover the other range too.
    void add(const ByteRange& other);
};

// Grows a to cover b too (an empty rectangle covers nothing).
void addRect(Rect& a, const Rect& b);

// Where a picture is shown in an area (a window's drawable or client area):
// as large as it fits with its shape kept, centred, and black bars on the
// other two sides. Pointer positions map back through the same rectangle.
struct PictureFit {
    Rect shown;  // area pixels the picture covers
    u32 pictureWidth = 0, pictureHeight = 0;
    // A point of the area in picture pixels (rounded down); false when it
    // lies outside the picture (on a bar or past the area's edges).
    bool toPicture(s32 x, s32 y, s32& pictureX, s32& pictureY) const;
    // The first area pixel that maps back onto this picture pixel.
    void toArea(s32 pictureX, s32 pictureY, s32& x, s32& y) const;
};
// An empty picture or area fills the area (the mapping is then the identity).
PictureFit fitPicture(u32 pictureWidth, u32 pictureHeight, s32 areaWidth, s32 areaHeight);

struct Caps {
    bool textureMustBePow2 = false;        // power-of-two flag
    bool nonPow2Conditional = false;       // conditional non-power-of-two flag
    u32 pixelShaderVersion = 0xFFFF0300;   // 0xFFFF0000 | major << 8 | minor
    u32 maxTextureWidth = 4096, maxTextureHeight = 4096;
    u32 maxSimultaneousTextures = MaxStages;
    u32 maxAnisotropy = 16;
    // The multisample counts of colour and depth render targets: bit n set
    // when n samples per pixel can be made (n from 2 to 31). None by default.
    u32 sampleCounts = 0;
};

// --------------------------------------------------------------- resources

class Device;

// Base of every device object. Memory-backed: every back end keeps the
// bytes of lockable objects, so locks read and write real memory.
class Resource {
public:
    virtual ~Resource();
    Pool pool() const { return pool_; }
    u32 usage() const { return usage_; }
    // The device that made the object (null once that device is gone).
    Device* device() const { return device_; }
    void detach() { device_ = nullptr; }

protected:
    Resource(Device* device, Pool pool, u32 usage);

private:
    Device* device_;
    Pool pool_;
    u32 usage_;
};

// What vertex and index buffers share: real bytes, range locks, and the
// bytes written since the back end last uploaded them.
class Buffer : public Resource {
public:
    u32 size() const { return u32(data_.size()); }
    // Locks bytes [offset, offset + size) (size 0: to the end); returns null
    // when the range is outside the buffer or the buffer is locked already.
    void* lock(u32 offset, u32 size, u32 flags = LockNone);
    bool unlock();
    bool isLocked() const { return locked_; }
    const u8* data() const { return data_.data(); }
    // Bumped on every unlock after a write, so back ends can upload lazily.
    u64 revision() const { return revision_; }
    // The bytes written through locks since the last call (back ends upload
    // only those).
    ByteRange takeWritten();

protected:
    Buffer(Device* device, u32 bytes, u32 usage, Pool pool);

private:
    std::vector<u8> data_;
    bool locked_ = false;
    bool writing_ = false;
    ByteRange lockedRange_, written_;
    u64 revision_ = 1;
};

class VertexBuffer : public Buffer {
public:
    VertexBuffer(Device* device, u32 bytes, u32 usage, u32 fvf, Pool pool);
    u32 fvf() const { return fvf_; }

private:
    u32 fvf_;
};

// 16-bit indices.
class IndexBuffer : public Buffer {
public:
    IndexBuffer(Device* device, u32 bytes, u32 usage, Pool pool);
};

struct LockedRect {
    s32 pitch = 0;
    void* bits = nullptr;
};

struct LockedBox {
    s32 rowPitch = 0;
    s32 slicePitch = 0;
    void* bits = nullptr;
};

class Texture;

// A 2D image: a level of a texture, a stand-alone render target, a depth
// stencil surface or the back buffer.
class Surface : public Resource {
public:
    Surface(Device* device, u32 width, u32 height, Format format, u32 usage, Pool pool, u32 multisample);
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    Format format() const { return format_; }
    u32 multisample() const { return multisample_; }
    s32 pitch() const { return pitch_; }
    // The texture this surface is a level of, when it is one.
    Texture* texture() const { return texture_; }
    u32 level() const { return level_; }

    // Locks the whole surface, or the rectangle when one is given (bits
    // then point at its top-left pixel, rows pitch bytes apart). Depth
    // surfaces, default-pool render targets that are not lockable and
    // rectangles outside the surface refuse.
    bool lockRect(LockedRect& out, u32 flags = LockNone, const Rect* rect = nullptr);
    bool unlockRect();
    bool isLocked() const { return locked_; }

    // The bytes as last written through a lock or a clear (rows top down).
    u8* bytes() { return data_.data(); }
    const u8* bytes() const { return data_.data(); }
    u64 revision() const { return revision_; }
    // The bytes changed behind a lock (the whole surface).
    void touch();
    // The pixels written since the last call (back ends upload only those).
    Rect takeWritten();

private:
    friend class Texture;
    u32 width_, height_;
    Format format_;
    u32 multisample_;
    s32 pitch_;
    std::vector<u8> data_;
    Texture* texture_ = nullptr;
    u32 level_ = 0;
    bool locked_ = false;
    bool writing_ = false;
    Rect lockedRect_, written_;
    u64 revision_ = 1;
};
using SurfacePtr = std::shared_ptr<Surface>;

// Anything that can be bound to a texture stage.
class BaseTexture : public Resource {
public:
    enum class Kind { Texture2D, Volume };
    virtual Kind kind() const = 0;
    u32 levelCount() const { return levels_; }
    Format format() const { return format_; }

protected:
    BaseTexture(Device* device, u32 levels, Format format, u32 usage, Pool pool)
        : Resource(device, pool, usage), levels_(levels), format_(format) {}
    u32 levels_;
    Format format_;
};
using BaseTexturePtr = std::shared_ptr<BaseTexture>;

class Texture : public BaseTexture {
public:
    // levels 0 makes the full chain down to 1 x 1.
    Texture(Device* device, u32 width, u32 height, u32 levels, u32 usage, Format format, Pool pool);
    Kind kind() const override { return Kind::Texture2D; }
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    bool isRenderTarget() const { return (usage() & UsageRenderTarget) != 0; }

    bool lockRect(u32 level, LockedRect& out, u32 flags = LockNone, const Rect* rect = nullptr);
    bool unlockRect(u32 level);
    SurfacePtr getSurfaceLevel(u32 level);
    // Bumped whenever any level changed on the CPU side.
    u64 revision() const;

private:
    u32 width_, height_;
    std::vector<SurfacePtr> surfaces_;
};
using TexturePtr = std::shared_ptr<Texture>;

class VolumeTexture : public BaseTexture {
public:
    VolumeTexture(Device* device, u32 width, u32 height, u32 depth, u32 levels, u32 usage, Format format, Pool pool);
    Kind kind() const override { return Kind::Volume; }
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    u32 depth() const { return depth_; }
    // Level 0 only (the engine's volumes have one level).
    bool lockBox(u32 level, LockedBox& out, u32 flags = LockNone);
    bool unlockBox(u32 level);
    const u8* bytes() const { return data_.data(); }
    u64 revision() const { return revision_; }

private:
    u32 width_, height_, depth_;
    std::vector<u8> data_;
    bool locked_ = false;
    u64 revision_ = 1;
};
using VolumeTexturePtr = std::shared_ptr<VolumeTexture>;
using VertexBufferPtr = std::shared_ptr<VertexBuffer>;
using IndexBufferPtr = std::shared_ptr<IndexBuffer>;

// A linked shader program of an effect pass and the values it draws with
// (platform/gfx/Effect.h).
class Program;
using ProgramPtr = std::shared_ptr<Program>;
struct ProgramValues;
std::shared_ptr<const ProgramValues> snapshotProgramValues(const Program& program);

// ----------------------------------------------------------------- events

class DeviceEventHandler {
public:
    virtual ~DeviceEventHandler() = default;
    virtual void onDeviceCreated(Device& device) = 0;
    // Returning false fails the reset (the device is then closed).
    virtual bool onDeviceReset(Device& device) = 0;
    virtual void onDeviceLost(Device& device) = 0;
    virtual void onDeviceDestroyed(Device& device) = 0;
};

struct DeviceSettings {
    u32 width = 880, height = 660;   // back-buffer size
    bool fullscreen = false;
    bool vsync = false;
    std::string title;                // window title (OpenGL back end)
    bool resizable = true;
    bool hidden = false;              // create the window hidden (tests)
    // Samples per pixel of the back buffer and its depth buffer (0 or 1:
    // none); a count the device does not offer is lowered to one it does.
    u32 multisample = 0;
    // Called with the window (an SDL_Window*) as soon as it exists, before
    // its context is made (OpenGL back end): a fault while the device is
    // still being set up already finds the window's display noted.
    std::function<void(void* window)> windowMade;
};

// --------------------------------------------------------------- the device

class Device {
public:
    virtual ~Device();

    // Null back end: no window, real memory, records draws.
    static std::unique_ptr<Device> createNull(const DeviceSettings& settings);
    // OpenGL 3.3 core back end through SDL2: makes the window and the
    // context. Null with the reason in *error when no context can be made.
    static std::unique_ptr<Device> createOpenGL(const DeviceSettings& settings, std::string* error);

    virtual const char* backEndName() const = 0;
    // The SDL_Window* of a windowed back end, else null.
    virtual void* nativeWindow() const { return nullptr; }

    // ---- lifecycle
    // Makes this the current device and raises created, then reset.
    // False when the handler failed the reset (the device is closed again).
    bool open(DeviceEventHandler* handler);
    // Raises lost, then destroyed; the device is no longer current.
    void close();
    bool isOpen() const { return open_; }
    // A new back-buffer size: lost, resize, reset. Nothing when unchanged.
    bool resizeBackBuffer(u32 width, u32 height);
    // Full screen on or off: lost, switch, reset. Nothing when unchanged.
    bool setFullscreen(bool fullscreen);
    bool isFullscreen() const { return settings_.fullscreen; }
    // Lost then reset, as a real device loss would do.
    bool raiseLostAndReset();
    u32 resetCount() const { return resetCount_; }

    u32 backBufferWidth() const { return settings_.width; }
    u32 backBufferHeight() const { return settings_.height; }
    Format backBufferFormat() const { return Format::X8R8G8B8; }
    const Caps& caps() const { return caps_; }
    // Whether a render-target multisample count is available (0 and 1, no
    // multisampling, always are).
    bool checkMultisample(u32 samples) const;
    // The largest available count not above wanted; 0 when there is none.
    u32 supportedMultisample(u32 wanted) const;
    // A new back-buffer sample count: lost, rebuild, reset. Nothing when the
    // available count it comes to is the one in use.
    bool setMultisample(u32 samples);
    // Samples per pixel of the back buffer (0: none).
    u32 backBufferMultisample() const { return settings_.multisample; }

    // ---- object creation (null only when the arguments are unusable)
    VertexBufferPtr createVertexBuffer(u32 bytes, u32 usage, u32 fvf, Pool pool);
    IndexBufferPtr createIndexBuffer(u32 bytes, u32 usage, Pool pool);
    TexturePtr createTexture(u32 width, u32 height, u32 levels, u32 usage, Format format, Pool pool);
    VolumeTexturePtr createVolumeTexture(u32 width, u32 height, u32 depth, u32 levels, u32 usage, Format format, Pool pool);
    SurfacePtr createRenderTarget(u32 width, u32 height, Format format, u32 multisample, bool lockable);
    SurfacePtr createDepthStencilSurface(u32 width, u32 height, Format format, u32 multisample, bool discard);
    // How many default-pool objects made by this device are alive.
    u32 liveDefaultPoolObjects() const { return liveDefaultPool_; }

    // ---- render targets
    SurfacePtr getBackBuffer() const { return backBuffer_; }
    // Only index 0 exists. Null restores the back buffer.
    bool setRenderTarget(u32 index, const SurfacePtr& surface);
    SurfacePtr getRenderTarget(u32 index) const;
    void setDepthStencilSurface(const SurfacePtr& surface);
    SurfacePtr getDepthStencilSurface() const { return depthStencil_; }
    // Copies (and scales) one colour surface into another.
    virtual bool stretchRect(const SurfacePtr& source, const Rect* sourceRect, const SurfacePtr& dest,
                             const Rect* destRect, TextureFilter filter);
    // Reads a colour surface back as A8R8G8B8 words, rows top down.
    virtual bool readPixels(const SurfacePtr& surface, std::vector<u32>& argb);
    // What the window shows when the back buffer is presented: the picture
    // fitted into the window's drawable with black bars, as A8R8G8B8 words,
    // rows top down. False for back ends without a window.
    virtual bool readWindowPixels(std::vector<u32>&, u32& width, u32& height) {
        width = height = 0;
        return false;
    }
    // On (the default): where the window shows the back buffer at its own
    // size, a frame that begins by clearing the whole back buffer is drawn
    // straight into the window, so presenting it only swaps. Off: the back
    // buffer is always a picture of its own, copied into the window by each
    // present. The pixels shown and read back are the same either way.
    virtual void setDrawStraightToWindow(bool) {}

    // ---- states (kept by the device; back ends apply them when drawing)
    void setRenderState(RenderState state, u32 value);
    u32 getRenderState(RenderState state) const { return renderStates_[u32(state)]; }
    void setSamplerState(u32 stage, SamplerState state, u32 value);
    u32 getSamplerState(u32 stage, SamplerState state) const;
    void setTextureStageState(u32 stage, StageState state, u32 value);
    u32 getTextureStageState(u32 stage, StageState state) const;
    void setTransform(Transform which, const Matrix& matrix);
    const Matrix& getTransform(Transform which) const { return transforms_[u32(which)]; }
    void setTexture(u32 stage, const BaseTexturePtr& texture);
    BaseTexturePtr getTexture(u32 stage) const;
    void setLight(u32 index, const Light& light);
    const Light& getLight(u32 index) const { return lights_[index % MaxLights]; }
    void lightEnable(u32 index, bool enable);
    bool isLightEnabled(u32 index) const { return index < MaxLights && lightEnabled_[index]; }
    void setMaterial(const Material& material) { material_ = material; }
    const Material& getMaterial() const { return material_; }
    void setFvf(u32 fvf) { fvf_ = fvf; }
    u32 getFvf() const { return fvf_; }
    void setStreamSource(u32 stream, const VertexBufferPtr& buffer, u32 offset, u32 stride);
    void setIndices(const IndexBufferPtr& buffer) { indices_ = buffer; }
    // A viewport reaching past the render target is refused, as the classic
    // device does: the previous one stays.
    void setViewport(const Viewport& viewport);
    const Viewport& getViewport() const { return viewport_; }
    void setScissorRect(const Rect& rect) { scissor_ = rect; }
    const Rect& getScissorRect() const { return scissor_; }

    // Counts how often each state was written (tests check the engine's
    // state caches with it). resetStateWrites starts a new count.
    u32 renderStateWrites(RenderState state) const { return renderStateWrites_[u32(state)]; }
    void resetStateWrites();

    // ---- drawing
    bool beginScene();
    bool endScene();
    bool inScene() const { return inScene_; }
    // Fills the current render target (clipped to the viewport) and/or
    // the depth-stencil surface.
    bool clear(u32 flags, u32 argb, f32 z, u32 stencil);
    bool drawPrimitive(Primitive type, u32 startVertex, u32 primitiveCount);
    bool drawIndexedPrimitive(Primitive type, s32 baseVertex, u32 minIndex, u32 vertexCount, u32 startIndex,
                              u32 primitiveCount);
    // Shows the back buffer.
    bool present();
    u32 presentCount() const { return presentCount_; }

    // ---- what the current draw uses (back ends and the null record)
    struct Stream {
        VertexBufferPtr buffer;
        u32 offset = 0;
        u32 stride = 0;
    };
    const Stream& stream() const { return stream_; }
    const IndexBufferPtr& indices() const { return indices_; }

    // ---- effect programs (platform/gfx/Effect.h). While a program is set,
    // draws run it in place of the fixed-function stages; null restores them.
    // Null with the reason in *error when the back end cannot compile it.
    ProgramPtr createProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* error);
    void setProgram(const ProgramPtr& program) { program_ = program; }
    const ProgramPtr& getProgram() const { return program_; }

protected:
    explicit Device(const DeviceSettings& settings);

    // Back-end hooks.
    virtual void onClear(u32 flags, u32 argb, f32 z, u32 stencil) = 0;
    virtual void onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex,
                        u32 primitiveCount, bool indexed) = 0;
    virtual void onPresent() = 0;
    virtual void onBackBufferChanged() = 0;  // size or full screen changed
    virtual void onObjectReleased(Resource*) {}
    // Effect programs: compile (the null back end accepts every program) and release.
    friend class Program;
    virtual bool onCompileProgram(Program&, std::string*) { return true; }
    virtual void onProgramReleased(Program&) {}
    void makeBackBuffer();
    // The depth-stencil surface made with the back buffer.
    const SurfacePtr& backBufferDepth() const { return depthBuffer_; }

    DeviceSettings settings_;
    Caps caps_;

private:
    friend class Resource;
    void resourceCreated(Resource* r);
    void resourceDestroyed(Resource* r);
    bool reset(bool raiseLost);
    void restoreDefaultStates();

    DeviceEventHandler* handler_ = nullptr;
    bool open_ = false;
    bool inScene_ = false;
    u32 resetCount_ = 0;
    u32 presentCount_ = 0;
    u32 liveDefaultPool_ = 0;
    std::vector<Resource*> objects_;

    SurfacePtr backBuffer_, depthBuffer_;
    SurfacePtr renderTarget_, depthStencil_;
    std::array<u32, u32(RenderState::Count)> renderStates_{};
    std::array<u32, u32(RenderState::Count)> renderStateWrites_{};
    std::array<std::array<u32, u32(SamplerState::Count)>, MaxStages> samplerStates_{};
    std::array<std::array<u32, u32(StageState::Count)>, MaxStages> stageStates_{};
    std::array<Matrix, u32(Transform::Count)> transforms_{};
    std::array<BaseTexturePtr, MaxStages> textures_{};
    std::array<Light, MaxLights> lights_{};
    std::array<bool, MaxLights> lightEnabled_{};
    Material material_{};
    u32 fvf_ = 0;
    Stream stream_;
    IndexBufferPtr indices_;
    ProgramPtr program_;
    Viewport viewport_;
    Rect scissor_;
};

// The open device (null when none is open): what "a device exists" means.
Device* currentDevice();

// ------------------------------------------------------------ null device

// What the null device saw at a draw call.
struct DrawRecord {
    Primitive type = Primitive::TriangleList;
    bool indexed = false;
    u32 primitiveCount = 0;
    u32 vertexCount = 0;
    u32 startVertex = 0;
    u32 startIndex = 0;
    s32 baseVertex = 0;
    u32 fvf = 0;
    u32 stride = 0;
    Matrix world, view, projection;
    Matrix texture0;  // stage 0's texture transform
    std::array<BaseTexturePtr, MaxStages> textures{};
    std::array<u32, u32(RenderState::Count)> renderStates{};
    std::array<std::array<u32, u32(StageState::Count)>, MaxStages> stageStates{};
    Viewport viewport;
    SurfacePtr renderTarget;
    Material material;
    // The vertex bytes the draw read (vertexCount x stride from the stream).
    std::vector<u8> vertices;
    // The indices the draw read (indexed draws).
    std::vector<u16> indices;
    // The effect program and the values it drew with (null for fixed function).
    ProgramPtr program;
    std::shared_ptr<const ProgramValues> programValues;
};

class NullDevice : public Device {
public:
    explicit NullDevice(const DeviceSettings& settings);
    const char* backEndName() const override { return "null"; }
    const std::vector<DrawRecord>& draws() const { return draws_; }
    void clearDraws() { draws_.clear(); }
    // Off: draws are recorded without their vertex and index bytes (long
    // headless runs that never read them skip copying every buffer).
    void setRecordVertexData(bool on) { recordVertexData_ = on; }
    struct ClearRecord {
        u32 flags, argb;
        f32 z;
        u32 stencil;
        Viewport viewport;
    };
    const std::vector<ClearRecord>& clears() const { return clears_; }
    // Tests can change what the device reports.
    Caps& mutableCaps() { return caps_; }

protected:
    void onClear(u32 flags, u32 argb, f32 z, u32 stencil) override;
    void onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex, u32 primitiveCount,
                bool indexed) override;
    void onPresent() override {}
    void onBackBufferChanged() override {}

private:
    std::vector<DrawRecord> draws_;
    std::vector<ClearRecord> clears_;
    bool recordVertexData_ = true;
};

}  // namespace platform::gfx
