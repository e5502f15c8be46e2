// The online stand-in's own files, read at start-up: the input becomes one of
// them in a scratch folder, and the client starts on it and reads it back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/online/Online.h"

namespace fuzz {

// A scratch folder for the client, removed at exit.
inline const char* onlineRoot() {
    static char folder[] = "/tmp/qx-online-fuzz-XXXXXX";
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

inline int startOnlineOn(const char* fileName, const uint8_t* data, size_t size) {
    namespace online = platform::online;
    const std::string root = onlineRoot();
    std::error_code error;
    for (const char* name : {"stats.json", "online_settings.json"})
        std::filesystem::remove(root + "/" + name, error);
    {
        std::ofstream out(root + "/" + fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    if (!online::init(root)) return 0;
    online::friends()->getPersonaName();
    for (s32 i = 0; i < online::friends()->getGroupCount(); ++i) online::friends()->getGroupByIndex(i);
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

} // namespace fuzz
