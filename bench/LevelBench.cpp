// Loading a level: the largest sample level of the data folder, read through
// the data file system (held in memory here, so the disk does not count),
// expanded and parsed into a PibLevel, as a level start does.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "pibwren/levels/PibLevel.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

namespace {

// The largest compressed level below the data folder's maps; "" when none.
std::string largestSampleLevel() {
    std::filesystem::path largest;
    std::uintmax_t largestSize = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QX_BINARY_DIR "/data/maps", ec)) {
        if (entry.path().extension() == ".piblevel" && entry.file_size() > largestSize) {
            largest = entry.path();
            largestSize = entry.file_size();
        }
    }
    std::ifstream in(largest, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_LoadLargestSampleLevel(benchmark::State& state) {
    const std::string bytes = largestSampleLevel();
    if (bytes.empty()) {
        state.SkipWithError("no sample level below data/maps (build the data target)");
        return;
    }
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    files->addFile("maps/level.piblevel", bytes);
    for (auto _ : state) {
        pibwren::levels::PibLevel level;
        benchmark::DoNotOptimize(level.load("maps/level.piblevel", true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadLargestSampleLevel);

} // namespace
