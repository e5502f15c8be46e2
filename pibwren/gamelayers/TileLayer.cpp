/*
 * Turns a level's tile grid into quads of one tile set and keeps them current. load fetches the
 * tile set and then builds, in order, the static quads, a table from tile index to animation
 * record, the animated quads that read that table, and the overlay. The overlay follows the rules
 * last passed to setOverlayRules and is built only at load. Each frame, update rewrites the
 * animated quads' texture coordinates and places them after the static ones in the same buffer, so
 * one upload and one draw cover the layer. Tile byte 0 is an empty cell, and any other byte v
 * draws tile index v - 1.
 */
#include "pibwren/gamelayers/TileLayer.h"

#include "pibwren/resources/Textures.h"
#include "pibwren/utils/Paths.h"

#include <algorithm>

namespace pibwren::gamelayers {

using qx::engine::renderer::BatchQuad;
using qx::engine::renderer::QuadBuffer;
using qx::engine::renderer::Texture;

namespace {

const char* FOREST_TILESET = "forestfalls/tileset.png";
const char* FOREST_SNOW_TILESET = "forestfalls/tileset_snow.png";

constexpr s32 WORLD_FOREST = 1;
constexpr s32 WORLD_CASTLE = 2;
constexpr s32 WORLD_SEWER = 3;
constexpr s32 WORLD_BUBBLE = 4;
constexpr s32 OVERLAY_EFFECTS_LEVEL = 3;
// Tile indices from here on (tile bytes 248 to 255) are the overlay tiles.
constexpr s32 FIRST_OVERLAY_TILE = 247;
constexpr s32 CASTLE_OVERLAY_TILE = 234;

// Shared by every layer and read only in buildOverlayQuads, so a change reaches only the layers
// loaded afterwards.
s32 g_visualEffectsLevel = 0;
s32 g_world = 0;

// Texture addressing and filtering of a tile set: clamped, point-sampled, no mips.
constexpr u32 ADDRESS_CLAMP = 0;
constexpr u32 FILTER_POINT = 1;
constexpr u32 MIP_NONE = 0;

} // namespace

// The caller owns the layer on success; a layer whose load fails is deleted here, so null is the
// only sign of failure.
TileLayer* TileLayer::create(levels::TileLayerData* data) {
    if (!data) return nullptr;
    auto* layer = new TileLayer();
    if (!layer->load(data)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

TileLayer::~TileLayer() { clear(); }

void TileLayer::setOverlayRules(s32 visualEffectsLevel, s32 world) {
    g_visualEffectsLevel = visualEffectsLevel;
    g_world = world;
}

std::string TileLayer::seasonalTileset(const std::string& tileset, bool winterSeason) {
    return winterSeason && tileset == FOREST_TILESET ? FOREST_SNOW_TILESET : tileset;
}

BatchQuad TileLayer::makeTileQuad(s32 t, s32 column, s32 row, s32 columns, s32 textureWidth, s32 textureHeight) {
    const f32 left = f32(TILE_SIZE * column) - 0.5f;
    const f32 right = left + f32(TILE_SIZE);
    const f32 top = -(f32(TILE_SIZE * row) - 0.5f);
    const f32 bottom = top - f32(TILE_SIZE);
    BatchQuad q;
    q.vertices[0].position = {left, bottom, 0.0f};
    q.vertices[1].position = {left, top, 0.0f};
    q.vertices[2].position = {right, bottom, 0.0f};
    q.vertices[3].position = {right, top, 0.0f};
    // Never fewer than one column: a tile set narrower than a tile (the
    // renderer's 16-pixel default texture among them) still draws.
    columns = std::max(columns, 1);
    const f32 du = f32(TILE_SIZE) / f32(std::max(textureWidth, 1));
    const f32 dv = f32(TILE_SIZE) / f32(std::max(textureHeight, 1));
    const f32 uLeft = f32(t % columns) * du;
    const f32 vTop = f32(t / columns) * dv;
    q.vertices[0].texCoord = {uLeft, vTop + dv};
    q.vertices[1].texCoord = {uLeft, vTop};
    q.vertices[2].texCoord = {uLeft + du, vTop + dv};
    q.vertices[3].texCoord = {uLeft + du, vTop};
    return q;
}

BatchQuad TileLayer::tileQuad(s32 t, s32 column, s32 row) const {
    return makeTileQuad(t, column, row, columns, texture->getWidth(), texture->getHeight());
}

void TileLayer::setTexCoords(BatchQuad& quad, s32 t) const {
    // Builds a throwaway quad at cell (0, 0) only for its texture coordinates; the caller's vertex
    // positions stay as they were.
    const BatchQuad fresh = tileQuad(t, 0, 0);
    for (s32 i = 0; i < 4; ++i) quad.vertices[i].texCoord = fresh.vertices[i].texCoord;
}

bool TileLayer::load(levels::TileLayerData* layerData) {
    // Clearing first lets a layer be loaded again without keeping the previous level's quads or
    // animation pointers.
    clear();
    if (!layerData) return false;
    const std::string name = seasonalTileset(layerData->tileset, utils::isWinterSeason());
    texture = resources::loadTexture(name);
    // A merely missing tile set draws with the renderer's default texture.
    if (!texture) texture = Texture::getDefaultTexture();
    if (!texture) {
        clear();
        return false;
    }
    texture->setAddressMode(ADDRESS_CLAMP, ADDRESS_CLAMP);
    texture->setFilterMode(FILTER_POINT, FILTER_POINT, MIP_NONE);
    // At least one whole tile each way, so no tile index divides by zero.
    columns = std::max(texture->getWidth() / TILE_SIZE, 1);
    rows = std::max(texture->getHeight() / TILE_SIZE, 1);
    data = layerData;
    // Room for one quad per cell, which is enough because each cell yields at most one quad,
    // static or animated.
    quads = std::make_shared<QuadBuffer>(data->width * data->height, texture, 0);
    // The order matters: rebuildQuads needs data and quads, buildAnimatedQuads reads the table
    // that buildAnimationTable fills, and the overlay needs the texture.
    rebuildQuads();
    buildAnimationTable();
    buildAnimatedQuads();
    animationsDirty = false;
    buildOverlayQuads();
    return true;
}

void TileLayer::clear() {
    animationTable.fill(nullptr);
    texture.reset();
    quads.reset();
    overlayQuads.reset();
    data = nullptr;
    columns = 0;
    rows = 0;
    staticQuadCount = 0;
    animatedQuads.clear();
    animatedTiles.clear();
}

bool TileLayer::levelHasAnimations() const { return data && data->animations && !data->animations->empty(); }

bool TileLayer::hasAnimation(s32 tileIndex) const {
    return data && data->animations && data->animations->count(tileIndex) != 0;
}

void TileLayer::rebuildQuads() {
    if (!data || !quads) return;
    std::vector<BatchQuad> made;
    for (s32 row = 0; row < data->height; ++row) {
        for (s32 column = 0; column < data->width; ++column) {
            const u8 v = data->get(column, row);
            // Cells whose tile animates are left to the animated quads, which sit after the static
            // ones.
            if (v == 0 || hasAnimation(v - 1)) continue;
            made.push_back(tileQuad(v - 1, column, row));
        }
    }
    quads->quads.clear();
    if (!made.empty()) {
        quads->setQuads(made, 0);
        // When the level has animations, update uploads the whole buffer every frame, so the
        // upload waits for that.
        if (!levelHasAnimations()) quads->update();
    }
    // update places the animated quads from this index on. For example, 30 filled cells of which 4
    // animate give 26 here, with the animated quads at 26 to 29.
    staticQuadCount = s32(made.size());
}

void TileLayer::buildAnimationTable() {
    animationTable.fill(nullptr);
    if (!data || !data->animations) return;
    // The 256 slots cover every index a tile byte can give (0 to 254), so each frame a lookup is
    // one array read per animated quad.
    for (s32 i = 0; i < TILE_INDICES; ++i) {
        auto it = data->animations->find(i);
        if (it != data->animations->end()) animationTable[size_t(i)] = &it->second;
    }
}

void TileLayer::buildAnimatedQuads() {
    animatedQuads.clear();
    animatedTiles.clear();
    if (!data) return;
    for (s32 row = 0; row < data->height; ++row) {
        for (s32 column = 0; column < data->width; ++column) {
            const u8 v = data->get(column, row);
            if (v == 0) continue;
            const s32 t = v - 1;
            const levels::TileAnimation* record = animationTable[size_t(t)];
            // current holds a tile index plus one; below 1 the cell has no frame to show and gets
            // no quad. animatedQuads and animatedTiles stay the same length and are paired by
            // position.
            if (!hasAnimation(t) || !record || record->current < 1) continue;
            animatedQuads.push_back(tileQuad(record->current - 1, column, row));
            animatedTiles.push_back(t);
        }
    }
}

void TileLayer::update() {
    if (!quads) return;
    if (animationsDirty) {
        buildAnimationTable();
        buildAnimatedQuads();
        animationsDirty = false;
    }
    for (size_t i = 0; i < animatedQuads.size(); ++i) {
        const levels::TileAnimation* record = animationTable[size_t(animatedTiles[i])];
        if (record && record->current > 0) setTexCoords(animatedQuads[i], record->current - 1);
    }
    // Quads of cells that stopped animating since the last rebuild must not linger.
    if (quads->quads.size() > size_t(staticQuadCount)) quads->quads.resize(size_t(staticQuadCount));
    // Writes the animated quads from index staticQuadCount on, so the buffer holds the static
    // quads and then the animated ones for the single upload.
    quads->setQuads(animatedQuads, u32(staticQuadCount));
    quads->update();
}

void TileLayer::render() {
    if (visible && quads) quads->render();
}

void TileLayer::renderSecondPass() {
    if (visible && overlayQuads) overlayQuads->render();
}

bool TileLayer::secondPassMayShow() const { return visible && overlayQuads && overlayQuads->mayReachViewport(); }

bool TileLayer::secondPassRects(s32 margin, std::vector<platform::gfx::Rect>& out) const {
    // True with nothing added when the overlay would draw nothing, since then no rectangle can be
    // touched.
    return !visible || !overlayQuads || overlayQuads->screenRects(margin, out);
}

void TileLayer::buildOverlayQuads() {
    overlayQuads.reset();
    // Reset first so that a reload under other rules leaves no overlay behind.
    if (g_visualEffectsLevel != OVERLAY_EFFECTS_LEVEL || !data) return;
    // The sewer and bubble worlds have no overlay; other worlds than the
    // forest and the castle have an empty one.
    if (g_world == WORLD_SEWER || g_world == WORLD_BUBBLE) return;
    overlayQuads = std::make_shared<QuadBuffer>(data->width * data->height, texture, 0);
    std::vector<BatchQuad> made;
    for (s32 row = 0; row < data->height; ++row) {
        for (s32 column = 0; column < data->width; ++column) {
            const u8 v = data->get(column, row);
            if (v == 0) continue;
            const s32 t = v - 1;
            if (g_world == WORLD_FOREST) {
                if (t >= FIRST_OVERLAY_TILE) made.push_back(tileQuad(t, column, row));
            } else if (g_world == WORLD_CASTLE) {
                if (t >= FIRST_OVERLAY_TILE) made.push_back(tileQuad(CASTLE_OVERLAY_TILE, column, row));
                const s32 c = t % 32, r = t / 32;
                if (c >= 9 && c <= 18 && r >= 5 && r <= 7) made.push_back(tileQuad(t, column, row));
            }
        }
    }
    if (!made.empty()) {
        overlayQuads->setQuads(made, 0);
        overlayQuads->update();
    }
}

} // namespace pibwren::gamelayers
