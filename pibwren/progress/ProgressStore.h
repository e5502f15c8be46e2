#pragma once
// Everything the game remembers about the player: which levels of the five
// worlds are completed or skipped with a wildcard, start counts, the current
// world and level, the bonus levels, the sun and snow spots, the lifetime
// totals behind some achievements, the player's settings, the current
// profile's record and the record shared by all profiles.
//
// It answers the menus' and the game world's questions (is this world, level
// or item open, is the ending due) and moves the current level on when one
// is finished. Every completion, wildcard, spot found and settings change is
// saved at once through the save files below (ProgressStore::save). One
// global instance exists (see Profiles.h); the profile functions switch it
// between four profile slots, or no profile (index 5).
//
// Worlds are 1 to 5; per-world arrays are indexed by world - 1 and per-level
// arrays by level number - 1. Level queries outside the tables answer false
// or 0.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pibwren/levels/LevelID.h"
#include "pibwren/progress/SavePoint.h"
#include "qx/code/Types.h"

namespace pibwren::progress {

class SaveReader;
class SaveWriter;

constexpr s32 WORLD_COUNT = 5;
constexpr s32 PROFILE_SLOTS = 4;     // slots 0 to 3
constexpr s32 NO_PROFILE = 5;        // the index when no profile is current
constexpr size_t MAX_PROFILE_NAME = 64; // characters a profile name keeps

// Item names (the keys of the unlock settings): 0 "look" ... 10
// "showercurtain"; "INVALID" for any other index.
const char* getItemName(s32 item);

// The current profile's record, stored at the end of its "_extra.sav".
struct ProfileRecord {
    std::u16string name;
    std::u16string secondText; // always empty in this game
    bool reservedFlag = false;
    bool fullscreenTaken = false; // the profile took the window's full-screen state over once

    void clear() { *this = ProfileRecord(); }
    // "PFS\0", version 1, both texts (at most 64 characters each) and the flags.
    void write(SaveWriter& out) const;
    // Clears the record first; false on a wrong signature or version, a text
    // longer than 128 bytes or a short read.
    bool read(SaveReader& in);
};

// The record shared by all profiles: "global/global.sav" below the save root.
struct GlobalRecord {
    s32 currentProfile = NO_PROFILE;
    std::string path;
    s32 statsVersion = 0; // the program version whose usage statistics were accepted
    bool groupMember = false;

    // 14 bytes: "GSS\0", version 2, profile, statistics version, membership.
    bool write() const;
    // Accepts versions 1 (no membership byte) and 2; a profile outside 0..3
    // and 5 is refused. False for a missing or damaged file.
    bool read();
};

// How the progress store saves and loads the player's keyboard bindings and
// puts them back to the defaults; installed by the input controller.
struct KeyBindingsHooks {
    std::function<void(const std::string& path)> save;
    std::function<void(const std::string& path)> load;
    std::function<void()> reset;
};
void setKeyBindingsHooks(KeyBindingsHooks hooks);

// The current profile slot (0 to 3, or NO_PROFILE).
s32 getCurrentProfileIndex();
void setCurrentProfileIndex(s32 index);

// "savedata/profile<slot + 1>/pibwren", or "savedata/pibwren" for no profile.
std::string getProfileBasePath(s32 slot);
std::string getProfileFolder(s32 slot); // "profile<slot + 1>/"; "" for no profile
// Every save file the store and the key bindings write: the five files of
// each profile and of no profile, and the global record.
std::vector<std::string> getSaveFilePaths();

class ProgressStore {
public:
    // Reads the global record (writing a fresh one when it cannot be read),
    // takes its profile as current and loads that profile's files. First,
    // in a run that holds the save folder's lock, what saves killed midway
    // left behind is removed (removeSaveLeftovers).
    ProgressStore();
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // Queries.
    bool isCompleted(const levels::LevelID& id) const;
    bool isWildcardUsed(const levels::LevelID& id) const;
    bool isHardLevel(const levels::LevelID& id) const;
    s32 getHardLevelCount(s32 world) const;
    s32 getNormalLevelCount(s32 world) const;
    s32 getFirstHardLevel(s32 world) const;
    s32 getLevelCount(s32 levelType, s32 world) const;
    s32 getBonusLevelCount(s32 world) const;
    s32 getLastLevel(s32 levelType, s32 world) const;
    levels::LevelID getCurrentLevel() const;
    bool hasWildcards() const { return wildcards > 0; }
    bool worldHasWildcardedLevel(s32 world) const;
    bool isWorldAvailable(s32 world, s32 levelType) const;
    bool isLevelAvailable(const levels::LevelID& id) const;
    bool isItemUnlocked(s32 item) const;
    // The first world with bonus levels whose player has not been told yet
    // and whose bonus levels are open.
    bool findNewBonusWorld(s32* world) const;
    bool isWorldComplete(s32 world, bool allowWildcards) const;
    bool isEndingDue() const;
    bool isGameComplete() const;
    bool hasSunSpot(const levels::LevelID& id) const { return sunSpots.count(id) != 0; }
    bool isSunSpotFound(const levels::LevelID& id) const;
    s32 countFoundSunSpots() const;
    bool hasSnowSpot(const levels::LevelID& id) const { return snowSpots.count(id) != 0; }
    bool isSnowSpotFound(const levels::LevelID& id) const;
    s32 countFoundSnowSpots() const;
    s32 getSnowSpotTimeout(const levels::LevelID& id) const;
    const ProfileRecord& getProfileRecord() const { return profile; }
    ProfileRecord& getProfileRecord() { return profile; }
    const GlobalRecord& getGlobalRecord() const { return global; }
    GlobalRecord& getGlobalRecord() { return global; }

    // Changes.
    void registerLevelStart(const levels::LevelID& id);
    void setCurrentLevel(const levels::LevelID& id);
    void setLastLevel(const levels::LevelID& id);
    void completeLevel(const levels::LevelID& id);
    void useWildcard(const levels::LevelID& id);
    void selectNextLevel(bool normalOnly);
    void selectNextWorld();
    void markSunSpotFound(const levels::LevelID& id);
    void markSnowSpotFound(const levels::LevelID& id);
    void clearSunSpots();
    void clearSnowSpots();
    void setEndingSeen() { endingSeen = true; }
    void setAllCompleteSeen() { allCompleteSeen = true; }
    void setCutSceneSeen(s32 world);
    void setBonusReached(s32 world);
    void setFullscreenTaken() { profile.fullscreenTaken = true; }
    void updateMusicOn() { musicOn = musicVolume > 0; }
    void updateSfxOn() { sfxOn = sfxVolume > 0; }
    // The four lifetime totals into or out of a rewind save point.
    void saveCounters(SavePointPtr& savePoint) const;
    void loadCounters(SavePointPtr& savePoint);

    // Save files.
    // A fresh start for the current profile: progress, settings, extras,
    // spots and keyboard bindings.
    void resetToDefaults();
    // The fields of the main file only.
    void resetMainFile();
    // The fields of "_extra.sav" (read over them afterwards).
    void resetExtras();
    // Keyboard bindings, both spot files, the main file, then "_extra.sav".
    void save();
    // The same files in the same order; a file that is missing, damaged or
    // out of range gives the defaults for that file only, is kept aside as
    // ".damaged" (when damaged) and is written again. A file that could not
    // be read gives its defaults too, but stays as it is, and nothing of its
    // folder is saved in this run; the player is told (SaveIO.h).
    void load();
    // Reads "_extra.sav" over resetExtras; mainVersion 3 reads four worlds.
    // True when the file must be written again.
    bool loadExtra(s32 mainVersion);
    void writeSunSpots();
    void readSunSpots();
    void writeSnowSpots();
    void readSnowSpots();

    // The byte images of the two binary profile files.
    std::string encodeMainFile() const;
    std::string encodeExtraFile() const;

    // Members, as saved.
    std::string saveRoot;
    std::array<s32, WORLD_COUNT> normalLevelCount;
    std::array<s32, WORLD_COUNT> levelCount;
    std::array<s32, WORLD_COUNT> bonusLevelCount;
    bool wildcardUsedNotice = false;
    bool wildcardReturnedNotice = false;
    std::map<levels::LevelID, s32> snowSpotTimeouts;
    s32 wildcards = 1;
    std::array<u8, WORLD_COUNT> cutSceneSeen = {0, 0, 0, 0, 1};
    std::array<std::vector<u8>, WORLD_COUNT> wildcardUsed;
    std::array<std::vector<u8>, WORLD_COUNT> completed;
    std::array<std::vector<s32>, WORLD_COUNT> startCount;
    std::array<s32, WORLD_COUNT> lastLevel = {1, 1, 1, 1, 1};
    s32 currentWorld = 1;
    s32 currentLevel = 1;
    bool musicOn = true;
    bool sfxOn = true;
    bool allCompleteSeen = false;
    bool endingSeen = false;
    bool reservedFlag = false;
    s32 reservedSetting = 0;
    bool fullscreen = true;
    bool rumble = true;
    s32 visualEffectsLevel = 0; // 0 automatic, 1 to 3
    s32 eggsCollected = 0;
    s32 monstersFrozen = 0;
    s32 ghostsTrapped = 0;
    s32 snailsSucked = 0;
    s32 musicVolume = 100;
    s32 sfxVolume = 100;
    s32 currentLevelType = levels::LEVEL_STANDARD;
    std::map<levels::LevelID, bool> sunSpots;
    std::map<levels::LevelID, bool> snowSpots;
    std::array<u8, WORLD_COUNT> bonusReached = {};
    s32 currentBonusWorld = 1;
    std::array<s32, WORLD_COUNT> currentBonusLevel = {1, 1, 1, 1, 1};
    std::array<std::vector<u8>, WORLD_COUNT> bonusCompleted;
    std::array<std::vector<u8>, WORLD_COUNT> bonusWildcardUsed;
    std::array<std::vector<s32>, WORLD_COUNT> bonusStartCount;
    ProfileRecord profile;
    GlobalRecord global;

private:
    // The standard or bonus level's slot in its arrays; null outside them.
    u8* completedSlot(const levels::LevelID& id);
    u8* wildcardSlot(const levels::LevelID& id);
    s32* startCountSlot(const levels::LevelID& id);
    const u8* completedSlot(const levels::LevelID& id) const;
    const u8* wildcardSlot(const levels::LevelID& id) const;
    bool allNormalLevelsCompleted(s32 world) const;
    bool allLevelsCompletedWithoutWildcard(s32 world) const;
    bool isStandardLevelCompleted(s32 world, s32 level) const;
    // Clamps what the main file holds to its ranges; true when a value changed.
    bool clampMainFields();
    // Rounds both volumes to their steps (on writing and on reading).
    void clampVolumes();
    // Every range rule of the extra file, applied after reading it.
    void clampExtraFields();
    // Reads the main file; its version (3 or 4), or 0 when it is damaged.
    s32 decodeMainFile(const std::string& bytes);
    bool decodeExtraFile(const std::string& bytes, s32 worlds);
    void writeSpots(const std::map<levels::LevelID, bool>& spots, const std::string& path, const char (&signature)[4]);
    void readSpots(std::map<levels::LevelID, bool>& spots, const std::string& path, const char (&signature)[4]);
};

} // namespace pibwren::progress
