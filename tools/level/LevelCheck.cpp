#include "tools/level/LevelCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/progress/ProgressStore.h"
#include "tools/level/LevelPaths.h"

namespace tools::level {

namespace {

using namespace pibwren::levels;

constexpr u8 KIND_EGG = 0, KIND_HERO = 1, KIND_MONSTER = 3, KIND_FIXTURE = 5;
constexpr u8 ITEM_BRIDGEBUILDER = 3;

// The bar item an item code fills (as the game keys its bar).
s32 itemKey(u8 code) {
    static constexpr s32 keys[] = {0, 8, 7, 4, 0, 1, 2, 3, 5, 6, 9};
    return code >= 1 && code <= 10 ? keys[code] : 0;
}

// The six items of a world's bar.
std::array<s32, 6> barItems(s32 world) {
    static constexpr s32 third[] = {7, 7, 8, 9, 6, 7};
    return {4, 5, third[world >= 1 && world <= 5 ? world : 0], 3, 2, world == 5 ? 10 : 1};
}

// The ground layer of a four-layer level (the game reads the floor under
// Pib's feet there) and the least tile byte that the bubble world draws as a
// refill pad.
constexpr size_t GROUND_LAYER = 2;
constexpr u8 REFILL_PAD_TILE = 250;

// The second ground layer, where the forest's waterfalls are read, and their
// two tile bytes (the left and right halves of a fall's bottom row).
constexpr size_t FALLS_LAYER = 3;
constexpr u8 FALLS_LEFT_TILE = 248, FALLS_RIGHT_TILE = 249;

// The front layer's decoration (a small sprig in every world's tile set),
// drawn standing on the bottom of its cell.
constexpr u8 FRONT_DECORATION_TILE = 65;

// A castle candle: its flame (drawn into the screen effect's mask, where the
// picture wavers) in the second ground layer, over its holder and candle,
// the flame's byte less 96, in the ground layer.
constexpr size_t CANDLE_FLAME_LAYER = 3, CANDLE_HOLDER_LAYER = 2;
constexpr u8 CANDLE_HOLDER_OFFSET = 96;
bool isCandleFlame(u8 v) { return (v >= 170 && v <= 179) || (v >= 202 && v <= 211) || (v >= 234 && v <= 243); }

// The tile bytes each world's tile set draws as a floor top (the band or
// cap Pib stands on), after the world's decoration has rewritten them, and
// the world whose decoration the set's levels take. Every other tile of a
// set is fill, back wall, growth or a piece in the air.
struct FloorTops {
    const char* tileset;
    s32 world;
    std::vector<std::pair<u8, u8>> ranges; // first and last byte of each run
};

const std::vector<FloorTops>& floorTops() {
    static const std::vector<FloorTops> sets = [] {
        // Grass (or snow) tops: run middles, ends, plain, roots, fungi, stones, two-cell features.
        const std::vector<std::pair<u8, u8>> forest = {{5, 7}, {17, 17}, {32, 32}, {109, 116}, {193, 212}};
        return std::vector<FloorTops>{
            {"forestfalls/tileset.png", 1, forest},
            {"forestfalls/tileset_snow.png", 1, forest},
            {"creepycastle/tileset.png", 2, {{17, 17}, {29, 30}}},                       // coping stones
            {"slimysewer/tileset.png", 3, {{5, 11}, {17, 17}, {36, 38}, {188, 191}}},   // curbs, ledges
            {"bubblebarrage/tileset.png", 4, {{2, 3}, {5, 6}, {10, 10}, {17, 17}}},     // sand
            {"testlab/tileset.png", 5, {{17, 17}}},                                      // the white cap
        };
    }();
    return sets;
}

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

const FloorTops* floorTopsOf(const std::u16string& tileset) {
    for (const FloorTops& set : floorTops())
        if (narrow(tileset) == set.tileset)
            return &set;
    return nullptr;
}

struct Checker {
    const LevelFile& level;
    const LevelID& id;
    const pibwren::progress::ProgressStore& store;
    CheckProblem& problem;

    bool fail(s32 x, s32 y, std::string what) {
        problem = {x, y, std::move(what)};
        return false;
    }
    bool inside(s32 x, s32 y) const { return x >= 0 && y >= 0 && x < level.width && y < level.height; }
    u8 terrain(s32 x, s32 y) const { return level.attributes[size_t(y) * level.width + x] & ATTR_TERRAIN_MASK; }
    // A switch brick fills its cell and the one under it.
    static bool brickAt(const std::vector<const Object*>& bricks, s32 x, s32 y) {
        return std::any_of(bricks.begin(), bricks.end(),
                           [&](const Object* o) { return o->x == x && (o->y == y || o->y + 1 == y); });
    }

    bool run() {
        const bool test = id.levelType == LEVEL_TEST, cut = id.levelType == LEVEL_CUTSCENE;
        if (level.width == 0 || level.height == 0)
            return fail(-1, -1, "the level has no cells (size 1 to 255 each way)");
        if (level.objects.size() > 255 || level.items.size() > 255)
            return fail(-1, -1, "more than 255 objects or items");
        if (level.attributes.size() != size_t(level.width) * level.height)
            return fail(-1, -1, "no attribute grid of the level's size");
        if (level.layers.size() != 4)
            return fail(-1, -1, std::to_string(level.layers.size()) + " tile layers; a level has four");
        for (const TileLayer& layer : level.layers)
            if (layer.tiles.size() != level.attributes.size() || layer.tileset.empty())
                return fail(-1, -1, "a tile layer without a tileset or of another size");
        if (!test && id.levelType == LEVEL_BONUS && id.levelNumber > store.getBonusLevelCount(id.world))
            return fail(-1, -1, "world " + std::to_string(id.world) + " has only " +
                                    std::to_string(store.getBonusLevelCount(id.world)) + " bonus levels");

        // Objects: every one inside the grid; the last hero start counts.
        const Object* hero = nullptr;
        std::vector<const Object*> eggs, bricks, spots;
        for (const Object& o : level.objects) {
            if (!inside(o.x, o.y))
                return fail(o.x, o.y, "an object outside the level");
            const u8 kind = o.code & 7;
            if (kind == KIND_HERO)
                hero = &o;
            else if (kind == KIND_EGG)
                eggs.push_back(&o);
            else if (kind == KIND_FIXTURE && (o.code >> 5) == 0)
                bricks.push_back(&o);
            else if (kind == KIND_FIXTURE && (o.code >> 5) == 2)
                spots.push_back(&o);
        }
        if (!hero)
            return fail(-1, -1, "no hero start");
        if (!inside(hero->x + 1, hero->y + 1))
            return fail(hero->x, hero->y, "the hero start leaves no room for Pib's 2 x 2 cells");
        for (s32 dy = 0; dy < 2; ++dy)
            for (s32 dx = 0; dx < 2; ++dx)
                if (terrain(hero->x + dx, hero->y + dy) == ATTR_SOLID || terrain(hero->x + dx, hero->y + dy) == ATTR_HAZARD)
                    return fail(hero->x + dx, hero->y + dy, "the hero starts in rock or a hazard");
        if (eggs.empty() && !cut)
            return fail(-1, -1, "no egg");
        for (const Object* egg : eggs)
            if (!inside(egg->x + 1, egg->y + 1))
                return fail(egg->x, egg->y, "an egg's 2 x 2 cells leave the level");

        // Reachable in principle: an open way of cells (open or ladder, or a
        // switch brick that may open) from the hero to one of the egg's cells.
        std::vector<u8> passable(level.attributes.size()), reached(level.attributes.size());
        for (s32 y = 0; y < level.height; ++y)
            for (s32 x = 0; x < level.width; ++x)
                passable[size_t(y) * level.width + x] = terrain(x, y) == ATTR_OPEN || terrain(x, y) == ATTR_LADDER;
        for (const Object* brick : bricks)
            passable[size_t(brick->y) * level.width + brick->x] = 1;
        std::vector<std::pair<s32, s32>> todo = {{hero->x, hero->y}};
        reached[size_t(hero->y) * level.width + hero->x] = 1;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            for (const auto& [dx, dy] : std::array<std::pair<s32, s32>, 4>{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
                const s32 nx = x + dx, ny = y + dy;
                const size_t at = size_t(ny) * level.width + nx;
                if (inside(nx, ny) && passable[at] && !reached[at]) {
                    reached[at] = 1;
                    todo.emplace_back(nx, ny);
                }
            }
        }
        for (const Object* egg : eggs) {
            bool any = false;
            for (s32 dy = 0; dy < 2; ++dy)
                for (s32 dx = 0; dx < 2; ++dx)
                    any = any || reached[size_t(egg->y + dy) * level.width + egg->x + dx];
            if (!any)
                return fail(egg->x, egg->y, "no way from the hero start reaches this egg");
        }
        if (!frontDecoration(bricks, cut ? spots : std::vector<const Object*>{}) || !groundTiles(bricks) ||
            !topsUnderRock(test, bricks) || !waterfalls(test) || (id.world == 2 && !test && !candles()))
            return false;
        if (test)
            return true;

        // Items: the bar shows the world's six; an item of another world is lost.
        for (const Item& item : level.items) {
            if (item.code == 0)
                continue;
            if (cut)
                return fail(-1, -1, "a cut-scene has no item bar, yet the level gives items");
            const auto bar = barItems(id.world);
            if (std::find(bar.begin(), bar.end(), itemKey(item.code)) == bar.end() || item.code > 10) {
                const char* name = itemName(item.code);
                return fail(-1, -1, std::string("item ") + (*name ? name : std::to_string(item.code).c_str()) +
                                        " is not in world " + std::to_string(id.world) + "'s item bar");
            }
        }

        // Trigger spots, by what the level is.
        const bool tunnel = id.world == 1 && id.levelType == LEVEL_STANDARD && id.levelNumber == 19;
        const bool beam = (id.world == 5 && id.levelType == LEVEL_BONUS && id.levelNumber == 2) ||
                          id == LevelID::hiddenLevel();
        const bool sun = store.hasSunSpot(id), snow = store.hasSnowSpot(id);
        // World 4 refills the bubble at spots of any value.
        const bool refills = id.world == 4 && !cut;
        bool seen[4] = {};
        for (const Object* spot : spots) {
            const s32 value = spot->spotValue();
            seen[value / 5 - 1] = true;
            const std::string at = "a trigger spot of value " + std::to_string(value);
            if (cut) {
                if (value == 20)
                    return fail(spot->x, spot->y, at + " does nothing in a cut-scene (5 ends it, 10 collapses "
                                                       "floors, 15 splashes water)");
            } else if (beam || refills) {
            } else if (value == 10 && !sun) {
                return fail(spot->x, spot->y, "a sun spot (value 10) in " + describeLevel(id) + ", which has none");
            } else if (value == 15 && !snow) {
                return fail(spot->x, spot->y, "a snow spot (value 15) in " + describeLevel(id) + ", which has none");
            } else if (value == 5 && !tunnel) {
                return fail(spot->x, spot->y, at + " does nothing in " + describeLevel(id));
            } else if (value == 20) {
                return fail(spot->x, spot->y, at + " does nothing in " + describeLevel(id));
            }
        }
        const std::string name = describeLevel(id);
        if (cut && !seen[0])
            return fail(-1, -1, "no trigger spot of value 5, which ends the cut-scene");
        if (tunnel && !seen[0])
            return fail(-1, -1, "no tunnel spot (value 5) in the tunnel level");
        if (sun && !seen[1])
            return fail(-1, -1, "no sun spot (value 10), which " + name + " has");
        if (snow && !seen[2])
            return fail(-1, -1, "no snow spot (value 15), which " + name + " has");
        if (beam && spots.empty())
            return fail(-1, -1, "no trigger spot in a beam level");
        if (id.world == 4)
            return refillPads(refills ? spots : std::vector<const Object*>{});
        return true;
    }

    // The front decoration stands on a floor: its own cell open, the cell under
    // it solid ground or a switch brick. In a cut-scene a collapse clears only
    // the cells of the value-10 spots, so one standing on a collapsing floor
    // needs such a spot of its own, or it stays hanging in the air.
    bool frontDecoration(const std::vector<const Object*>& bricks, const std::vector<const Object*>& cutSpots) {
        auto collapsesAt = [&](s32 x, s32 y) {
            return std::any_of(cutSpots.begin(), cutSpots.end(), [&](const Object* o) {
                return o->x == x && o->y == y && o->spotValue() == 10;
            });
        };
        static const char* const terrainNames[] = {"an open cell", "rock", "a ladder", "a hazard"};
        const std::string what = "the front decoration (tile " + std::to_string(FRONT_DECORATION_TILE) +
                                 " in the last tile layer) ";
        const std::vector<u8>& front = level.layers.back().tiles;
        for (s32 y = 0; y < level.height; ++y)
            for (s32 x = 0; x < level.width; ++x) {
                if (front[size_t(y) * level.width + x] != FRONT_DECORATION_TILE)
                    continue;
                if (brickAt(bricks, x, y))
                    return fail(x, y, what + "lies inside a switch brick; it goes in an open cell on top of a floor");
                if (terrain(x, y) != ATTR_OPEN)
                    return fail(x, y, what + "lies in " + terrainNames[terrain(x, y)] +
                                          "; it goes in an open cell on top of a floor");
                if (!inside(x, y + 1))
                    return fail(x, y, what + "stands on the level's bottom edge, with no ground under it");
                if (terrain(x, y + 1) != ATTR_SOLID && !brickAt(bricks, x, y + 1))
                    return fail(x, y, what + "hangs over " + terrainNames[terrain(x, y + 1)] +
                                          "; it stands on solid ground or a switch brick");
                if (collapsesAt(x, y + 1) && !collapsesAt(x, y))
                    return fail(x, y, what + "stands on a collapsing floor without a value-10 spot of its own, "
                                             "so it would hang in the air after the collapse");
            }
        return true;
    }

    // Every floor top holds a tile in the ground layer: the game reads the
    // byte under Pib's feet there for his footsteps and his landing and run
    // dust, and the decoration grows its tufts and slime over it. A floor top
    // is a solid cell under an open cell or a ladder; the game reads the cells
    // above the level as open, so a solid cell in the top row is one too. The
    // cells a switch brick fills are none: the brick draws its own top and
    // moves away, and a ground tile would show in front of it. A collapsing
    // floor keeps its tile (the collapse clears every layer of its cell).
    bool groundTiles(const std::vector<const Object*>& bricks) {
        const std::vector<u8>& ground = level.layers[GROUND_LAYER].tiles;
        for (s32 y = 0; y < level.height; ++y)
            for (s32 x = 0; x < level.width; ++x) {
                if (terrain(x, y) != ATTR_SOLID || ground[size_t(y) * level.width + x] != 0 || brickAt(bricks, x, y))
                    continue;
                const u8 above = y > 0 ? terrain(x, y - 1) : u8(ATTR_OPEN);
                if (above == ATTR_OPEN || above == ATTR_LADDER)
                    return fail(x, y, "a floor top without a tile in tile layer " + std::to_string(GROUND_LAYER) +
                                          ", the ground layer the game reads under Pib's feet");
            }
        return true;
    }

    // A floor top's tile is drawn with the band Pib stands on, so one with
    // rock right above it reads as a ledge inside the wall. The check looks at
    // what the game draws: each layer as the world's decoration leaves it
    // (a variant of a fill byte must be fill as well). A switch brick's cells
    // above are no rock: the brick moves away and the top is a floor then. A
    // test level takes the decoration of its first layer's tile set.
    bool topsUnderRock(bool test, const std::vector<const Object*>& bricks) {
        std::vector<TileLayerDataPtr> layers;
        for (const TileLayer& layer : level.layers) {
            auto data = std::make_shared<TileLayerData>();
            data->data = layer.tiles;
            data->size = s32(layer.tiles.size());
            data->tileset = narrow(layer.tileset);
            data->width = level.width;
            data->height = level.height;
            layers.push_back(data);
        }
        const FloorTops* first = floorTopsOf(level.layers.front().tileset);
        const s32 world = test ? (first ? first->world : 0) : id.world;
        qx::math::Random random;
        random.setSeed(pibwren::gamelayers::DECORATION_SEED);
        pibwren::gamelayers::decorateTiles(layers, world, random);
        for (size_t l = 0; l < layers.size(); ++l) {
            const FloorTops* tops = floorTopsOf(level.layers[l].tileset);
            if (!tops)
                continue;
            for (s32 y = 1; y < level.height; ++y)
                for (s32 x = 0; x < level.width; ++x) {
                    const u8 v = layers[l]->data[size_t(y) * level.width + x];
                    const bool top = std::any_of(tops->ranges.begin(), tops->ranges.end(),
                                                 [&](const auto& r) { return v >= r.first && v <= r.second; });
                    if (!top || terrain(x, y - 1) != ATTR_SOLID || brickAt(bricks, x, y - 1))
                        continue;
                    const u8 source = level.layers[l].tiles[size_t(y) * level.width + x];
                    return fail(x, y, "tile " + std::to_string(source) + " in tile layer " + std::to_string(l) +
                                          (source != v ? " (drawn as tile " + std::to_string(v) + ")" : "") +
                                          " is a floor top, with rock right above it: it reads as a ledge "
                                          "inside the wall; give the wall its fill there");
                }
        }
        return true;
    }

    // A castle candle is two tiles of one cell: the flame in layer 3 and,
    // right under it in layer 2, its holder and candle, which stay still
    // while the flame wavers. Neither stands alone, nor a flame elsewhere.
    bool candles() {
        const std::vector<u8>& flames = level.layers[CANDLE_FLAME_LAYER].tiles;
        const std::vector<u8>& holders = level.layers[CANDLE_HOLDER_LAYER].tiles;
        for (size_t layer = 0; layer < level.layers.size(); ++layer)
            for (size_t at = 0; at < flames.size(); ++at) {
                const u8 v = level.layers[layer].tiles[at];
                const s32 x = s32(at % level.width), y = s32(at / level.width);
                if (isCandleFlame(v) && layer != CANDLE_FLAME_LAYER)
                    return fail(x, y, "a candle's flame (tile " + std::to_string(v) + ") in tile layer " +
                                          std::to_string(layer) + "; flames go in tile layer 3");
                if (layer == CANDLE_FLAME_LAYER && isCandleFlame(v) && holders[at] != v - CANDLE_HOLDER_OFFSET)
                    return fail(x, y, "a candle's flame (tile " + std::to_string(v) + ") without its holder, tile " +
                                          std::to_string(v - CANDLE_HOLDER_OFFSET) + " in tile layer 2 under it");
                if (layer == CANDLE_HOLDER_LAYER && isCandleFlame(u8(v + CANDLE_HOLDER_OFFSET)) &&
                    flames[at] != v + CANDLE_HOLDER_OFFSET)
                    return fail(x, y, "a candle's holder (tile " + std::to_string(v) + ") without its flame, tile " +
                                          std::to_string(v + CANDLE_HOLDER_OFFSET) + " in tile layer 3 over it");
            }
        return true;
    }

    // Waterfalls are the forest's: only in world 1 does the game look for
    // tiles 248 and 249, and only in the second ground layer, for Pib's
    // spray and muted steps and a monster's splash. Anywhere else they would
    // be painted water nothing answers. A test level may be played as world 1
    // (--testworld 1), so it may hold them in that layer too.
    bool waterfalls(bool test) {
        const bool forest = test || id.world == 1;
        for (size_t layer = 0; layer < level.layers.size(); ++layer) {
            if (forest && layer == FALLS_LAYER)
                continue;
            const std::vector<u8>& tiles = level.layers[layer].tiles;
            for (size_t at = 0; at < tiles.size(); ++at) {
                if (tiles[at] != FALLS_LEFT_TILE && tiles[at] != FALLS_RIGHT_TILE)
                    continue;
                const std::string what = "a waterfall (tile " + std::to_string(tiles[at]) + ") ";
                const std::string where = "in tile layer " + std::to_string(FALLS_LAYER);
                return fail(s32(at % level.width), s32(at / level.width),
                            forest ? what + "in tile layer " + std::to_string(layer) + "; waterfalls go " + where
                                   : what + "in world " + std::to_string(id.world) +
                                         "; only Forest Falls (world 1) has waterfalls, " + where);
            }
        }
        return true;
    }

    // The bubble world shows a refill pad (and its rising bubbles) wherever the
    // ground layer holds a tile byte above 249, so each refill spot's pad sits
    // in the cell under the spot, on the floor Pib stands on, and no pad
    // stands anywhere else.
    bool refillPads(const std::vector<const Object*>& spots) {
        const std::vector<u8>& ground = level.layers[GROUND_LAYER].tiles;
        std::vector<u8> pad(ground.size());
        for (const Object* spot : spots) {
            if (!inside(spot->x, spot->y + 1))
                return fail(spot->x, spot->y, "a refill spot on the level's last row leaves no cell for its pad");
            const size_t at = size_t(spot->y + 1) * level.width + spot->x;
            if (ground[at] < REFILL_PAD_TILE)
                return fail(spot->x, spot->y + 1,
                            "the refill spot above has no pad: tile layer 2 needs tile " +
                                std::to_string(REFILL_PAD_TILE) + " here, or the player cannot see the spot");
            pad[at] = 1;
        }
        for (size_t at = 0; at < ground.size(); ++at)
            if (ground[at] >= REFILL_PAD_TILE && !pad[at])
                return fail(s32(at % level.width), s32(at / level.width),
                            "a refill pad (tile above 249 in tile layer 2) without a refill spot above it");
        return true;
    }
};

} // namespace

bool checkLevel(const LevelFile& level, const LevelID& id, const pibwren::progress::ProgressStore& store,
                CheckProblem& problem) {
    return Checker{level, id, store, problem}.run();
}

static std::vector<CheckProblem> bridgeWarnings(const LevelFile& level) {
    std::vector<CheckProblem> out;
    const bool bridges = std::any_of(level.items.begin(), level.items.end(),
                                     [](const Item& item) { return item.code == ITEM_BRIDGEBUILDER && item.count > 0; });
    if (!bridges || level.attributes.size() != size_t(level.width) * level.height)
        return out;
    auto terrain = [&](s32 x, s32 y) {
        return x < 0 || y < 0 || x >= level.width || y >= level.height
                   ? -1
                   : s32(level.attributes[size_t(y) * level.width + x] & ATTR_TERRAIN_MASK);
    };
    // A bridge fills open cells one and two out from a floor cell with room for Pib above it.
    auto bridgeable = [&](s32 x, s32 y) {
        if (terrain(x, y) != ATTR_OPEN)
            return false;
        for (const s32 side : {-1, 1})
            for (s32 out = 1; out <= 2; ++out) {
                const s32 edge = x - side * out;
                if (terrain(edge, y) == ATTR_SOLID && terrain(edge, y - 1) == ATTR_OPEN &&
                    terrain(edge, y - 2) == ATTR_OPEN)
                    return true;
                if (terrain(edge, y) != ATTR_OPEN)
                    break;
            }
        return false;
    };
    for (const Object& o : level.objects) {
        if ((o.code & 7) != KIND_MONSTER)
            continue;
        bool hit = false;
        for (s32 dy = 0; dy < 2 && !hit; ++dy)
            for (s32 dx = 0; dx < 2 && !hit; ++dx)
                if (bridgeable(o.x + dx, o.y + dy)) {
                    out.push_back({o.x + dx, o.y + dy,
                                   "a monster stands where a bridge can be built; the bridge would bury it "
                                   "(a pit one row deeper keeps it under the bridge)"});
                    hit = true;
                }
    }
    return out;
}

static std::vector<CheckProblem> edgeWarnings(const LevelFile& level) {
    std::vector<CheckProblem> out;
    const s32 w = level.width, h = level.height;
    if (w < 2 || h < 2 || level.attributes.size() != size_t(w) * h)
        return out;
    auto terrain = [&](s32 x, s32 y) { return s32(level.attributes[size_t(y) * w + x] & ATTR_TERRAIN_MASK); };
    // Where a monster's 2 x 2 body can be: no solid cell in it. It dies in a
    // hazard, so a body touching one goes no further.
    auto bodyHas = [&](s32 x, s32 y, s32 type) {
        for (s32 dy = 0; dy < 2; ++dy)
            for (s32 dx = 0; dx < 2; ++dx)
                if (terrain(x + dx, y + dy) == type)
                    return true;
        return false;
    };
    std::vector<u8> seen(size_t(w) * h, 0);
    std::vector<std::pair<s32, s32>> todo;
    for (const Object& o : level.objects)
        if ((o.code & 7) == KIND_MONSTER && s32(o.x) + 1 < w && s32(o.y) + 1 < h)
            todo.push_back({o.x, o.y});
    // The first cell found at each edge, reported left, right, bottom.
    std::optional<CheckProblem> left, right, bottom;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (seen[size_t(y) * w + x] || bodyHas(x, y, ATTR_SOLID))
            continue;
        seen[size_t(y) * w + x] = 1;
        if (bodyHas(x, y, ATTR_HAZARD))
            continue;
        // Outside the grid reads as open ground to a monster: it walks or
        // falls out of the level there.
        if (y + 2 >= h) {
            if (!bottom)
                bottom = CheckProblem{x, y + 1, "a monster can fall out of the level here (close the bottom edge)"};
            continue;
        }
        if (terrain(x, y + 2) != ATTR_SOLID && terrain(x + 1, y + 2) != ATTR_SOLID) {
            todo.push_back({x, y + 1});
            continue;
        }
        if (x == 0) {
            if (!left)
                left = CheckProblem{x, y, "a monster can walk out of the level here (wall the left edge)"};
        } else {
            todo.push_back({x - 1, y});
        }
        if (x + 2 >= w) {
            if (!right)
                right = CheckProblem{x + 1, y, "a monster can walk out of the level here (wall the right edge)"};
        } else {
            todo.push_back({x + 1, y});
        }
    }
    for (const std::optional<CheckProblem>& edge : {left, right, bottom})
        if (edge)
            out.push_back(*edge);
    return out;
}

std::vector<CheckProblem> levelWarnings(const LevelFile& level) {
    std::vector<CheckProblem> out = bridgeWarnings(level);
    for (CheckProblem& warning : edgeWarnings(level))
        out.push_back(std::move(warning));
    return out;
}

std::string formatProblem(const std::string& file, const CheckProblem& problem) {
    if (problem.x < 0)
        return file + ": " + problem.what;
    return file + ": cell (" + std::to_string(problem.x) + ", " + std::to_string(problem.y) + "): " + problem.what;
}

} // namespace tools::level
