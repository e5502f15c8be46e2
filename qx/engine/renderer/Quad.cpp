/*
 * Draws 2D geometry as quads in three forms. Quad2D keeps a CPU byte copy of four vertices whose
 * stride depends on the vertex type; its setters edit only those bytes, and update copies them
 * into its own dynamic vertex buffer, which is dropped on device loss and rebuilt from the copy on
 * reset. QuadSprite wraps one Quad2D and a Material: update advances the alpha fade and rebuilds
 * the world matrix when dirty, and render applies the material and pushes that world on the matrix
 * stack around the draw. QuadBuffer keeps a list of four-vertex quads up to a capacity and draws
 * them with one index buffer that all instances share, built once for MAX_QUADS and released when
 * the last instance is destroyed. mayReachViewport and screenRects project the same list through
 * world, view and projection.
 */
#include "qx/engine/renderer/Quad.h"

#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/math/Math3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

namespace {

// The order zigzags, so the strip's triangles (0, 1, 2) and (2, 1, 3) cover the square;
// QuadBuffer's indices follow the same corner order.
const f32 kCorners[4][2] = {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
// v grows as y falls, so the texture's first row lies along y = 4.
const f32 kTexCoords[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};

// Zero without a renderer, so a fade started then measures from time 0.
f32 runningTime() {
    const Renderer* r = Renderer::getInstance();
    return r ? r->getRunningTime() : 0.0f;
}

} // namespace

// ------------------------------------------------------------------ Quad2D

Quad2D::Quad2D(u8 type, const ColorRGBA& color)
    : vertexType(type), stride(u8(12 + ((type & TYPE_COLOR) ? 4 : 0) + ((type & TYPE_TEXTURED) ? 8 : 0))) {
    // Stride example: TYPE_COLOR_TEXTURED gives 12 + 4 + 8 = 24 bytes, 96 for the quad. Colour
    // sits at byte 12 and uv always fills the last 8 bytes.
    vertices.assign(size_t(stride) * 4, 0);
    for (s32 i = 0; i < 4; ++i) {
        f32 p[3] = {kCorners[i][0], kCorners[i][1], 0.0f};
        std::memcpy(vertex(i), p, 12);
    }
    // Both calls return early for types without colour or texture coordinates.
    setColor(color);
    resetTexCoords();
    // Paired with unregisterResource in the destructor.
    D3DResourceRegistry::registerResource(this);
    // Without a device there is no buffer, so update and render return early until onDeviceReset
    // creates one.
    if (gfx::currentDevice()) createBuffer();
}

// Copies the bytes but makes its own vertex buffer; the source's buffer is not shared.
Quad2D::Quad2D(const Quad2D& o) : D3DResource(), vertices(o.vertices), vertexType(o.vertexType), stride(o.stride) {
    D3DResourceRegistry::registerResource(this);
    if (gfx::currentDevice()) createBuffer();
}

Quad2D& Quad2D::operator=(const Quad2D& o) {
    if (this == &o) return *this;
    vertexType = o.vertexType;
    stride = o.stride;
    vertices = o.vertices;
    // The old buffer is dropped first, since the new stride may differ; with no device the quad
    // has none until reset.
    vertexBuffer.reset();
    if (gfx::currentDevice()) createBuffer();
    return *this;
}

Quad2D::~Quad2D() {
    D3DResourceRegistry::unregisterResource(this);
    vertexBuffer.reset();
}

u32 Quad2D::fvf() const {
    // The bits follow the byte layout: position, then optional diffuse colour, then one uv set.
    return gfx::FvfXyz | (hasColor() ? u32(gfx::FvfDiffuse) : 0u) | (hasTexCoords() ? gfx::fvfTex(1) : 0u);
}

void Quad2D::createBuffer() {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    // A default-pool buffer cannot survive a device reset, which is why onDeviceLost drops it.
    vertexBuffer = d->createVertexBuffer(u32(stride) * 4, gfx::UsageDynamic | gfx::UsageWriteOnly, fvf(),
                                         gfx::Pool::Default);
    // Fills the new buffer from the CPU copy at once.
    update();
}

void Quad2D::setColor(const ColorRGBA& color) {
    if (!hasColor()) return;
    const u32 word = color.toArgb();
    for (s32 i = 0; i < 4; ++i) std::memcpy(vertex(i) + 12, &word, 4);
}

void Quad2D::setColorRGB(u8 r, u8 g, u8 b) {
    for (s32 i = 0; i < 4; ++i) setVertexColorRGB(r, g, b, i);
}

void Quad2D::setVertexColor(const ColorRGBA& color, s32 v) {
    if (!hasColor() || v < 0 || v > 3) return;
    const u32 word = color.toArgb();
    std::memcpy(vertex(v) + 12, &word, 4);
}

void Quad2D::setVertexColorRGB(u8 r, u8 g, u8 b, s32 v) {
    if (!hasColor() || v < 0 || v > 3) return;
    // Keeps the vertex's alpha byte: setting (255, 0, 0) on 0x80FFFFFF gives 0x80FF0000.
    const u32 word = (getColor(v) & 0xFF000000u) | u32(r) << 16 | u32(g) << 8 | b;
    std::memcpy(vertex(v) + 12, &word, 4);
}

void Quad2D::setAlpha(u8 a) {
    if (!hasColor()) return;
    for (s32 i = 0; i < 4; ++i) {
        // Keeps the RGB bytes and replaces only the top byte.
        const u32 word = (getColor(i) & 0x00FFFFFFu) | u32(a) << 24;
        std::memcpy(vertex(i) + 12, &word, 4);
    }
}

void Quad2D::setTexCoord(s32 v, const math::Vector2& uv) {
    if (!hasTexCoords() || v < 0 || v > 3) return;
    const f32 t[2] = {uv.x, uv.y};
    // stride - 8 works for both textured types, since uv comes after the optional colour.
    std::memcpy(vertex(v) + stride - 8, t, 8);
}

void Quad2D::resetTexCoords() {
    for (s32 i = 0; i < 4; ++i) setTexCoord(i, {kTexCoords[i][0], kTexCoords[i][1]});
}

void Quad2D::setTexCoordsFromPixelSize(const TexturePtr& texture, s32 w, s32 h) {
    // A zero or negative texture size would otherwise divide by zero.
    if (!hasTexCoords() || !texture || texture->getWidth() <= 0 || texture->getHeight() <= 0) return;
    // Example: 64 x 32 pixels of a 256 x 128 texture gives u = v = 0.25, so vertex 1 gets (0, 0)
    // and vertex 2 gets (0.25, 0.25).
    const f32 u = f32(w) / f32(texture->getWidth()), v = f32(h) / f32(texture->getHeight());
    setTexCoord(1, {0, 0});
    setTexCoord(3, {u, 0});
    setTexCoord(0, {0, v});
    setTexCoord(2, {u, v});
}

math::Vector3 Quad2D::getPosition(s32 v) const {
    f32 p[3];
    // v & 3 folds any index into 0..3 (so -1 reads vertex 3) instead of rejecting it.
    std::memcpy(p, vertex(v & 3), 12);
    return {p[0], p[1], p[2]};
}

u32 Quad2D::getColor(s32 v) const {
    // Opaque white for a quad without colour.
    if (!hasColor()) return 0xFFFFFFFFu;
    u32 word;
    std::memcpy(&word, vertex(v & 3) + 12, 4);
    return word;
}

math::Vector2 Quad2D::getTexCoord(s32 v) const {
    if (!hasTexCoords()) return {};
    f32 t[2];
    std::memcpy(t, vertex(v & 3) + stride - 8, 8);
    return {t[0], t[1]};
}

void Quad2D::update() {
    if (!vertexBuffer) return;
    // Discard may hand back fresh memory, so the whole CPU copy is written each time.
    void* p = vertexBuffer->lock(0, 0, gfx::LockDiscard);
    if (!p) return;
    std::memcpy(p, vertices.data(), vertices.size());
    vertexBuffer->unlock();
}

void Quad2D::render() {
    gfx::Device* d = gfx::currentDevice();
    if (!vertexBuffer || !d) return;
    // The renderer receives the engine vertex type; only without a renderer is the FVF set
    // directly.
    if (Renderer* r = Renderer::getInstance()) r->setVertexFormat(vertexType);
    else d->setFvf(fvf());
    // Sends the current world top, which QuadSprite::render has already pushed.
    if (MatrixStack* s = MatrixStack::getInstance()) s->updateWorldMatrix();
    d->setStreamSource(0, vertexBuffer, 0, stride);
    // Four strip vertices make two triangles.
    d->drawPrimitive(gfx::Primitive::TriangleStrip, 0, 2);
}

// The CPU copy survives, so onDeviceReset can rebuild and refill the buffer.
void Quad2D::onDeviceLost() { vertexBuffer.reset(); }

void Quad2D::onDeviceReset() {
    vertexBuffer.reset();
    if (gfx::currentDevice()) createBuffer();
}

// ------------------------------------------------------------------ QuadSprite

QuadSprite::QuadSprite(f32 widthPixels, f32 heightPixels, u8 vertexType)
    : width(widthPixels / 8.0f), height(heightPixels / 8.0f), material(std::make_shared<Material>(AssetID(), 0)),
      quad(vertexType, ColorRGBA(255, 255, 255, 255)) {}

// With a null texture, width and height stay 0 and the world scale collapses the quad. Sizes are
// pixels / 8 because the corners span 8 units: a 64-pixel texture gives width 8, and the quad
// spans 64 units.
QuadSprite::QuadSprite(const TexturePtr& texture, u8 vertexType, const ColorRGBA& color)
    : material(std::make_shared<Material>(AssetID(), 0)), quad(vertexType, color) {
    if (texture) {
        material->setTexture(texture, 0);
        width = f32(texture->getWidth()) / 8.0f;
        height = f32(texture->getHeight()) / 8.0f;
        quad.resetTexCoords();
    }
}

QuadSpritePtr QuadSprite::create(f32 w, f32 h, u8 type) { return std::make_shared<QuadSprite>(w, h, type); }

QuadSpritePtr QuadSprite::create(const TexturePtr& texture, u8 type) {
    return std::make_shared<QuadSprite>(texture, type, ColorRGBA(255, 255, 255, 255));
}

QuadSpritePtr QuadSprite::createColored(f32 w, f32 h, const ColorRGBA& color) {
    auto s = std::make_shared<QuadSprite>(w, h, Quad2D::TYPE_COLOR);
    // The quad was built white, so the colour is set and uploaded here; alpha follows the colour's
    // alpha, which render and fades read.
    s->quad.setColor(color);
    s->quad.update();
    s->alpha = color.a;
    return s;
}

QuadSpritePtr QuadSprite::createTextured(const TexturePtr& texture, const ColorRGBA& color) {
    return std::make_shared<QuadSprite>(texture, Quad2D::TYPE_COLOR_TEXTURED, color);
}

QuadSpritePtr QuadSprite::create(const TexturePtr& texture) {
    return std::make_shared<QuadSprite>(texture, Quad2D::TYPE_TEXTURED, ColorRGBA(255, 255, 255, 255));
}

void QuadSprite::setColor(const ColorRGBA& color) {
    quad.setColor(color);
    quad.update();
    alpha = color.a;
}

void QuadSprite::setColorRGB(u8 r, u8 g, u8 b) {
    quad.setColorRGB(r, g, b);
    quad.update();
}

void QuadSprite::setAlpha(u8 a) {
    quad.setAlpha(a);
    quad.update();
    alpha = a;
    // Alpha 0 also hides the sprite, so update skips it.
    if (a) flags |= VISIBLE;
    else flags &= ~u32(VISIBLE);
}

// alpha becomes the target; the vertices ramp towards it in update.
void QuadSprite::fadeIn(f32 seconds, u8 targetAlpha) {
    fadeStart = runningTime();
    fadeEnd = fadeStart + seconds;
    alpha = targetAlpha;
    flags &= ~u32(FADING_OUT);
    flags |= VISIBLE | FADING_IN;
}

void QuadSprite::fadeOut(f32 seconds) {
    flags &= ~u32(FADING_IN);
    // FADING_IN is cleared even when the sprite is hidden, which stops a running fade-in; a hidden
    // sprite starts no fade-out.
    if (!(flags & VISIBLE)) return;
    fadeStart = runningTime();
    fadeEnd = fadeStart + seconds;
    flags |= FADING_OUT;
}

void QuadSprite::applyFlips() {
    // With FLIP_U set, vertex 1 gets (1, 0) instead of (0, 0); each flag mirrors its axis across
    // all four corners.
    const f32 fu = (flags & FLIP_U) ? 1.0f : 0.0f, fv = (flags & FLIP_V) ? 1.0f : 0.0f;
    quad.setTexCoord(1, {fu, fv});
    quad.setTexCoord(3, {1 - fu, fv});
    quad.setTexCoord(0, {fu, 1 - fv});
    quad.setTexCoord(2, {1 - fu, 1 - fv});
    quad.update();
}

void QuadSprite::setFlipU(bool flip) {
    // No change means no rewrite and no upload.
    if (flip == ((flags & FLIP_U) != 0)) return;
    flags ^= FLIP_U;
    applyFlips();
}

void QuadSprite::setFlipV(bool flip) {
    if (flip == ((flags & FLIP_V) != 0)) return;
    flags ^= FLIP_V;
    applyFlips();
}

void QuadSprite::setTexture(const TexturePtr& texture) {
    material->setTexture(texture, 0);
    quad.resetTexCoords();
    applyFlips();
}

TexturePtr QuadSprite::getTexture() const { return material ? material->getTexture(0) : nullptr; }

void QuadSprite::setPixelSize(s32 w, s32 h) {
    // DIRTY makes update rebuild the world with the new size.
    flags |= DIRTY;
    width = f32(w) / 8.0f;
    height = f32(h) / 8.0f;
    quad.setTexCoordsFromPixelSize(getTexture(), w, h);
    quad.update();
}

bool QuadSprite::update() {
    // Hidden sprites skip both the fade and the matrix rebuild and report false.
    if (!(flags & VISIBLE)) return false;
    if (flags & (FADING_IN | FADING_OUT)) {
        const f32 now = runningTime();
        if (now < fadeEnd) {
            // Example: fadeIn(2, 200) at time 10 gives vertex alpha 100 at time 11. A zero-second
            // fade has fadeEnd == fadeStart and takes the ending branches, so the division never
            // sees zero.
            const f32 progress = (now - fadeStart) / (fadeEnd - fadeStart);
            const f32 a = (flags & FADING_IN) ? f32(alpha) * progress : (1.0f - progress) * f32(alpha);
            quad.setAlpha(u8(a));
        } else if (flags & FADING_IN) {
            quad.setAlpha(alpha);
            flags &= ~u32(FADING_IN);
        } else {
            // The alpha field keeps its value; the cleared VISIBLE flag is what hides the sprite.
            quad.setAlpha(0);
            flags &= ~u32(FADING_OUT | VISIBLE);
        }
        quad.update();
    }
    if (flags & DIRTY) {
        // With row vectors the leftmost factor acts first: scale the 8-unit quad to size, rotate
        // about the pivot (in scaled units), then place it. y is negated, so position y runs
        // downward.
        world = math::createScale(width * scale, height * scale, 1.0f) *
                math::createTranslation(-pivot.x, -pivot.y, -pivot.z) * math::createRotationZ(rotation) *
                math::createTranslation(pivot.x, pivot.y, pivot.z) *
                math::createTranslation(position.x, -position.y, position.z);
        flags &= ~u32(DIRTY);
    }
    return true;
}

bool QuadSprite::render() {
    // Alpha 0 skips the draw even when VISIBLE is set.
    if (!(flags & VISIBLE) || alpha == 0) return false;
    if (material) {
        scene::RenderContext context;
        material->apply(context);
    }
    MatrixStack* stack = MatrixStack::getInstance();
    if (stack) {
        // The sprite's world is multiplied onto the parent top, so it acts before any parent
        // transform, and the pop restores the parent.
        stack->push();
        stack->multiply(world);
        stack->updateWorldMatrix();
    }
    quad.render();
    if (stack) stack->pop();
    return true;
}

// ------------------------------------------------------------------ QuadBuffer

namespace {
// Built in the managed pool, so it outlives device resets; it is released only on device
// destruction or when the last buffer dies.
gfx::IndexBufferPtr g_sharedIndices;
// Counts every constructed buffer, with or without device resources.
s32 g_liveBuffers = 0;

void createSharedIndices() {
    if (g_sharedIndices) return;
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    // 6 u16 indices per quad: 10900 quads take 130800 bytes, and the highest vertex index, 43599,
    // fits in 16 bits.
    const u32 bytes = u32(QuadBuffer::MAX_QUADS) * 6 * 2;
    gfx::IndexBufferPtr ib = d->createIndexBuffer(bytes, gfx::UsageWriteOnly, gfx::Pool::Managed);
    if (!ib) return;
    auto* p = static_cast<u16*>(ib->lock(0, 0));
    // On failure g_sharedIndices stays empty, so a later call tries again.
    if (!p) return;
    for (u32 q = 0; q < u32(QuadBuffer::MAX_QUADS); ++q) {
        const u16 b = u16(q * 4);
        u16* i = p + q * 6;
        // Triangles (b, b+1, b+2) and (b+1, b+3, b+2) use the same corners and winding as Quad2D's
        // strip.
        i[0] = b;
        i[1] = u16(b + 1);
        i[2] = u16(b + 2);
        i[3] = u16(b + 1);
        i[4] = u16(b + 3);
        i[5] = u16(b + 2);
    }
    ib->unlock();
    g_sharedIndices = ib;
}
} // namespace

// The reserve clamps cap by itself, because capacity is clamped only on the next lines; flag is
// true only for f == 1.
QuadBuffer::QuadBuffer(s32 cap, const TexturePtr& t, s32 f) : flag(f == 1), capacity(cap), texture(t) {
    quads.reserve(size_t(std::max(0, std::min(cap, MAX_QUADS))));
    if (capacity > MAX_QUADS) capacity = MAX_QUADS;
    if (capacity < 0) capacity = 0;
    D3DResourceRegistry::registerResource(this);
    if (gfx::currentDevice()) {
        createSharedIndices();
        createVertexBuffer();
        update();
    }
    ++g_liveBuffers;
}

QuadBuffer::~QuadBuffer() {
    D3DResourceRegistry::unregisterResource(this);
    vertexBuffer.reset();
    // The next buffer constructed with a device rebuilds the shared indices.
    if (--g_liveBuffers == 0) g_sharedIndices.reset();
}

gfx::IndexBufferPtr QuadBuffer::getSharedIndexBuffer() { return g_sharedIndices; }
s32 QuadBuffer::getLiveCount() { return g_liveBuffers; }

void QuadBuffer::createVertexBuffer() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || capacity <= 0) return;
    // capacity x 96 bytes; the FVF matches BatchQuadVertex: position, colour, uv.
    vertexBuffer = d->createVertexBuffer(u32(capacity) * sizeof(BatchQuad), gfx::UsageDynamic | gfx::UsageWriteOnly,
                                         gfx::FvfXyz | gfx::FvfDiffuse | gfx::fvfTex(1), gfx::Pool::Default);
}

void QuadBuffer::setQuads(const std::vector<BatchQuad>& list, u32 startIndex) {
    // u64 keeps startIndex + size from wrapping. Example with capacity 10 and 8 quads: start 6
    // with 3 quads needs 9 and grows the list; start 9 with 3 needs 12 and copies nothing.
    const u64 needed = u64(startIndex) + list.size();
    if (needed > quads.size() && needed > u64(capacity)) return;
    // A startIndex past the end fills the gap with default quads (white, zero positions).
    if (needed > quads.size()) quads.resize(size_t(needed));
    std::copy(list.begin(), list.end(), quads.begin() + startIndex);
}

void QuadBuffer::update() {
    if (quads.empty() || !vertexBuffer) return;
    // Never more than the buffer holds, whatever users put in the open list.
    const size_t n = std::min(quads.size(), size_t(capacity));
    // Only the quads in use reach the device, not the whole capacity.
    void* p = vertexBuffer->lock(0, u32(n * sizeof(BatchQuad)), gfx::LockDiscard);
    if (!p) return;
    std::memcpy(p, quads.data(), n * sizeof(BatchQuad));
    vertexBuffer->unlock();
}

void QuadBuffer::render() {
    gfx::Device* d = gfx::currentDevice();
    if (quads.empty() || !vertexBuffer || !d || !g_sharedIndices) return;
    // quads is public and may be longer than capacity, so the count is clamped.
    const u32 n = u32(std::min(quads.size(), size_t(capacity)));
    if (MatrixStack* s = MatrixStack::getInstance()) s->updateWorldMatrix();
    Renderer* r = Renderer::getInstance();
    // Cleared after the draw so later draws do not inherit this texture.
    if (r) r->setTexture(texture);
    d->setFvf(gfx::FvfXyz | gfx::FvfDiffuse | gfx::fvfTex(1));
    d->setIndices(g_sharedIndices);
    // The stride is one vertex (24 bytes), not one quad.
    d->setStreamSource(0, vertexBuffer, 0, sizeof(BatchQuadVertex));
    // n quads use n x 4 vertices and n x 2 triangles from the start of the shared indices.
    d->drawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, n * 4, 0, n * 2);
    if (r) r->setTexture(nullptr);
}

namespace {
// Model space to clip space (row vectors) as a quad buffer draws now: a
// point's clip x, y and w are its dot products with columns 0, 1 and 3.
math::Matrix44 modelToClip(gfx::Device& d) {
    // The stack's world is the top that render sends; the device's world is used only without a
    // stack.
    const MatrixStack* stack = MatrixStack::getInstance();
    const math::Matrix44 world =
        stack ? stack->getWorldTop() : fromDeviceMatrix(d.getTransform(gfx::Transform::World));
    return world * fromDeviceMatrix(d.getTransform(gfx::Transform::View)) *
           fromDeviceMatrix(d.getTransform(gfx::Transform::Projection));
}
// A vertex's place in clip space: x, y and w.
std::array<double, 3> toClip(const math::Matrix44& m, const BatchQuadVertex& v) {
    const double px = v.position.x, py = v.position.y, pz = v.position.z;
    // Column 2 (depth) is skipped, since the edge tests need only x, y and w.
    return {px * m.m[0][0] + py * m.m[1][0] + pz * m.m[2][0] + m.m[3][0],
            px * m.m[0][1] + py * m.m[1][1] + pz * m.m[2][1] + m.m[3][1],
            px * m.m[0][3] + py * m.m[1][3] + pz * m.m[2][3] + m.m[3][3]};
}

} // namespace

bool QuadBuffer::mayReachViewport() const {
    gfx::Device* d = gfx::currentDevice();
    if (quads.empty() || !vertexBuffer || !d || !g_sharedIndices) return false;
    // A shader program may place the vertices its own way.
    if (d->getProgram()) return true;
    const gfx::Viewport& vp = d->getViewport();
    // A margin cannot be scaled to a zero-sized viewport, so the answer stays true.
    if (vp.width == 0 || vp.height == 0) return true;
    const math::Matrix44 m = modelToClip(*d);
    // The device moves vertices by half a pixel; two pixels of margin more
    // than cover that and any rounding.
    const double mx = 1.0 + 4.0 / double(vp.width), my = 1.0 + 4.0 / double(vp.height);
    const size_t n = std::min(quads.size(), size_t(capacity));
    for (size_t q = 0; q < n; ++q) {
        // Each flag stays true only while every corner so far lies beyond that edge.
        bool right = true, left = true, above = true, below = true;
        for (const BatchQuadVertex& v : quads[q].vertices) {
            const auto [x, y, w] = toClip(m, v);
            // Behind the eye (or not a number): no simple answer.
            if (!(w > 0.0)) return true;
            right = right && x > w * mx;
            left = left && x < -w * mx;
            above = above && y > w * my;
            below = below && y < -w * my;
        }
        // A quad is the hull of its corners: all beyond one edge, all of it is.
        if (!(right || left || above || below)) return true;
    }
    return false;
}

bool QuadBuffer::screenRects(s32 margin, std::vector<gfx::Rect>& out) const {
    gfx::Device* d = gfx::currentDevice();
    // With nothing to draw, the result is true and no rectangle is added.
    if (quads.empty() || !vertexBuffer || !d || !g_sharedIndices) return true;
    if (d->getProgram()) return false;
    const gfx::Viewport& vp = d->getViewport();
    if (vp.width == 0 || vp.height == 0) return true;
    const math::Matrix44 m = modelToClip(*d);
    const double left = double(vp.x), top = double(vp.y);
    const double right = left + double(vp.width), bottom = top + double(vp.height);
    // Remembered so that a failure removes only this call's rectangles and keeps the caller's
    // earlier entries.
    const size_t first = out.size();
    const size_t n = std::min(quads.size(), size_t(capacity));
    for (size_t q = 0; q < n; ++q) {
        // The bounds start inverted, so the first corner sets them.
        double x0 = right, x1 = left, y0 = bottom, y1 = top;
        for (const BatchQuadVertex& v : quads[q].vertices) {
            const auto [x, y, w] = toClip(m, v);
            // Clip space to the target's pixels, rows running down.
            const double sx = left + (x / w + 1.0) * 0.5 * double(vp.width);
            const double sy = top + (1.0 - y / w) * 0.5 * double(vp.height);
            // Tested after dividing because w <= 0 or NaN gives meaningless or non-finite
            // coordinates.
            if (!(w > 0.0) || !std::isfinite(sx) || !std::isfinite(sy)) {
                out.resize(first);
                return false;
            }
            x0 = std::min(x0, sx);
            x1 = std::max(x1, sx);
            y0 = std::min(y0, sy);
            y1 = std::max(y1, sy);
        }
        // Whole pixels, the margin (which covers the device's half-pixel
        // move and rounding) added, cut to the viewport.
        x0 = std::max(std::floor(x0) - margin, left);
        y0 = std::max(std::floor(y0) - margin, top);
        x1 = std::min(std::ceil(x1) + margin, right);
        y1 = std::min(std::ceil(y1) + margin, bottom);
        // Quads clipped away entirely are skipped; the corners go in as left, top, right, bottom.
        if (x0 < x1 && y0 < y1) out.push_back({s32(x0), s32(y0), s32(x1), s32(y1)});
    }
    return true;
}

// Returns at once if the shared indices already exist.
void QuadBuffer::onDeviceCreated() { createSharedIndices(); }

// Only this buffer's default-pool vertex buffer goes; the managed shared indices stay.
void QuadBuffer::onDeviceLost() { vertexBuffer.reset(); }

void QuadBuffer::onDeviceReset() {
    // Rebuilds the buffer and refills it from the CPU list, which survives the loss.
    createVertexBuffer();
    update();
}

// onDeviceCreated rebuilds it for the next device.
void QuadBuffer::onDeviceDestroyed() { g_sharedIndices.reset(); }

} // namespace qx::engine::renderer
