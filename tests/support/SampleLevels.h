#pragma once
// The built data folder in a memory file system, and the largest sample
// level below its maps (by cells), for whole-level runs on real content.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pibwren/levels/LevelID.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"

namespace qx::test {

// Copies every file of `data` into `files`; the largest level's path
// without its suffix, empty when there is none.
inline std::string loadDataFolder(qx::fs::MemoryFileSystem& files, const std::filesystem::path& data) {
    std::error_code ec;
    std::string largest;
    s32 largestCells = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ec)) {
        if (!entry.is_regular_file())
            continue;
        const std::string rel = std::filesystem::relative(entry.path(), data).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        files.addFile(rel, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        pibwren::levels::PibLevel candidate;
        if (rel.rfind("maps/", 0) == 0 && entry.path().extension() == ".piblevel" && candidate.load(rel, true) &&
            candidate.width * candidate.height > largestCells) {
            largestCells = candidate.width * candidate.height;
            largest = rel.substr(0, rel.size() - std::string(".piblevel").size());
        }
    }
    return largest;
}

// Places the level (and its scenery) as the first standard level of the lab,
// read compressed as shipped, and gives that level's identity.
inline pibwren::levels::LevelID placeAsFirstLabLevel(qx::fs::MemoryFileSystem& files, const std::string& level) {
    pibwren::levels::LevelID id(5, 1, pibwren::levels::LEVEL_STANDARD, "");
    files.addFile(pibwren::levels::getLevelPath(id) + ".piblevel", files.contents(level + ".piblevel"));
    files.addFile(pibwren::levels::getShoeboxPath(id), files.contents(level + "_shoebox.xml"));
    return id;
}

} // namespace qx::test
