/*
 * Compiles and links GLSL programs and, each time a Program is used for a draw, makes it current
 * and uploads its uniforms: first the device transforms and viewport under fixed qx_ names, then
 * the program's own values by name. Uniform locations are looked up once per name and cached in
 * the Program until it is compiled again or released. A Texture3D value gets its OpenGL name from
 * the caller's callback and is sampled with parameters written from the device's sampler states
 * for that stage. Every binding goes through the GLState shadow, so its record keeps matching the
 * context.
 */
#include "platform/gfx/GLEffect.h"


namespace platform::gfx {

namespace {

// Returns the shader name, or 0 after deleting the shader. On failure the driver log, cut to 4095
// characters, goes into *error prefixed by the stage; any type other than GL_VERTEX_SHADER is
// reported as fragment.
GLuint compileStage(GLenum type, const char* source, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Every lookup is cached, including the -1 OpenGL returns for a name the program lacks or
// optimised away, so each name is queried once per compile; OpenGL ignores glUniform calls given
// location -1.
GLint location(Program& p, const std::string& name) {
    auto it = p.locations.find(name);
    if (it != p.locations.end()) return it->second;
    const GLint l = glGetUniformLocation(p.backEndName, name.c_str());
    p.locations.emplace(name, l);
    return l;
}

}  // namespace

unsigned glBuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
    // The fragment stage is compiled only if the vertex stage succeeded, so *error names the first
    // stage that failed.
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting attached shaders only marks them; OpenGL frees them with the program, so neither
    // the success path nor the link failure keeps them alive.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

int glWrapMode(u32 address) {
    // Every other address mode, including ones without a case here, falls back to GL_REPEAT.
    if (address == AddressClamp) return GL_CLAMP_TO_EDGE;
    if (address == AddressMirror) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

std::array<f32, 2> glPixelOffset(const Viewport& vp) {
    // One pixel spans 2/width of clip space, so 1/width is half a pixel: at width 800 the shift is
    // 0.00125. A zero size gives no shift instead of dividing by zero; y is negated, and the
    // fixed-function vertex shader flips y after adding this.
    return {vp.width ? 1.0f / f32(vp.width) : 0.0f, vp.height ? -1.0f / f32(vp.height) : 0.0f};
}

// r[i][j] sums row i of a times column j of b; with row vectors, multiply(multiply(world, view),
// projection) applies world first.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// On failure backEndName and the location cache keep their earlier values; on success the cache is
// emptied because the new program's locations differ.
bool glCompileEffectProgram(Program& program, std::string* error) {
    const GLuint p = glBuildProgram(program.vertexSource().c_str(), program.fragmentSource().c_str(), error);
    if (!p) return false;
    program.backEndName = p;
    program.locations.clear();
    return true;
}

void glReleaseEffectProgram(Program& program) {
    // Leaves the Program with name 0, which glUseEffectProgram treats as nothing to make current.
    if (program.backEndName) glDeleteProgram(program.backEndName);
    program.backEndName = 0;
    program.locations.clear();
}

void glUseEffectProgram(Program& program, const Device& device, GLState& state, const std::array<f32, 4>& fragmentMap,
                        const std::function<unsigned(const VolumeTexture&, u32 unit)>& volumeName) {
    if (!program.backEndName) return;
    state.useProgram(program.backEndName);

    const Matrix& world = device.getTransform(Transform::World);
    const Matrix& view = device.getTransform(Transform::View);
    const Matrix& projection = device.getTransform(Transform::Projection);
    const Matrix wvp = multiply(multiply(world, view), projection);
    glUniformMatrix4fv(location(program, "qx_World"), 1, GL_FALSE, &world.m[0][0]);
    glUniformMatrix4fv(location(program, "qx_View"), 1, GL_FALSE, &view.m[0][0]);
    glUniformMatrix4fv(location(program, "qx_Projection"), 1, GL_FALSE, &projection.m[0][0]);
    glUniformMatrix4fv(location(program, "qx_WorldViewProj"), 1, GL_FALSE, &wvp.m[0][0]);
    const Viewport& vp = device.getViewport();
    glUniform2f(location(program, "qx_ViewportSize"), f32(vp.width), f32(vp.height));
    const std::array<f32, 2> offset = glPixelOffset(vp);
    glUniform2f(location(program, "qx_PixelOffset"), offset[0], offset[1]);
    glUniform4fv(location(program, "qx_FragMap"), 1, fragmentMap.data());

    // Values whose name has no location (l < 0) are skipped, so a value for a uniform the shader
    // does not declare costs only the cached lookup.
    const auto& values = program.values();
    if (!values) return;
    for (const ProgramValues::Value& v : values->values) {
        const GLint l = location(program, v.name);
        if (l < 0) continue;
        switch (v.type) {
            case ParamType::Float: glUniform1f(l, v.floats[0]); break;
            case ParamType::Float2: glUniform2fv(l, 1, v.floats.data()); break;
            case ParamType::Float3: glUniform3fv(l, 1, v.floats.data()); break;
            case ParamType::Float4: glUniform4fv(l, 1, v.floats.data()); break;
            case ParamType::Matrix: glUniformMatrix4fv(l, 1, GL_FALSE, v.floats.data()); break;
            // A sampler uniform takes a texture unit; here the stage number, whose texture the
            // device bound beforehand.
            case ParamType::Texture: glUniform1i(l, GLint(v.stage)); break;
            case ParamType::Texture3D: {
                glUniform1i(l, GLint(v.stage));
                // Only a volume texture on the stage gets a name; anything else, or no texture,
                // binds 0 to the unit's 3D target.
                BaseTexturePtr t = device.getTexture(v.stage);
                GLuint name = 0;
                if (t && t->kind() == BaseTexture::Kind::Volume)
                    name = volumeName(static_cast<const VolumeTexture&>(*t), v.stage);
                // editTexture leaves v.stage active with this texture bound, which the
                // glTexParameteri calls below rely on.
                state.editTexture(v.stage, GL_TEXTURE_3D, name);
                if (name) {
                    // The texture's own parameters sample it, not the stage's sampler object.
                    state.bindSampler(v.stage, 0);
                    // A magnification filter at or above FilterLinear makes both filters linear;
                    // the minification state is not read.
                    const GLint linear =
                        device.getSamplerState(v.stage, SamplerState::MagFilter) >= FilterLinear ? GL_LINEAR : GL_NEAREST;
                    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, linear);
                    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, linear);
                    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, glWrapMode(device.getSamplerState(v.stage, SamplerState::AddressU)));
                    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, glWrapMode(device.getSamplerState(v.stage, SamplerState::AddressV)));
                    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, glWrapMode(device.getSamplerState(v.stage, SamplerState::AddressW)));
                }
                break;
            }
        }
    }
}

}  // namespace platform::gfx
