// One frame of the game world: update and render of the largest sample level
// in play, on the null device, without audio, the camera easing after Pib.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The largest compressed level below the data folder's maps; empty when none.
std::filesystem::path largestSampleLevel() {
    std::filesystem::path largest;
    std::uintmax_t largestSize = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QX_BINARY_DIR "/data/maps", ec))
        if (entry.path().extension() == ".piblevel" && entry.file_size() > largestSize) {
            largest = entry.path();
            largestSize = entry.file_size();
        }
    return largest;
}

void BM_GameWorldFrame(benchmark::State& state) {
    const std::filesystem::path path = largestSampleLevel();
    if (path.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    files->addFile("config/config.bcfg", readFile(QX_BINARY_DIR "/data/config/config.bcfg"));

    // Played as the first standard level of its world: read compressed, as shipped.
    pibwren::levels::LevelID id(5, 1, pibwren::levels::LEVEL_STANDARD, "");
    files->addFile(pibwren::levels::getLevelPath(id) + ".piblevel", readFile(path));

    pibwren::game::HeadlessDriver driver;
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
    state.counters["drawn"] = double(driver.framesDrawn);
}
BENCHMARK(BM_GameWorldFrame);

} // namespace
