/*
 * Reduces the device's fixed-function states to a FixedFunctionKey of packed bits, then writes a
 * GLSL 3.30 vertex and fragment shader from that key alone, so equal keys yield identical sources.
 * fixedFunctionKey reads the device; both source functions read only the key, and the fragment
 * shader's inputs match the vertex shader's outputs because both derive them from the same stage
 * bits. Active stages are those before the first stage whose colour operation is disabled. Vertex
 * attributes sit at fixed locations: position 0, normal 1, colour 2, texture sets 3 to 6.
 */
#include "platform/gfx/GLFixedFunction.h"

#include <algorithm>

namespace platform::gfx {

namespace {

// VSetShift shares VNormal's value: the set count occupies bits 2-4, just above the normal bit.
enum VertexBits : u32 { VColor = 1, VNormal = 2, VSetShift = 2, VSetMask = 7, VLighting = 32, VSpecular = 64 };
enum PixelBits : u32 { PStageMask = 15, PAlphaTest = 16, PFuncShift = 5, PFuncMask = 15, PFog = 512 };
// SNoSet (4) in the 3-bit set field marks a stage whose coordinate index names no set the vertices
// carry.
enum StageBits : u32 {
    SColorOpMask = 31,
    SAlphaOpShift = 5,
    SSetShift = 10,
    SSetMask = 7,
    SNoSet = 4,
    STransform = 1u << 13,
    STexture = 1u << 14,
    SPoint = 1u << 15,
};

// How far right of and below the pixel centre point sampling looks, in
// pixels. A pixel centre that lies exactly on a texel edge (a quad with
// whole-pixel corners) then takes the texel after the edge, as exact
// arithmetic does, whatever side the float rounding of the transforms
// (about 1/1000 px at full-screen sizes) fell on; no texel edge of a whole-
// or half-pixel quad lies that close after a pixel centre.
const char* kPointNudge = "0.015625";

// Operations past OpBlendCurrentAlpha are stored as OpModulate, which operation() writes the same
// way, so they share one key and one program.
u32 normalizedOp(u32 op) { return op > OpBlendCurrentAlpha ? u32(OpModulate) : op; }

bool usesTexCoords(u32 stage) { return (stage & STexture) != 0; }

std::string n(u32 v) { return std::to_string(v); }

// A stage argument as a GLSL vec4.
std::string argument(u32 arg, u32 stage, bool specular) {
    // Specular reads vSpecular only when the key has specular on, since the shaders declare it
    // only then; selectors without a case give zero.
    std::string v;
    switch (arg & ArgSelectMask) {
        case ArgDiffuse: v = "vDiffuse"; break;
        case ArgCurrent: v = "cur"; break;
        case ArgTexture: v = "tex"; break;
        case ArgTFactor: v = "uTFactor"; break;
        case ArgSpecular: v = specular ? "vSpecular" : "vec4(0.0)"; break;
        case ArgConstant: v = "uConstant[" + n(stage) + "]"; break;
        default: v = "vec4(0.0)"; break;
    }
    // Alpha replication applies before complement: with both flags on ArgTexture the result is
    // (vec4(1.0) - vec4((tex).a)).
    if (arg & ArgAlphaReplicate) v = "vec4((" + v + ").a)";
    if (arg & ArgComplement) v = "(vec4(1.0) - " + v + ")";
    return v;
}

// A stage operation of the arguments a and b.
std::string operation(u32 op, const std::string& a, const std::string& b) {
    // mix(b, a, t) gives a·t + b·(1 − t), so each blend weights the first argument by the chosen
    // alpha; unlisted operations, OpModulate among them, multiply.
    switch (op) {
        case OpSelectArg1: return a;
        case OpSelectArg2: return b;
        case OpModulate2x: return a + " * " + b + " * 2.0";
        case OpModulate4x: return a + " * " + b + " * 4.0";
        case OpAdd: return a + " + " + b;
        case OpAddSigned: return a + " + " + b + " - 0.5";
        case OpAddSigned2x: return "(" + a + " + " + b + " - 0.5) * 2.0";
        case OpSubtract: return a + " - " + b;
        case OpAddSmooth: return a + " + " + b + " - " + a + " * " + b;
        case OpBlendDiffuseAlpha: return "mix(" + b + ", " + a + ", vDiffuse.a)";
        case OpBlendTextureAlpha: return "mix(" + b + ", " + a + ", tex.a)";
        case OpBlendFactorAlpha: return "mix(" + b + ", " + a + ", uTFactor.a)";
        case OpBlendTextureAlphaPm: return a + " + " + b + " * (1.0 - tex.a)";
        case OpBlendCurrentAlpha: return "mix(" + b + ", " + a + ", cur.a)";
        default: return a + " * " + b;
    }
}

const char* comparison(u32 func) {
    // a is the fragment's alpha rounded to 0..255, so uAlphaRef is compared on that scale;
    // functions without a case pass every fragment.
    switch (func) {
        case CmpNever: return "false";
        case CmpLess: return "a < uAlphaRef";
        case CmpEqual: return "a == uAlphaRef";
        case CmpLessEqual: return "a <= uAlphaRef";
        case CmpGreater: return "a > uAlphaRef";
        case CmpNotEqual: return "a != uAlphaRef";
        case CmpGreaterEqual: return "a >= uAlphaRef";
        default: return "true";
    }
}

u32 stageCount(const FixedFunctionKey& k) { return k.pixel & PStageMask; }

}  // namespace

FixedFunctionKey fixedFunctionKey(const Device& d, const std::array<StageTexture, MaxStages>& textures) {
    FixedFunctionKey k;
    const u32 fvf = d.getFvf();
    // At most four texture sets are kept, matching attribute locations 3-6 and the names
    // aTex0-aTex3.
    const u32 sets = std::min(4u, fvfTexCount(fvf));
    const bool lighting = d.getRenderState(RenderState::Lighting) != 0;
    const bool specular = lighting && d.getRenderState(RenderState::SpecularEnable) != 0;
    k.vertex = ((fvf & FvfDiffuse) ? u32(VColor) : 0u) | ((fvf & FvfNormal) ? u32(VNormal) : 0u) | sets << VSetShift |
               (lighting ? u32(VLighting) : 0u) | (specular ? u32(VSpecular) : 0u);
    u32 count = 0;
    // Stages are counted from 0 up to the first whose colour operation is disabled; states of
    // later stages are not read.
    for (; count < MaxStages; ++count) {
        const u32 s = count;
        const u32 colorOp = d.getTextureStageState(s, StageState::ColorOp);
        if (colorOp <= OpDisable) break;
        const u32 alphaOp = d.getTextureStageState(s, StageState::AlphaOp);
        const u32 index = d.getTextureStageState(s, StageState::TexCoordIndex) & 0xFFFF;
        // A disabled alpha operation is stored as 0, which the fragment source treats as keeping
        // the previous alpha.
        u32 bits = normalizedOp(colorOp) | (alphaOp > OpDisable ? normalizedOp(alphaOp) : 0u) << SAlphaOpShift;
        if (textures[s].bound) {
            // A coordinate index past the vertex's sets becomes SNoSet and the vertex shader feeds
            // vec2(0.0). Example: index 1 with two sets gives STexture | 1 << 10.
            bits |= STexture | (index < sets ? index : u32(SNoSet)) << SSetShift;
            // Any nonzero low byte of the transform flags marks coordinates that are multiplied by
            // uTexMat[stage].
            if ((d.getTextureStageState(s, StageState::TextureTransformFlags) & 0xFF) != 0) bits |= STransform;
            if (textures[s].point) bits |= SPoint;
        }
        k.stage[s] = bits;
        // Each argument keeps its low six bits in its own byte: colour 1, colour 2, alpha 1, alpha
        // 2 from low to high.
        k.args[s] = (d.getTextureStageState(s, StageState::ColorArg1) & 0x3F) |
                    (d.getTextureStageState(s, StageState::ColorArg2) & 0x3F) << 8 |
                    (d.getTextureStageState(s, StageState::AlphaArg1) & 0x3F) << 16 |
                    (d.getTextureStageState(s, StageState::AlphaArg2) & 0x3F) << 24;
    }
    k.pixel = count;
    const u32 func = d.getRenderState(RenderState::AlphaFunc);
    // CmpAlways and functions outside the range leave alpha testing off, so such draws get a
    // program without discard.
    if (d.getRenderState(RenderState::AlphaTestEnable) && func >= CmpNever && func < CmpAlways)
        k.pixel |= PAlphaTest | func << PFuncShift;
    if (d.getRenderState(RenderState::FogEnable)) k.pixel |= PFog;
    return k;
}

std::string fixedFunctionVertexSource(const FixedFunctionKey& k) {
    const bool color = k.vertex & VColor, normal = k.vertex & VNormal, lighting = k.vertex & VLighting,
               specular = k.vertex & VSpecular, fog = k.pixel & PFog;
    const u32 sets = (k.vertex >> VSetShift) & VSetMask;
    bool transforms = false;
    // Only sets that some active stage reads become attributes, so unused sets add no inputs.
    std::array<bool, 4> setUsed{};
    for (u32 s = 0; s < stageCount(k); ++s) {
        if (!usesTexCoords(k.stage[s])) continue;
        const u32 set = (k.stage[s] >> SSetShift) & SSetMask;
        if (set < sets) setUsed[set] = true;
        transforms |= (k.stage[s] & STransform) != 0;
    }
    std::string v = "#version 330 core\nlayout(location = 0) in vec3 aPos;\n";
    // The normal is declared only when lighting will read it.
    if (lighting && normal) v += "layout(location = 1) in vec3 aNormal;\n";
    if (color) v += "layout(location = 2) in vec4 aColor;\n";
    for (u32 i = 0; i < 4; ++i)
        if (setUsed[i]) v += "layout(location = " + n(3 + i) + ") in vec2 aTex" + n(i) + ";\n";
    v += "uniform mat4 uWVP;\nuniform vec2 uPixelOffset;\n";
    if (transforms) v += "uniform mat4 uTexMat[8];\n";
    if (lighting || fog) v += "uniform mat4 uWV;\n";
    if (lighting)
        v += R"(uniform bool uNormalize;
uniform int uDiffuseSource;
uniform vec4 uGlobalAmbient;
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];
uniform vec3 uLightPos[8], uLightDir[8], uLightAtt[8];
uniform float uLightRange[8];
)";
    v += "out vec4 vDiffuse;\n";
    if (specular) v += "out vec4 vSpecular;\n";
    if (fog) v += "out float vFogDepth;\n";
    for (u32 s = 0; s < stageCount(k); ++s)
        if (usesTexCoords(k.stage[s])) v += "out vec2 vTex" + n(s) + ";\n";
    // The pixel offset is scaled by w so it survives the perspective divide as a fixed clip-space
    // shift; z maps 0..w to OpenGL's -w..w (0 gives -w, w gives w); y is negated after the offset
    // is added.
    v += R"(void main() {
    vec4 p = uWVP * vec4(aPos, 1.0);
    p.xy += uPixelOffset * p.w;
    p.z = p.z * 2.0 - p.w;
    p.y = -p.y;
    gl_Position = p;
)";
    // Fog depth is positive for points with negative view-space z.
    if (fog) v += "    vFogDepth = -(uWV * vec4(aPos, 1.0)).z;\n";
    v += color ? "    vec4 vcolor = aColor;\n" : "    vec4 vcolor = vec4(1.0);\n";
    if (!lighting) {
        v += "    vDiffuse = vcolor;\n";
    } else {
        // Diffuse comes from the vertex colour only when the vertices carry one and uDiffuseSource
        // is nonzero, otherwise from the material.
        v += color ? "    vec4 dsrc = uDiffuseSource != 0 ? vcolor : uMatDiffuse;\n" : "    vec4 dsrc = uMatDiffuse;\n";
        // Without normals n stays zero, so every light adds only its ambient term.
        v += "    vec3 pos = (uWV * vec4(aPos, 1.0)).xyz;\n    vec3 n = vec3(0.0);\n";
        if (normal)
            v += "    n = (uWV * vec4(aNormal, 0.0)).xyz;\n    if (uNormalize && dot(n, n) > 0.0) n = normalize(n);\n";
        // Lights of type 3 use only -uLightDir, with no range or attenuation; the others are cut
        // beyond uLightRange and attenuated by 1/(c + l·d + q·d²): factors (1, 0.5, 0) at distance
        // 2 give q = 2 and half intensity, and q ≤ 0 leaves full intensity.
        v += R"(    vec3 color = uMatEmissive.rgb + uMatAmbient.rgb * uGlobalAmbient.rgb;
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
)";
        // The half vector uses a fixed eye direction (0, 0, 1); a zero power gives full highlight
        // wherever the light faces the surface.
        if (specular)
            v += R"(        if (ndl > 0.0) {
            vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
            float s = uMatPower > 0.0 ? pow(max(dot(n, h), 0.0), uMatPower) : 1.0;
            spec += att * uMatSpecular.rgb * uLightSpecular[i].rgb * s;
        }
)";
        // The lit colour is clamped per vertex; diffuse alpha comes straight from the diffuse
        // source.
        v += "    }\n    vDiffuse = vec4(clamp(color, 0.0, 1.0), dsrc.a);\n";
        if (specular) v += "    vSpecular = vec4(clamp(spec, 0.0, 1.0), 0.0);\n";
    }
    // Outputs are per stage, not per set, so two stages reading one set each get their own copy; a
    // transformed stage multiplies (u, v, 1, 0) by its matrix.
    for (u32 s = 0; s < stageCount(k); ++s) {
        if (!usesTexCoords(k.stage[s])) continue;
        const u32 set = (k.stage[s] >> SSetShift) & SSetMask;
        const std::string tc = set < sets ? "aTex" + n(set) : "vec2(0.0)";
        if (k.stage[s] & STransform)
            v += "    vTex" + n(s) + " = (uTexMat[" + n(s) + "] * vec4(" + tc + ", 1.0, 0.0)).xy;\n";
        else
            v += "    vTex" + n(s) + " = " + tc + ";\n";
    }
    v += "}\n";
    return v;
}

std::string fixedFunctionFragmentSource(const FixedFunctionKey& k) {
    const bool specular = k.vertex & VSpecular;
    std::string f = "#version 330 core\nin vec4 vDiffuse;\n";
    if (specular) f += "in vec4 vSpecular;\n";
    // Fog inputs and uniforms are declared only with fog on, as specular is.
    if (k.pixel & PFog) f += "in float vFogDepth;\nuniform vec3 uFogColor;\nuniform vec2 uFogRange;\n";
    // These declarations mirror the vertex shader's vTex outputs, since both loops test the same
    // stage bits.
    for (u32 s = 0; s < stageCount(k); ++s)
        if (usesTexCoords(k.stage[s])) f += "in vec2 vTex" + n(s) + ";\nuniform sampler2D uTex" + n(s) + ";\n";
    f += "out vec4 fragColor;\nuniform vec4 uConstant[8];\nuniform vec4 uTFactor;\nuniform float uAlphaRef;\n";
    // dFdy runs down the picture's rows with 1 (in a window drawn from the
    // bottom up, -1 turns it round).
    f += "uniform float uDerivY;\n";
    // cur starts as the vertex diffuse colour and carries each stage's result into the next.
    f += "void main() {\n    vec4 cur = vDiffuse;\n";
    for (u32 s = 0; s < stageCount(k); ++s) {
        const u32 st = k.stage[s], args = k.args[s];
        const u32 colorOp = st & SColorOpMask, alphaOp = (st >> SAlphaOpShift) & SColorOpMask;
        f += "    {\n";
        // A stage without a texture sees tex as white, so texture arguments and tex.a blends read
        // 1.
        if (usesTexCoords(st)) {
            const std::string tc = "vTex" + n(s);
            const std::string at =
                (st & SPoint) ? tc + " + " + kPointNudge + " * (dFdx(" + tc + ") + dFdy(" + tc + ") * uDerivY)" : tc;
            f += "        vec4 tex = texture(uTex" + n(s) + ", " + at + ");\n";
        } else {
            f += "        vec4 tex = vec4(1.0);\n";
        }
        f += "        vec4 c1 = " + argument(args & 0xFF, s, specular) + ";\n";
        f += "        vec4 c2 = " + argument((args >> 8) & 0xFF, s, specular) + ";\n";
        // Colour and alpha are clamped to 0..1 after each stage: OpAdd of 0.7 and 0.6 hands 1.0 to
        // the next stage.
        f += "        vec3 rgb = clamp((" + operation(colorOp, "c1", "c2") + ").rgb, 0.0, 1.0);\n";
        if (alphaOp > OpDisable) {
            f += "        vec4 a1 = " + argument((args >> 16) & 0xFF, s, specular) + ";\n";
            f += "        vec4 a2 = " + argument((args >> 24) & 0xFF, s, specular) + ";\n";
            f += "        float a = clamp((" + operation(alphaOp, "a1", "a2") + ").a, 0.0, 1.0);\n";
        } else {
            f += "        float a = cur.a;\n";
        }
        f += "        cur = vec4(rgb, a);\n    }\n";
    }
    // Specular is added once, after all stages, and clamped again.
    if (specular) f += "    cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (k.pixel & PAlphaTest) {
        // Alpha is rounded to 0..255 first, so 0.5 gives floor(128.0) = 128; the fragment is
        // discarded when the comparison fails.
        f += "    {\n        float a = floor(cur.a * 255.0 + 0.5);\n";
        f += std::string("        if (!(") + comparison((k.pixel >> PFuncShift) & PFuncMask) + ")) discard;\n    }\n";
    }
    // With uFogRange (start, end) = (10, 110), depth 60 gives f = 0.5, a half-and-half mix; start
    // equal to end switches from no fog before end to full fog at and beyond it.
    if (k.pixel & PFog)
        f += R"(    {
        // Linear by view-space depth from start (none) to end (all fog).
        float span = uFogRange.y - uFogRange.x;
        float f = span != 0.0 ? clamp((uFogRange.y - vFogDepth) / span, 0.0, 1.0)
                              : (vFogDepth < uFogRange.y ? 1.0 : 0.0);
        cur.rgb = mix(uFogColor, cur.rgb, f);
    }
)";
    f += "    fragColor = cur;\n}\n";
    return f;
}

}  // namespace platform::gfx
