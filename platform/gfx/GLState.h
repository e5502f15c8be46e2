#pragma once
// What one OpenGL context has bound and enabled, as last set through this
// shadow. A call that would change nothing is skipped, so a draw pays only
// for the state that differs from the previous draw's. Everything starts
// unknown, so the first call of each kind always reaches OpenGL. Every
// binding and state the OpenGL back end touches goes through it.
#include "qx/code/Types.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>

namespace platform::gfx {

class GLState {
public:
    static constexpr u32 Units = 8;
    static constexpr u32 Attributes = 7;

    void useProgram(GLuint program);
    // target GL_TEXTURE_2D or GL_TEXTURE_3D.
    void bindTexture(u32 unit, GLenum target, GLuint name);
    // Binds the texture and makes its unit the active one, for calls that
    // change the bound texture (parameters, uploads).
    void editTexture(u32 unit, GLenum target, GLuint name);
    void bindSampler(u32 unit, GLuint sampler);
    void bindDrawFramebuffer(GLuint framebuffer);
    void bindArrayBuffer(GLuint buffer);
    // The vertex array's index buffer (one vertex array object is used).
    void bindElementBuffer(GLuint buffer);
    // An attribute of the bound array buffer at byte offset; disabled when !on.
    void vertexAttribute(GLuint index, bool on, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         uintptr_t offset);

    // GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST or GL_MULTISAMPLE.
    void enable(GLenum capability, bool on);
    void depthFunc(GLenum func);
    void depthMask(bool on);
    void blendFunc(GLenum source, GLenum dest);
    void colorMask(bool red, bool green, bool blue, bool alpha);
    void frontFace(GLenum mode);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void depthRange(f32 nearZ, f32 farZ);
    void scissor(GLint x, GLint y, GLsizei width, GLsizei height);

    // The context deleted these names: its bindings of them reverted to 0.
    void forgetTexture(GLuint name);
    void forgetBuffer(GLuint name);
    void forgetProgram(GLuint name);

private:
    static constexpr u32 Unknown = 0xFFFFFFFFu;
    struct Attribute {
        s32 on = -1;
        GLuint buffer = 0;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = 0;
        GLsizei stride = 0;
        uintptr_t offset = 0;
    };
    u32 program_ = Unknown;
    u32 activeUnit_ = Unknown;
    std::array<u32, Units> textures2D_ = filled(), textures3D_ = filled(), samplers_ = filled();
    u32 drawFramebuffer_ = Unknown, arrayBuffer_ = Unknown, elementBuffer_ = Unknown;
    std::array<Attribute, Attributes> attributes_{};
    s32 depthTest_ = -1, blend_ = -1, cullFace_ = -1, scissorTest_ = -1, multisample_ = -1;
    u32 depthFunc_ = Unknown, depthMask_ = Unknown, blendSource_ = Unknown, blendDest_ = Unknown, colorMask_ = Unknown,
        frontFace_ = Unknown;
    std::array<s32, 4> viewport_{-1, -1, -1, -1}, scissor_{-1, -1, -1, -1};
    std::array<f32, 2> depthRange_{-1.0f, -1.0f};

    static std::array<u32, Units> filled() {
        std::array<u32, Units> a;
        a.fill(Unknown);
        return a;
    }
    void activate(u32 unit);
};

}  // namespace platform::gfx
