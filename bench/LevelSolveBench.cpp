// The solver's time on each shipped level below data/maps (one benchmark per
// level), with the shortest solution's moves and frames and the states it
// expanded as counters. Run with the data target built.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tools/formats/ToolMain.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelSolver.h"

namespace {

namespace fs = std::filesystem;

// Skips unless the source's path gives a level ID, the file can be read and it compiles; then the
// compiled text goes into the data folder's services as that level and is solved. With
// Iterations(1) the solver runs once, and its time is the benchmark's.
void solve(benchmark::State& state, const fs::path& source, const std::string& rel) {
    pibwren::levels::LevelID id;
    std::string text, compiled, error;
    if (!tools::level::levelIdFromPath("maps/" + rel, id) || !tools::readFile(source.string(), text) ||
        !tools::level::compileLevel(text, compiled, error)) {
        state.SkipWithError("not a level the game opens");
        return;
    }
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    if (!services.loaded()) {
        state.SkipWithError("no data folder (build the data target)");
        return;
    }
    // The scenery file sits beside the source: "maps/a/b.level" gives "maps/a/b_shoebox.xml".
    fs::path scenery = source;
    scenery.replace_extension();
    services.placeLevel(id, compiled, scenery.string() + "_shoebox.xml");
    tools::level::SolveResult result;
    for (auto _ : state)
        result = tools::level::solveLevel(services, id, tools::level::SolveLimits{});
    // These counters come from the last iteration's result, here the only one.
    state.counters["moves"] = result.moves;
    state.counters["frames"] = result.frames;
    state.counters["states"] = double(result.expanded);
    // The comparison gives 1 when the solver found the level finishable, 0 otherwise.
    state.counters["finishable"] = result.answer == tools::level::SolveResult::FINISHABLE;
}

// Runs at static initialisation, so every level is registered before the benchmark runner starts.
// The error code keeps a missing folder from throwing: no levels are registered then. The levels
// are read from the source folder, while solve reads the game data from the built folder.
const bool registered = [] {
    const fs::path maps = fs::path(QX_SOURCE_DIR) / "data" / "maps";
    std::vector<std::string> levels;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(maps, ec))
        if (entry.path().extension() == ".level")
            levels.push_back(fs::relative(entry.path(), maps).generic_string());
    // Sorted, since directory order is unspecified, so the benchmarks keep one order from run to
    // run.
    std::sort(levels.begin(), levels.end());
    // Each is named by its path below maps, as "LevelSolve/lab/one.level"; the lambda keeps copies
    // of rel and maps, since it runs after this loop ends.
    for (const std::string& rel : levels)
        benchmark::RegisterBenchmark(("LevelSolve/" + rel).c_str(),
                                     [rel, maps](benchmark::State& state) { solve(state, maps / rel, rel); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace
