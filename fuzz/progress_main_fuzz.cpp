// The main progress file ".sav" of a profile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto files = [] {
        pibwren::utils::initPaths();
        auto saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        pibwren::progress::createProgressStore();
        pibwren::progress::selectProfile(1);
        return saves;
    }();
    static pibwren::progress::ProgressStore* store = pibwren::progress::getProgressStore();
    const std::string path = pibwren::progress::getProfileBasePath(1) + ".sav";
    files->addFile(path, std::string(reinterpret_cast<const char*>(data), size));
    store->load();
    (void)store;
    return 0;
}
