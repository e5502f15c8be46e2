// Rewind save points of the largest sample level in play: writing one and
// restoring it, and the memory that 30 minutes of autosaves would take.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/SampleLevels.h"

namespace {

void BM_RewindSavePointWriteAndRestore(benchmark::State& state) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::string largest = qx::test::loadDataFolder(*files, QX_BINARY_DIR "/data");
    if (largest.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    pibwren::utils::releaseConfigHive();
    {
        pibwren::game::HeadlessDriver driver;
        if (!driver.start(qx::test::placeAsFirstLabLevel(*files, largest))) {
            state.SkipWithError("the sample level does not start");
            return;
        }
        pibwren::game::GameWorld& world = *driver.world;
        world.setState(pibwren::game::GameWorld::STATE_PLAY);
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
    }
    pibwren::utils::releaseConfigHive();
}
BENCHMARK(BM_RewindSavePointWriteAndRestore)->Unit(benchmark::kMicrosecond);

} // namespace
