#pragma once
// A tile layer draws one of the level's tile grids: every non-empty cell is a
// 32 x 32 quad of the layer's tile set, and all quads of the layer go to the
// device in one draw of a QuadBuffer. The static quads are built only when
// tile bytes change (`rebuildQuads`); cells whose tile animates get their own
// quads after them, whose texture coordinates `update` rewrites from the
// level's animation records each frame before one upload. At the highest
// visual-effects level, in the forest and castle worlds, a layer also keeps an
// overlay of selected tiles that the world effect draws into its mask
// (`renderSecondPass`).
//
// A layer refers to the level's tile bytes and animation records without
// owning them and must not outlive the level.
#include "pibwren/gamelayers/GameLayer.h"
#include "pibwren/levels/PibLevel.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"

#include <array>
#include <string>
#include <vector>

namespace pibwren::gamelayers {

class TileLayer : public GameLayer {
public:
    static constexpr s32 TILE_SIZE = 32;
    static constexpr s32 TILE_INDICES = 256;

    // A loaded layer, or null when data is null or no texture comes back.
    static TileLayer* create(levels::TileLayerData* data);

    TileLayer() = default;
    ~TileLayer() override;

    // Loads the tile set (the winter one for the forest in the season),
    // builds the static, animated and overlay quads. False, with the layer
    // cleared, when data is null or no texture comes back.
    bool load(levels::TileLayerData* data);
    // Drops the texture, the quads and the data.
    void clear();
    // Rebuilds the static quads from the current tile bytes.
    void rebuildQuads();
    // The animated quads are rebuilt at the next update (after tile bytes
    // under animated tiles changed).
    void markAnimationsDirty() { animationsDirty = true; }

    void update() override;
    void render() override;
    void renderSecondPass() override;
    // Whether renderSecondPass, called now, could touch a pixel of the
    // current target: false only when it would draw nothing or every overlay
    // tile lies off the view.
    bool secondPassMayShow() const;
    // Adds the rectangles of the current target that renderSecondPass,
    // called now, could touch, each grown by margin pixels (see
    // QuadBuffer::screenRects); false when they cannot be told.
    bool secondPassRects(s32 margin, std::vector<platform::gfx::Rect>& out) const;

    // What decides the overlay of the layers loaded from now on: the game's
    // visual-effects level (overlays only at 3) and the level's world. The
    // game world sets them before it builds a level's layers.
    static void setOverlayRules(s32 visualEffectsLevel, s32 world);

    // The tile set a layer draws: in the winter season the forest's tile set
    // is swapped for its snowy one; any other name is used unchanged.
    static std::string seasonalTileset(const std::string& tileset, bool winterSeason);

    // The quad of tile index t at cell (column, row), for a tile set of
    // textureWidth x textureHeight pixels cut into `columns` tiles a row.
    static qx::engine::renderer::BatchQuad makeTileQuad(s32 t, s32 column, s32 row, s32 columns,
                                                        s32 textureWidth, s32 textureHeight);

    const qx::engine::renderer::QuadBufferPtr& getQuads() const { return quads; }
    const qx::engine::renderer::QuadBufferPtr& getOverlayQuads() const { return overlayQuads; }
    const qx::engine::renderer::TexturePtr& getTexture() const { return texture; }
    s32 getColumns() const { return columns; }
    s32 getRows() const { return rows; }
    s32 getStaticQuadCount() const { return staticQuadCount; }
    s32 getAnimatedQuadCount() const { return s32(animatedQuads.size()); }

private:
    bool hasAnimation(s32 tileIndex) const;
    bool levelHasAnimations() const;
    qx::engine::renderer::BatchQuad tileQuad(s32 t, s32 column, s32 row) const;
    void setTexCoords(qx::engine::renderer::BatchQuad& quad, s32 t) const;
    void buildAnimationTable();
    void buildAnimatedQuads();
    void buildOverlayQuads();

    qx::engine::renderer::TexturePtr texture;
    levels::TileLayerData* data = nullptr;
    s32 columns = 0;
    s32 rows = 0;
    std::array<const levels::TileAnimation*, TILE_INDICES> animationTable{};
    bool animationsDirty = false;
    qx::engine::renderer::QuadBufferPtr quads;
    qx::engine::renderer::QuadBufferPtr overlayQuads;
    s32 staticQuadCount = 0;
    std::vector<qx::engine::renderer::BatchQuad> animatedQuads;
    std::vector<s32> animatedTiles;
};

} // namespace pibwren::gamelayers
