// Rewind save points of the largest sample level in play: writing one and
// restoring it, and the memory that 30 minutes of autosaves would take.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/SampleLevelPlay.h"

namespace {

void BM_RewindSavePointWriteAndRestore(benchmark::State& state) {
    playLargestSampleLevel(state, [&](pibwren::game::HeadlessDriver& driver) {
        pibwren::game::GameWorld& world = *driver.world;
        driver.step(10);
        auto point = std::make_shared<pibwren::progress::SavePoint>();
        world.saveState(point); // sizes the buffer as autosaves do
        for (auto _ : state) {
            world.saveState(point);
            world.loadState(point);
        }
        // One autosave per timeout, at most the kept number of slots.
        auto hive = pibwren::utils::getConfigHive();
        const f32 timeout = std::max(hive->getReal("pib.game.rewind_mode.autosave_timeout"), 1.0f / 60.0f);
        const double saves = 30.0 * 60.0 / timeout;
        const double kept = std::min(saves, double(hive->getInteger("pib.game.rewind_mode.max_saveslots")));
        state.counters["save_point_bytes"] = double(point->size());
        state.counters["memory_30min_kept_MB"] = kept * double(point->memoryUsed()) / 1e6;
        state.counters["memory_30min_all_MB"] = saves * double(point->memoryUsed()) / 1e6;
    });
}
BENCHMARK(BM_RewindSavePointWriteAndRestore)->Unit(benchmark::kMicrosecond);

} // namespace
