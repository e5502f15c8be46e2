#pragma once
// Benchmarks of the game world in play: the largest sample level of the built
// data folder (held in memory, so the disk does not count), played as the
// first standard level of the lab, read compressed as shipped, with the
// game's own services (sound on the null audio device) on the null device or,
// when asked and possible, on OpenGL (offscreen).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/SampleLevels.h"

// Starts the level in play and runs body(driver); reports a skip when the
// data folder has no sample level, the level does not start, or OpenGL was
// asked for and cannot be had; an error when the level left play during body.
template <typename Body>
void playLargestSampleLevel(benchmark::State& state, Body body, bool opengl = false) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::string largest = qx::test::loadDataFolder(*files, QX_BINARY_DIR "/data");
    if (largest.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    pibwren::utils::releaseConfigHive();
    {
        if (opengl)
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        pibwren::game::HeadlessDriver driver(880, 660, pibwren::game::HeadlessDriver::SEED, opengl);
        if (opengl && !driver.usesOpenGL()) {
            state.SkipWithError("no OpenGL device here");
            return;
        }
        if (!driver.start(qx::test::placeAsFirstLabLevel(*files, largest))) {
            state.SkipWithError("the sample level does not start");
            return;
        }
        driver.world->setState(pibwren::game::GameWorld::STATE_PLAY);
        body(driver);
        state.counters["frames_in_play"] = double(driver.framesRun);
        if (!driver.inGame || driver.world->state != pibwren::game::GameWorld::STATE_PLAY)
            state.SkipWithError(("the level left play (world state " + std::to_string(driver.world->state) + ")").c_str());
    }
    pibwren::utils::releaseConfigHive();
}
