#pragma once
// Benchmarks of the game world in play: the largest sample level of the built
// data folder (held in memory, so the disk does not count), played as the
// first standard level of the lab, read compressed as shipped, on the null
// device without audio.
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/SampleLevels.h"

// Starts the level in play and runs body(driver); reports a skip when the
// data folder has no sample level or the level does not start.
template <typename Body>
void playLargestSampleLevel(benchmark::State& state, Body body) {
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
        driver.world->setState(pibwren::game::GameWorld::STATE_PLAY);
        body(driver);
    }
    pibwren::utils::releaseConfigHive();
}
