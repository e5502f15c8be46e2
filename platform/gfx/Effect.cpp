/*
 * Parses a line-based effect text that must open with "qxeffect 1" into parameters, techniques and
 * passes. For each pass it builds GLSL vertex and fragment sources by wrapping the pass's blocks
 * in fixed preludes, and compiles them through the Device. Each parameter keeps its value in a
 * ParamSlot, which several effects can share through an EffectPool. Setters write into the slots,
 * and beginPass and commitChanges hand the pass program a copy of every slot's values and bind
 * texture slots to their stages. Calls go setTechnique, begin, then beginPass, any commitChanges
 * and endPass for each pass, then end; beginPass saves each device state it changes and endPass
 * restores them.
 */
#include "platform/gfx/Effect.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform::gfx {

// Number of floats a parameter of this type stores. Zero marks the texture types, and
// setFloatArray, setTexture, bindTextures and beginPass all use that zero to tell textures from
// numeric parameters.
u32 paramFloatCount(ParamType type) {
    switch (type) {
        case ParamType::Float: return 1;
        case ParamType::Float2: return 2;
        case ParamType::Float3: return 3;
        case ParamType::Float4: return 4;
        case ParamType::Matrix: return 16;
        case ParamType::Texture:
        case ParamType::Texture3D: return 0;
    }
    // Reached only for a value outside the listed enumerators; such a value then counts as a
    // texture type wherever callers test for zero.
    return 0;
}

// Linear search that returns the first entry with this name, or nullptr when there is none.
const ProgramValues::Value* ProgramValues::find(const std::string& name) const {
    for (const Value& v : values)
        if (v.name == name) return &v;
    return nullptr;
}

// ------------------------------------------------------------------ program

Program::Program(Device* device, std::string vertexSource, std::string fragmentSource)
    : Resource(device, Pool::Managed, UsageNone),
      vertexSource_(std::move(vertexSource)),
      fragmentSource_(std::move(fragmentSource)) {}

// Tells the owning device that the program is going away, but only when device() is non-null.
Program::~Program() {
    if (device()) device()->onProgramReleased(*this);
}

// Builds a program holding the two sources and lets the device compile it. On failure the only
// reference is dropped, so the destructor above runs before null is returned; any error text comes
// from onCompileProgram.
ProgramPtr Device::createProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                 std::string* error) {
    auto program = std::make_shared<Program>(this, vertexSource, fragmentSource);
    if (!onCompileProgram(*program, error)) return nullptr;
    return program;
}

std::shared_ptr<const ProgramValues> snapshotProgramValues(const Program& program) { return program.values(); }

// Returns the existing slot for a name if its type matches, or null on a type clash. Otherwise it
// creates and registers a new slot. Effect::create spots a newly created slot by a change in
// pool->size().
std::shared_ptr<ParamSlot> EffectPool::slot(const std::string& name, ParamType type) {
    auto it = slots_.find(name);
    if (it != slots_.end()) return it->second->type == type ? it->second : nullptr;
    auto s = std::make_shared<ParamSlot>();
    s->type = type;
    slots_.emplace(name, s);
    return s;
}

// ------------------------------------------------------------------ names

namespace {

// Keyword-to-number pair used by the lookup tables below.
struct NamedValue {
    const char* name;
    u32 value;
};

// Render state names accepted after "state" in a pass. Matching is exact and case-sensitive.
const NamedValue kStates[] = {
    {"ZEnable", u32(RenderState::ZEnable)},
    {"ZWriteEnable", u32(RenderState::ZWriteEnable)},
    {"ZFunc", u32(RenderState::ZFunc)},
    {"ShadeMode", u32(RenderState::ShadeMode)},
    {"AlphaTestEnable", u32(RenderState::AlphaTestEnable)},
    {"AlphaRef", u32(RenderState::AlphaRef)},
    {"AlphaFunc", u32(RenderState::AlphaFunc)},
    {"AlphaBlendEnable", u32(RenderState::AlphaBlendEnable)},
    {"SrcBlend", u32(RenderState::SrcBlend)},
    {"DestBlend", u32(RenderState::DestBlend)},
    {"CullMode", u32(RenderState::CullMode)},
    {"FogEnable", u32(RenderState::FogEnable)},
    {"ColorWriteEnable", u32(RenderState::ColorWriteEnable)},
    {"ScissorTestEnable", u32(RenderState::ScissorTestEnable)},
    {"TextureFactor", u32(RenderState::TextureFactor)},
};

// Symbolic state values. They share one namespace across all states, so a word such as "None" is
// accepted for any state and yields CullNone's value. Words not listed fall through to parseU32.
const NamedValue kValues[] = {
    {"false", 0}, {"true", 1},
    {"Zero", BlendZero}, {"One", BlendOne}, {"SrcColor", BlendSrcColor}, {"InvSrcColor", BlendInvSrcColor},
    {"SrcAlpha", BlendSrcAlpha}, {"InvSrcAlpha", BlendInvSrcAlpha}, {"DestAlpha", BlendDestAlpha},
    {"InvDestAlpha", BlendInvDestAlpha}, {"DestColor", BlendDestColor}, {"InvDestColor", BlendInvDestColor},
    {"SrcAlphaSat", BlendSrcAlphaSat},
    {"Never", CmpNever}, {"Less", CmpLess}, {"Equal", CmpEqual}, {"LessEqual", CmpLessEqual},
    {"Greater", CmpGreater}, {"NotEqual", CmpNotEqual}, {"GreaterEqual", CmpGreaterEqual}, {"Always", CmpAlways},
    {"None", CullNone}, {"CW", CullClockwise}, {"CCW", CullCounterClockwise},
    {"Flat", ShadeFlat}, {"Gouraud", ShadeGouraud},
};

// Base 0 lets the number choose its radix: "16" gives 16, "0x10" gives 16 and "010" gives 8. The
// whole token must be consumed, and a leading minus is refused so "-1" cannot wrap to a huge
// value. The upper bound matters where unsigned long is wider than 32 bits.
bool parseU32(const std::string& text, u32& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || text[0] == '-' || v > 0xFFFFFFFFul) return false;
    out = u32(v);
    return true;
}

// The whole token must parse as a float, so "1.5f" is refused while "1e3" gives 1000.
bool parseF32(const std::string& text, f32& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const f32 v = std::strtof(text.c_str(), &end);
    if (*end != '\0') return false;
    out = v;
    return true;
}

// C-style identifier, because parameter names become GLSL uniform names. It refuses the "gl_"
// prefix used by GLSL built-ins, the "qx_" prefix used by the preludes below, and any "__", which
// GLSL reserves.
bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(u8(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(u8(c)) || c == '_')) return false;
    return s.rfind("gl_", 0) != 0 && s.rfind("qx_", 0) != 0 && s.find("__") == std::string::npos;
}

// Parameter type keywords, matched case-sensitively, so "Float" is unknown.
bool paramTypeFromName(const std::string& s, ParamType& out) {
    static const std::pair<const char*, ParamType> kTypes[] = {
        {"float", ParamType::Float},   {"float2", ParamType::Float2},     {"float3", ParamType::Float3},
        {"float4", ParamType::Float4}, {"float4x4", ParamType::Matrix},   {"texture", ParamType::Texture},
        {"texture3d", ParamType::Texture3D},
    };
    for (const auto& [n, t] : kTypes)
        if (s == n) {
            out = t;
            return true;
        }
    return false;
}

// GLSL type used when declaring each parameter as a uniform; the two texture types become sampler
// uniforms.
const char* glslType(ParamType t) {
    switch (t) {
        case ParamType::Float: return "float";
        case ParamType::Float2: return "vec2";
        case ParamType::Float3: return "vec3";
        case ParamType::Float4: return "vec4";
        case ParamType::Matrix: return "mat4";
        case ParamType::Texture: return "sampler2D";
        case ParamType::Texture3D: return "sampler3D";
    }
    return "float";
}

// Splits on runs of whitespace. An all-blank line gives an empty vector, but create calls this
// only on non-empty trimmed lines, so w[0] always exists there.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

// Strips whitespace from both ends; an all-whitespace string gives "".
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(u8(s[a]))) ++a;
    while (b > a && std::isspace(u8(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// GLSL 3.30 header for every vertex stage: fixed attribute locations plus transform and viewport
// uniforms that pass code may read. Parameter declarations and the common block follow it.
const char* kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec3 qx_Position;
layout(location = 1) in vec3 qx_Normal;
layout(location = 2) in vec4 qx_Color;
layout(location = 3) in vec2 qx_TexCoord0;
layout(location = 4) in vec2 qx_TexCoord1;
uniform mat4 qx_World;
uniform mat4 qx_View;
uniform mat4 qx_Projection;
uniform mat4 qx_WorldViewProj;
uniform vec2 qx_ViewportSize;
uniform vec2 qx_PixelOffset;
)";

// Turns the pass's clip position (Direct3D convention: y up, depth 0..1,
// pixel centres on integers) into the device's.
const char* kVertexEpilogue = R"(
#undef main
void main() {
    qx_effect_main();
    gl_Position.xy += qx_PixelOffset * gl_Position.w;
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
    gl_Position.y = -gl_Position.y;
}
)";

// gl_FragCoord and dFdy in the target's own pixels (rows top down), whatever
// frame buffer the device draws into (qx_FragMap: x offset, y scale, y
// offset, dFdy scale).
const char* kFragmentPrelude = R"(#version 330 core
out vec4 qx_FragColor;
uniform vec2 qx_ViewportSize;
uniform vec4 qx_FragMap;
vec4 qx_fragCoord() {
    return vec4(gl_FragCoord.x - qx_FragMap.x, gl_FragCoord.y * qx_FragMap.y + qx_FragMap.z, gl_FragCoord.zw);
}
float qx_dFdy(float v) { return dFdy(v) * qx_FragMap.w; }
vec2 qx_dFdy(vec2 v) { return dFdy(v) * qx_FragMap.w; }
vec3 qx_dFdy(vec3 v) { return dFdy(v) * qx_FragMap.w; }
vec4 qx_dFdy(vec4 v) { return dFdy(v) * qx_FragMap.w; }
#define gl_FragCoord qx_fragCoord()
#define dFdy qx_dFdy
)";

// One source block plus the effect-file line of its first text line, emitted as "#line" so that
// GLSL compile errors report effect-file line numbers.
struct Source {
    std::string text;
    u32 firstLine = 0;
};

}  // namespace

// Exact-name lookup in kStates; false leaves out untouched.
bool renderStateFromName(const std::string& name, RenderState& out) {
    for (const NamedValue& s : kStates)
        if (name == s.name) {
            out = RenderState(s.value);
            return true;
        }
    return false;
}

// Names are tried first, then numbers, so "true" and "1" both give 1.
bool renderStateValueFromName(const std::string& text, u32& out) {
    for (const NamedValue& v : kValues)
        if (text == v.name) {
            out = v.value;
            return true;
        }
    return parseU32(text, out);
}

// ------------------------------------------------------------------ parsing

EffectPtr Effect::create(Device& device, const void* data, size_t size, const EffectPoolPtr& pool,
                         std::string* error) {
    auto fail = [error](u32 line, const std::string& why) -> EffectPtr {
        if (error) *error = line ? "line " + std::to_string(line) + ": " + why : why;
        return nullptr;
    };
    if (!data || size == 0) return fail(0, "empty effect");
    const std::string text(static_cast<const char*>(data), size);
    // An embedded NUL byte marks binary input, which this text parser refuses outright.
    if (text.find('\0') != std::string::npos) return fail(0, "not an effect text (binary data)");

    std::vector<std::string> lines;
    {
        std::string line;
        std::istringstream in(text);
        // Splits on '\n' and drops a trailing '\r' so CRLF files parse alike. Line numbers
        // reported later are the index plus one.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }

    // Any fail() below drops this pointer, which frees the partly built effect.
    EffectPtr effect(new Effect());
    effect->device_ = &device;
    Source common;
    struct PassSource {
        Source vertex, fragment;
    };
    // Parallel to techniques_ and their passes: sources[t][k] holds the raw blocks of pass k in
    // technique t. Only the composed sources are stored in Pass.
    std::vector<std::vector<PassSource>> sources;
    bool sawHeader = false;
    // The currently open technique, pass and pass sources. New techniques and passes are pushed
    // only while none of the same kind is open, so no live pointer is held across the vector
    // growth that could move its target.
    Technique* tech = nullptr;
    Pass* pass = nullptr;
    PassSource* passSource = nullptr;
    // Texture parameters take stages 0, 1, 2 and so on, in declaration order.
    u32 textureStages = 0;

    for (size_t i = 0; i < lines.size(); ++i) {
        const u32 lineNo = u32(i + 1);
        const std::string t = trim(lines[i]);
        // Blank lines, "//" lines and '#' lines are skipped only here. Lines inside source blocks
        // are copied raw, so GLSL preprocessor lines survive.
        if (t.empty() || t.rfind("//", 0) == 0 || t[0] == '#') continue;
        const std::vector<std::string> w = split(t);
        // The first significant line must be the two words "qxeffect" and "1"; extra spaces
        // between them are allowed.
        if (!sawHeader) {
            if (w.size() != 2 || w[0] != "qxeffect") return fail(lineNo, "expected \"qxeffect 1\"");
            if (w[1] != "1") return fail(lineNo, "unsupported effect version " + w[1]);
            sawHeader = true;
            continue;
        }
        // Source blocks: everything up to a line holding only "end".
        if (w[0] == "common" || w[0] == "vertex" || w[0] == "fragment") {
            // The block keyword must stand alone on its line.
            if (w.size() != 1) return fail(lineNo, "unexpected text after \"" + w[0] + "\"");
            Source* target = nullptr;
            if (w[0] == "common") {
                if (tech) return fail(lineNo, "\"common\" belongs outside techniques");
                target = &common;
            } else {
                if (!pass) return fail(lineNo, "\"" + w[0] + "\" outside a pass");
                target = w[0] == "vertex" ? &passSource->vertex : &passSource->fragment;
                if (!target->text.empty()) return fail(lineNo, "second \"" + w[0] + "\" block in a pass");
            }
            target->firstLine = lineNo + 1;
            size_t j = i + 1;
            for (; j < lines.size(); ++j) {
                // Only the trimmed line is compared, so an indented "end" closes the block; copied
                // lines keep their original spacing.
                if (trim(lines[j]) == "end") break;
                target->text += lines[j];
                target->text += '\n';
            }
            if (j == lines.size()) return fail(lineNo, "\"" + w[0] + "\" block without \"end\"");
            if (trim(target->text).empty()) return fail(lineNo, "empty \"" + w[0] + "\" block");
            // The loop's ++i then resumes on the line after "end".
            i = j;
            continue;
        }
        if (w[0] == "param" || (w[0] == "shared" && w.size() > 1 && w[1] == "param")) {
            if (tech) return fail(lineNo, "parameters belong outside techniques");
            const bool shared = w[0] == "shared";
            const size_t b = shared ? 2 : 1;
            // Needs at least the type and the name after "param" or "shared param".
            if (w.size() < b + 2) return fail(lineNo, "expected \"param <type> <name>\"");
            Param p;
            p.shared = shared;
            if (!paramTypeFromName(w[b], p.type)) return fail(lineNo, "unknown parameter type \"" + w[b] + "\"");
            p.name = w[b + 1];
            if (!isIdentifier(p.name)) return fail(lineNo, "bad parameter name \"" + p.name + "\"");
            if (effect->getParameterByName(p.name) != NoHandle)
                return fail(lineNo, "parameter \"" + p.name + "\" declared twice");
            // Numeric parameters start at zero, and matrices start at identity: indices 0, 5, 10
            // and 15 are the diagonal of a 4x4.
            std::array<f32, 16> initial{};
            if (p.type == ParamType::Matrix)
                for (int k = 0; k < 4; ++k) initial[size_t(k * 5)] = 1.0f;
            const u32 n = paramFloatCount(p.type);
            size_t k = b + 2;
            // Optional initial value for numeric types; the number of values must match exactly.
            // Example: "param float3 tint = 1 0.5 0" gives n=3, "=" at index 3, and 7-4=3 values.
            if (n > 0 && k < w.size()) {
                if (w[k] != "=") return fail(lineNo, "expected \"=\" before the initial value");
                ++k;
                if (w.size() - k != n)
                    return fail(lineNo, "\"" + p.name + "\" needs " + std::to_string(n) + " initial values");
                for (u32 v = 0; v < n; ++v)
                    if (!parseF32(w[k + v], initial[v])) return fail(lineNo, "bad number \"" + w[k + v] + "\"");
                k = w.size();
            }
            // The remaining tokens are key=value texture options, e.g. "param texture diffuse
            // address=clamp filter=point".
            for (; k < w.size(); ++k) {
                const size_t eq = w[k].find('=');
                const std::string key = w[k].substr(0, eq), value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
                if (n > 0 || eq == std::string::npos) return fail(lineNo, "unexpected \"" + w[k] + "\"");
                if (key == "address") {
                    if (value == "wrap") p.address = AddressWrap;
                    else if (value == "clamp") p.address = AddressClamp;
                    else if (value == "mirror") p.address = AddressMirror;
                    else return fail(lineNo, "unknown address mode \"" + value + "\"");
                } else if (key == "filter") {
                    if (value == "point") p.filter = FilterPoint;
                    else if (value == "linear") p.filter = FilterLinear;
                    else return fail(lineNo, "unknown filter \"" + value + "\"");
                } else {
                    return fail(lineNo, "unknown texture option \"" + key + "\"");
                }
            }
            if (n == 0) {
                // Stages are assigned in declaration order and the count is capped at MaxStages.
                if (textureStages >= MaxStages) return fail(lineNo, "more than 8 texture parameters");
                p.stage = textureStages++;
            }
            // A shared parameter uses the pool's slot only when a pool is given. Without a pool it
            // gets a private slot like any other parameter.
            if (shared && pool) {
                const size_t before = pool->size();
                p.slot = pool->slot(p.name, p.type);
                if (!p.slot) return fail(lineNo, "shared parameter \"" + p.name + "\" has another type in the pool");
                // The first declaration in the pool gives the initial value.
                if (pool->size() != before)
                    p.slot->floats = initial;
            } else {
                p.slot = std::make_shared<ParamSlot>();
                p.slot->type = p.type;
                p.slot->floats = initial;
            }
            // Handles are indices into params_, so declaration order fixes each parameter's
            // handle.
            effect->params_.push_back(std::move(p));
            continue;
        }
        if (w[0] == "technique") {
            if (tech) return fail(lineNo, "technique inside a technique");
            if (w.size() != 2 || !isIdentifier(w[1])) return fail(lineNo, "expected \"technique <name>\"");
            if (effect->getTechniqueByName(w[1]) != NoHandle)
                return fail(lineNo, "technique \"" + w[1] + "\" declared twice");
            // Technique and sources grow together so that their indices stay parallel.
            effect->techniques_.push_back(Technique{w[1], {}});
            sources.emplace_back();
            tech = &effect->techniques_.back();
            continue;
        }
        if (w[0] == "pass") {
            // A pass needs an open technique and cannot nest inside another pass.
            if (!tech || pass) return fail(lineNo, "\"pass\" belongs inside a technique");
            if (w.size() > 2) return fail(lineNo, "expected \"pass [name]\"");
            tech->passes.push_back(Pass{});
            pass = &tech->passes.back();
            // An unnamed pass is named by its index: the third pass becomes "P2". Duplicate pass
            // names are not checked.
            pass->name = w.size() == 2 ? w[1] : "P" + std::to_string(tech->passes.size() - 1);
            sources.back().emplace_back();
            passSource = &sources.back().back();
            continue;
        }
        // States are kept in file order and applied in that order at beginPass. A repeated state
        // is allowed, since endPass unwinds the saved values in reverse.
        if (w[0] == "state") {
            if (!pass) return fail(lineNo, "\"state\" outside a pass");
            if (w.size() != 3) return fail(lineNo, "expected \"state <name> <value>\"");
            RenderState s;
            u32 v = 0;
            if (!renderStateFromName(w[1], s)) return fail(lineNo, "unknown render state \"" + w[1] + "\"");
            if (!renderStateValueFromName(w[2], v)) return fail(lineNo, "unknown state value \"" + w[2] + "\"");
            pass->states.emplace_back(s, v);
            continue;
        }
        if (w[0] == "end" && w.size() == 1) {
            if (pass) {
                if (passSource->vertex.text.empty() || passSource->fragment.text.empty())
                    return fail(lineNo, "pass \"" + pass->name + "\" needs a vertex and a fragment block");
                pass = nullptr;
                passSource = nullptr;
            } else if (tech) {
                if (tech->passes.empty()) return fail(lineNo, "technique \"" + tech->name + "\" has no pass");
                tech = nullptr;
            } else {
                return fail(lineNo, "\"end\" without an open block");
            }
            continue;
        }
        return fail(lineNo, "unexpected \"" + w[0] + "\"");
    }
    // True when the text holds only blank, comment or '#' lines.
    if (!sawHeader) return fail(0, "expected \"qxeffect 1\"");
    // An open pass implies an open technique, so this one check covers both.
    if (tech) return fail(u32(lines.size()), "technique \"" + tech->name + "\" without \"end\"");
    if (effect->techniques_.empty()) return fail(0, "no technique");

    // Declarations every stage sees: the parameters, then the common block.
    std::string decls;
    // Every parameter becomes a uniform, in declaration order, followed by the common block, which
    // gets a "#line" so its errors map to the effect file.
    for (const Param& p : effect->params_)
        decls += std::string("uniform ") + glslType(p.type) + " " + p.name + ";\n";
    if (!common.text.empty()) decls += "#line " + std::to_string(common.firstLine) + "\n" + common.text;

    for (size_t t = 0; t < effect->techniques_.size(); ++t) {
        Technique& tq = effect->techniques_[t];
        for (size_t k = 0; k < tq.passes.size(); ++k) {
            Pass& ps = tq.passes[k];
            const PassSource& src = sources[t][k];
            // The define renames the pass's main to qx_effect_main. The epilogue then undefines
            // the macro and supplies the real main, which calls it and converts gl_Position.
            ps.vertexSource = std::string(kVertexPrelude) + decls + "#define main qx_effect_main\n#line " +
                              std::to_string(src.vertex.firstLine) + "\n" + src.vertex.text + kVertexEpilogue;
            // The fragment stage keeps its own main; the prelude's macros redirect gl_FragCoord
            // and dFdy instead.
            ps.fragmentSource = std::string(kFragmentPrelude) + decls + "#line " +
                                std::to_string(src.fragment.firstLine) + "\n" + src.fragment.text;
            std::string why;
            // The first pass that fails to compile aborts the whole effect with the technique
            // name, the pass name and the device's message.
            ps.program = device.createProgram(ps.vertexSource, ps.fragmentSource, &why);
            if (!ps.program)
                return fail(0, "technique \"" + tq.name + "\" pass \"" + ps.name + "\": " + why);
        }
    }
    return effect;
}

// Ends an active pass so the device states saved by beginPass are restored.
Effect::~Effect() {
    if (activePass_ >= 0) endPass();
}

// ------------------------------------------------------------------ parameters

EffectHandle Effect::getParameterByName(const std::string& name) const {
    // Linear search returning the parameter's index as its handle.
    for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].name == name) return EffectHandle(i);
    return NoHandle;
}

// Any handle outside params_ gives null, which every accessor below treats as failure.
const Effect::Param* Effect::parameter(EffectHandle h) const {
    return h >= 0 && size_t(h) < params_.size() ? &params_[size_t(h)] : nullptr;
}

bool Effect::setFloat(EffectHandle h, f32 value) { return setFloatArray(h, &value, 1); }

// Copies min(n, count) floats: a float3 given 4 values takes 3, and given 1 value changes only the
// first. Texture parameters and count 0 are refused. Writes reach the slot, so other effects
// sharing that slot see them, but the GPU sees them only at the next beginPass or commitChanges.
bool Effect::setFloatArray(EffectHandle h, const f32* values, u32 count) {
    const Param* p = parameter(h);
    if (!p || !values) return false;
    const u32 n = paramFloatCount(p->type);
    if (n == 0 || count == 0) return false;
    for (u32 i = 0; i < std::min(n, count); ++i) p->slot->floats[i] = values[i];
    return true;
}

// Matrices are refused. Four values are offered, so a float takes x and a float2 takes x and y.
bool Effect::setVector(EffectHandle h, f32 x, f32 y, f32 z, f32 w) {
    const f32 v[4] = {x, y, z, w};
    const Param* p = parameter(h);
    if (!p || p->type == ParamType::Matrix) return false;
    return setFloatArray(h, v, 4);
}

// Copies 16 floats in Matrix's memory order, starting at m[0][0].
bool Effect::setMatrix(EffectHandle h, const Matrix& m) {
    const Param* p = parameter(h);
    if (!p || p->type != ParamType::Matrix) return false;
    return setFloatArray(h, &m.m[0][0], 16);
}

// Only texture parameters accept this, and the kinds must match: volume textures go only to
// Texture3D parameters, other kinds only to Texture ones. A null texture is always accepted and
// clears the slot.
bool Effect::setTexture(EffectHandle h, const BaseTexturePtr& texture) {
    const Param* p = parameter(h);
    if (!p || paramFloatCount(p->type) != 0) return false;
    if (texture) {
        const bool volume = texture->kind() == BaseTexture::Kind::Volume;
        if (volume != (p->type == ParamType::Texture3D)) return false;
    }
    p->slot->texture = texture;
    return true;
}

bool Effect::getFloat(EffectHandle h, f32& out) const { return getFloatArray(h, &out, 1); }

// Copies min(n, count) floats; unlike the setter, count 0 succeeds and copies nothing.
bool Effect::getFloatArray(EffectHandle h, f32* out, u32 count) const {
    const Param* p = parameter(h);
    if (!p || !out) return false;
    const u32 n = paramFloatCount(p->type);
    if (n == 0) return false;
    for (u32 i = 0; i < std::min(n, count); ++i) out[i] = p->slot->floats[i];
    return true;
}

BaseTexturePtr Effect::getTexture(EffectHandle h) const {
    const Param* p = parameter(h);
    // A bad handle gives null.
    return p ? p->slot->texture : nullptr;
}

// ------------------------------------------------------------------ passes

EffectHandle Effect::getTechniqueByName(const std::string& name) const {
    // Linear search returning the technique's index as its handle.
    for (size_t i = 0; i < techniques_.size(); ++i)
        if (techniques_[i].name == name) return EffectHandle(i);
    return NoHandle;
}

const Effect::Technique* Effect::technique(EffectHandle h) const {
    return h >= 0 && size_t(h) < techniques_.size() ? &techniques_[size_t(h)] : nullptr;
}

bool Effect::setTechnique(EffectHandle h) {
    // The technique cannot change between begin and end.
    if (!technique(h) || begun_) return false;
    current_ = h;
    return true;
}

bool Effect::begin(u32* passes) {
    // Requires a valid current technique and no begin already in progress; the pass count is
    // reported only if asked for.
    if (begun_ || !technique(current_)) return false;
    begun_ = true;
    if (passes) *passes = u32(techniques_[size_t(current_)].passes.size());
    return true;
}

// Copies every parameter's name, type, floats and stage into a fresh object. Later setter calls
// therefore leave the program's values alone until the next snapshot is handed over.
std::shared_ptr<const ProgramValues> Effect::snapshot() const {
    auto values = std::make_shared<ProgramValues>();
    values->values.reserve(params_.size());
    for (const Param& p : params_) {
        ProgramValues::Value v;
        v.name = p.name;
        v.type = p.type;
        v.floats = p.slot->floats;
        v.stage = p.stage;
        values->values.push_back(std::move(v));
    }
    return values;
}

// Binds each texture parameter's slot texture, null included, to its stage.
void Effect::bindTextures() {
    for (const Param& p : params_)
        if (paramFloatCount(p.type) == 0) device_->setTexture(p.stage, p.slot->texture);
}

bool Effect::beginPass(u32 index) {
    // A pass needs an active begin and no pass already open.
    if (!begun_ || activePass_ >= 0) return false;
    const Technique& t = techniques_[size_t(current_)];
    if (index >= t.passes.size()) return false;
    const Pass& pass = t.passes[index];
    savedStates_.clear();
    for (const auto& [state, value] : pass.states) {
        // Each state's old value is saved before it is set, in file order.
        savedStates_.emplace_back(state, device_->getRenderState(state));
        device_->setRenderState(state, value);
    }
    savedStages_.clear();
    for (const Param& p : params_) {
        if (paramFloatCount(p.type) != 0) continue;
        SavedStage s;
        s.stage = p.stage;
        s.texture = device_->getTexture(p.stage);
        // Every sampler state of the stage is saved, not just the six set below, and endPass
        // restores them all along with the stage's texture.
        for (u32 k = 0; k < u32(SamplerState::Count); ++k) s.sampler[k] = device_->getSamplerState(p.stage, SamplerState(k));
        savedStages_.push_back(std::move(s));
        device_->setSamplerState(p.stage, SamplerState::AddressU, p.address);
        device_->setSamplerState(p.stage, SamplerState::AddressV, p.address);
        device_->setSamplerState(p.stage, SamplerState::AddressW, p.address);
        device_->setSamplerState(p.stage, SamplerState::MinFilter, p.filter);
        device_->setSamplerState(p.stage, SamplerState::MagFilter, p.filter);
        // Mipmapping is always off for effect textures, whatever filter was declared.
        device_->setSamplerState(p.stage, SamplerState::MipFilter, FilterNone);
    }
    bindTextures();
    pass.program->setValues(snapshot());
    device_->setProgram(pass.program);
    activePass_ = s32(index);
    return true;
}

// Pushes changes made by setters during an open pass: rebinds textures and hands the program a
// fresh snapshot, leaving render and sampler states alone.
bool Effect::commitChanges() {
    if (activePass_ < 0) return false;
    bindTextures();
    techniques_[size_t(current_)].passes[size_t(activePass_)].program->setValues(snapshot());
    return true;
}

bool Effect::endPass() {
    if (activePass_ < 0) return false;
    device_->setProgram(nullptr);
    // Stages and then render states are restored in reverse. With ZEnable set twice in a pass, the
    // second saved value (the first setting) goes back first, and the original value is restored
    // last.
    for (auto it = savedStages_.rbegin(); it != savedStages_.rend(); ++it) {
        device_->setTexture(it->stage, it->texture);
        for (u32 k = 0; k < u32(SamplerState::Count); ++k)
            device_->setSamplerState(it->stage, SamplerState(k), it->sampler[k]);
    }
    for (auto it = savedStates_.rbegin(); it != savedStates_.rend(); ++it) device_->setRenderState(it->first, it->second);
    savedStages_.clear();
    savedStates_.clear();
    activePass_ = -1;
    return true;
}

// Closes any open pass, and after this setTechnique is allowed again.
bool Effect::end() {
    if (!begun_) return false;
    if (activePass_ >= 0) endPass();
    begun_ = false;
    return true;
}

}  // namespace platform::gfx
