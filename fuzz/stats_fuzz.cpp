// The online stand-in's statistics file ("stats.json"), read at start-up.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/online/Online.h"

namespace {

// A scratch folder for the client, removed at exit.
const char* root() {
    static char folder[] = "/tmp/qx-stats-fuzz-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(folder)) std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
        return true;
    }();
    (void)made;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace online = platform::online;
    {
        std::ofstream out(std::string(root()) + "/stats.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    if (!online::init(root())) return 0;
    if (online::UserStats* stats = online::userStats()) {
        for (const char* name : {"a", "deaths", "time"}) {
            s32 whole = 0;
            f32 real = 0;
            stats->getStat(name, &whole);
            stats->getStat(name, &real);
        }
        bool achieved = false;
        stats->getAchievement("ACH_A", &achieved);
        stats->getAchievementDisplayAttribute("ACH_A", "name");
    }
    online::shutdown();
    return 0;
}
