/*
 * Holds the player's progress tables, answers questions about them and changes them. The per-world
 * counts set in the constructor size the per-level arrays of completion flags, wildcard flags and
 * start counts, and the slot helpers turn a LevelID into a pointer into those arrays, or null.
 * Queries read the arrays and the spot maps; bonus-level and item rules also read integer and
 * string settings from the config hive. Completing a level or using a wildcard moves the current
 * level on through selectNextLevel and selectNextWorld and then saves everything at once, while
 * marking a spot writes only that spot file. The constructor must size every array before load(),
 * because the file readers fill the arrays at their current sizes and never grow them.
 */
#include "pibwren/progress/ProgressStore.h"

#include <algorithm>

#include "pibwren/progress/SaveIO.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"

namespace pibwren::progress {

using levels::LevelID;

namespace {

// Levels 1 to this count are a world's normal levels, and the rest up to ALL_LEVELS are its hard
// levels. World 1 has 12 normal levels out of 19, so its hard levels are 13 to 19; world 5 has 3
// of 3 and so has none.
constexpr std::array<s32, WORLD_COUNT> NORMAL_LEVELS = {12, 12, 12, 12, 3};
constexpr std::array<s32, WORLD_COUNT> ALL_LEVELS = {19, 19, 21, 18, 3};
// Bonus levels per world; for example, world 5 has bonus levels 1 to 8. Each count sizes that
// world's three bonus arrays.
constexpr std::array<s32, WORLD_COUNT> BONUS_LEVELS = {3, 2, 2, 1, 8};

// Typing this in a profile's name opens world 5.
constexpr const char* UNLOCK_WORD = "turnip";

bool isWorld(s32 world) { return world >= 1 && world <= WORLD_COUNT; }

std::string configString(const std::string& key) {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // A null text from the hive becomes an empty string, so callers can pass the result straight
    // to the name lookups.
    const char* text = hive->getString(hive->getStringHandle(key));
    return text ? text : "";
}

s32 configInteger(const std::string& key) { return utils::getConfigHive()->getInteger(key); }

using SpotMap = std::map<LevelID, bool>;

// A spot missing from the map counts as not found, the same as a spot whose flag is clear.
bool isSpotFound(const SpotMap& spots, const LevelID& id) {
    auto it = spots.find(id);
    return it != spots.end() && it->second;
}

s32 countFoundSpots(const SpotMap& spots) {
    // Counts set flags only, not every spot the map holds.
    return static_cast<s32>(std::count_if(spots.begin(), spots.end(), [](auto& e) { return e.second; }));
}

// Sets a spot's flag; true when the map holds it and it was clear.
bool markSpot(SpotMap& spots, const LevelID& id) {
    auto it = spots.find(id);
    // Ids with no spot in the map are refused, so marking can never add a spot; marking the same
    // spot a second time returns false and triggers no write.
    if (it == spots.end() || it->second)
        return false;
    it->second = true;
    return true;
}

// Clears the flags in memory only; the spot files keep their contents until the next write.
void clearSpots(SpotMap& spots) {
    for (auto& entry : spots)
        entry.second = false;
}

template <typename T>
T* levelSlot(std::array<std::vector<T>, WORLD_COUNT>& arrays, s32 world, s32 level) {
    // Accepts only worlds 1 to 5 and levels 1 to the size of that world's vector. For example,
    // world 1 level 20 gives null because the vector holds 19 entries.
    if (!isWorld(world) || level < 1 || static_cast<size_t>(level) > arrays[world - 1].size())
        return nullptr;
    return &arrays[world - 1][level - 1];
}

} // namespace

// The index order here is the item numbering that isItemUnlocked turns into setting keys.
const char* getItemName(s32 item) {
    static constexpr const char* NAMES[] = {"look",     "bubble",   "cratecreator", "brickswitch",
                                            "bridgebuilder", "teleport", "bubzooka", "eggzooka",
                                            "ghosttrap", "sucker",  "showercurtain"};
    return item >= 0 && item < static_cast<s32>(std::size(NAMES)) ? NAMES[item] : "INVALID";
}

ProgressStore::ProgressStore()
    : saveRoot(utils::getSaveRoot()), normalLevelCount(NORMAL_LEVELS), levelCount(ALL_LEVELS),
      bonusLevelCount(BONUS_LEVELS) {
    using levels::LEVEL_BONUS;
    using levels::LEVEL_STANDARD;
    // Eight standard levels of world 1 and bonus levels 2 and 3 get snow spot timeouts;
    // getSnowSpotTimeout returns the values unchanged.
    for (auto [level, timeout] : {std::pair{1, 1300}, {6, 690}, {11, 645}, {12, 650}, {13, 670}, {14, 790},
                                  {15, 670}, {17, 1060}})
        snowSpotTimeouts[LevelID(1, level, LEVEL_STANDARD, "")] = timeout;
    snowSpotTimeouts[LevelID(1, 2, LEVEL_BONUS, "")] = 2780;
    snowSpotTimeouts[LevelID(1, 3, LEVEL_BONUS, "")] = 570;
    for (s32 level : {6, 8, 11, 13, 15, 16, 17, 18, 19})
        sunSpots[LevelID(1, level, LEVEL_STANDARD, "")] = false;
    sunSpots[LevelID(1, 3, LEVEL_BONUS, "")] = false;
    // The snow spots are exactly the levels that have a timeout, so hasSnowSpot and
    // getSnowSpotTimeout agree on which levels take part.
    for (const auto& entry : snowSpotTimeouts)
        snowSpots[entry.first] = false;
    // Sized from the level counts before anything is read, because the main and extra file readers
    // fill these vectors at their current sizes: for example, 19 entries for world 1 and 3 for
    // world 5.
    for (s32 w = 0; w < WORLD_COUNT; ++w) {
        wildcardUsed[w].assign(levelCount[w], 0);
        completed[w].assign(levelCount[w], 0);
        startCount[w].assign(levelCount[w], 0);
        bonusCompleted[w].assign(bonusLevelCount[w], 0);
        bonusWildcardUsed[w].assign(bonusLevelCount[w], 0);
        bonusStartCount[w].assign(bonusLevelCount[w], 0);
    }

    if (isSaveFolderLocked())
        removeSaveLeftovers(getSaveFilePaths());
    global.path = saveRoot + "global/global.sav";
    // A missing or damaged global record is kept aside and replaced with a fresh one that names no
    // profile, before any profile is chosen.
    if (!global.read()) {
        keepDamagedFile(global.path);
        global = GlobalRecord{NO_PROFILE, global.path, 0, false};
        global.write();
    }
    // An index outside 0 to 3 becomes NO_PROFILE. load() then reads that index's files, so the
    // index must be set first.
    setCurrentProfileIndex(global.currentProfile);
    load();
}

// Level slots.

u8* ProgressStore::completedSlot(const LevelID& id) {
    // The non-const overloads forward to the const ones, so both share a single set of level-type
    // checks.
    return const_cast<u8*>(static_cast<const ProgressStore*>(this)->completedSlot(id));
}

u8* ProgressStore::wildcardSlot(const LevelID& id) {
    return const_cast<u8*>(static_cast<const ProgressStore*>(this)->wildcardSlot(id));
}

const u8* ProgressStore::completedSlot(const LevelID& id) const {
    // The const_cast lets the const overload call levelSlot, which takes a non-const array; the
    // return type makes the pointer const again.
    auto& self = const_cast<ProgressStore&>(*this);
    if (id.levelType == levels::LEVEL_STANDARD)
        return levelSlot(self.completed, id.world, id.levelNumber);
    if (id.levelType == levels::LEVEL_BONUS)
        return levelSlot(self.bonusCompleted, id.world, id.levelNumber);
    // Cut scenes and other level types have no slot, so every completion or wildcard query on them
    // answers false.
    return nullptr;
}

const u8* ProgressStore::wildcardSlot(const LevelID& id) const {
    auto& self = const_cast<ProgressStore&>(*this);
    if (id.levelType == levels::LEVEL_STANDARD)
        return levelSlot(self.wildcardUsed, id.world, id.levelNumber);
    if (id.levelType == levels::LEVEL_BONUS)
        return levelSlot(self.bonusWildcardUsed, id.world, id.levelNumber);
    return nullptr;
}

// Start counts are s32, not u8, so this lookup is written out on its own instead of forwarding to
// a const overload.
s32* ProgressStore::startCountSlot(const LevelID& id) {
    if (id.levelType == levels::LEVEL_STANDARD)
        return levelSlot(startCount, id.world, id.levelNumber);
    if (id.levelType == levels::LEVEL_BONUS)
        return levelSlot(bonusStartCount, id.world, id.levelNumber);
    return nullptr;
}

bool ProgressStore::isStandardLevelCompleted(s32 world, s32 level) const {
    return isCompleted(LevelID(world, level, levels::LEVEL_STANDARD, ""));
}

// Only levels 1 to the normal count are checked, so hard levels never hold back the next world,
// the ending or the opening of a hard level.
bool ProgressStore::allNormalLevelsCompleted(s32 world) const {
    if (!isWorld(world))
        return false;
    for (s32 level = 1; level <= normalLevelCount[world - 1]; ++level)
        if (!isStandardLevelCompleted(world, level))
            return false;
    return true;
}

// Unlike allNormalLevelsCompleted, this also covers the hard levels: 19 levels for world 1.
bool ProgressStore::allLevelsCompletedWithoutWildcard(s32 world) const {
    if (!isWorld(world))
        return false;
    for (s32 level = 1; level <= levelCount[world - 1]; ++level) {
        const LevelID id(world, level, levels::LEVEL_STANDARD, "");
        if (!isCompleted(id) || isWildcardUsed(id))
            return false;
    }
    return true;
}

// Queries.

bool ProgressStore::isCompleted(const LevelID& id) const {
    const u8* slot = completedSlot(id);
    return slot && *slot != 0;
}

bool ProgressStore::isWildcardUsed(const LevelID& id) const {
    const u8* slot = wildcardSlot(id);
    return slot && *slot != 0;
}

// For example, world 1 level 13 is hard (13 > 12), while no bonus level and no level of world 5
// is.
bool ProgressStore::isHardLevel(const LevelID& id) const {
    return id.levelType == levels::LEVEL_STANDARD && isWorld(id.world) &&
           id.levelNumber > normalLevelCount[id.world - 1];
}

// World 4 gives 18 - 12 = 6; world 5 gives 0.
s32 ProgressStore::getHardLevelCount(s32 world) const {
    return isWorld(world) ? levelCount[world - 1] - normalLevelCount[world - 1] : 0;
}

s32 ProgressStore::getNormalLevelCount(s32 world) const { return isWorld(world) ? normalLevelCount[world - 1] : 0; }

// Counts on from the normal count even when the world has no hard levels; for example, world 5
// gives 4.
s32 ProgressStore::getFirstHardLevel(s32 world) const { return getNormalLevelCount(world) + 1; }

s32 ProgressStore::getLevelCount(s32 levelType, s32 world) const {
    if (!isWorld(world))
        return 0;
    if (levelType == levels::LEVEL_STANDARD)
        return levelCount[world - 1];
    if (levelType == levels::LEVEL_BONUS)
        return bonusLevelCount[world - 1];
    return 0;
}

s32 ProgressStore::getBonusLevelCount(s32 world) const { return getLevelCount(levels::LEVEL_BONUS, world); }

// For bonus levels this is the bonus level currently selected in that world, not the last one
// started.
s32 ProgressStore::getLastLevel(s32 levelType, s32 world) const {
    if (!isWorld(world))
        return 0;
    if (levelType == levels::LEVEL_STANDARD)
        return lastLevel[world - 1];
    if (levelType == levels::LEVEL_BONUS)
        return currentBonusLevel[world - 1];
    return 0;
}

// A bonus current level without a valid bonus world gives a default LevelID, while a standard one
// is returned without range checks.
LevelID ProgressStore::getCurrentLevel() const {
    if (currentLevelType == levels::LEVEL_STANDARD)
        return LevelID(currentWorld, currentLevel, levels::LEVEL_STANDARD, "");
    if (currentLevelType == levels::LEVEL_BONUS && isWorld(currentBonusWorld))
        return LevelID(currentBonusWorld, currentBonusLevel[currentBonusWorld - 1], levels::LEVEL_BONUS, "");
    return LevelID();
}

bool ProgressStore::worldHasWildcardedLevel(s32 world) const {
    if (!isWorld(world))
        return false;
    const auto& used = wildcardUsed[world - 1];
    // Checks standard levels only; wildcards used on bonus levels are not counted.
    return std::any_of(used.begin(), used.end(), [](u8 flag) { return flag != 0; });
}

bool ProgressStore::isWorldAvailable(s32 world, s32 levelType) const {
    // The name check comes before the type and range checks, so a matching profile name opens
    // world 5 for any level type.
    if (world == 5) {
        // The name is converted from UTF-16 and lowercased first, so the word matches in any
        // capitalisation and anywhere in the name.
        const std::string name = qx::str::toLower(qx::str::utf16ToUtf8(profile.name));
        if (name.find(UNLOCK_WORD) != std::string::npos)
            return true;
    }
    if (levelType != levels::LEVEL_STANDARD && levelType != levels::LEVEL_BONUS)
        return false;
    if (!isWorld(world))
        return false;
    // Bonus levels pass here for any valid world; whether each bonus level is open is decided by
    // isLevelAvailable.
    if (world == 1 || levelType == levels::LEVEL_BONUS)
        return true;
    // World n needs all normal levels of world n - 1; for example, world 3 opens once levels 1 to
    // 12 of world 2 are completed.
    return allNormalLevelsCompleted(world - 1);
}

bool ProgressStore::isLevelAvailable(const LevelID& id) const {
    if (!isWorld(id.world) || id.levelNumber < 1)
        return false;
    const s32 w = id.world - 1;
    if (id.levelType == levels::LEVEL_STANDARD) {
        if (id.levelNumber > levelCount[w])
            return false;
        // A hard level opens once all normal levels of its own world are completed, not the hard
        // level before it.
        if (id.levelNumber > normalLevelCount[w])
            return allNormalLevelsCompleted(id.world);
        // Normal levels open one at a time: level 5 needs level 4.
        if (id.levelNumber > 1)
            return isStandardLevelCompleted(id.world, id.levelNumber - 1);
        // Level 1 of worlds 1 and 5 is always open here; level 1 of any other world needs the
        // previous world's normal levels.
        return id.world == 1 || id.world == 5 || allNormalLevelsCompleted(id.world - 1);
    }
    if (id.levelType == levels::LEVEL_BONUS) {
        if (id.levelNumber > bonusLevelCount[w])
            return false;
        // The settings under this prefix name a standard world and level. The prefix depends only
        // on the world, so one rule covers every bonus level of that world.
        const std::string prefix =
            std::string("pib.progress.bonus.") + levels::getWorldName(id.world) + ".available_from.";
        const s32 world = levels::getWorldFromName(configString(prefix + "world"));
        const s32 last = configInteger(prefix + "level");
        // A level setting below 1 or beyond that world's level count keeps the bonus levels
        // closed.
        if (last < 1 || last > levelCount[world - 1])
            return false;
        // For example, a setting of world 2 level 6 needs levels 1 to 6 of world 2 completed; with
        // only 1 to 5 done, the bonus levels stay closed.
        for (s32 level = 1; level <= last; ++level)
            if (!isStandardLevelCompleted(world, level))
                return false;
        return true;
    }
    return false;
}

bool ProgressStore::isItemUnlocked(s32 item) const {
    // Reads the item's .world and .level settings; the item is unlocked once that single standard
    // level is completed.
    const std::string prefix = std::string("pib.progress.items.") + getItemName(item);
    const s32 world = levels::getWorldFromName(configString(prefix + ".world"));
    return isStandardLevelCompleted(world, configInteger(prefix + ".level"));
}

bool ProgressStore::findNewBonusWorld(s32* world) const {
    for (s32 w = 1; w <= WORLD_COUNT; ++w) {
        // bonusReached marks worlds whose bonus levels the player has already been told about;
        // completeLevel and setBonusReached set it.
        if (bonusLevelCount[w - 1] > 0 && !bonusReached[w - 1] &&
            isLevelAvailable(LevelID(w, 1, levels::LEVEL_BONUS, ""))) {
            // The out parameter may be null when only the yes or no answer is needed.
            if (world)
                *world = w;
            return true;
        }
    }
    return false;
}

bool ProgressStore::isWorldComplete(s32 world, bool allowWildcards) const {
    // Levels skipped with a wildcard count as completed, because useWildcard also sets the
    // completed flag; allowWildcards false turns them away.
    if (!isWorldAvailable(world, levels::LEVEL_STANDARD) || !isWorld(world))
        return false;
    for (s32 level = 1; level <= levelCount[world - 1]; ++level) {
        const LevelID id(world, level, levels::LEVEL_STANDARD, "");
        if (!isCompleted(id) || (!allowWildcards && isWildcardUsed(id)))
            return false;
    }
    return true;
}

bool ProgressStore::isEndingDue() const {
    // Once the ending is recorded as seen this stays false, so the ending is due only once.
    if (endingSeen)
        return false;
    // World 5 and the hard levels play no part in the ending.
    for (s32 world = 1; world <= 4; ++world)
        if (!allNormalLevelsCompleted(world))
            return false;
    return true;
}

bool ProgressStore::isGameComplete() const {
    if (allCompleteSeen)
        return false;
    // Needs every level of worlds 1 to 4, hard levels included, completed without a wildcard.
    for (s32 world = 1; world <= 4; ++world)
        if (!isWorldAvailable(world, levels::LEVEL_STANDARD) || !allLevelsCompletedWithoutWildcard(world))
            return false;
    return true;
}

bool ProgressStore::isSunSpotFound(const LevelID& id) const { return isSpotFound(sunSpots, id); }
s32 ProgressStore::countFoundSunSpots() const { return countFoundSpots(sunSpots); }
bool ProgressStore::isSnowSpotFound(const LevelID& id) const { return isSpotFound(snowSpots, id); }
s32 ProgressStore::countFoundSnowSpots() const { return countFoundSpots(snowSpots); }

// Levels without a snow spot give 0.
s32 ProgressStore::getSnowSpotTimeout(const LevelID& id) const {
    auto it = snowSpotTimeouts.find(id);
    return it == snowSpotTimeouts.end() ? 0 : it->second;
}

// Changes.

void ProgressStore::registerLevelStart(const LevelID& id) {
    s32* count = startCountSlot(id);
    if (!count)
        return;
    // Starting a standard level makes it the world's last level, even when it is already
    // completed.
    if (id.levelType == levels::LEVEL_STANDARD)
        lastLevel[id.world - 1] = id.levelNumber;
    // Attempts are counted only until the level is completed; replays leave the count unchanged.
    if (!isCompleted(id))
        ++*count;
}

void ProgressStore::setCurrentLevel(const LevelID& id) {
    switch (id.levelType) {
    case levels::LEVEL_STANDARD:
        // Ids outside the tables leave the current level untouched.
        if (!completedSlot(id))
            return;
        currentWorld = id.world;
        currentLevel = id.levelNumber;
        currentLevelType = id.levelType;
        break;
    case levels::LEVEL_BONUS:
        if (!completedSlot(id))
            return;
        currentBonusWorld = id.world;
        currentBonusLevel[id.world - 1] = id.levelNumber;
        currentLevelType = id.levelType;
        break;
    // A cut scene changes neither the current level nor its type, so the level played before it
    // stays current.
    case levels::LEVEL_CUTSCENE:
        break;
    default:
        // Any other type is stored as the current type without a world or level, and
        // getCurrentLevel then gives a default LevelID.
        currentLevelType = id.levelType;
        break;
    }
}

void ProgressStore::setLastLevel(const LevelID& id) {
    if (id.levelType == levels::LEVEL_STANDARD && completedSlot(id))
        lastLevel[id.world - 1] = id.levelNumber;
}

void ProgressStore::completeLevel(const LevelID& id) {
    // Ids outside the tables change nothing and save nothing.
    u8* done = completedSlot(id);
    if (!done)
        return;
    *done = 1;
    // wildcardSlot is non-null whenever completedSlot is, because the constructor gives both
    // arrays the same sizes. Finishing a level that was skipped with a wildcard gives the wildcard
    // back and sets the notice flag.
    if (u8* wildcard = wildcardSlot(id); *wildcard) {
        *wildcard = 0;
        ++wildcards;
        wildcardReturnedNotice = true;
    }
    if (id.levelType == levels::LEVEL_STANDARD) {
        setCurrentLevel(id);
        // After a normal level the next pick stays among the normal levels; after a hard level it
        // runs on through the hard levels. For example, completing world 1 level 12 reaches the
        // normal limit and moves to world 2 level 1, while completing level 13 moves to level 14.
        selectNextLevel(!isHardLevel(id));
        // Records the newly selected level, which may be in the next world, as that world's last
        // level.
        lastLevel[currentWorld - 1] = currentLevel;
    } else {
        // Completing a bonus level counts as having told the player about that world's bonus
        // levels.
        bonusReached[id.world - 1] = 1;
        setCurrentLevel(id);
        selectNextLevel(true);
    }
    // Every save file, including the spot and key binding files, is written after each completion.
    save();
}

void ProgressStore::useWildcard(const LevelID& id) {
    // With no wildcard left, or for an id outside the tables, nothing changes.
    if (wildcards <= 0 || !completedSlot(id))
        return;
    *wildcardSlot(id) = 1;
    *completedSlot(id) = 1;
    --wildcards;
    wildcardUsedNotice = true;
    setCurrentLevel(id);
    // Bonus levels always pass true; the bonus branch of selectNextLevel does not read the flag.
    selectNextLevel(id.levelType == levels::LEVEL_BONUS || !isHardLevel(id));
    save();
}

void ProgressStore::selectNextLevel(bool normalOnly) {
    // The branch follows the current level type, so setCurrentLevel must run first, as it does in
    // completeLevel and useWildcard.
    if (currentLevelType == levels::LEVEL_BONUS) {
        if (!isWorld(currentBonusWorld))
            return;
        s32& level = currentBonusLevel[currentBonusWorld - 1];
        // For example, world 4 has one bonus level, so from level 1 the next bonus world is
        // selected.
        if (level < bonusLevelCount[currentBonusWorld - 1])
            ++level;
        else
            selectNextWorld();
        return;
    }
    if (!isWorld(currentWorld))
        return;
    // For example, world 2 level 12 with normalOnly has limit 12 and moves on to world 3; without
    // normalOnly the limit is 19 and level 13 follows.
    const s32 limit = normalOnly ? normalLevelCount[currentWorld - 1] : levelCount[currentWorld - 1];
    if (currentLevel < limit)
        ++currentLevel;
    else
        selectNextWorld();
}

void ProgressStore::selectNextWorld() {
    if (currentLevelType == levels::LEVEL_BONUS) {
        for (s32 world = currentBonusWorld + 1; world <= WORLD_COUNT; ++world) {
            // The world >= 1 test covers a current bonus world below 0. The search stops at the
            // first later world that has bonus levels, and from world 5 nothing changes.
            if (world >= 1 && bonusLevelCount[world - 1] > 0) {
                currentBonusWorld = world;
                currentBonusLevel[world - 1] = 1;
                return;
            }
        }
        return;
    }
    // From world 4 the pick stays in world 4: its first hard level, 13 with the current tables, or
    // its last level when it has no hard levels.
    if (currentWorld == 4) {
        // The game never moves on to world 5 by itself.
        currentLevel = getHardLevelCount(4) > 0 ? getFirstHardLevel(4) : levelCount[3];
    } else if (currentWorld >= 1 && currentWorld <= 3) {
        // Worlds 1 to 3 move to level 1 of the next world; world 5 and out-of-range worlds stay
        // where they are.
        ++currentWorld;
        currentLevel = 1;
    }
}

void ProgressStore::markSunSpotFound(const LevelID& id) {
    // Only a newly found spot writes its file; the main and extra files are not saved here.
    if (markSpot(sunSpots, id))
        writeSunSpots();
}

void ProgressStore::markSnowSpotFound(const LevelID& id) {
    if (markSpot(snowSpots, id))
        writeSnowSpots();
}

void ProgressStore::clearSunSpots() { clearSpots(sunSpots); }
void ProgressStore::clearSnowSpots() { clearSpots(snowSpots); }

void ProgressStore::setCutSceneSeen(s32 world) {
    // Worlds outside 1 to 5 are ignored; world 5 already starts with its cut scene marked as seen.
    if (isWorld(world))
        cutSceneSeen[world - 1] = 1;
}

void ProgressStore::setBonusReached(s32 world) {
    if (isWorld(world))
        bonusReached[world - 1] = 1;
}

void ProgressStore::saveCounters(SavePointPtr& savePoint) const {
    // Only a save point open for writing takes the totals; null save points and reading ones are
    // ignored.
    if (!savePoint || !savePoint->isWriting())
        return;
    // The four totals are written in this fixed order, which loadCounters reads back.
    for (s32 value : {eggsCollected, monstersFrozen, ghostsTrapped, snailsSucked})
        savePoint->write(&value, sizeof value);
}

void ProgressStore::loadCounters(SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isReading())
        return;
    // Reads straight into the members, in the same order that saveCounters writes.
    for (s32* value : {&eggsCollected, &monstersFrozen, &ghostsTrapped, &snailsSucked})
        savePoint->read(value, sizeof *value);
}

} // namespace pibwren::progress
