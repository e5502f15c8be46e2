// Rumble effect files: read them, then run the effect through a few frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pibwren/input/Rumble.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

namespace {
// The clock the rumble code reads once setRumbleClock installs fuzzClock; the harness moves it by
// hand, so effect timing is the same on every run.
u64 gNow = 1;
u64 fuzzClock() { return gNow; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    pibwren::input::setRumbleClock(&fuzzClock);
    // The file system is static, so each run replaces the previous input under the same name.
    files->addFile("in.xml", std::string(reinterpret_cast<const char*>(data), size));
    auto effect = pibwren::input::RumbleEffect::load("in.xml");
    if (!effect)
        return 0;
    // Reset before start, so every run begins at time 1 whatever the last run left.
    gNow = 1;
    effect->start();
    // The clock goes 1, 8, 508, 100508: one repeat update at the start time, then short and long
    // jumps.
    for (u64 step : {0, 7, 500, 100000}) {
        gNow += step;
        u16 heavy = 0, light = 0;
        effect->update(heavy, light);
    }
    return 0;
}
