/*
 * Rewrites tile values across a level's tile layers with one rule set per world, drawing from a
 * random generator so placements vary. A Decorator scans every layer row by row and column by
 * column, changing cells in place, so a rule can read a neighbour already rewritten earlier in the
 * same pass. The two-argument entry point seeds the shared static generator with DECORATION_SEED,
 * so the same layers always decorate alike, then reseeds it for the rest of the game.
 */
#include "pibwren/gamelayers/TileDecoration.h"

#include "qx/system/Timer.h"

#include <algorithm>
#include <initializer_list>

namespace pibwren::gamelayers {

namespace {

using levels::TileLayerData;
using levels::TileLayerDataPtr;

// One layer's grid with bounds-checked access; cells outside read 0 and
// ignore writes.
struct Grid {
    // Not owned; a null layer reads as a 0 × 0 grid.
    TileLayerData* layer;

    bool inside(s32 c, s32 r) const {
        // The data size test also covers a layer whose data is shorter than width × height.
        return layer && c >= 0 && r >= 0 && c < layer->width && r < layer->height &&
               size_t(r) * size_t(layer->width) + size_t(c) < layer->data.size();
    }
    u8 get(s32 c, s32 r) const { return inside(c, r) ? layer->data[size_t(r) * size_t(layer->width) + size_t(c)] : 0; }
    void set(s32 c, s32 r, s32 v) {
        if (inside(c, r)) layer->data[size_t(r) * size_t(layer->width) + size_t(c)] = u8(v);
    }
    s32 width() const { return layer ? layer->width : 0; }
    s32 height() const { return layer ? layer->height : 0; }
};

bool isOneOf(s32 v, std::initializer_list<s32> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

class Decorator {
public:
    Decorator(std::vector<TileLayerDataPtr>& layers, qx::math::Random& random) : layers(layers), random(random) {}

    // Every call advances the generator, so the order of draws fixes the result for a given seed.
    s32 r(u32 n) { return s32(random.getNext(n)); }

    // Runs the per-cell rule over every layer, row and column in order;
    // rowStart runs before the first cell of each row.
    template <typename CellRule, typename RowStart>
    void forEachCell(CellRule cell, RowStart rowStart) {
        // A write to a cell ahead in the same row, or to the row below, is seen when the scan
        // reaches it.
        for (size_t l = 0; l < layers.size(); ++l) {
            Grid g{layers[l].get()};
            for (s32 row = 0; row < g.height(); ++row) {
                rowStart();
                for (s32 column = 0; column < g.width(); ++column) cell(s32(l), g, column, row, g.get(column, row));
            }
        }
    }

    void forest() {
        // Redrawn at the start of each row, across all layers.
        s64 b = 0;
        // Counted over all layers: the first 5 stays 5, the second becomes 32, and so on.
        s32 fives = 0;
        forEachCell(
            [&](s32 layer, Grid& g, s32 c, s32 row, u8 v) {
                // With b = 13 at column 4, m = 17 % 8 = 1, turning an 8 into 194; the next column
                // gives 195.
                const s32 m = s32((b + c) % 8);
                switch (v) {
                case 0:
                    // Rows are scanned top down, so the cell below still holds its unrewritten
                    // value here.
                    if (layer == 2 && row + 1 < g.height() && isOneOf(g.get(c, row + 1), {5, 6, 7}))
                        g.set(c, row, 117 + r(9));
                    break;
                case 2: {
                    const s32 e = r(4);
                    g.set(c, row, 109 + 2 * e);
                    // Both cells share e: e = 1 writes 111 and 112, and the rewritten right cell
                    // no longer reads 3.
                    if (c + 1 < g.width() && g.get(c + 1, row) == 3) g.set(c + 1, row, 110 + 2 * e);
                    break;
                }
                case 5: g.set(c, row, (fives++ % 2) == 0 ? 5 : 32); break;
                case 8: g.set(c, row, 193 + m); break;
                case 9: g.set(c, row, 225 + m); break;
                case 10: g.set(c, row, 209 + r(4)); break;
                case 11: g.set(c, row, 241 + r(4)); break;
                case 12: g.set(c, row, 205 + r(4)); break;
                case 13: g.set(c, row, 237 + r(4)); break;
                case 19: g.set(c, row, 201 + r(4)); break;
                case 22: g.set(c, row, 233 + r(4)); break;
                default: break;
                }
            },
            [&] { b = r(2147483647); });
    }

    void castle() {
        static const s32 pairs[12][2] = {{132, 133}, {134, 135}, {136, 137}, {163, 164}, {165, 166}, {167, 168},
                                         {195, 196}, {197, 198}, {199, 200}, {227, 228}, {229, 230}, {231, 232}};
        forEachCell(
            [&](s32 layer, Grid& g, s32 c, s32 row, u8 v) {
                if ((v == 5 || v == 7) && c > 0 && g.get(c - 1, row) == 6) {
                    // k = 0 leaves both cells; k = 3 writes 136 and 137 into the left and right
                    // cells.
                    const s32 k = r(13);
                    if (k > 0) {
                        g.set(c - 1, row, pairs[k - 1][0]);
                        g.set(c, row, pairs[k - 1][1]);
                    }
                } else if ((v == 29 || v == 30) && layer >= 2 && row > 0 && g.get(c, row - 1) == 0) {
                    g.set(c, row - 1, v == 29 ? 23 : 24);
                }
            },
            [] {});
    }

    // Puts a tile above the cell: into the same layer when free there, else
    // into the last layer (searching down) that is free at that spot. The
    // value is only made (and any random draw only taken) when written.
    template <typename Value>
    void putAbove(s32 layer, Grid& g, s32 c, s32 row, Value value) {
        // Layers 0 and 1 and the top row get nothing.
        if (layer < 2 || row == 0) return;
        if (g.get(c, row - 1) == 0) {
            g.set(c, row - 1, value());
            return;
        }
        // Walks from the last layer down to layer 0; the current layer, already found taken, fails
        // its own test.
        for (size_t l = layers.size(); l-- > 0;) {
            Grid other{layers[l].get()};
            if (other.inside(c, row - 1) && other.get(c, row - 1) == 0) {
                other.set(c, row - 1, value());
                return;
            }
        }
    }

    void sewer() {
        static const s32 bricks[4] = {10, 11, 36, 37};
        // Maps the tile above by its place in bricks to the same place in `to`: 36 above with tops
        // gives 68; -1 when the tile above is no brick.
        auto byAbove = [](u8 above, const s32 (&to)[4]) -> s32 {
            for (s32 i = 0; i < 4; ++i)
                if (above == bricks[i]) return to[i];
            return -1;
        };
        forEachCell(
            [&](s32 layer, Grid& g, s32 c, s32 row, u8 v) {
                auto fixed = [](s32 value) { return [value] { return value; }; };
                auto slime = [&] { return 23 + r(3); };
                const s32 row4 = row % 4, column4 = c % 4;
                if (v == 4 || v == 8) {
                    putAbove(layer, g, c, row, fixed(22));
                } else if (v == 5 || v == 6) {
                    putAbove(layer, g, c, row, slime);
                } else if (v == 7 || v == 9) {
                    putAbove(layer, g, c, row, fixed(26));
                } else if (isOneOf(v, {10, 11, 36, 37})) {
                    // The brick is redrawn before putAbove, and the cell below reads this new
                    // value when its row is scanned.
                    g.set(c, row, bricks[r(4)]);
                    putAbove(layer, g, c, row, slime);
                } else if (isOneOf(v, {12, 13, 68, 69}) || isOneOf(v, {14, 15, 100, 101})) {
                    if (row == 0) return;
                    static const s32 tops[4] = {12, 13, 68, 69}, bottoms[4] = {14, 15, 100, 101};
                    const s32 to = byAbove(g.get(c, row - 1), isOneOf(v, {12, 13, 68, 69}) ? tops : bottoms);
                    if (to >= 0) g.set(c, row, to);
                } else if (isOneOf(v, {59, 91, 123, 155})) {
                    // row % 4 picks one of four tiles 32 apart: row 6 gives 123.
                    g.set(c, row, 59 + 32 * row4);
                } else if ((v >= 60 && v <= 63) || (v >= 92 && v <= 95) || (v >= 124 && v <= 127) ||
                           (v >= 156 && v <= 159)) {
                    // Row 5, column 10 gives 60 + 32 + 2 = 94.
                    g.set(c, row, 60 + 32 * row4 + column4);
                } else if (isOneOf(v, {64, 96, 128, 160})) {
                    g.set(c, row, 64 + 32 * row4);
                } else if (v >= 188 && v <= 191) {
                    g.set(c, row, 188 + column4);
                }
            },
            [] {});
    }

    // A run of platform tiles 205 gets its ends and the edges above and
    // below it; see the rules in bubble().
    static void platformRun(Grid& g, s32 c, s32 row) {
        s32 n = 0;
        while (c + n < g.width() && g.get(c + n, row) == 205) ++n;
        auto put = [&](s32 column, s32 tile, s32 above, s32 below) {
            if (tile >= 0) g.set(column, row, tile);
            if (row > 0) g.set(column, row - 1, above);
            if (row + 1 < g.height()) g.set(column, row + 1, below);
        };
        // For a run of four or more only this write happens; the scan then meets the next 205 with
        // a run one shorter, until a run of three gets its tiles.
        if (c > 0) put(c - 1, 204, 172, 236);
        // The right end is only written when a column follows the run.
        const bool roomAfter = c + n < g.width();
        switch (n) {
        case 1:
            if (roomAfter) put(c + 1, 206, 174, 238);
            // A single 205 keeps its tile and only gets the edges above and below.
            put(c, -1, 173, 237);
            break;
        case 2:
            put(c, 207, 175, 239);
            put(c + 1, 208, 176, 240);
            if (roomAfter) put(c + 2, 209, 177, 241);
            break;
        case 3:
            put(c, 210, 178, 242);
            put(c + 1, 211, 179, 243);
            put(c + 2, 212, 180, 244);
            if (roomAfter) put(c + 3, 209, 177, 241);
            break;
        default: break;
        }
    }

    void bubble() {
        forEachCell(
            [&](s32, Grid& g, s32 c, s32 row, u8 v) {
                const bool oddRow = (row % 2) == 1;
                if (v == 2 || v == 3) {
                    // Turns 2 into 5 or 3 into 6 when the draw is 1.
                    if (r(2) == 1) g.set(c, row, v + 3);
                } else if (v == 4) {
                    if (oddRow) {
                        // One draw: a draw of 2 at an odd column gives 193 + 4 + 1 = 198.
                        g.set(c, row, 193 + 2 * r(5) + c % 2);
                    } else {
                        const s32 d = r(41);
                        // A second draw is taken only in the branch chosen by d.
                        g.set(c, row, d != 0 ? 161 + r(9) : 170 + r(2));
                    }
                } else if ((v >= 9 && v <= 13) || (v >= 39 && v <= 41) || v == 45 || v == 46) {
                    if (row > 0 && g.get(c, row - 1) == 0) g.set(c, row - 1, 72);
                } else if (v >= 33 && v <= 35) {
                    if (row > 0 && g.get(c, row - 1) == 0) g.set(c, row - 1, 66);
                } else if (isOneOf(v, {36, 37, 42, 43, 65, 67, 68, 69, 71, 73, 74, 75})) {
                    if (oddRow) g.set(c, row, v + 64);
                } else if (v >= 49 && v <= 52) {
                    if (oddRow) g.set(c, row, v + 32);
                } else if (v == 86) {
                    g.set(c, row, 225 + r(9));
                } else if (v >= 250) {
                    // With at least four layers, any layer's cell of 250 or more marks the same
                    // cell of layer 3 as 205; marks from layers 0 to 2 are in place before layer 3
                    // is scanned and get their run rules there.
                    if (layers.size() >= 4) {
                        Grid platforms{layers[3].get()};
                        platforms.set(c, row, 205);
                    }
                } else if (v == 205) {
                    platformRun(g, c, row);
                }
            },
            [] {});
    }

    void lab() {
        // Runs one rule over a single layer, skipping an index past the last layer.
        auto onLayer = [&](size_t index, auto rule) {
            if (index >= layers.size()) return;
            Grid g{layers[index].get()};
            for (s32 row = 0; row < g.height(); ++row)
                for (s32 c = 0; c < g.width(); ++c) rule(g, c, row, g.get(c, row));
        };
        onLayer(0, [&](Grid& g, s32 c, s32 row, u8 v) {
            if (v == 102) {
                // Drawn into a local first so the two draws come in a fixed order; inside one
                // expression their order would be unspecified. a = 1 with a second draw of 2 gives
                // 121.
                const s32 a = r(2);
                g.set(c, row, 103 + 16 * a + r(4));
            }
        });
        onLayer(1, [&](Grid& g, s32 c, s32 row, u8 v) {
            if (v == 2 || v == 49) {
                // Same order rule; for v = 2, a = 3 with a draw of 1 gives 133 + 48 + 1 = 182.
                const s32 a = r(8);
                g.set(c, row, (v == 2 ? 133 : 129) + 16 * a + r(4));
            } else if (v == 3) {
                g.set(c, row, 137 + r(4));
            } else if (v == 50) {
                g.set(c, row, 153 + r(4));
            }
        });
    }

private:
    std::vector<TileLayerDataPtr>& layers;
    qx::math::Random& random;
};

} // namespace

void decorateTiles(std::vector<TileLayerDataPtr>& layers, s32 world, qx::math::Random& random) {
    Decorator d(layers, random);
    // Worlds outside 1 to 5 leave the layers as they are.
    switch (world) {
    case 1: d.forest(); break;
    case 2: d.castle(); break;
    case 3: d.sewer(); break;
    case 4: d.bubble(); break;
    case 5: d.lab(); break;
    default: break;
    }
}

namespace {
u32 seedAfterDecoration = 0;
}

void setSeedAfterDecoration(u32 seed) { seedAfterDecoration = seed; }

void decorateTiles(std::vector<TileLayerDataPtr>& layers, s32 world) {
    qx::math::Random& random = qx::math::Random::getStatic();
    random.setSeed(DECORATION_SEED);
    decorateTiles(layers, world, random);
    // Without a set seed, the timer's microseconds truncated to 32 bits reseed the generator so
    // later draws don't repeat the fixed sequence.
    random.setSeed(seedAfterDecoration != 0 ? seedAfterDecoration : u32(u64(qx::system::Timer::getMicroseconds())));
}

} // namespace pibwren::gamelayers
