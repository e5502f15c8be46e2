// The shared record "global/global.sav".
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
    const std::string path = pibwren::utils::getSaveRoot() + "global/global.sav";
    files->addFile(path, std::string(reinterpret_cast<const char*>(data), size));
    pibwren::progress::GlobalRecord record;
    record.path = path;
    record.read();
    return 0;
}
