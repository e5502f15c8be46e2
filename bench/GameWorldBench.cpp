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

namespace {

void BM_GameWorldFrame(benchmark::State& state) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::filesystem::path data = QX_BINARY_DIR "/data";
    std::error_code ec;
    std::string largest;
    s32 largestCells = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ec)) {
        if (!entry.is_regular_file())
            continue;
        const std::string rel = std::filesystem::relative(entry.path(), data).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        files->addFile(rel, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        pibwren::levels::PibLevel candidate;
        if (rel.rfind("maps/", 0) == 0 && entry.path().extension() == ".piblevel" && candidate.load(rel, true) &&
            candidate.width * candidate.height > largestCells) {
            largestCells = candidate.width * candidate.height;
            largest = rel.substr(0, rel.size() - std::string(".piblevel").size());
        }
    }
    if (largest.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    pibwren::utils::releaseConfigHive();

    {
        // Played as the first standard level of the lab, read compressed as shipped.
        pibwren::game::HeadlessDriver driver;
        pibwren::levels::LevelID id(5, 1, pibwren::levels::LEVEL_STANDARD, "");
        files->addFile(pibwren::levels::getLevelPath(id) + ".piblevel", files->contents(largest + ".piblevel"));
        files->addFile(pibwren::levels::getShoeboxPath(id), files->contents(largest + "_shoebox.xml"));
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
