/*
 * Turns a LevelID into the path of its level file. Standard levels come from per-world tables that
 * are built once. Cut-scene and bonus paths are formed from the world's name or folder. Local and
 * online levels are numbered files below the save root, and test levels use their own path. The
 * first world's folder depends on the date, so each path function also has an overload that takes
 * the day explicitly. The name tables are indexed by world - 1 or by the LevelType value, which is
 * why each lookup checks its range first.
 */
#include "pibwren/levels/LevelID.h"

#include <array>
#include <vector>

#include "pibwren/utils/Paths.h"

namespace pibwren::levels {

namespace {

constexpr std::array<const char*, 5> kWorldNames = {"forestfalls", "creepycastle", "slimysewer",
                                                     "bubblebarrage", "testlab"};
constexpr std::array<const char*, 5> kWorldFolders = {"ForestFalls", "CreepyCastle", "SlimySewer",
                                                       "BubbleBarrage", "TestLab"};
constexpr std::array<const char*, 6> kLevelTypeNames = {"standard", "cut-scene", "bonus",
                                                         "local",    "online",    "test"};

// The numbered names h1..hN of a world's hard levels.
void addHardLevels(std::vector<std::string>& names, const std::string& prefix, const std::string& world,
                   int count) {
    // With prefix "maps/CreepyCastle/", world "CreepyCastle" and count 7, this appends
    // "maps/CreepyCastle/h1_CreepyCastle" through "maps/CreepyCastle/h7_CreepyCastle". The hard
    // levels come after the twelve named ones, so in that world level 13 is h1.
    for (int i = 1; i <= count; ++i)
        names.push_back(prefix + "h" + std::to_string(i) + "_" + world);
}

// The level tables; world 1's names carry no folder (it depends on the season).
const std::vector<std::string>& levelTable(s32 world) {
    // A function-local static, so the five tables are built on the first call only. Sizes: world 1
    // has 19 entries, world 2 has 19, world 3 has 21, world 4 has 18 and world 5 has 3. The caller
    // must pass a world from 1 to 5, because the index below is not checked.
    static const std::array<std::vector<std::string>, 5> tables = [] {
        std::array<std::vector<std::string>, 5> t;
        t[0] = {"01_ForestFalls", "01a_ForestFalls_learn_bridgebuilder", "03_ForestFalls",
                "03a_ForestFalls_learn_telewarp", "04_ForestFalls", "05_ForestFalls", "06_ForestFalls",
                "06a_ForestFalls_learn_freezeomatic", "07_ForestFalls", "08_ForestFalls", "09_ForestFalls",
                "10_ForestFalls"};
        // World 1's entries get no folder here; getLevelBaseName adds "maps/" plus the seasonal
        // folder when it builds the path.
        addHardLevels(t[0], "", "ForestFalls", 7);

        const std::string castle = "maps/CreepyCastle/";
        for (const char* name : {"01_CreepyCastle", "01a_CreepyCastle_learn_brickswitch", "02_CreepyCastle",
                                 "02a_CreepyCastle_learn_ghosttrap", "03_CreepyCastle", "04_CreepyCastle",
                                 "05_CreepyCastle", "06_CreepyCastle", "07_CreepyCastle", "08_CreepyCastle",
                                 "09_CreepyCastle", "10_CreepyCastle"})
            t[1].push_back(castle + name);
        addHardLevels(t[1], castle, "CreepyCastle", 7);

        const std::string sewer = "maps/SlimySewer/";
        for (const char* name : {"00a_SlimySewer_learn_snailsucker", "01_SlimySewer",
                                 "01a_SlimySewer_learn_cratecreator", "02_SlimySewer", "03_SlimySewer",
                                 "04_SlimySewer", "05_SlimySewer", "06_SlimySewer", "07_SlimySewer",
                                 "08_SlimySewer", "09_SlimySewer", "10_SlimySewer"})
            t[2].push_back(sewer + name);
        addHardLevels(t[2], sewer, "SlimySewer", 9);

        const std::string bubble = "maps/BubbleBarrage/";
        for (const char* name : {"00a_BubbleBarrage_learn_bubblesuit", "01_BubbleBarrage", "02_BubbleBarrage",
                                 "03_BubbleBarrage", "03a_BubbleBarrage_learn_freezomatic", "04_BubbleBarrage",
                                 "05_BubbleBarrage", "06_BubbleBarrage", "07_BubbleBarrage",
                                 "08_BubbleBarrage", "09_BubbleBarrage", "10_BubbleBarrage"})
            t[3].push_back(bubble + name);
        addHardLevels(t[3], bubble, "BubbleBarrage", 6);

        t[4] = {"maps/TestLab/01_TestLab", "maps/TestLab/02_TestLab", "maps/TestLab/03_TestLab"};
        return t;
    }();
    // World w uses slot w - 1.
    return tables[world - 1];
}

bool isWorld(s32 world) { return world >= 1 && world <= 5; }

// The world's folder name, the first world's winter form in the season.
std::string worldFolder(s32 world, const qx::system::DateTime& today) {
    // Same precondition as levelTable: the world must be 1 to 5, because kWorldFolders is indexed
    // without a check.
    if (world == 1 && utils::isWinterSeason(today))
        return "ForestFalls_snow";
    return kWorldFolders[world - 1];
}

} // namespace

LevelID::LevelID(s32 world_, s32 levelNumber_, s32 levelType_, const std::string& path_)
    : world(world_), levelNumber(levelNumber_), levelType(levelType_), path(path_) {}

// Built through the path constructor, so its profile is NO_PROFILE.
LevelID LevelID::hiddenLevel() { return LevelID(5, 6, LEVEL_BONUS, ""); }

bool LevelID::operator==(const LevelID& other) const {
    // The path is not compared, so two test levels with different files but equal numbers count as
    // the same level.
    return world == other.world && levelNumber == other.levelNumber && levelType == other.levelType &&
           profile == other.profile;
}

bool LevelID::operator<(const LevelID& other) const {
    if (levelType != other.levelType)
        return levelType < other.levelType;
    if (world != other.world)
        return world < other.world;
    // The unsigned cast puts negative level numbers after every non-negative one. For example, -1
    // compares as 4294967295, so it sorts after level 7.
    return static_cast<u32>(levelNumber) < static_cast<u32>(other.levelNumber);
}

// Out-of-range worlds fall back to world 1's name, so the result is never null.
const char* getWorldName(s32 world) { return isWorld(world) ? kWorldNames[world - 1] : kWorldNames[0]; }

s32 getWorldFromName(const std::string& name) {
    for (size_t i = 0; i < kWorldNames.size(); ++i)
        if (name == kWorldNames[i])
            return static_cast<s32>(i) + 1;
    // An unknown name also gives 1, so it cannot be told apart from "forestfalls".
    return 1;
}

const char* getLevelTypeName(s32 levelType) {
    return levelType >= 0 && levelType < static_cast<s32>(kLevelTypeNames.size()) ? kLevelTypeNames[levelType]
                                                                                    : "INVALID";
}

s32 getLevelTypeFromName(const std::string& name) {
    for (size_t i = 0; i < kLevelTypeNames.size(); ++i)
        if (name == kLevelTypeNames[i])
            return static_cast<s32>(i);
    return LEVEL_TYPE_UNKNOWN;
}

std::string getLevelBaseName(s32 levelNumber, s32 world) {
    // Uses today's date, so world 1's path can change with the season.
    return getLevelBaseName(levelNumber, world, qx::system::DateTime::getCurrentDateTime());
}

std::string getLevelBaseName(s32 levelNumber, s32 world, const qx::system::DateTime& today) {
    if (!isWorld(world))
        return "";
    const std::vector<std::string>& table = levelTable(world);
    // Level numbers start at 1, so entry levelNumber - 1 is used. In world 5, level 4 or higher
    // gives "".
    if (levelNumber < 1 || static_cast<size_t>(levelNumber) > table.size())
        return "";
    const std::string& name = table[levelNumber - 1];
    // Example: level 2 of world 1 becomes data root +
    // "maps/ForestFalls/01a_ForestFalls_learn_bridgebuilder", or "maps/ForestFalls_snow/..." in
    // the winter season.
    if (world == 1)
        return utils::getDataRoot() + "maps/" + worldFolder(1, today) + "/" + name;
    // Worlds 2 to 5 already store "maps/<folder>/" in their entries.
    return utils::getDataRoot() + name;
}

std::string getGlobalLevelsFolder() { return utils::getSaveRoot() + "global/levels/"; }

std::string getProfileLevelsFolder(s32 profile) {
    // Widened before adding 1 so that the maximum s32 profile does not overflow. Profile 0 maps to
    // "profile1".
    return utils::getSaveRoot() + "profile" + std::to_string(static_cast<s64>(profile) + 1) + "/levels/";
}

std::string getLevelPath(const LevelID& id) { return getLevelPath(id, qx::system::DateTime::getCurrentDateTime()); }

std::string getLevelPath(const LevelID& id, const qx::system::DateTime& today) {
    switch (id.levelType) {
    case LEVEL_STANDARD:
        return getLevelBaseName(id.levelNumber, id.world, today);
    case LEVEL_CUTSCENE:
        if (!isWorld(id.world))
            return "";
        // World 2, for example, gives data root + "maps/cutscenes/enter_creepycastle".
        return utils::getDataRoot() + "maps/cutscenes/enter_" + kWorldNames[id.world - 1];
    case LEVEL_BONUS: {
        if (!isWorld(id.world))
            return "";
        const std::string number = std::to_string(id.levelNumber);
        // Numbers below 10 get a leading zero: world 3, level 4 gives
        // ".../maps/bonus/SlimySewer/04", and level 12 gives ".../12". A negative number is large
        // once made unsigned, so it gets no zero.
        return utils::getDataRoot() + "maps/bonus/" + worldFolder(id.world, today) + "/" +
               (static_cast<u32>(id.levelNumber) < 10 ? "0" : "") + number;
    }
    case LEVEL_LOCAL:
        // The profile must be a real profile index; an id with NO_PROFILE points into
        // "profile6/levels/".
        return getProfileLevelsFolder(id.profile) + std::to_string(id.levelNumber);
    case LEVEL_ONLINE:
        return getGlobalLevelsFolder() + std::to_string(id.levelNumber);
    case LEVEL_TEST:
        // The world and number play no part here; only the stored path is used.
        return id.path;
    default:
        return "";
    }
}

// Uses the current date through getLevelPath.
std::string getShoeboxPath(const LevelID& id) { return getLevelPath(id) + "_shoebox.xml"; }

} // namespace pibwren::levels
