// OpenGL 3.3 core back end of the graphics device, through SDL2.
//
// Everything is drawn into frame buffer objects whose storage keeps row 0 at
// the top of the image (clip-space y is flipped in the vertex shader), so
// textures, render targets and the back buffer share one orientation and a
// texture's v = 0 is its first row. present() blits the back buffer to the
// window upside down, unless the frame was drawn straight into the window:
// where the window shows the back buffer at its own size, a frame that begins
// by clearing all of it draws there, with the clip origin at the upper left
// (the rasteriser then walks the same pixels in the same order as in a frame
// buffer object) and gl_FragCoord and dFdy mapped back to the back buffer's
// own coordinates, so every pixel comes out as off screen. Programs written
// for the fixed-function states in use (GLFixedFunction.h) emulate them. Each
// draw sends only the states, bindings and uniforms that differ from what the
// context has (GLState.h), and uploads only the bytes and pixels written since
// the last upload.

#include "platform/gfx/Device.h"
#include "platform/gfx/GLEffect.h"
#include "platform/gfx/GLFixedFunction.h"
#include "platform/gfx/GLState.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::gfx {

namespace {

// The OpenGL driver and SDL keep allocations of their own until the process
// ends (and unload the driver before the leak check can name it); calls into
// them run inside this scope so the leak checker reports only our memory.
struct DriverScope {
#if defined(__SANITIZE_ADDRESS__)
    DriverScope() { __lsan_disable(); }
    ~DriverScope() { __lsan_enable(); }
#else
    // Without the leak checker there is nothing to do; the empty body keeps
    // the scope variables from counting as unused.
    DriverScope() {}
#endif
};
struct TexFormat {
    GLint internal;
    GLenum format;
    GLenum type;
    GLint swizzle[4];
};

bool glFormat(Format f, TexFormat& out) {
    switch (f) {
        case Format::A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}}; return true;
        case Format::X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}}; return true;
        case Format::A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}}; return true;
        case Format::L8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}}; return true;
        case Format::R5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}}; return true;
        case Format::A1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}}; return true;
        case Format::A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}}; return true;
        default: return false;
    }
}

GLenum glBlend(u32 b) {
    switch (b) {
        case BlendZero: return GL_ZERO;
        case BlendOne: return GL_ONE;
        case BlendSrcColor: return GL_SRC_COLOR;
        case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendSrcAlpha: return GL_SRC_ALPHA;
        case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendDestAlpha: return GL_DST_ALPHA;
        case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendDestColor: return GL_DST_COLOR;
        case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

GLenum glCompare(u32 c) {
    switch (c) {
        case CmpNever: return GL_NEVER;
        case CmpLess: return GL_LESS;
        case CmpEqual: return GL_EQUAL;
        case CmpLessEqual: return GL_LEQUAL;
        case CmpGreater: return GL_GREATER;
        case CmpNotEqual: return GL_NOTEQUAL;
        case CmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum glPrimitive(Primitive p) {
    switch (p) {
        case Primitive::PointList: return GL_POINTS;
        case Primitive::LineList: return GL_LINES;
        case Primitive::LineStrip: return GL_LINE_STRIP;
        case Primitive::TriangleList: return GL_TRIANGLES;
        case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
        case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

Vec3 transformPoint(const Vec3& v, const Matrix& m, f32 w) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

void argbToVec4(u32 argb, f32 out[4]) {
    out[0] = f32((argb >> 16) & 255) / 255.0f;
    out[1] = f32((argb >> 8) & 255) / 255.0f;
    out[2] = f32(argb & 255) / 255.0f;
    out[3] = f32(argb >> 24) / 255.0f;
}

// The sample counts (bit n: n samples) that render buffers of this internal
// format can have. Asked of the driver where it can tell; otherwise every
// count up to GL_MAX_SAMPLES, which the driver rounds up to one it has.
u32 sampleCountsOf(GLenum internal) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max);
    u32 mask = 0;
    using Query = void (*)(GLenum, GLenum, GLenum, GLsizei, GLint*);
    Query query = nullptr;
    if (SDL_GL_ExtensionSupported("GL_ARB_internalformat_query"))
        query = reinterpret_cast<Query>(SDL_GL_GetProcAddress("glGetInternalformativ"));
    if (query) {
        GLint count = 0;
        query(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
        std::vector<GLint> counts(size_t(std::clamp(count, 0, 32)));
        if (!counts.empty()) query(GL_RENDERBUFFER, internal, GL_SAMPLES, GLsizei(counts.size()), counts.data());
        for (GLint n : counts)
            if (n > 1 && n < 32) mask |= 1u << n;
    } else {
        for (GLint n = 2; n <= max && n < 32; ++n) mask |= 1u << n;
    }
    glGetError();  // a driver that refused the query leaves no error behind
    return mask;
}

// Sets up SDL's video subsystem once per device; undone by the destructor.
struct SdlVideo {
    bool ok = false;
    SdlVideo() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// Uniforms of the fixed-function programs, sent only when their value changed.
enum Uniform : u32 {
    UWVP,
    UWV,
    UPixelOffset,
    UNormalize,
    UDiffuseSource,
    UGlobalAmbient,
    UMatDiffuse,
    UMatAmbient,
    UMatSpecular,
    UMatEmissive,
    UMatPower,
    ULightCount,
    ULightType,
    ULightDiffuse,
    ULightSpecular,
    ULightAmbient,
    ULightPos,
    ULightDir,
    ULightAtt,
    ULightRange,
    UTexMat,
    UConstant,
    UTFactor,
    UAlphaRef,
    UFogColor,
    UFogRange,
    UDerivY,
    UniformCount
};

const char* const kUniformNames[UniformCount] = {
    "uWVP",          "uWV",          "uPixelOffset",  "uNormalize",    "uDiffuseSource", "uGlobalAmbient",
    "uMatDiffuse",   "uMatAmbient",  "uMatSpecular",  "uMatEmissive",  "uMatPower",      "uLightCount",
    "uLightType",    "uLightDiffuse", "uLightSpecular", "uLightAmbient", "uLightPos",     "uLightDir",
    "uLightAtt",     "uLightRange",  "uTexMat",       "uConstant",     "uTFactor",       "uAlphaRef",
    "uFogColor",     "uFogRange",    "uDerivY",
};

// One fixed-function program and the uniform values it last received.
struct FixedProgram {
    GLuint name = 0;
    std::array<GLint, UniformCount> locations{};
    std::array<std::vector<u8>, UniformCount> sent;

    // Hands the value to send (as bytes) over when it differs from the last.
    template <class Send>
    void set(Uniform u, const void* value, size_t bytes, Send send) {
        const GLint l = locations[u];
        if (l < 0) return;
        std::vector<u8>& last = sent[u];
        if (last.size() == bytes && std::memcmp(last.data(), value, bytes) == 0) return;
        last.assign(static_cast<const u8*>(value), static_cast<const u8*>(value) + bytes);
        send(l);
    }
};

// The sampler parameters of a stage as last set.
struct SamplerParams {
    GLint wrapS = -1, wrapT = -1, minFilter = -1, magFilter = -1;
    f32 anisotropy = -1.0f;
};

class GLDevice : public Device {
public:
    explicit GLDevice(const DeviceSettings& settings) : Device(settings) {}
    ~GLDevice() override;
    const char* backEndName() const override { return "opengl"; }
    void* nativeWindow() const override { return window_; }
    bool init(std::string* error);
    bool stretchRect(const SurfacePtr& source, const Rect* sourceRect, const SurfacePtr& dest, const Rect* destRect,
                     TextureFilter filter) override;
    bool readPixels(const SurfacePtr& surface, std::vector<u32>& argb) override;
    bool readWindowPixels(std::vector<u32>& argb, u32& width, u32& height) override;
    void setDrawStraightToWindow(bool on) override;

protected:
    void onClear(u32 flags, u32 argb, f32 z, u32 stencil) override;
    void onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex, u32 primitiveCount,
                bool indexed) override;
    void onPresent() override;
    void onBackBufferChanged() override;
    void onObjectReleased(Resource* r) override;
    bool onCompileProgram(Program& p, std::string* error) override {
        DriverScope driver;
        return glCompileEffectProgram(p, error);
    }
    void onProgramReleased(Program& p) override {
        DriverScope driver;
        state_.forgetProgram(p.backEndName);
        glReleaseEffectProgram(p);
    }

private:
    struct Object {
        GLuint name = 0;
        GLenum kind = 0;  // GL_TEXTURE, GL_RENDERBUFFER or GL_BUFFER
        u64 revision = 0;
    };
    // What the draw frame buffer has attached, as last attached.
    struct Attachments {
        bool known = false;
        GLuint color = 0, depth = 0;
        GLenum colorKind = 0, depthKind = 0, depthPoint = 0;
        u32 colorLevel = 0;
        bool complete = false;
    };
    // The names of textures, uploaded first where changed (through the
    // texture unit given, whose binding the next draw sets again).
    GLuint textureName(Texture* t, u32 unit);
    GLuint volumeName(const VolumeTexture& v, u32 unit);
    GLuint bufferName(Buffer* b, bool elements);
    GLuint surfaceName(Surface* s, GLenum& kind);
    void attach(GLenum framebuffer, GLenum point, GLenum kind, GLuint name, u32 level);
    // clearFlags: the target is bound for a clear of these buffers (over
    // the viewport), which may start a frame in the window.
    bool bindTarget(Surface* color, Surface* depth, u32 clearFlags = 0);
    bool bindSurfaces(Surface* color, Surface* depth);
    // A write to the back buffer or its depth: the first after a present
    // chooses where the frame is drawn.
    void beginBackBufferWrite(bool wholeCleared);
    // The window's drawable size and where it shows the back buffer; true
    // when that is at the back buffer's own size.
    bool pictureAtOwnSize(int& w, int& h, Rect& shown);
    // Copies the back buffer (colour, depth and stencil) out of the window
    // into its surfaces, which hold it from then on. fromFront: the frame
    // was presented and the window's draw buffer lost it.
    void moveToSurfaces(bool fromFront);
    // Whether a present took the frame out of the window's draw buffer.
    bool windowLostPicture() const { return presented_ && !windowKeepsPicture_; }
    // Leaves the window for a reader of the back buffer's surfaces.
    void leaveWindow();
    // Reads w x h pixels of the window's draw buffer from (x, y), its lower
    // left corner, into rows top down.
    void readWindowRows(GLint x, GLint y, u32 w, u32 h, std::vector<u32>& argb);
    // Whether the back buffer is to be read from the window's draw buffer;
    // where a present took it away, it goes back to its surfaces first.
    bool readableInWindow();
    void useUpperLeftOrigin(bool on);
    // Whether the window's draw buffer holds what it held before a swap,
    // seen in its alpha (which the window does not show) over two swaps.
    bool swapKeepsPicture();
    // A rectangle of the bound target (rows top down) in the draw frame
    // buffer's coordinates (x, y of the lower-left corner, width, height).
    std::array<GLint, 4> targetRect(s32 x, s32 y, s32 w, s32 h) const;
    // The window's position of the picture and the gl_FragCoord / dFdy
    // mapping of the bound target: x offset, y scale, y offset, dFdy scale.
    std::array<f32, 4> fragmentMap() const;
    // Binds the read frame buffer to the surface's pixels; a multisampled
    // surface is resolved first into a single-sample buffer, which is read.
    void bindReadSource(Surface* surface);
    // The back buffer fitted into the window's drawable (w x h) with black
    // bars, in the default frame buffer's back buffer.
    void drawWindow(int& w, int& h);
    void deleteObject(const Object& o);
    void applyRenderStates();
    std::array<StageTexture, MaxStages> applyTextures();
    void applyFixedFunction(const std::array<StageTexture, MaxStages>& textures);
    FixedProgram* fixedProgram(const FixedFunctionKey& key);

    SdlVideo* video_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint vao_ = 0, fbo_ = 0, readFbo_ = 0;
    // Where multisampled surfaces are resolved before they are read.
    GLuint resolveFbo_ = 0, resolveBuffer_ = 0;
    u32 resolveWidth_ = 0, resolveHeight_ = 0;
    GLuint samplers_[MaxStages] = {};
    std::array<SamplerParams, MaxStages> samplerParams_{};
    std::unordered_map<const Resource*, Object> objects_;
    std::map<FixedFunctionKey, FixedProgram> programs_;
    FixedFunctionKey lastKey_;
    FixedProgram* lastProgram_ = nullptr;
    Attachments attached_;
    GLState state_;
    bool anisotropy_ = false;

    // Where the back buffer's pixels are this frame: its own surfaces, or
    // the window's frame buffer at picture_ of a drawable of windowWidth_ x
    // windowHeight_.
    enum class Home : u8 { Surfaces, Window };
    Home home_ = Home::Surfaces;
    bool straight_ = true;             // the switch
    bool windowCanHold_ = false;       // window formats match, clip control exists
    bool windowKeepsPicture_ = false;  // a swap leaves the draw buffer as it was
    bool swapFlushes_ = true;          // a swap hands the frame's drawing to the driver
    bool readsAfterPresent_ = false;   // the back buffer was read after a present
    bool presented_ = true;            // nothing written since the last present
    bool windowBound_ = false;         // the draw frame buffer is the window's
    bool windowDepth_ = false;         // ... with the back buffer's depth in use
    bool upperLeft_ = false;           // clip origin as last set
    int windowWidth_ = 0, windowHeight_ = 0;
    Rect picture_;
    using ClipControl = void (*)(GLenum, GLenum);
    ClipControl clipControl_ = nullptr;
};

bool GLDevice::init(std::string* error) {
    DriverScope driver;
    video_ = new SdlVideo();
    if (!video_->ok) {
        if (error) *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Buffers like the back buffer's (alpha, 24-bit depth, 8-bit stencil),
    // so frames can be drawn straight into the window; where the system has
    // none, the window is made as it comes and the back buffer stays apart.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    u32 flags = SDL_WINDOW_OPENGL;
    if (settings_.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (settings_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // A full-screen window starts out covering the display, for the same
    // reason as in onBackBufferChanged.
    SDL_Rect place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), int(settings_.width),
                   int(settings_.height)};
    if (settings_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(0, &display) == 0) place = display;
    }
    const auto made = [this] {
        if (window_ && settings_.windowMade) settings_.windowMade(window_);
    };
    window_ = SDL_CreateWindow(settings_.title.c_str(), place.x, place.y, place.w, place.h, flags);
    made();
    if (window_ && !(context_ = SDL_GL_CreateContext(window_))) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!window_) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(settings_.title.c_str(), place.x, place.y, place.w, place.h, flags);
        made();
    }
    if (!window_) {
        if (error) *error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    if (!context_) context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        if (error) *error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(settings_.vsync ? 1 : 0);

    // The fixed-function program of the default states must build, or the
    // device cannot draw at all.
    std::array<StageTexture, MaxStages> none{};
    const FixedFunctionKey key = fixedFunctionKey(*this, none);
    if (!fixedProgram(key)) {
        const std::string vs = fixedFunctionVertexSource(key), fs = fixedFunctionFragmentSource(key);
        glBuildProgram(vs.c_str(), fs.c_str(), error);
        return false;
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &resolveFbo_);
    glGenSamplers(GLsizei(MaxStages), samplers_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && (std::strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0 ||
                  std::strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0))
            anisotropy_ = true;
    }
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    caps_.maxTextureWidth = caps_.maxTextureHeight = u32(maxTex);
    caps_.textureMustBePow2 = false;
    caps_.nonPow2Conditional = false;
    caps_.pixelShaderVersion = 0xFFFF0300;
    // Colour and depth of one target share their count.
    caps_.sampleCounts = sampleCountsOf(GL_RGBA8) & sampleCountsOf(GL_DEPTH24_STENCIL8);

    if (SDL_GL_ExtensionSupported("GL_ARB_clip_control"))
        clipControl_ = reinterpret_cast<ClipControl>(SDL_GL_GetProcAddress("glClipControl"));
    GLint alpha = 0, depthBits = 0, stencilBits = 0;
    GLboolean doubled = GL_TRUE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencilBits);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
    windowCanHold_ = glGetError() == GL_NO_ERROR && clipControl_ && alpha == 8 && depthBits == 24 && stencilBits == 8;
    // A single-buffered drawable keeps its pixels through a swap; some
    // double-buffered ones copy the picture out and keep it too.
    windowKeepsPicture_ = doubled == GL_FALSE || (windowCanHold_ && swapKeepsPicture());
    // The offscreen video driver's window is a buffer that nobody shows: its
    // swap hands nothing to the driver, and frames drawn straight into it
    // that nothing reads back pile up there (a software renderer with
    // threads of its own grows by the frame, to gigabytes).
    const char* video = SDL_GetCurrentVideoDriver();
    swapFlushes_ = !(video && std::strcmp(video, "offscreen") == 0);
    makeBackBuffer();
    return true;
}

GLDevice::~GLDevice() {
    DriverScope driver;
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        for (auto& [r, o] : objects_) deleteObject(o);
        objects_.clear();
        for (auto& [key, p] : programs_) glDeleteProgram(p.name);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
        if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
        if (resolveBuffer_) glDeleteRenderbuffers(1, &resolveBuffer_);
        glDeleteSamplers(GLsizei(MaxStages), samplers_);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    delete video_;
}

FixedProgram* GLDevice::fixedProgram(const FixedFunctionKey& key) {
    if (lastProgram_ && key == lastKey_) return lastProgram_;
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        const std::string vs = fixedFunctionVertexSource(key), fs = fixedFunctionFragmentSource(key);
        FixedProgram p;
        p.name = glBuildProgram(vs.c_str(), fs.c_str(), nullptr);
        if (!p.name) return nullptr;
        for (u32 u = 0; u < UniformCount; ++u) p.locations[u] = glGetUniformLocation(p.name, kUniformNames[u]);
        state_.useProgram(p.name);
        for (u32 s = 0; s < MaxStages; ++s) {
            const GLint l = glGetUniformLocation(p.name, ("uTex" + std::to_string(s)).c_str());
            if (l >= 0) glUniform1i(l, GLint(s));
        }
        it = programs_.emplace(key, std::move(p)).first;
    }
    lastKey_ = key;
    lastProgram_ = &it->second;
    return lastProgram_;
}

void GLDevice::deleteObject(const Object& o) {
    if (o.kind == GL_TEXTURE) {
        state_.forgetTexture(o.name);
        glDeleteTextures(1, &o.name);
    } else if (o.kind == GL_RENDERBUFFER) {
        glDeleteRenderbuffers(1, &o.name);
    } else {
        state_.forgetBuffer(o.name);
        glDeleteBuffers(1, &o.name);
    }
    // The name may come back for another object: attach afresh.
    if (o.kind != GL_BUFFER) attached_.known = false;
}

void GLDevice::onObjectReleased(Resource* r) {
    DriverScope driver;
    auto it = objects_.find(r);
    if (it == objects_.end()) return;
    if (context_) deleteObject(it->second);
    objects_.erase(it);
}

GLuint GLDevice::textureName(Texture* t, u32 unit) {
    TexFormat f;
    if (t->device() != this || !glFormat(t->format(), f)) return 0;
    Object& o = objects_[t];
    const u64 rev = t->revision();
    if (o.name == 0) {
        glGenTextures(1, &o.name);
        o.kind = GL_TEXTURE;
        state_.editTexture(unit, GL_TEXTURE_2D, o.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levelCount() - 1));
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
        for (u32 i = 0; i < t->levelCount(); ++i) {
            SurfacePtr s = t->getSurfaceLevel(i);
            s->takeWritten();
            const void* bits = t->isRenderTarget() ? nullptr : s->bytes();
            glTexImage2D(GL_TEXTURE_2D, GLint(i), f.internal, GLsizei(s->width()), GLsizei(s->height()), 0, f.format,
                         f.type, bits);
        }
        o.revision = rev;
        return o.name;
    }
    if (t->isRenderTarget() || o.revision == rev) return o.name;
    // Only the rectangles written since the last upload.
    state_.editTexture(unit, GL_TEXTURE_2D, o.name);
    const u32 bpp = formatBytesPerPixel(t->format());
    for (u32 i = 0; i < t->levelCount(); ++i) {
        SurfacePtr s = t->getSurfaceLevel(i);
        const Rect r = s->takeWritten();
        if (r.right <= r.left || r.bottom <= r.top) continue;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s->width()));
        glTexSubImage2D(GL_TEXTURE_2D, GLint(i), r.left, r.top, r.right - r.left, r.bottom - r.top, f.format, f.type,
                        s->bytes() + size_t(r.top) * size_t(s->pitch()) + size_t(r.left) * bpp);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    o.revision = rev;
    return o.name;
}

GLuint GLDevice::volumeName(const VolumeTexture& v, u32 unit) {
    TexFormat f;
    if (v.device() != this || !glFormat(v.format(), f)) return 0;
    Object& o = objects_[&v];
    if (o.name == 0) {
        glGenTextures(1, &o.name);
        o.kind = GL_TEXTURE;
        state_.editTexture(unit, GL_TEXTURE_3D, o.name);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    }
    if (o.revision != v.revision()) {
        state_.editTexture(unit, GL_TEXTURE_3D, o.name);
        glTexImage3D(GL_TEXTURE_3D, 0, f.internal, GLsizei(v.width()), GLsizei(v.height()), GLsizei(v.depth()), 0,
                     f.format, f.type, v.bytes());
        o.revision = v.revision();
    }
    return o.name;
}

GLuint GLDevice::bufferName(Buffer* b, bool elements) {
    Object& o = objects_[b];
    const ByteRange written = b->takeWritten();
    auto bind = [&] {
        if (elements) state_.bindElementBuffer(o.name);
        else state_.bindArrayBuffer(o.name);
    };
    if (o.name == 0) {
        glGenBuffers(1, &o.name);
        o.kind = GL_BUFFER;
        bind();
        glBufferData(elements ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, GLsizeiptr(b->size()), b->data(),
                     GL_DYNAMIC_DRAW);
        return o.name;
    }
    bind();
    if (written.empty()) return o.name;
    const GLenum target = elements ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    if (written.begin == 0 && written.end >= b->size()) {
        // All of it: fresh storage, so draws still reading the old need no wait.
        glBufferData(target, GLsizeiptr(b->size()), b->data(), GL_DYNAMIC_DRAW);
    } else {
        glBufferSubData(target, GLintptr(written.begin), GLsizeiptr(written.end - written.begin),
                        b->data() + written.begin);
    }
    return o.name;
}

// The name of what holds a surface's pixels: its texture, or a render buffer.
GLuint GLDevice::surfaceName(Surface* s, GLenum& kind) {
    if (s->texture()) {
        kind = GL_TEXTURE;
        return textureName(s->texture(), 0);
    }
    kind = GL_RENDERBUFFER;
    Object& o = objects_[s];
    if (o.name == 0) {
        glGenRenderbuffers(1, &o.name);
        o.kind = GL_RENDERBUFFER;
        glBindRenderbuffer(GL_RENDERBUFFER, o.name);
        GLenum internal = GL_RGBA8;
        if (s->format() == Format::D24S8) internal = GL_DEPTH24_STENCIL8;
        else if (s->format() == Format::D16) internal = GL_DEPTH_COMPONENT16;
        if (s->multisample() > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(s->multisample()), internal,
                                             GLsizei(s->width()), GLsizei(s->height()));
        else
            glRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(s->width()), GLsizei(s->height()));
    }
    return o.name;
}

void GLDevice::bindReadSource(Surface* s) {
    GLenum kind = 0;
    const GLuint name = surfaceName(s, kind);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kind, name, s->level());
    if (s->multisample() <= 1) return;
    // A resolving copy keeps its size, so the single-sample buffer takes the
    // surface's, and reading or scaling goes on from there.
    state_.bindDrawFramebuffer(resolveFbo_);
    if (resolveWidth_ != s->width() || resolveHeight_ != s->height()) {
        if (!resolveBuffer_) glGenRenderbuffers(1, &resolveBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(s->width()), GLsizei(s->height()));
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer_);
        resolveWidth_ = s->width();
        resolveHeight_ = s->height();
    }
    state_.enable(GL_SCISSOR_TEST, false);
    state_.colorMask(true, true, true, true);
    const GLint w = GLint(s->width()), h = GLint(s->height());
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer_, 0);
}

void GLDevice::attach(GLenum framebuffer, GLenum point, GLenum kind, GLuint name, u32 level) {
    if (kind == GL_TEXTURE) glFramebufferTexture2D(framebuffer, point, GL_TEXTURE_2D, name, GLint(level));
    else glFramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, name);
}

bool GLDevice::bindTarget(Surface* color, Surface* depth, u32 clearFlags) {
    Surface* const bb = getBackBuffer().get();
    Surface* const bbDepth = backBufferDepth().get();
    // A depth buffer serves a colour target of its size or smaller with the
    // same number of samples.
    auto samples = [](const Surface* x) { return x->multisample() > 1 ? x->multisample() : 0u; };
    Surface* const d = depth && color && depth->width() >= color->width() && depth->height() >= color->height() &&
                               samples(depth) == samples(color)
                           ? depth
                           : nullptr;
    const bool backBuffer = color == bb && (!d || d == bbDepth);
    if (bb && ((color && color == bb) || (d && d == bbDepth))) {
        const Viewport& vp = getViewport();
        const bool whole = (clearFlags & ClearTarget) && (!d || (clearFlags & ClearZBuffer)) && vp.x == 0 &&
                           vp.y == 0 && vp.width == bb->width() && vp.height == bb->height();
        beginBackBufferWrite(backBuffer && whole);
        if (home_ == Home::Window) {
            if (backBuffer) {
                useUpperLeftOrigin(true);
                state_.bindDrawFramebuffer(0);
                windowBound_ = true;
                windowDepth_ = d != nullptr;
                return true;
            }
            // The back buffer or its depth with another surface.
            moveToSurfaces(false);
        }
    }
    return bindSurfaces(color, depth);
}

// Makes the draw frame buffer show these surfaces; attaches only what changed.
bool GLDevice::bindSurfaces(Surface* color, Surface* depth) {
    useUpperLeftOrigin(false);
    windowBound_ = false;
    state_.bindDrawFramebuffer(fbo_);
    Attachments want;
    want.known = true;
    if (color) {
        want.color = surfaceName(color, want.colorKind);
        want.colorLevel = color->level();
    }
    // A depth buffer serves a colour target of its size or smaller with the
    // same number of samples.
    auto samples = [](const Surface* x) { return x->multisample() > 1 ? x->multisample() : 0u; };
    if (depth && color && depth->width() >= color->width() && depth->height() >= color->height() &&
        samples(depth) == samples(color)) {
        want.depth = surfaceName(depth, want.depthKind);
        want.depthPoint = depth->format() == Format::D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
    }
    Attachments& had = attached_;
    if (had.known && had.color == want.color && had.colorKind == want.colorKind &&
        had.colorLevel == want.colorLevel && had.depth == want.depth && had.depthPoint == want.depthPoint)
        return had.complete;
    if (!had.known || had.color != want.color || had.colorKind != want.colorKind || had.colorLevel != want.colorLevel)
        attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, want.color ? want.colorKind : GLenum(GL_RENDERBUFFER),
               want.color, want.colorLevel);
    if (!had.known || had.depth != want.depth || had.depthPoint != want.depthPoint) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (want.depth) attach(GL_DRAW_FRAMEBUFFER, want.depthPoint, want.depthKind, want.depth, 0);
    }
    want.complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    had = want;
    return had.complete;
}

void GLDevice::onBackBufferChanged() {
    DriverScope driver;
    // New surfaces: the next frame chooses afresh.
    home_ = Home::Surfaces;
    presented_ = true;
    if (!window_) return;
    if (settings_.fullscreen) {
        // Without a window manager to honour the full-screen request the
        // window would keep its windowed place and size while SDL reports
        // the display's, so present() would blit a display-sized picture
        // into it from its bottom-left corner, cutting off the top and the
        // right. Cover the display first; a window manager does the rest.
        SDL_Rect display{};
        const int index = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0) {
            SDL_SetWindowSize(window_, display.w, display.h);
            SDL_SetWindowPosition(window_, display.x, display.y);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, int(settings_.width), int(settings_.height));
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void GLDevice::onClear(u32 flags, u32 argb, f32 z, u32 stencil) {
    DriverScope driver;
    SurfacePtr rt = getRenderTarget(0);
    SurfacePtr ds = getDepthStencilSurface();
    if (!bindTarget(rt.get(), ds.get(), flags)) return;
    const Viewport& vp = getViewport();
    state_.enable(GL_SCISSOR_TEST, true);
    const std::array<GLint, 4> r = targetRect(s32(vp.x), s32(vp.y), s32(vp.width), s32(vp.height));
    state_.scissor(r[0], r[1], r[2], r[3]);
    GLbitfield mask = 0;
    if (flags & ClearTarget) {
        f32 c[4];
        argbToVec4(argb, c);
        state_.colorMask(true, true, true, true);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    const bool depth = ds && (!windowBound_ || windowDepth_);
    if ((flags & ClearZBuffer) && depth) {
        state_.depthMask(true);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & ClearStencil) && depth) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) glClear(mask);
}

void GLDevice::applyRenderStates() {
    auto rs = [this](RenderState s) { return getRenderState(s); };
    // Depth (the window's depth buffer stands for the back buffer's only).
    state_.enable(GL_DEPTH_TEST, rs(RenderState::ZEnable) != 0 && (!windowBound_ || windowDepth_));
    if (rs(RenderState::ZEnable)) state_.depthFunc(glCompare(rs(RenderState::ZFunc)));
    state_.depthMask(rs(RenderState::ZWriteEnable) != 0);
    // Multisampled targets cover their edge pixels in part unless switched off.
    state_.enable(GL_MULTISAMPLE, rs(RenderState::MultisampleAntialias) != 0);
    // Blending.
    state_.enable(GL_BLEND, rs(RenderState::AlphaBlendEnable) != 0);
    if (rs(RenderState::AlphaBlendEnable))
        state_.blendFunc(glBlend(rs(RenderState::SrcBlend)), glBlend(rs(RenderState::DestBlend)));
    const u32 cw = rs(RenderState::ColorWriteEnable);
    state_.colorMask((cw & WriteRed) != 0, (cw & WriteGreen) != 0, (cw & WriteBlue) != 0, (cw & WriteAlpha) != 0);
    // Culling: storage rows run top down, so GL's counter-clockwise is a
    // clockwise triangle on screen. Only back faces are ever culled.
    const u32 cull = rs(RenderState::CullMode);
    const bool culling = cull == CullClockwise || cull == CullCounterClockwise;
    state_.enable(GL_CULL_FACE, culling);
    if (culling) state_.frontFace(cull == CullCounterClockwise ? GL_CCW : GL_CW);
    // Viewport and scissor.
    const Viewport& vp = getViewport();
    const std::array<GLint, 4> v = targetRect(s32(vp.x), s32(vp.y), s32(vp.width), s32(vp.height));
    state_.viewport(v[0], v[1], v[2], v[3]);
    state_.depthRange(vp.minZ, vp.maxZ);
    const bool scissor = rs(RenderState::ScissorTestEnable) != 0;
    if (windowBound_ && scissor) {
        // In the window a scissor rect ends at the picture's edges, as it
        // does at the surface's (the viewport keeps draws inside otherwise).
        const Surface& bb = *getBackBuffer();
        Rect r = getScissorRect();
        r.left = std::clamp(r.left, 0, s32(bb.width()));
        r.right = std::clamp(r.right, r.left, s32(bb.width()));
        r.top = std::clamp(r.top, 0, s32(bb.height()));
        r.bottom = std::clamp(r.bottom, r.top, s32(bb.height()));
        const std::array<GLint, 4> w = targetRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        state_.enable(GL_SCISSOR_TEST, true);
        state_.scissor(w[0], w[1], w[2], w[3]);
        return;
    }
    state_.enable(GL_SCISSOR_TEST, scissor);
    if (scissor) {
        const Rect& r = getScissorRect();
        state_.scissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    }
}

std::array<StageTexture, MaxStages> GLDevice::applyTextures() {
    std::array<StageTexture, MaxStages> out{};
    for (u32 s = 0; s < MaxStages; ++s) {
        const BaseTexturePtr bt = getTexture(s);
        GLuint name = 0;
        if (bt && bt->kind() == BaseTexture::Kind::Texture2D) name = textureName(static_cast<Texture*>(bt.get()), s);
        state_.bindTexture(s, GL_TEXTURE_2D, name);
        if (!name) continue;
        out[s].bound = true;
        const GLuint smp = samplers_[s];
        state_.bindSampler(s, smp);
        SamplerParams want;
        want.wrapS = GLint(glWrapMode(getSamplerState(s, SamplerState::AddressU)));
        want.wrapT = GLint(glWrapMode(getSamplerState(s, SamplerState::AddressV)));
        const u32 mag = getSamplerState(s, SamplerState::MagFilter);
        const u32 min = getSamplerState(s, SamplerState::MinFilter);
        const u32 mip = bt->levelCount() > 1 ? getSamplerState(s, SamplerState::MipFilter) : FilterNone;
        const bool minLinear = min >= FilterLinear;
        GLenum minf = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == FilterPoint) minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip >= FilterLinear) minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        want.minFilter = GLint(minf);
        want.magFilter = mag >= FilterLinear ? GL_LINEAR : GL_NEAREST;
        out[s].point = mag < FilterLinear;
        if (anisotropy_)
            want.anisotropy = (min == FilterAnisotropic || mag == FilterAnisotropic)
                                  ? f32(std::max(1u, getSamplerState(s, SamplerState::MaxAnisotropy)))
                                  : 1.0f;
        SamplerParams& had = samplerParams_[s];
        if (had.wrapS != want.wrapS) glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, want.wrapS);
        if (had.wrapT != want.wrapT) glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, want.wrapT);
        if (had.minFilter != want.minFilter) glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, want.minFilter);
        if (had.magFilter != want.magFilter) glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, want.magFilter);
        if (anisotropy_ && had.anisotropy != want.anisotropy)
            glSamplerParameterf(smp, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, want.anisotropy);
        had = want;
    }
    return out;
}

void GLDevice::applyFixedFunction(const std::array<StageTexture, MaxStages>& textures) {
    FixedProgram* p = fixedProgram(fixedFunctionKey(*this, textures));
    if (!p) return;
    state_.useProgram(p->name);

    const Viewport& vp = getViewport();
    const Matrix wv = multiply(getTransform(Transform::World), getTransform(Transform::View));
    const Matrix wvp = multiply(wv, getTransform(Transform::Projection));
    p->set(UWVP, &wvp, sizeof wvp, [&](GLint l) { glUniformMatrix4fv(l, 1, GL_FALSE, &wvp.m[0][0]); });
    const std::array<f32, 2> offset = glPixelOffset(vp);
    p->set(UPixelOffset, offset.data(), sizeof offset, [&](GLint l) { glUniform2fv(l, 1, offset.data()); });
    const f32 derivY = fragmentMap()[3];
    p->set(UDerivY, &derivY, sizeof derivY, [&](GLint l) { glUniform1f(l, derivY); });

    auto setInt = [&](Uniform u, GLint v) { p->set(u, &v, sizeof v, [&](GLint l) { glUniform1i(l, v); }); };
    auto setFloat = [&](Uniform u, f32 v) { p->set(u, &v, sizeof v, [&](GLint l) { glUniform1f(l, v); }); };
    auto setVec4 = [&](Uniform u, const f32* v) { p->set(u, v, 16, [&](GLint l) { glUniform4fv(l, 1, v); }); };

    const bool lighting = getRenderState(RenderState::Lighting) != 0;
    const bool fog = getRenderState(RenderState::FogEnable) != 0;
    if (lighting || fog)
        p->set(UWV, &wv, sizeof wv, [&](GLint l) { glUniformMatrix4fv(l, 1, GL_FALSE, &wv.m[0][0]); });
    if (fog) {
        // Linear fog by view-space depth.
        f32 color[4];
        argbToVec4(getRenderState(RenderState::FogColor), color);
        p->set(UFogColor, color, 12, [&](GLint l) { glUniform3fv(l, 1, color); });
        const f32 range[2] = {fogDistance(getRenderState(RenderState::FogStart)),
                              fogDistance(getRenderState(RenderState::FogEnd))};
        p->set(UFogRange, range, sizeof range, [&](GLint l) { glUniform2fv(l, 1, range); });
    }
    if (lighting) {
        setInt(UNormalize, getRenderState(RenderState::NormalizeNormals) != 0);
        setInt(UDiffuseSource, GLint(getRenderState(RenderState::DiffuseMaterialSource)));
        f32 amb[4];
        argbToVec4(getRenderState(RenderState::Ambient), amb);
        setVec4(UGlobalAmbient, amb);
        const Material& m = getMaterial();
        setVec4(UMatDiffuse, &m.diffuse.r);
        setVec4(UMatAmbient, &m.ambient.r);
        setVec4(UMatSpecular, &m.specular.r);
        setVec4(UMatEmissive, &m.emissive.r);
        setFloat(UMatPower, m.power);
        // The enabled lights, packed from index 0, in view space.
        const Matrix& view = getTransform(Transform::View);
        GLint type[MaxLights] = {};
        f32 diffuse[MaxLights][4] = {}, specular[MaxLights][4] = {}, ambient[MaxLights][4] = {};
        f32 pos[MaxLights][3] = {}, dir[MaxLights][3] = {}, att[MaxLights][3] = {}, range[MaxLights] = {};
        GLint n = 0;
        for (u32 i = 0; i < MaxLights; ++i) {
            if (!isLightEnabled(i)) continue;
            const Light& l = getLight(i);
            type[n] = GLint(l.type);
            std::memcpy(diffuse[n], &l.diffuse.r, 16);
            std::memcpy(specular[n], &l.specular.r, 16);
            std::memcpy(ambient[n], &l.ambient.r, 16);
            const Vec3 p3 = transformPoint(l.position, view, 1.0f), d3 = transformPoint(l.direction, view, 0.0f);
            std::memcpy(pos[n], &p3.x, 12);
            std::memcpy(dir[n], &d3.x, 12);
            const f32 a[3] = {l.attenuation0, l.attenuation1, l.attenuation2};
            std::memcpy(att[n], a, 12);
            range[n] = l.range;
            ++n;
        }
        setInt(ULightCount, n);
        p->set(ULightType, type, sizeof type, [&](GLint l) { glUniform1iv(l, GLsizei(MaxLights), type); });
        p->set(ULightDiffuse, diffuse, sizeof diffuse, [&](GLint l) { glUniform4fv(l, GLsizei(MaxLights), diffuse[0]); });
        p->set(ULightSpecular, specular, sizeof specular,
               [&](GLint l) { glUniform4fv(l, GLsizei(MaxLights), specular[0]); });
        p->set(ULightAmbient, ambient, sizeof ambient, [&](GLint l) { glUniform4fv(l, GLsizei(MaxLights), ambient[0]); });
        p->set(ULightPos, pos, sizeof pos, [&](GLint l) { glUniform3fv(l, GLsizei(MaxLights), pos[0]); });
        p->set(ULightDir, dir, sizeof dir, [&](GLint l) { glUniform3fv(l, GLsizei(MaxLights), dir[0]); });
        p->set(ULightAtt, att, sizeof att, [&](GLint l) { glUniform3fv(l, GLsizei(MaxLights), att[0]); });
        p->set(ULightRange, range, sizeof range, [&](GLint l) { glUniform1fv(l, GLsizei(MaxLights), range); });
    }

    setFloat(UAlphaRef, f32(getRenderState(RenderState::AlphaRef) & 255));
    f32 tf[4];
    argbToVec4(getRenderState(RenderState::TextureFactor), tf);
    setVec4(UTFactor, tf);
    f32 constant[MaxStages][4];
    Matrix texMat[MaxStages];
    for (u32 s = 0; s < MaxStages; ++s) {
        argbToVec4(getTextureStageState(s, StageState::Constant), constant[s]);
        texMat[s] = getTransform(textureTransform(s));
    }
    p->set(UConstant, constant, sizeof constant, [&](GLint l) { glUniform4fv(l, GLsizei(MaxStages), constant[0]); });
    p->set(UTexMat, texMat, sizeof texMat,
           [&](GLint l) { glUniformMatrix4fv(l, GLsizei(MaxStages), GL_FALSE, &texMat[0].m[0][0]); });
}

void GLDevice::onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex,
                      u32 primitiveCount, bool indexed) {
    DriverScope driver;
    (void)vertexCount;
    if (!bindTarget(getRenderTarget(0).get(), getDepthStencilSurface().get())) return;
    applyRenderStates();
    const std::array<StageTexture, MaxStages> textures = applyTextures();
    if (const ProgramPtr& effect = getProgram(); effect && effect->backEndName) {
        glUseEffectProgram(*effect, *this, state_, fragmentMap(),
                           [this](const VolumeTexture& v, u32 unit) { return volumeName(v, unit); });
    } else {
        applyFixedFunction(textures);
    }

    const Stream& st = stream();
    bufferName(st.buffer.get(), false);
    const u32 fvf = getFvf();
    const GLsizei stride = GLsizei(st.stride);
    uintptr_t offset = st.offset;
    auto attrib = [&](GLuint index, bool present, GLint size, GLenum type, GLboolean norm, u32 bytes) {
        state_.vertexAttribute(index, present, size, type, norm, stride, offset);
        if (present) offset += bytes;
    };
    attrib(0, (fvf & FvfXyz) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(1, (fvf & FvfNormal) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(2, (fvf & FvfDiffuse) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    const u32 sets = fvfTexCount(fvf);
    for (u32 i = 0; i < 4; ++i) attrib(3 + i, i < sets, 2, GL_FLOAT, GL_FALSE, 8);

    const GLsizei count = GLsizei(primitiveVertexCount(type, primitiveCount));
    if (indexed) {
        bufferName(indices().get(), true);
        glDrawElementsBaseVertex(glPrimitive(type), count, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
    } else {
        glDrawArrays(glPrimitive(type), GLint(startVertex), count);
    }
}

bool GLDevice::stretchRect(const SurfacePtr& source, const Rect* sourceRect, const SurfacePtr& dest,
                           const Rect* destRect, TextureFilter filter) {
    DriverScope driver;
    if (!source || !dest) return false;
    Rect s = sourceRect ? *sourceRect : Rect{0, 0, s32(source->width()), s32(source->height())};
    Rect d = destRect ? *destRect : Rect{0, 0, s32(dest->width()), s32(dest->height())};
    // Copies from and into the back buffer go through its surface.
    const SurfacePtr& bb = getBackBuffer();
    if (dest == bb) beginBackBufferWrite(false);
    if (source == bb || dest == bb) leaveWindow();
    bindReadSource(source.get());
    if (!bindTarget(dest.get(), nullptr)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return false;
    }
    state_.enable(GL_SCISSOR_TEST, false);
    state_.colorMask(true, true, true, true);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      filter >= FilterLinear ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

bool GLDevice::readPixels(const SurfacePtr& surface, std::vector<u32>& argb) {
    DriverScope driver;
    if (!surface || (surface->usage() & UsageDepthStencil)) return false;
    const bool onDevice = (surface->usage() & UsageRenderTarget) != 0;
    if (!onDevice) return Device::readPixels(surface, argb);
    const u32 w = surface->width(), h = surface->height();
    argb.resize(size_t(w) * h);
    if (surface == getBackBuffer() && readableInWindow()) {
        readWindowRows(picture_.left, windowHeight_ - picture_.bottom, w, h, argb);
    } else {
        bindReadSource(surface.get());
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (surface->format() == Format::X8R8G8B8)
        for (u32& p : argb) p |= 0xFF000000u;
    return glGetError() == GL_NO_ERROR;
}

bool GLDevice::pictureAtOwnSize(int& w, int& h, Rect& shown) {
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const Surface& bb = *getBackBuffer();
    shown = fitPicture(bb.width(), bb.height(), w, h).shown;
    return shown.right - shown.left == s32(bb.width()) && shown.bottom - shown.top == s32(bb.height());
}

void GLDevice::beginBackBufferWrite(bool wholeCleared) {
    if (!presented_) return;
    presented_ = false;
    int w = 0, h = 0;
    Rect shown;
    const bool fits = straight_ && windowCanHold_ && !readsAfterPresent_ && getBackBuffer()->multisample() <= 1 &&
                      pictureAtOwnSize(w, h, shown);
    const bool same = home_ == Home::Window && w == windowWidth_ && h == windowHeight_ && shown == picture_;
    // A frame that does not clear all of the back buffer goes on from the
    // last one's pixels, which stay in the window only where it keeps them.
    if (fits && (wholeCleared || (same && windowKeepsPicture_))) {
        const bool bars = (shown.left > 0 || shown.top > 0 || shown.right < w || shown.bottom < h) &&
                          !(same && windowKeepsPicture_);
        home_ = Home::Window;
        windowWidth_ = w;
        windowHeight_ = h;
        picture_ = shown;
        if (bars) {
            // The bars black, as a present through the surface leaves them.
            useUpperLeftOrigin(true);
            state_.bindDrawFramebuffer(0);
            state_.enable(GL_SCISSOR_TEST, false);
            state_.colorMask(true, true, true, true);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        return;
    }
    if (home_ == Home::Window) moveToSurfaces(!windowKeepsPicture_);
}

void GLDevice::moveToSurfaces(bool fromFront) {
    home_ = Home::Surfaces;
    Surface* const bb = getBackBuffer().get();
    Surface* const depth = backBufferDepth().get();
    if (!bindSurfaces(bb, depth)) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(fromFront ? GL_FRONT : GL_BACK);
    state_.enable(GL_SCISSOR_TEST, false);
    state_.colorMask(true, true, true, true);
    state_.depthMask(true);
    glStencilMask(0xFF);
    const GLint w = GLint(bb->width()), h = GLint(bb->height());
    const GLint x0 = picture_.left, x1 = picture_.right;
    const GLint y0 = windowHeight_ - picture_.top, y1 = windowHeight_ - picture_.bottom;
    glBlitFramebuffer(x0, y0, x1, y1, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBlitFramebuffer(x0, y0, x1, y1, 0, 0, w, h, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    glGetError();  // a driver that cannot copy the depth leaves no error behind
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GLDevice::leaveWindow() {
    if (home_ != Home::Window) return;
    const bool gone = windowLostPicture();
    // Whoever reads after a present here gets later frames off screen.
    if (gone) readsAfterPresent_ = true;
    moveToSurfaces(gone);
}

void GLDevice::readWindowRows(GLint x, GLint y, u32 w, u32 h, std::vector<u32>& argb) {
    std::vector<u32> rows(size_t(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // The window's rows run bottom up.
    argb.resize(rows.size());
    for (u32 row = 0; row < h; ++row)
        std::copy_n(rows.begin() + ptrdiff_t(row) * w, w, argb.begin() + ptrdiff_t(h - 1 - row) * w);
}

bool GLDevice::readableInWindow() {
    if (home_ != Home::Window) return false;
    if (!windowLostPicture()) return true;
    leaveWindow();
    return false;
}

bool GLDevice::swapKeepsPicture() {
    state_.bindDrawFramebuffer(0);
    state_.enable(GL_SCISSOR_TEST, false);
    state_.colorMask(true, true, true, true);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    bool kept = true;
    for (u8 alpha : {u8(64), u8(192)}) {
        glClearColor(0.0f, 0.0f, 0.0f, f32(alpha) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
        u8 px[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        kept = kept && px[3] == alpha;
    }
    return kept && glGetError() == GL_NO_ERROR;
}

void GLDevice::useUpperLeftOrigin(bool on) {
    if (upperLeft_ == on || !clipControl_) return;
    clipControl_(on ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    upperLeft_ = on;
}

std::array<GLint, 4> GLDevice::targetRect(s32 x, s32 y, s32 w, s32 h) const {
    if (!windowBound_) return {x, y, w, h};
    return {picture_.left + x, windowHeight_ - (picture_.top + y + h), w, h};
}

std::array<f32, 4> GLDevice::fragmentMap() const {
    if (!windowBound_) return {0.0f, 1.0f, 0.0f, 1.0f};
    return {f32(picture_.left), -1.0f, f32(windowHeight_ - picture_.top), -1.0f};
}

void GLDevice::setDrawStraightToWindow(bool on) {
    DriverScope driver;
    straight_ = on;
    if (!on && home_ == Home::Window) moveToSurfaces(windowLostPicture());
}

void GLDevice::drawWindow(int& w, int& h) {
    SurfacePtr bb = getBackBuffer();
    bindReadSource(bb.get());
    state_.bindDrawFramebuffer(0);
    // The drawable, in pixels of its own (more than the window's points on a
    // high-density display); the pointer maps through the fit of the same
    // picture into the window's points, the same rectangle at that scale.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    state_.enable(GL_SCISSOR_TEST, false);
    state_.colorMask(true, true, true, true);
    const Rect r = fitPicture(bb->width(), bb->height(), w, h).shown;
    // With bars, the drawable goes black each frame first, so they never show
    // what an earlier frame or another window left there. A picture that
    // covers the drawable is only copied, as before bars existed: a needless
    // clear of the window here has been seen to disturb the software
    // renderer's drawing of the next frames.
    if (r.left > 0 || r.top > 0 || r.right < w || r.bottom < h) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Storage rows run top down; the window's run bottom up.
    const GLenum filter = (r.right - r.left == s32(bb->width()) && r.bottom - r.top == s32(bb->height())) ? GL_NEAREST
                                                                                                        : GL_LINEAR;
    glBlitFramebuffer(0, 0, GLint(bb->width()), GLint(bb->height()), r.left, h - r.top, r.right, h - r.bottom,
                      GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GLDevice::onPresent() {
    DriverScope driver;
    int w = 0, h = 0;
    if (home_ == Home::Window) {
        // Drawn in place, unless the window changed size since.
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (windowLostPicture() || w != windowWidth_ || h != windowHeight_) moveToSurfaces(windowLostPicture());
    }
    if (home_ != Home::Window) drawWindow(w, h);
    SDL_GL_SwapWindow(window_);
    if (!swapFlushes_) glFlush();
    presented_ = true;
}

bool GLDevice::readWindowPixels(std::vector<u32>& argb, u32& width, u32& height) {
    DriverScope driver;
    int w = 0, h = 0;
    if (home_ == Home::Window) {
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (w != windowWidth_ || h != windowHeight_) moveToSurfaces(windowLostPicture());
        else readableInWindow();
    }
    if (home_ != Home::Window) drawWindow(w, h);
    width = u32(std::max(w, 0));
    height = u32(std::max(h, 0));
    readWindowRows(0, 0, width, height, argb);
    for (u32& p : argb) p |= 0xFF000000u;
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

std::unique_ptr<Device> Device::createOpenGL(const DeviceSettings& settings, std::string* error) {
    auto device = std::make_unique<GLDevice>(settings);
    if (!device->init(error)) return nullptr;
    return device;
}

}  // namespace platform::gfx
