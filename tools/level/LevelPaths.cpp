/*
 * Turns a data-folder path into the level identity the game opens that file under, and gives an
 * identity a short readable name. levelIdFromPath drops any suffix and requires the form
 * "maps/<folder>/<rest>". It then takes one of three branches: the cut-scene folder, the bonus
 * folder with a world subfolder and a two-digit number, or a world folder whose rest must match a
 * name from the level table. The world-folder lookup is shared by the bonus and standard branches.
 */
#include "tools/level/LevelPaths.h"

#include <array>

namespace tools::level {

namespace {

using namespace pibwren::levels;

// The position plus one is the world number, so the order decides the identity: "ForestFalls" is
// world 1 and "TestLab" world 5.
constexpr std::array<const char*, 5> FOLDERS = {"ForestFalls", "CreepyCastle", "SlimySewer", "BubbleBarrage",
                                                "TestLab"};

// 1..5 for a world folder (world 1 also in its winter dress), 0 otherwise.
s32 worldOfFolder(const std::string& folder) {
    // The snow folder is checked first and gives world 1, so winter levels get the same identity
    // as the ordinary ones.
    if (folder == "ForestFalls_snow")
        return 1;
    for (size_t i = 0; i < FOLDERS.size(); ++i)
        if (folder == FOLDERS[i])
            return s32(i) + 1;
    return 0;
}

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string comes back.
std::string lastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

bool levelIdFromPath(const std::string& path, LevelID& id) {
    std::string rel = path;
    // The suffix is cut only when the last dot follows the last slash, so a dot inside a folder
    // name stays. For example, "maps/ForestFalls/03_ForestFalls.level" becomes
    // "maps/ForestFalls/03_ForestFalls".
    if (const size_t slash = rel.rfind('/'), dot = rel.rfind('.'); dot != std::string::npos &&
                                                                   (slash == std::string::npos || dot > slash))
        rel.erase(dot);
    const size_t first = rel.find('/'), second = first == std::string::npos ? first : rel.find('/', first + 1);
    // Both a "maps/" start and a second slash are needed. For "maps/bonus/ForestFalls_snow/02",
    // folder is "bonus" and rest is "ForestFalls_snow/02".
    if (rel.rfind("maps/", 0) != 0 || second == std::string::npos)
        return false;
    const std::string folder = rel.substr(first + 1, second - first - 1);
    const std::string rest = rel.substr(second + 1);

    if (folder == "cutscenes") {
        for (s32 world = 1; world <= 5; ++world)
            if (rest == std::string("enter_") + getWorldName(world)) {
                // Every cut-scene identity gets level number 1.
                id = LevelID(world, 1, LEVEL_CUTSCENE, "");
                return true;
            }
        return false;
    }
    if (folder == "bonus") {
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return false;
        const s32 world = worldOfFolder(rest.substr(0, slash));
        const std::string number = rest.substr(slash + 1);
        // Levels below 10 carry a leading zero; the count of any world stays below 100.
        if (world == 0 || number.size() != 2 || number.find_first_not_of("0123456789") != std::string::npos ||
            number == "00")
            return false;
        // Only two digits other than "00" get here. "02" becomes level 2, while "2", "00" and "1a"
        // were refused above.
        id = LevelID(world, std::stoi(number), LEVEL_BONUS, "");
        return true;
    }
    const s32 world = worldOfFolder(folder);
    if (world == 0 || rest.find('/') != std::string::npos)
        return false;
    // The level table is walked from 1 until getLevelBaseName returns an empty name, which ends
    // the search with false. Only the base name's last part is compared, because a rest with a
    // slash was already refused.
    for (s32 n = 1;; ++n) {
        const std::string base = getLevelBaseName(n, world);
        if (base.empty())
            return false;
        if (lastPart(base) == rest) {
            id = LevelID(world, n, LEVEL_STANDARD, "");
            return true;
        }
    }
}

std::string describeLevel(const LevelID& id) {
    const std::string world = "world " + std::to_string(id.world);
    switch (id.levelType) {
    case LEVEL_STANDARD: return world + " level " + std::to_string(id.levelNumber);
    case LEVEL_BONUS: return world + " bonus " + std::to_string(id.levelNumber);
    case LEVEL_CUTSCENE: return world + " cut-scene";
    case LEVEL_TEST: return "test level";
    // Other level types are named from getLevelTypeName together with the number.
    default: return world + " " + getLevelTypeName(id.levelType) + " " + std::to_string(id.levelNumber);
    }
}

} // namespace tools::level
