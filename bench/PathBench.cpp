// Path searches: across the largest sample level (from the hero's start to
// the reachable cell whose walking path is longest) and across an open
// 255 × 255 grid, where a flying search from one corner to the other and one
// to a walled-in cell (every cell explored) are the worst cases.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/PathFinder.h"
#include "pibwren/levels/PibLevel.h"

namespace {

using pibwren::game::PathFinder;
using pibwren::levels::AttributeLayer;
using pibwren::levels::PibLevel;

// The largest compressed level below the data folder's maps, parsed; false
// when there is none.
bool loadLargestSampleLevel(PibLevel& level) {
    std::filesystem::path largest;
    std::uintmax_t largestCells = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QX_BINARY_DIR "/data/maps", ec)) {
        if (entry.path().extension() != ".piblevel")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PibLevel candidate;
        if (!candidate.parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), true))
            continue;
        const std::uintmax_t cells = static_cast<std::uintmax_t>(candidate.width) * candidate.height;
        if (cells > largestCells) {
            largestCells = cells;
            largest = entry.path();
        }
    }
    if (largest.empty())
        return false;
    std::ifstream in(largest, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return level.parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), true);
}

// Path length from (sx, sy) following the directions, 0 without a path.
s32 pathLength(PathFinder& finder, s32 x, s32 y) {
    s32 length = 0;
    for (u16 d; (d = finder.getDirection(x, y, false) & pibwren::game::PATH_DIRECTIONS) != 0 && length < 100000;
         ++length) {
        x += (d & pibwren::game::PATH_RIGHT) ? 1 : (d & pibwren::game::PATH_LEFT) ? -1 : 0;
        y += (d & pibwren::game::PATH_DOWN) ? 1 : (d & pibwren::game::PATH_UP) ? -1 : 0;
    }
    return length;
}

void BM_WalkAcrossLargestSampleLevel(benchmark::State& state) {
    PibLevel level;
    if (!loadLargestSampleLevel(level)) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    PathFinder finder(*level.getAttributeLayer());
    const s32 sx = level.heroStart.x, sy = level.heroStart.y;
    s32 bestX = -1, bestY = -1, bestLength = 0;
    for (s32 y = 0; y < level.height; ++y)
        for (s32 x = 0; x < level.width; ++x)
            if (finder.findWalkingPath(sx, sy, x, y)) {
                const s32 length = pathLength(finder, sx, sy);
                if (length > bestLength) {
                    bestLength = length;
                    bestX = x;
                    bestY = y;
                }
            }
    if (bestLength == 0) {
        state.SkipWithError("no walking path from the hero's start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findWalkingPath(sx, sy, bestX, bestY));
    state.counters["steps"] = bestLength;
}
BENCHMARK(BM_WalkAcrossLargestSampleLevel)->Unit(benchmark::kMicrosecond);

AttributeLayer openGrid(s32 size) {
    AttributeLayer layer;
    layer.width = layer.height = size;
    layer.size = size * size;
    layer.data.assign(static_cast<size_t>(layer.size), 0);
    return layer;
}

void BM_FlyCornerToCornerOpen255(benchmark::State& state) {
    AttributeLayer layer = openGrid(255);
    PathFinder finder(layer);
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findFlyingPath(0, 0, 253, 253));
}
BENCHMARK(BM_FlyCornerToCornerOpen255)->Unit(benchmark::kMicrosecond);

void BM_FlyToWalledInCellOpen255(benchmark::State& state) {
    AttributeLayer layer = openGrid(255);
    // A solid ring around the 2 × 2 block at (200, 200): unreachable, so the
    // search explores the whole grid.
    for (s32 i = 199; i <= 202; ++i) {
        layer.data[199 * 255 + i] = layer.data[202 * 255 + i] = 1;
        layer.data[i * 255 + 199] = layer.data[i * 255 + 202] = 1;
    }
    PathFinder finder(layer);
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findFlyingPath(0, 0, 200, 200));
}
BENCHMARK(BM_FlyToWalledInCellOpen255)->Unit(benchmark::kMicrosecond);

} // namespace
