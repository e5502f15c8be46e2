// OpenGL 3.3 core back end of the graphics device, through SDL2.
//
// Everything is drawn into frame buffer objects whose storage keeps row 0 at
// the top of the image (clip-space y is flipped in the vertex shader), so
// textures, render targets and the back buffer share one orientation and a
// texture's v = 0 is its first row. present() blits the back buffer to the
// window upside down. One shader program emulates the fixed-function states
// the engine uses; the states are applied at each draw.

#include "platform/gfx/Device.h"
#include "platform/gfx/GLEffect.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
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
#endif
};

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTex0;
layout(location = 4) in vec2 aTex1;
layout(location = 5) in vec2 aTex2;
layout(location = 6) in vec2 aTex3;

uniform mat4 uWVP;
uniform mat4 uWV;
uniform vec2 uPixelOffset;
uniform bool uHasColor;
uniform bool uHasNormal;
uniform int uTexCount;

uniform bool uLighting;
uniform bool uSpecular;
uniform bool uNormalize;
uniform int uDiffuseSource;
uniform vec4 uGlobalAmbient;
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];
uniform vec3 uLightPos[8], uLightDir[8], uLightAtt[8];
uniform float uLightRange[8];

uniform int uTexIndex[8];
uniform int uTexFlags[8];
uniform mat4 uTexMat[8];

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex[8];
out float vFogDepth;

vec2 texSet(int i) {
    if (i >= uTexCount) return vec2(0.0);
    if (i == 0) return aTex0;
    if (i == 1) return aTex1;
    if (i == 2) return aTex2;
    return aTex3;
}

void main() {
    vec4 p = uWVP * vec4(aPos, 1.0);
    p.xy += uPixelOffset * p.w;
    p.z = p.z * 2.0 - p.w;
    p.y = -p.y;
    gl_Position = p;
    vFogDepth = -(uWV * vec4(aPos, 1.0)).z;

    vec4 vcolor = uHasColor ? aColor : vec4(1.0);
    vSpecular = vec4(0.0);
    if (!uLighting) {
        vDiffuse = vcolor;
    } else {
        vec4 dsrc = (uDiffuseSource != 0 && uHasColor) ? vcolor : uMatDiffuse;
        vec3 pos = (uWV * vec4(aPos, 1.0)).xyz;
        vec3 n = vec3(0.0);
        if (uHasNormal) {
            n = (uWV * vec4(aNormal, 0.0)).xyz;
            if (uNormalize && dot(n, n) > 0.0) n = normalize(n);
        }
        vec3 color = uMatEmissive.rgb + uMatAmbient.rgb * uGlobalAmbient.rgb;
        vec3 spec = vec3(0.0);
        for (int i = 0; i < uLightCount; ++i) {
            vec3 l;
            float att = 1.0;
            if (uLightType[i] == 3) {
                l = -normalize(uLightDir[i]);
            } else {
                vec3 d = uLightPos[i] - pos;
                float dist = length(d);
                if (dist > uLightRange[i]) continue;
                l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
                float q = uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist;
                att = q > 0.0 ? 1.0 / q : 1.0;
            }
            float ndl = max(dot(n, l), 0.0);
            color += att * (uMatAmbient.rgb * uLightAmbient[i].rgb + dsrc.rgb * uLightDiffuse[i].rgb * ndl);
            if (uSpecular && ndl > 0.0) {
                vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
                float s = uMatPower > 0.0 ? pow(max(dot(n, h), 0.0), uMatPower) : 1.0;
                spec += att * uMatSpecular.rgb * uLightSpecular[i].rgb * s;
            }
        }
        vDiffuse = vec4(clamp(color, 0.0, 1.0), dsrc.a);
        vSpecular = vec4(clamp(spec, 0.0, 1.0), 0.0);
    }

    for (int s = 0; s < 8; ++s) {
        vec2 tc = texSet(uTexIndex[s]);
        if (uTexFlags[s] != 0) tc = (uTexMat[s] * vec4(tc, 1.0, 0.0)).xy;
        vTex[s] = tc;
    }
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex[8];
in float vFogDepth;
out vec4 fragColor;

uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;

uniform sampler2D uTex[8];
uniform bool uHasTex[8];
uniform int uColorOp[8], uColorArg1[8], uColorArg2[8];
uniform int uAlphaOp[8], uAlphaArg1[8], uAlphaArg2[8];
uniform vec4 uConstant[8];
uniform vec4 uTFactor;
uniform bool uSpecularAdd;
uniform bool uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;

vec4 sampleStage(int s) {
    if (!uHasTex[s]) return vec4(1.0);
    switch (s) {
        case 0: return texture(uTex[0], vTex[0]);
        case 1: return texture(uTex[1], vTex[1]);
        case 2: return texture(uTex[2], vTex[2]);
        case 3: return texture(uTex[3], vTex[3]);
        case 4: return texture(uTex[4], vTex[4]);
        case 5: return texture(uTex[5], vTex[5]);
        case 6: return texture(uTex[6], vTex[6]);
        default: return texture(uTex[7], vTex[7]);
    }
}

vec4 arg(int a, vec4 tex, vec4 current, vec4 constant) {
    vec4 v;
    int sel = a & 15;
    if (sel == 0) v = vDiffuse;
    else if (sel == 1) v = current;
    else if (sel == 2) v = tex;
    else if (sel == 3) v = uTFactor;
    else if (sel == 4) v = vSpecular;
    else if (sel == 6) v = constant;
    else v = vec4(0.0);
    if ((a & 32) != 0) v = vec4(v.a);
    if ((a & 16) != 0) v = vec4(1.0) - v;
    return v;
}

vec4 op(int o, vec4 a1, vec4 a2, vec4 tex, vec4 current) {
    if (o == 2) return a1;
    if (o == 3) return a2;
    if (o == 4) return a1 * a2;
    if (o == 5) return a1 * a2 * 2.0;
    if (o == 6) return a1 * a2 * 4.0;
    if (o == 7) return a1 + a2;
    if (o == 8) return a1 + a2 - 0.5;
    if (o == 9) return (a1 + a2 - 0.5) * 2.0;
    if (o == 10) return a1 - a2;
    if (o == 11) return a1 + a2 - a1 * a2;
    if (o == 12) return mix(a2, a1, vDiffuse.a);
    if (o == 13) return mix(a2, a1, tex.a);
    if (o == 14) return mix(a2, a1, uTFactor.a);
    if (o == 15) return a1 + a2 * (1.0 - tex.a);
    if (o == 16) return mix(a2, a1, current.a);
    return a1 * a2;
}

bool passes(int f, float a, float ref) {
    if (f == 1) return false;
    if (f == 2) return a < ref;
    if (f == 3) return a == ref;
    if (f == 4) return a <= ref;
    if (f == 5) return a > ref;
    if (f == 6) return a != ref;
    if (f == 7) return a >= ref;
    return true;
}

void main() {
    vec4 current = vDiffuse;
    for (int s = 0; s < 8; ++s) {
        if (uColorOp[s] <= 1) break;
        vec4 tex = sampleStage(s);
        vec3 rgb = clamp(op(uColorOp[s], arg(uColorArg1[s], tex, current, uConstant[s]),
                              arg(uColorArg2[s], tex, current, uConstant[s]), tex, current).rgb, 0.0, 1.0);
        float a = current.a;
        if (uAlphaOp[s] > 1)
            a = clamp(op(uAlphaOp[s], arg(uAlphaArg1[s], tex, current, uConstant[s]),
                         arg(uAlphaArg2[s], tex, current, uConstant[s]), tex, current).a, 0.0, 1.0);
        current = vec4(rgb, a);
    }
    if (uSpecularAdd) current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);
    if (uAlphaTest && !passes(uAlphaFunc, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;
    if (uFog) {
        float span = uFogRange.y - uFogRange.x;
        float f = span != 0.0 ? clamp((uFogRange.y - vFogDepth) / span, 0.0, 1.0) : (vFogDepth < uFogRange.y ? 1.0 : 0.0);
        current.rgb = mix(uFogColor, current.rgb, f);
    }
    fragColor = current;
}
)";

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

// Sets up SDL's video subsystem once per device; undone by the destructor.
struct SdlVideo {
    bool ok = false;
    SdlVideo() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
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
        glReleaseEffectProgram(p);
    }

private:
    struct Object {
        GLuint name = 0;
        GLenum kind = 0;  // GL_TEXTURE, GL_RENDERBUFFER or GL_BUFFER
        u64 revision = 0;
    };
    GLuint textureName(Texture* t);
    GLuint bufferName(Resource* r, const u8* data, u32 size, u64 revision);
    bool attachSurface(GLenum attachment, Surface* s);
    bool bindTarget(Surface* color, Surface* depth);
    void applyStates();
    GLint loc(const char* name);

    SdlVideo* video_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint program_ = 0, vao_ = 0, fbo_ = 0, readFbo_ = 0;
    GLuint samplers_[MaxStages] = {};
    std::unordered_map<const Resource*, Object> objects_;
    std::unordered_map<std::string, GLint> uniforms_;
    bool anisotropy_ = false;
};

GLint GLDevice::loc(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    GLint l = glGetUniformLocation(program_, name);
    uniforms_.emplace(name, l);
    return l;
}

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
    u32 flags = SDL_WINDOW_OPENGL;
    if (settings_.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (settings_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(settings_.width), int(settings_.height), flags);
    if (!window_) {
        if (error) *error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        if (error) *error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(settings_.vsync ? 1 : 0);

    program_ = glBuildProgram(kVertexShader, kFragmentShader, error);
    if (!program_) return false;
    glUseProgram(program_);
    for (u32 i = 0; i < MaxStages; ++i) {
        const std::string n = "uTex[" + std::to_string(i) + "]";
        glUniform1i(loc(n.c_str()), GLint(i));
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenSamplers(GLsizei(MaxStages), samplers_);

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
    makeBackBuffer();
    return true;
}

GLDevice::~GLDevice() {
    DriverScope driver;
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        for (auto& [r, o] : objects_) {
            if (o.kind == GL_TEXTURE) glDeleteTextures(1, &o.name);
            else if (o.kind == GL_RENDERBUFFER) glDeleteRenderbuffers(1, &o.name);
            else glDeleteBuffers(1, &o.name);
        }
        objects_.clear();
        if (program_) glDeleteProgram(program_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
        glDeleteSamplers(GLsizei(MaxStages), samplers_);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    delete video_;
}

void GLDevice::onObjectReleased(Resource* r) {
    DriverScope driver;
    auto it = objects_.find(r);
    if (it == objects_.end()) return;
    Object& o = it->second;
    if (context_) {
        if (o.kind == GL_TEXTURE) glDeleteTextures(1, &o.name);
        else if (o.kind == GL_RENDERBUFFER) glDeleteRenderbuffers(1, &o.name);
        else glDeleteBuffers(1, &o.name);
    }
    objects_.erase(it);
}

GLuint GLDevice::textureName(Texture* t) {
    TexFormat f;
    if (!glFormat(t->format(), f)) return 0;
    Object& o = objects_[t];
    const bool fresh = o.name == 0;
    if (fresh) {
        glGenTextures(1, &o.name);
        o.kind = GL_TEXTURE;
        glBindTexture(GL_TEXTURE_2D, o.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levelCount() - 1));
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    }
    const u64 rev = t->revision();
    if (fresh || (!t->isRenderTarget() && o.revision != rev)) {
        glBindTexture(GL_TEXTURE_2D, o.name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (u32 i = 0; i < t->levelCount(); ++i) {
            SurfacePtr s = t->getSurfaceLevel(i);
            const void* bits = t->isRenderTarget() ? nullptr : s->bytes();
            glTexImage2D(GL_TEXTURE_2D, GLint(i), f.internal, GLsizei(s->width()), GLsizei(s->height()), 0, f.format,
                         f.type, bits);
        }
        o.revision = rev;
    }
    return o.name;
}

GLuint GLDevice::bufferName(Resource* r, const u8* data, u32 size, u64 revision) {
    Object& o = objects_[r];
    if (o.name == 0) {
        glGenBuffers(1, &o.name);
        o.kind = GL_BUFFER;
    }
    if (o.revision != revision) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, o.name);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data, GL_DYNAMIC_DRAW);
        o.revision = revision;
    }
    return o.name;
}

// Attaches a surface to the bound draw frame buffer.
bool GLDevice::attachSurface(GLenum attachment, Surface* s) {
    if (!s) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        return true;
    }
    if (s->texture()) {
        GLuint t = textureName(s->texture());
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, t, GLint(s->level()));
        return t != 0;
    }
    Object& o = objects_[s];
    if (o.name == 0) {
        glGenRenderbuffers(1, &o.name);
        o.kind = GL_RENDERBUFFER;
        glBindRenderbuffer(GL_RENDERBUFFER, o.name);
        GLenum internal = GL_RGBA8;
        if (s->format() == Format::D24S8) internal = GL_DEPTH24_STENCIL8;
        else if (s->format() == Format::D16) internal = GL_DEPTH_COMPONENT16;
        glRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(s->width()), GLsizei(s->height()));
    }
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, o.name);
    return true;
}

bool GLDevice::bindTarget(Surface* color, Surface* depth) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    attachSurface(GL_COLOR_ATTACHMENT0, color);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depth && color && depth->width() >= color->width() && depth->height() >= color->height()) {
        attachSurface(depth->format() == Format::D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT, depth);
    }
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLDevice::onBackBufferChanged() {
    DriverScope driver;
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!settings_.fullscreen) SDL_SetWindowSize(window_, int(settings_.width), int(settings_.height));
}

void GLDevice::onClear(u32 flags, u32 argb, f32 z, u32 stencil) {
    DriverScope driver;
    SurfacePtr rt = getRenderTarget(0);
    SurfacePtr ds = getDepthStencilSurface();
    if (!bindTarget(rt.get(), ds.get())) return;
    const Viewport& vp = getViewport();
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));
    GLbitfield mask = 0;
    if (flags & ClearTarget) {
        f32 c[4];
        argbToVec4(argb, c);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & ClearZBuffer) && ds) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & ClearStencil) && ds) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) glClear(mask);
}

void GLDevice::applyStates() {
    auto rs = [this](RenderState s) { return getRenderState(s); };
    // Depth.
    if (rs(RenderState::ZEnable)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(rs(RenderState::ZFunc)));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Blending.
    if (rs(RenderState::AlphaBlendEnable)) {
        glEnable(GL_BLEND);
        glBlendFunc(glBlend(rs(RenderState::SrcBlend)), glBlend(rs(RenderState::DestBlend)));
    } else {
        glDisable(GL_BLEND);
    }
    const u32 cw = rs(RenderState::ColorWriteEnable);
    glColorMask((cw & WriteRed) != 0, (cw & WriteGreen) != 0, (cw & WriteBlue) != 0, (cw & WriteAlpha) != 0);
    // Culling: storage rows run top down, so GL's counter-clockwise is a
    // clockwise triangle on screen.
    const u32 cull = rs(RenderState::CullMode);
    if (cull == CullClockwise || cull == CullCounterClockwise) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(cull == CullCounterClockwise ? GL_CCW : GL_CW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    // Viewport and scissor.
    const Viewport& vp = getViewport();
    glViewport(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));
    glDepthRange(vp.minZ, vp.maxZ);
    if (rs(RenderState::ScissorTestEnable)) {
        const Rect& r = getScissorRect();
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }

    // Transforms.
    const Matrix wv = multiply(getTransform(Transform::World), getTransform(Transform::View));
    const Matrix wvp = multiply(wv, getTransform(Transform::Projection));
    glUniformMatrix4fv(loc("uWVP"), 1, GL_FALSE, &wvp.m[0][0]);
    glUniformMatrix4fv(loc("uWV"), 1, GL_FALSE, &wv.m[0][0]);
    glUniform2f(loc("uPixelOffset"), vp.width ? 1.0f / f32(vp.width) : 0.0f, vp.height ? -1.0f / f32(vp.height) : 0.0f);

    // Vertex format.
    const u32 fvf = getFvf();
    glUniform1i(loc("uHasColor"), (fvf & FvfDiffuse) != 0);
    glUniform1i(loc("uHasNormal"), (fvf & FvfNormal) != 0);
    glUniform1i(loc("uTexCount"), GLint(std::min(4u, fvfTexCount(fvf))));

    // Lighting.
    const bool lighting = rs(RenderState::Lighting) != 0;
    glUniform1i(loc("uLighting"), lighting);
    glUniform1i(loc("uSpecular"), rs(RenderState::SpecularEnable) != 0);
    glUniform1i(loc("uSpecularAdd"), lighting && rs(RenderState::SpecularEnable) != 0);
    if (lighting) {
        glUniform1i(loc("uNormalize"), rs(RenderState::NormalizeNormals) != 0);
        glUniform1i(loc("uDiffuseSource"), GLint(rs(RenderState::DiffuseMaterialSource)));
        f32 amb[4];
        argbToVec4(rs(RenderState::Ambient), amb);
        glUniform4fv(loc("uGlobalAmbient"), 1, amb);
        const Material& m = getMaterial();
        glUniform4fv(loc("uMatDiffuse"), 1, &m.diffuse.r);
        glUniform4fv(loc("uMatAmbient"), 1, &m.ambient.r);
        glUniform4fv(loc("uMatSpecular"), 1, &m.specular.r);
        glUniform4fv(loc("uMatEmissive"), 1, &m.emissive.r);
        glUniform1f(loc("uMatPower"), m.power);
        const Matrix& view = getTransform(Transform::View);
        GLint n = 0;
        for (u32 i = 0; i < MaxLights; ++i) {
            if (!isLightEnabled(i)) continue;
            const Light& l = getLight(i);
            const std::string k = "[" + std::to_string(n) + "]";
            glUniform1i(loc(("uLightType" + k).c_str()), GLint(l.type));
            glUniform4fv(loc(("uLightDiffuse" + k).c_str()), 1, &l.diffuse.r);
            glUniform4fv(loc(("uLightSpecular" + k).c_str()), 1, &l.specular.r);
            glUniform4fv(loc(("uLightAmbient" + k).c_str()), 1, &l.ambient.r);
            const Vec3 p = transformPoint(l.position, view, 1.0f);
            const Vec3 d = transformPoint(l.direction, view, 0.0f);
            glUniform3f(loc(("uLightPos" + k).c_str()), p.x, p.y, p.z);
            glUniform3f(loc(("uLightDir" + k).c_str()), d.x, d.y, d.z);
            glUniform3f(loc(("uLightAtt" + k).c_str()), l.attenuation0, l.attenuation1, l.attenuation2);
            glUniform1f(loc(("uLightRange" + k).c_str()), l.range);
            ++n;
        }
        glUniform1i(loc("uLightCount"), n);
    }

    // Alpha test and texture factor.
    glUniform1i(loc("uAlphaTest"), rs(RenderState::AlphaTestEnable) != 0);
    glUniform1i(loc("uAlphaFunc"), GLint(rs(RenderState::AlphaFunc)));
    glUniform1f(loc("uAlphaRef"), f32(rs(RenderState::AlphaRef) & 255));
    f32 tf[4];
    argbToVec4(rs(RenderState::TextureFactor), tf);
    glUniform4fv(loc("uTFactor"), 1, tf);

    // Linear fog by view-space depth.
    glUniform1i(loc("uFog"), rs(RenderState::FogEnable) != 0);
    f32 fog[4];
    argbToVec4(rs(RenderState::FogColor), fog);
    glUniform3f(loc("uFogColor"), fog[0], fog[1], fog[2]);
    glUniform2f(loc("uFogRange"), fogDistance(rs(RenderState::FogStart)), fogDistance(rs(RenderState::FogEnd)));

    // Stages and samplers.
    GLint colorOp[MaxStages], colorArg1[MaxStages], colorArg2[MaxStages], alphaOp[MaxStages], alphaArg1[MaxStages],
        alphaArg2[MaxStages], texIndex[MaxStages], texFlags[MaxStages], hasTex[MaxStages];
    f32 constant[MaxStages][4];
    Matrix texMat[MaxStages];
    for (u32 s = 0; s < MaxStages; ++s) {
        colorOp[s] = GLint(getTextureStageState(s, StageState::ColorOp));
        colorArg1[s] = GLint(getTextureStageState(s, StageState::ColorArg1));
        colorArg2[s] = GLint(getTextureStageState(s, StageState::ColorArg2));
        alphaOp[s] = GLint(getTextureStageState(s, StageState::AlphaOp));
        alphaArg1[s] = GLint(getTextureStageState(s, StageState::AlphaArg1));
        alphaArg2[s] = GLint(getTextureStageState(s, StageState::AlphaArg2));
        texIndex[s] = GLint(getTextureStageState(s, StageState::TexCoordIndex) & 0xFFFF);
        texFlags[s] = GLint(getTextureStageState(s, StageState::TextureTransformFlags) & 0xFF);
        argbToVec4(getTextureStageState(s, StageState::Constant), constant[s]);
        texMat[s] = getTransform(textureTransform(s));
        hasTex[s] = 0;
        glActiveTexture(GL_TEXTURE0 + s);
        BaseTexturePtr bt = getTexture(s);
        GLuint name = 0;
        if (bt && bt->kind() == BaseTexture::Kind::Texture2D) name = textureName(static_cast<Texture*>(bt.get()));
        glBindTexture(GL_TEXTURE_2D, name);
        if (name) {
            hasTex[s] = 1;
            const GLuint smp = samplers_[s];
            glBindSampler(s, smp);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, GLint(glWrapMode(getSamplerState(s, SamplerState::AddressU))));
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, GLint(glWrapMode(getSamplerState(s, SamplerState::AddressV))));
            const u32 mag = getSamplerState(s, SamplerState::MagFilter);
            const u32 min = getSamplerState(s, SamplerState::MinFilter);
            const u32 mip = bt->levelCount() > 1 ? getSamplerState(s, SamplerState::MipFilter) : FilterNone;
            const bool minLinear = min >= FilterLinear;
            GLenum minf = minLinear ? GL_LINEAR : GL_NEAREST;
            if (mip == FilterPoint) minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip >= FilterLinear) minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, GLint(minf));
            glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, mag >= FilterLinear ? GL_LINEAR : GL_NEAREST);
            if (anisotropy_) {
                const f32 aniso = (min == FilterAnisotropic || mag == FilterAnisotropic)
                                      ? f32(std::max(1u, getSamplerState(s, SamplerState::MaxAnisotropy)))
                                      : 1.0f;
                glSamplerParameterf(smp, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, aniso);
            }
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glUniform1iv(loc("uColorOp"), GLsizei(MaxStages), colorOp);
    glUniform1iv(loc("uColorArg1"), GLsizei(MaxStages), colorArg1);
    glUniform1iv(loc("uColorArg2"), GLsizei(MaxStages), colorArg2);
    glUniform1iv(loc("uAlphaOp"), GLsizei(MaxStages), alphaOp);
    glUniform1iv(loc("uAlphaArg1"), GLsizei(MaxStages), alphaArg1);
    glUniform1iv(loc("uAlphaArg2"), GLsizei(MaxStages), alphaArg2);
    glUniform1iv(loc("uTexIndex"), GLsizei(MaxStages), texIndex);
    glUniform1iv(loc("uTexFlags"), GLsizei(MaxStages), texFlags);
    glUniform1iv(loc("uHasTex"), GLsizei(MaxStages), hasTex);
    glUniform4fv(loc("uConstant"), GLsizei(MaxStages), &constant[0][0]);
    glUniformMatrix4fv(loc("uTexMat"), GLsizei(MaxStages), GL_FALSE, &texMat[0].m[0][0]);
}

void GLDevice::onDraw(Primitive type, s32 baseVertex, u32 startVertex, u32 vertexCount, u32 startIndex,
                      u32 primitiveCount, bool indexed) {
    DriverScope driver;
    (void)vertexCount;
    SurfacePtr rt = getRenderTarget(0);
    SurfacePtr ds = getDepthStencilSurface();
    if (!bindTarget(rt.get(), ds.get())) return;
    glUseProgram(program_);
    glBindVertexArray(vao_);
    applyStates();
    if (getProgram()) glUseEffectProgram(*getProgram(), *this);

    const Stream& st = stream();
    VertexBuffer* vb = st.buffer.get();
    const GLuint buffer = bufferName(vb, vb->data(), vb->size(), vb->revision());
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const u32 fvf = getFvf();
    const GLsizei stride = GLsizei(st.stride);
    uintptr_t offset = st.offset;
    auto attrib = [&](GLuint index, bool present, GLint size, GLenum type, GLboolean norm, u32 bytes) {
        if (present) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, type, norm, stride, reinterpret_cast<const void*>(offset));
            offset += bytes;
        } else {
            glDisableVertexAttribArray(index);
        }
    };
    attrib(0, (fvf & FvfXyz) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(1, (fvf & FvfNormal) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(2, (fvf & FvfDiffuse) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    const u32 sets = fvfTexCount(fvf);
    for (u32 i = 0; i < 4; ++i) attrib(3 + i, i < sets, 2, GL_FLOAT, GL_FALSE, 8);

    const GLsizei count = GLsizei(primitiveVertexCount(type, primitiveCount));
    if (indexed) {
        IndexBuffer* ib = indices().get();
        const GLuint ibo = bufferName(ib, ib->data(), ib->size(), ib->revision());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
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
    if (!bindTarget(dest.get(), nullptr)) return false;
    // Read frame buffer with the source.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
    attachSurface(GL_COLOR_ATTACHMENT0, source.get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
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
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
    attachSurface(GL_COLOR_ATTACHMENT0, surface.get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    argb.resize(size_t(surface->width()) * surface->height());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(surface->width()), GLsizei(surface->height()), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (surface->format() == Format::X8R8G8B8)
        for (u32& p : argb) p |= 0xFF000000u;
    return glGetError() == GL_NO_ERROR;
}

void GLDevice::onPresent() {
    DriverScope driver;
    SurfacePtr bb = getBackBuffer();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
    attachSurface(GL_COLOR_ATTACHMENT0, bb.get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Storage rows run top down; the window's run bottom up.
    glBlitFramebuffer(0, 0, GLint(bb->width()), GLint(bb->height()), 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window_);
}

}  // namespace

std::unique_ptr<Device> Device::createOpenGL(const DeviceSettings& settings, std::string* error) {
    auto device = std::make_unique<GLDevice>(settings);
    if (!device->init(error)) return nullptr;
    return device;
}

}  // namespace platform::gfx
