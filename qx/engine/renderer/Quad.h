#pragma once
// Quads: everything 2D is drawn as textured or coloured quads. Quad2D is one
// quad with its own vertex buffer (a two-triangle strip); QuadSprite puts a
// transform, a material, a fade and flips around one; QuadBuffer draws up to
// 10900 quads from one texture with one indexed draw.
//
// A quad's corners lie at x, y = +-4 (z 0): vertex 0 (-4, -4) uv (0, 1),
// vertex 1 (-4, 4) uv (0, 0), vertex 2 (4, -4) uv (1, 1), vertex 3 (4, 4)
// uv (1, 0). Sizes are stored as pixels / 8 and applied as a scale.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Material.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Vector.h"

#include <memory>
#include <vector>

namespace qx::engine::renderer {

class Quad2D : public D3DResource {
public:
    // Vertex types: bit 1 colour, bit 2 one texture-coordinate set.
    enum VertexType : u8 { TYPE_COLOR = 2, TYPE_TEXTURED = 4, TYPE_COLOR_TEXTURED = 6 };

    Quad2D(u8 vertexType, const ColorRGBA& color);
    Quad2D(const Quad2D& other);
    Quad2D& operator=(const Quad2D& other);
    ~Quad2D();

    void setColor(const ColorRGBA& color);
    void setColorRGB(u8 red, u8 green, u8 blue);
    void setVertexColor(const ColorRGBA& color, s32 vertex);
    void setVertexColorRGB(u8 red, u8 green, u8 blue, s32 vertex);
    void setAlpha(u8 alpha);
    void setTexCoord(s32 vertex, const math::Vector2& uv);
    void resetTexCoords();
    // The top-left width x height pixels of the texture.
    void setTexCoordsFromPixelSize(const TexturePtr& texture, s32 width, s32 height);
    // The setters change only the CPU copy; update uploads it.
    void update();
    void render();

    u8 getVertexType() const { return vertexType; }
    u8 getStride() const { return stride; }
    bool hasColor() const { return (vertexType & TYPE_COLOR) != 0; }
    bool hasTexCoords() const { return (vertexType & TYPE_TEXTURED) != 0; }
    // CPU copy (tests and callers that inspect the quad).
    math::Vector3 getPosition(s32 vertex) const;
    u32 getColor(s32 vertex) const;
    math::Vector2 getTexCoord(s32 vertex) const;
    const platform::gfx::VertexBufferPtr& getVertexBuffer() const { return vertexBuffer; }

    void onDeviceLost() override;
    void onDeviceReset() override;

private:
    u32 fvf() const;
    u8* vertex(s32 i) { return vertices.data() + size_t(i) * stride; }
    const u8* vertex(s32 i) const { return vertices.data() + size_t(i) * stride; }
    void createBuffer();

    std::vector<u8> vertices;
    u8 vertexType;
    platform::gfx::VertexBufferPtr vertexBuffer;
    u8 stride;
};

class QuadSprite;
using QuadSpritePtr = std::shared_ptr<QuadSprite>;

class QuadSprite {
public:
    enum Flags : u32 { DIRTY = 1, VISIBLE = 2, FADING_IN = 4, FADING_OUT = 8, FLIP_U = 16, FLIP_V = 32 };

    QuadSprite(f32 widthPixels, f32 heightPixels, u8 vertexType);
    QuadSprite(const TexturePtr& texture, u8 vertexType, const ColorRGBA& color);
    QuadSprite(const QuadSprite& other) = default;
    QuadSprite& operator=(const QuadSprite&) = delete;

    static QuadSpritePtr create(f32 width, f32 height, u8 vertexType);
    static QuadSpritePtr create(const TexturePtr& texture, u8 vertexType);
    static QuadSpritePtr createColored(f32 width, f32 height, const ColorRGBA& color);
    static QuadSpritePtr createTextured(const TexturePtr& texture, const ColorRGBA& color);
    static QuadSpritePtr create(const TexturePtr& texture);

    void setColor(const ColorRGBA& color);
    void setColorRGB(u8 red, u8 green, u8 blue);
    // Visible exactly when not 0.
    void setAlpha(u8 alpha);
    void fadeIn(f32 seconds, u8 targetAlpha);
    void fadeOut(f32 seconds);
    void setFlipU(bool flip);
    void setFlipV(bool flip);
    void setTexture(const TexturePtr& texture);
    // Empty for a colour-only sprite.
    TexturePtr getTexture() const;
    void setPixelSize(s32 width, s32 height);

    void setPosition(const math::Vector3& p) { position = p; flags |= DIRTY; }
    void setPivot(const math::Vector3& p) { pivot = p; flags |= DIRTY; }
    void setRotation(f32 r) { rotation = r; flags |= DIRTY; }
    void setScale(f32 s) { scale = s; flags |= DIRTY; }

    bool update();
    bool render();

    bool isVisible() const { return (flags & VISIBLE) != 0; }
    u8 getAlpha() const { return alpha; }
    const Quad2D& getQuad() const { return quad; }
    Quad2D& getQuad() { return quad; }
    const MaterialPtr& getMaterial() const { return material; }
    const math::Matrix44& getWorld() const { return world; }

    math::Matrix44 world;
    math::Vector3 position;
    math::Vector3 pivot;
    f32 rotation = 0.0f;
    f32 scale = 1.0f;
    f32 width = 0.0f, height = 0.0f;
    MaterialPtr material;
    u32 flags = DIRTY | VISIBLE;
    f32 fadeStart = 0.0f, fadeEnd = 0.0f;
    u8 alpha = 255;
    Quad2D quad;

private:
    void applyFlips();
};

struct BatchQuadVertex {
    math::Vector3 position;
    u32 color = 0xFFFFFFFFu;
    math::Vector2 texCoord;
};
static_assert(sizeof(BatchQuadVertex) == 24);

struct BatchQuad {
    BatchQuadVertex vertices[4];
};
static_assert(sizeof(BatchQuad) == 96);

class QuadBuffer;
using QuadBufferPtr = std::shared_ptr<QuadBuffer>;

class QuadBuffer : public D3DResource {
public:
    static constexpr s32 MAX_QUADS = 10900;

    QuadBuffer(s32 capacity, const TexturePtr& texture, s32 flag);
    ~QuadBuffer();
    QuadBuffer(const QuadBuffer&) = delete;
    QuadBuffer& operator=(const QuadBuffer&) = delete;

    // Copies the quads in at startIndex, growing the list when needed;
    // nothing when that would pass the capacity.
    void setQuads(const std::vector<BatchQuad>& quads, u32 startIndex);
    void update();
    void render();
    // Whether render, called now, could touch a pixel of the current
    // viewport, under the device's view and projection and the matrix
    // stack's world. False only when render would draw nothing at all or
    // every quad lies wholly beyond one edge of the view (by a margin of two
    // pixels). Reads the list, which update last uploaded.
    bool mayReachViewport() const;
    // The rectangles of the render target's pixels (from its top left) that
    // render, called now, could touch: each quad's bounds under the same
    // transforms as mayReachViewport, grown by `margin` pixels on every side
    // and cut to the viewport; quads wholly off it add none. False, with
    // nothing added, when the quads' place cannot be told (a shader program
    // places them, or a corner lies behind the eye).
    bool screenRects(s32 margin, std::vector<platform::gfx::Rect>& out) const;

    s32 getCapacity() const { return capacity; }
    const TexturePtr& getTexture() const { return texture; }
    void setTexture(const TexturePtr& t) { texture = t; }
    const platform::gfx::VertexBufferPtr& getVertexBuffer() const { return vertexBuffer; }
    // The index buffer all quad buffers share, and how many buffers live.
    static platform::gfx::IndexBufferPtr getSharedIndexBuffer();
    static s32 getLiveCount();

    void onDeviceCreated() override;
    void onDeviceLost() override;
    void onDeviceReset() override;
    void onDeviceDestroyed() override;

    std::vector<BatchQuad> quads;

private:
    void createVertexBuffer();

    bool flag;
    s32 capacity;
    TexturePtr texture;
    platform::gfx::VertexBufferPtr vertexBuffer;
};

} // namespace qx::engine::renderer
