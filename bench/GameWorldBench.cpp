// One frame of the game world: update and render of the largest sample level
// in play on the null device, without audio, with its tile sets, scenery and
// settings from the built data folder (held in memory, so the disk does not
// count) and the camera kept moving after Pib.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/SampleLevels.h"

namespace {

void BM_GameWorldFrame(benchmark::State& state) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::string largest = qx::test::loadDataFolder(*files, QX_BINARY_DIR "/data");
    if (largest.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    pibwren::utils::releaseConfigHive();

    {
        // Played as the first standard level of the lab, read compressed as shipped.
        pibwren::game::HeadlessDriver driver;
        const pibwren::levels::LevelID id = qx::test::placeAsFirstLabLevel(*files, largest);
        if (!driver.start(id)) {
            state.SkipWithError("the sample level does not start");
            return;
        }
        driver.world->setState(pibwren::game::GameWorld::STATE_PLAY);
        s32 frame = 0;
        for (auto _ : state) {
            driver.world->hero->x = (frame++ % 20) * 32; // keep the camera moving
            driver.step(1);
        }
        state.counters["draws"] = double(driver.device().draws().size());
    }
    pibwren::utils::releaseConfigHive();
}
BENCHMARK(BM_GameWorldFrame);

} // namespace
