// Runs the fuzz harnesses over saved inputs: "fuzz_replay NAME PATH..." runs
// harness NAME over every file named and every file inside the folders named
// (missing folders are skipped). Used by the test suite to replay seeds and
// inputs that once failed. Every harness is linked in, its entry point
// renamed qxFuzz_NAME; the build lists them in fuzz_harnesses.inc as
// QX_HARNESS(NAME) lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define QX_HARNESS(name) extern "C" int qxFuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_harnesses.inc"
#undef QX_HARNESS

namespace {

using Harness = int (*)(const uint8_t* data, size_t size);

struct Entry {
    const char* name;
    Harness run;
};

#define QX_HARNESS(name) {#name, qxFuzz_##name},
const Entry kHarnesses[] = {
#include "fuzz_harnesses.inc"
};
#undef QX_HARNESS

void runFile(Harness harness, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    const Entry* entry = nullptr;
    for (const Entry& e : kHarnesses)
        if (argc > 1 && std::strcmp(argv[1], e.name) == 0) entry = &e;
    if (!entry) {
        std::fprintf(stderr, "usage: fuzz_replay HARNESS [FILE|FOLDER]...; harnesses:");
        for (const Entry& e : kHarnesses) std::fprintf(stderr, " %s", e.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& f : std::filesystem::recursive_directory_iterator(arg))
                if (f.is_regular_file()) files.push_back(f.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) { runFile(entry->run, f); ++count; }
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            runFile(entry->run, arg);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
