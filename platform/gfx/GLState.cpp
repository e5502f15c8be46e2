/*
 * Keeps a copy of the context's bindings and switches; each setter forwards to OpenGL only when
 * its value differs from the copy, then records it. Fields start at Unknown or -1, values no real
 * call sets, so each first call reaches OpenGL. The forget methods bring the copy back in line
 * after the context deletes names. Texture bindings and the active unit are tracked apart, so
 * after bindTexture the active unit is whatever the last changed binding left.
 */
#include "platform/gfx/GLState.h"

namespace platform::gfx {

void GLState::useProgram(GLuint program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
}

void GLState::activate(u32 unit) {
    if (activeUnit_ == unit) return;
    // glActiveTexture takes GL_TEXTURE0 + unit; the active unit decides where glBindTexture and
    // glTexParameteri act.
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit_ = unit;
}

void GLState::bindTexture(u32 unit, GLenum target, GLuint name) {
    if (unit >= Units) return;
    // Each unit keeps one binding per target, so 2D and 3D names are recorded separately; units at
    // or above Units are ignored.
    u32& bound = target == GL_TEXTURE_3D ? textures3D_[unit] : textures2D_[unit];
    if (bound == name) return;
    activate(unit);
    glBindTexture(target, name);
    bound = name;
}

void GLState::editTexture(u32 unit, GLenum target, GLuint name) {
    if (unit >= Units) return;
    // bindTexture activates the unit only when the binding changes, so it is activated here again
    // for the edits that follow.
    bindTexture(unit, target, name);
    activate(unit);
}

void GLState::bindSampler(u32 unit, GLuint sampler) {
    if (unit >= Units || samplers_[unit] == sampler) return;
    // glBindSampler takes the unit index itself, not GL_TEXTURE0 + unit.
    glBindSampler(unit, sampler);
    samplers_[unit] = sampler;
}

void GLState::bindDrawFramebuffer(GLuint framebuffer) {
    if (drawFramebuffer_ == framebuffer) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    drawFramebuffer_ = framebuffer;
}

void GLState::bindArrayBuffer(GLuint buffer) {
    if (arrayBuffer_ == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    arrayBuffer_ = buffer;
}

void GLState::bindElementBuffer(GLuint buffer) {
    if (elementBuffer_ == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    elementBuffer_ = buffer;
}

void GLState::vertexAttribute(GLuint index, bool on, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                              uintptr_t offset) {
    if (index >= Attributes) return;
    Attribute& a = attributes_[index];
    if (!on) {
        if (a.on != 0) glDisableVertexAttribArray(index);
        a.on = 0;
        return;
    }
    if (a.on != 1) glEnableVertexAttribArray(index);
    a.on = 1;
    // OpenGL stores the array buffer bound at glVertexAttribPointer in the attribute, so a new
    // buffer with the same layout still needs the call.
    if (a.buffer == arrayBuffer_ && a.size == size && a.type == type && a.normalized == normalized &&
        a.stride == stride && a.offset == offset)
        return;
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
    a = {1, arrayBuffer_, size, type, normalized, stride, offset};
}

void GLState::enable(GLenum capability, bool on) {
    s32* flag = nullptr;
    switch (capability) {
        case GL_DEPTH_TEST: flag = &depthTest_; break;
        case GL_BLEND: flag = &blend_; break;
        case GL_CULL_FACE: flag = &cullFace_; break;
        case GL_SCISSOR_TEST: flag = &scissorTest_; break;
        case GL_MULTISAMPLE: flag = &multisample_; break;
        default: break;
    }
    // Capabilities without a field always reach OpenGL and are not recorded.
    if (flag && *flag == s32(on)) return;
    if (on) glEnable(capability);
    else glDisable(capability);
    if (flag) *flag = s32(on);
}

void GLState::depthFunc(GLenum func) {
    if (depthFunc_ == func) return;
    glDepthFunc(func);
    depthFunc_ = func;
}

void GLState::depthMask(bool on) {
    if (depthMask_ == u32(on)) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    depthMask_ = u32(on);
}

void GLState::blendFunc(GLenum source, GLenum dest) {
    if (blendSource_ == source && blendDest_ == dest) return;
    glBlendFunc(source, dest);
    blendSource_ = source;
    blendDest_ = dest;
}

void GLState::colorMask(bool red, bool green, bool blue, bool alpha) {
    // Packs the four flags into bits 0-3 so one compare covers them all.
    const u32 mask = u32(red) | u32(green) << 1 | u32(blue) << 2 | u32(alpha) << 3;
    if (colorMask_ == mask) return;
    glColorMask(red, green, blue, alpha);
    colorMask_ = mask;
}

void GLState::frontFace(GLenum mode) {
    if (frontFace_ == mode) return;
    glFrontFace(mode);
    frontFace_ = mode;
}

void GLState::viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    const std::array<s32, 4> v{x, y, width, height};
    if (viewport_ == v) return;
    glViewport(x, y, width, height);
    viewport_ = v;
}

void GLState::depthRange(f32 nearZ, f32 farZ) {
    const std::array<f32, 2> r{nearZ, farZ};
    if (depthRange_ == r) return;
    glDepthRange(nearZ, farZ);
    depthRange_ = r;
}

void GLState::scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    const std::array<s32, 4> v{x, y, width, height};
    if (scissor_ == v) return;
    glScissor(x, y, width, height);
    scissor_ = v;
}

void GLState::forgetTexture(GLuint name) {
    // Deleting a texture reverts its bindings to 0, so matching records become 0 rather than
    // unknown.
    for (u32& t : textures2D_)
        if (t == name) t = 0;
    for (u32& t : textures3D_)
        if (t == name) t = 0;
}

void GLState::forgetBuffer(GLuint name) {
    if (arrayBuffer_ == name) arrayBuffer_ = 0;
    if (elementBuffer_ == name) elementBuffer_ = 0;
    // Attributes of the bound vertex array that read the buffer are unknown now.
    for (Attribute& a : attributes_)
        if (a.buffer == name) a = {};
}

void GLState::forgetProgram(GLuint name) {
    // The name of a deleted program can be reused, so the record becomes Unknown and the next
    // useProgram always reaches OpenGL.
    if (program_ == name) program_ = Unknown;  // still current until another is used
}

}  // namespace platform::gfx
