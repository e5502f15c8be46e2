#pragma once
// Which level: world, level number, kind, profile and (for test levels) an
// explicit file path; and the rules that turn it into a level file path.
//
// Two ids are the same level for the game world when world, level number,
// kind and profile agree (the path takes no part). As a key of the progress
// store's maps they are ordered by kind, then world, then level number
// (compared unsigned): profile and path take no part there.
#include <memory>
#include <string>

#include "qx/code/Types.h"
#include "qx/system/DateTime.h"

namespace pibwren::levels {

class PibLevel;
using PibLevelPtr = std::shared_ptr<PibLevel>;

enum LevelType : s32 {
    LEVEL_STANDARD = 0,
    LEVEL_CUTSCENE = 1,
    LEVEL_BONUS = 2,
    LEVEL_LOCAL = 3,
    LEVEL_ONLINE = 4,
    LEVEL_TEST = 5,
};

// What getLevelTypeFromName answers for a name that is none of the six.
inline constexpr s32 LEVEL_TYPE_UNKNOWN = 7;
// The profile value of an id that belongs to no profile.
inline constexpr s32 NO_PROFILE = 5;

struct LevelID {
    // The default value: world -1, level 0, standard, no profile, no path.
    LevelID() = default;
    // The given fields, with no profile.
    LevelID(s32 world, s32 levelNumber, s32 levelType, const std::string& path);

    // (world 5, level 6, bonus, no profile).
    static LevelID hiddenLevel();

    // Same level: world, level number, kind and profile.
    bool operator==(const LevelID& other) const;
    bool operator!=(const LevelID& other) const { return !(*this == other); }
    // Key order: kind (signed), world (signed), level number (unsigned).
    bool operator<(const LevelID& other) const;

    s32 world = -1;
    s32 levelNumber = 0;
    s32 levelType = LEVEL_STANDARD;
    s32 profile = NO_PROFILE;
    std::string path;
};

// 1 "forestfalls" ... 5 "testlab"; any other number "forestfalls".
const char* getWorldName(s32 world);
// Exact, case-sensitive match of a world name gives 1..5; anything else 1.
s32 getWorldFromName(const std::string& name);
// The six kind names; "INVALID" for any other value.
const char* getLevelTypeName(s32 levelType);
// Exact match of a kind name gives its value; anything else LEVEL_TYPE_UNKNOWN.
s32 getLevelTypeFromName(const std::string& name);

// The standard level's file path without extension, from the world's table
// (world 1 below "maps/ForestFalls_snow/" in the winter season); "" when the
// world or number is not listed.
std::string getLevelBaseName(s32 levelNumber, s32 world);
std::string getLevelBaseName(s32 levelNumber, s32 world, const qx::system::DateTime& today);

std::string getGlobalLevelsFolder();            // save root + "global/levels/"
std::string getProfileLevelsFolder(s32 profile); // save root + "profile<profile + 1>/levels/"

// The level file's path without extension by kind; "" for anything unlisted.
std::string getLevelPath(const LevelID& id);
std::string getLevelPath(const LevelID& id, const qx::system::DateTime& today);
// getLevelPath + "_shoebox.xml".
std::string getShoeboxPath(const LevelID& id);

// Reads getLevelPath + ".piblevel" from the data file system (as stored for
// test levels, else compressed); empty when it cannot be read or is refused.
PibLevelPtr loadLevel(const LevelID& id);

} // namespace pibwren::levels
