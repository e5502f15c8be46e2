#include "qx/engine/scene2d/CoveredPlanes.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/math/Math3D.h"

#include <algorithm>
#include <cmath>

namespace qx::engine::scene2d {

namespace gfx = platform::gfx;
using renderer::Renderer;

bool rectsCover(const PixelRect& area, const std::vector<PixelRect>& rects) {
    if (area.empty()) return true;
    std::vector<PixelRect> inside;
    for (const PixelRect& r : rects) {
        const PixelRect c{std::max(r.left, area.left), std::max(r.top, area.top), std::min(r.right, area.right),
                          std::min(r.bottom, area.bottom)};
        if (c.empty()) continue;
        if (c.left == area.left && c.top == area.top && c.right == area.right && c.bottom == area.bottom) return true;
        inside.push_back(c);
    }
    if (inside.empty()) return false;
    // Columns cut where any rectangle starts or ends: within one band every
    // rectangle spans it wholly or misses it, so the rows of those that span
    // it must hold the area's rows.
    std::vector<s64> cuts{area.left, s64(area.right) + 1};
    for (const PixelRect& r : inside) {
        cuts.push_back(r.left);
        cuts.push_back(s64(r.right) + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::pair<s64, s64>> rows;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        rows.clear();
        for (const PixelRect& r : inside)
            if (r.left <= cuts[k] && s64(r.right) + 1 >= cuts[k + 1]) rows.emplace_back(r.top, r.bottom);
        std::sort(rows.begin(), rows.end());
        s64 next = area.top;
        for (const auto& [top, bottom] : rows) {
            if (top > next) break;
            next = std::max(next, bottom + 1);
        }
        if (next <= area.bottom) return false;
    }
    return true;
}

namespace {

// How far inside a quad's edge a pixel centre must lie to count as covered,
// and how far outside one it may still be written: room for the rounding of
// the transforms and of the rasteriser's fixed-point positions.
constexpr f64 EDGE_MARGIN = 1.0 / 16.0;
// Room in depth (0 near, 1 far) for the rounding of computed depths.
constexpr f64 DEPTH_MARGIN = 1e-6;

// What the frame's device states allow, read once before the scene draws.
struct FrameRules {
    bool blending = true;
    bool alphaTest = false;
    // Whether a cover must lie nearer than what it covers, and by how much.
    bool depthTest = false;
    f64 depthGap = 0.0;
    // The winding that is culled: 0 none, 1 clockwise on screen, -1 counter-clockwise.
    s32 culled = 0;
    f64 edge = EDGE_MARGIN;
    PixelRect clip;
    f64 viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    math::Matrix44 worldToClip;
    bool textureTransform = true;
    // Stage 0's alpha reads the texture and/or the vertex colour.
    bool alphaFromTexture = false, alphaFromColor = false;
};

bool passesAlphaTestAtFull(u32 function, u32 reference) {
    switch (function) {
        case gfx::CmpEqual:
        case gfx::CmpLessEqual: return reference >= 255;
        case gfx::CmpGreater:
        case gfx::CmpNotEqual: return reference < 255;
        case gfx::CmpGreaterEqual: return true;
        case gfx::CmpNever:
        case gfx::CmpLess: return false;
        default: return true;  // no test
    }
}

bool readRules(FrameRules& rules) {
    gfx::Device* d = gfx::currentDevice();
    const Renderer* r = Renderer::getInstance();
    const renderer::MatrixStack* stack = renderer::MatrixStack::getInstance();
    if (!d || !r || !stack || d->getProgram()) return false;
    if (r->isGlobalAlphaOn() || r->isLightingEnabled() || d->getRenderState(gfx::RenderState::Lighting)) return false;

    rules.blending = d->getRenderState(gfx::RenderState::AlphaBlendEnable) != 0;
    const u32 alphaFunction = d->getRenderState(gfx::RenderState::AlphaFunc);
    if (d->getRenderState(gfx::RenderState::AlphaTestEnable) && alphaFunction >= gfx::CmpNever &&
        alphaFunction < gfx::CmpAlways) {
        if (!passesAlphaTestAtFull(alphaFunction, d->getRenderState(gfx::RenderState::AlphaRef))) return false;
        rules.alphaTest = true;
    }
    if (d->getRenderState(gfx::RenderState::ZEnable)) {
        const u32 function = d->getRenderState(gfx::RenderState::ZFunc);
        if (function == gfx::CmpLessEqual || function == gfx::CmpLess) {
            rules.depthTest = true;
            rules.depthGap = DEPTH_MARGIN;
            if (function == gfx::CmpLess) {
                // Nearer by more than two steps of the depth buffer.
                const gfx::SurfacePtr depth = d->getDepthStencilSurface();
                rules.depthGap += depth && depth->format() == gfx::Format::D16 ? 2.0 / 65536.0 : 2.0 / 16777216.0;
            }
        } else if (function != gfx::CmpAlways) {
            return false;
        }
    }
    const u32 cull = d->getRenderState(gfx::RenderState::CullMode);
    rules.culled = cull == gfx::CullClockwise ? 1 : cull == gfx::CullCounterClockwise ? -1 : 0;

    // A plane's draw makes stage 0 modulate (texture and its arguments);
    // what the arguments read is the frame's. A second stage could read
    // anything.
    if (d->getTextureStageState(1, gfx::StageState::ColorOp) > gfx::OpDisable) return false;
    for (gfx::StageState arg : {gfx::StageState::AlphaArg1, gfx::StageState::AlphaArg2}) {
        const u32 value = d->getTextureStageState(0, arg);
        if (value & gfx::ArgComplement) return false;
        switch (value & gfx::ArgSelectMask) {
            case gfx::ArgTexture: rules.alphaFromTexture = true; break;
            case gfx::ArgDiffuse:
            case gfx::ArgCurrent: rules.alphaFromColor = true; break;
            case gfx::ArgTFactor:
                if ((d->getRenderState(gfx::RenderState::TextureFactor) >> 24) != 0xFFu) return false;
                break;
            default: return false;
        }
    }
    rules.textureTransform = (d->getTextureStageState(0, gfx::StageState::TextureTransformFlags) & 0xFFu) != 0;

    const gfx::SurfacePtr target = d->getRenderTarget(0);
    const u32 samples = target ? target->multisample() : d->backBufferMultisample();
    // With several samples a pixel is written wherever its square is touched.
    rules.edge = EDGE_MARGIN + (samples > 1 ? 0.5 : 0.0);

    const gfx::Viewport& vp = d->getViewport();
    if (vp.width == 0 || vp.height == 0) return false;
    rules.viewportX = vp.x;
    rules.viewportY = vp.y;
    rules.viewportWidth = vp.width;
    rules.viewportHeight = vp.height;
    rules.clip = {s32(vp.x), s32(vp.y), s32(vp.x + vp.width) - 1, s32(vp.y + vp.height) - 1};
    if (d->getRenderState(gfx::RenderState::ScissorTestEnable)) {
        const gfx::Rect& s = d->getScissorRect();
        rules.clip = {std::max(rules.clip.left, s.left), std::max(rules.clip.top, s.top),
                      std::min(rules.clip.right, s.right - 1), std::min(rules.clip.bottom, s.bottom - 1)};
    }
    rules.worldToClip = stack->getWorldTop() * renderer::fromDeviceMatrix(d->getTransform(gfx::Transform::View)) *
                        renderer::fromDeviceMatrix(d->getTransform(gfx::Transform::Projection));
    return true;
}

// A plane as this frame will draw it.
struct PlaneShot {
    const PlaneScene* plane = nullptr;
    bool drawn = false;
    // The pixels it may write.
    PixelRect touched;
    // Depth range of its corners; unknown when a corner lies behind the eye.
    bool depthKnown = false;
    f64 nearest = 0, farthest = 0;
    // The pixels it surely overwrites whatever lies beneath (none: empty).
    PixelRect cover;
};

s32 floorToPixel(f64 v, const PixelRect& clip, bool horizontal) {
    const f64 lo = f64(horizontal ? clip.left : clip.top) - 1.0, hi = f64(horizontal ? clip.right : clip.bottom) + 1.0;
    return s32(std::clamp(std::floor(v), lo, hi));
}

s32 ceilToPixel(f64 v, const PixelRect& clip, bool horizontal) {
    const f64 lo = f64(horizontal ? clip.left : clip.top) - 1.0, hi = f64(horizontal ? clip.right : clip.bottom) + 1.0;
    return s32(std::clamp(std::ceil(v), lo, hi));
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Whether the plane's own colour leaves nothing of what lies beneath.
bool drawsOpaque(const PlaneScene& plane, const FrameRules& rules) {
    const renderer::TexturePtr& texture = plane.getTexture();
    if (!texture) return false;
    if (rules.blending) {
        // Source alpha (or one) over its complement: the source alone at full alpha.
        const s32 mode = plane.getBlendMode();
        if (mode != renderer::BLEND_ALPHA && mode != renderer::BLEND_PREMULTIPLIED) return false;
    } else if (!rules.alphaTest) {
        return true;
    }
    const renderer::Quad2D& quad = plane.getQuad();
    if (rules.alphaFromColor && quad.hasColor())
        for (s32 v = 0; v < 4; ++v)
            if ((quad.getColor(v) >> 24) != 0xFFu) return false;
    if (!rules.alphaFromTexture) return true;
    // The texture coordinates a draw interpolates lie between its corners'.
    const math::Matrix44 t = rules.textureTransform ? renderer::toTextureTransform2D(plane.getDrawTextureMatrix())
                                                    : math::Matrix44();
    f32 uMin = 0, uMax = 0, vMin = 0, vMax = 0;
    for (s32 v = 0; v < 4; ++v) {
        const math::Vector2 uv = quad.getTexCoord(v);
        const f32 u = uv.x * t.m[0][0] + uv.y * t.m[1][0] + t.m[2][0];
        const f32 w = uv.x * t.m[0][1] + uv.y * t.m[1][1] + t.m[2][1];
        uMin = v == 0 ? u : std::min(uMin, u);
        uMax = v == 0 ? u : std::max(uMax, u);
        vMin = v == 0 ? w : std::min(vMin, w);
        vMax = v == 0 ? w : std::max(vMax, w);
    }
    return texture->isOpaqueWhereSampled(uMin, vMin, uMax, vMax, u32(plane.getAddressModeU()),
                                         u32(plane.getAddressModeV()));
}

PlaneShot measure(const PlaneScene& plane, const FrameRules& rules) {
    PlaneShot shot;
    shot.plane = &plane;
    shot.drawn = plane.isInView();
    if (!shot.drawn) return shot;
    shot.touched = rules.clip;

    // Corners as the quad's vertices: bottom-left, top-left, bottom-right, top-right.
    const math::Matrix44 m = plane.getDrawMatrix() * rules.worldToClip;
    const f64 corners[4][2] = {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
    f64 x[4], y[4], depth[4];
    for (s32 i = 0; i < 4; ++i) {
        const f64 cx = corners[i][0], cy = corners[i][1];
        const f64 clipX = cx * m.m[0][0] + cy * m.m[1][0] + m.m[3][0];
        const f64 clipY = cx * m.m[0][1] + cy * m.m[1][1] + m.m[3][1];
        const f64 clipZ = cx * m.m[0][2] + cy * m.m[1][2] + m.m[3][2];
        const f64 clipW = cx * m.m[0][3] + cy * m.m[1][3] + m.m[3][3];
        // A corner at or behind the eye: the plane may reach anywhere.
        if (!(clipW > 1e-6) || !std::isfinite(clipX) || !std::isfinite(clipY) || !std::isfinite(clipZ)) return shot;
        x[i] = (clipX / clipW + 1.0) * 0.5 * rules.viewportWidth + rules.viewportX;
        y[i] = (1.0 - clipY / clipW) * 0.5 * rules.viewportHeight + rules.viewportY;
        depth[i] = clipZ / clipW;
    }
    const f64 left = std::min({x[0], x[1], x[2], x[3]}), right = std::max({x[0], x[1], x[2], x[3]});
    const f64 top = std::min({y[0], y[1], y[2], y[3]}), bottom = std::max({y[0], y[1], y[2], y[3]});
    shot.touched = intersect(rules.clip, {ceilToPixel(left - rules.edge, rules.clip, true),
                                          ceilToPixel(top - rules.edge, rules.clip, false),
                                          floorToPixel(right + rules.edge, rules.clip, true),
                                          floorToPixel(bottom + rules.edge, rules.clip, false)});
    shot.depthKnown = true;
    shot.nearest = std::min({depth[0], depth[1], depth[2], depth[3]});
    shot.farthest = std::max({depth[0], depth[1], depth[2], depth[3]});

    // A cover: drawn whole (inside the depth range, not culled), upright on
    // screen, and opaque.
    if (!(shot.nearest > DEPTH_MARGIN && shot.farthest < 1.0 - DEPTH_MARGIN)) return shot;
    const f64 size = std::max({std::fabs(left), std::fabs(right), std::fabs(top), std::fabs(bottom)});
    const f64 skew = 0.01 + size * 1e-5;
    if (std::fabs(x[0] - x[1]) > skew || std::fabs(x[2] - x[3]) > skew || std::fabs(y[0] - y[2]) > skew ||
        std::fabs(y[1] - y[3]) > skew)
        return shot;
    // Screen rows run downwards: a positive cross product is clockwise.
    const f64 cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (cross == 0.0 || (rules.culled == 1 && cross > 0.0) || (rules.culled == -1 && cross < 0.0)) return shot;
    if (!drawsOpaque(plane, rules)) return shot;
    // The largest upright rectangle inside the quad: inside both corners of each side.
    const bool mirroredX = x[2] < x[0], mirroredY = y[1] > y[0];
    const f64 innerLeft = mirroredX ? std::max(x[2], x[3]) : std::max(x[0], x[1]);
    const f64 innerRight = mirroredX ? std::min(x[0], x[1]) : std::min(x[2], x[3]);
    const f64 innerTop = mirroredY ? std::max(y[0], y[2]) : std::max(y[1], y[3]);
    const f64 innerBottom = mirroredY ? std::min(y[1], y[3]) : std::min(y[0], y[2]);
    shot.cover = intersect(rules.clip, {ceilToPixel(innerLeft + rules.edge, rules.clip, true),
                                        ceilToPixel(innerTop + rules.edge, rules.clip, false),
                                        floorToPixel(innerRight - rules.edge, rules.clip, true),
                                        floorToPixel(innerBottom - rules.edge, rules.clip, false)});
    return shot;
}

} // namespace

size_t findCoveredPlanes(const std::vector<Scene2D*>& nodes, std::vector<u8>& skip) {
    skip.assign(nodes.size(), 0);
    FrameRules rules;
    if (nodes.size() < 2 || !readRules(rules) || rules.clip.empty()) return 0;
    std::vector<PlaneShot> shots(nodes.size());
    bool anyCover = false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (const auto* plane = dynamic_cast<const PlaneScene*>(nodes[i])) {
            shots[i] = measure(*plane, rules);
            anyCover |= !shots[i].cover.empty();
        }
    if (!anyCover) return 0;

    size_t count = 0;
    std::vector<PixelRect> covers;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const PlaneShot& below = shots[i];
        if (!below.drawn || below.touched.empty()) continue;
        if (rules.depthTest && !below.depthKnown) continue;
        covers.clear();
        for (size_t j = i + 1; j < nodes.size(); ++j) {
            const PlaneShot& above = shots[j];
            if (!above.plane) {
                // A node that may change the draw states ends the search.
                if (!nodes[j]->keepsDrawStates()) break;
                continue;
            }
            if (above.cover.empty() || intersect(above.cover, below.touched).empty()) continue;
            // Under a depth test a cover must pass wherever the plane beneath did.
            if (rules.depthTest && !(above.farthest + rules.depthGap < below.nearest)) continue;
            covers.push_back(above.cover);
        }
        if (!covers.empty() && rectsCover(below.touched, covers)) {
            skip[i] = 1;
            ++count;
        }
    }
    return count;
}

} // namespace qx::engine::scene2d
