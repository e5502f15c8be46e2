// The save files of the progress store: the main file ".sav", "_extra.sav"
// with the profile record, the two spot files and "global/global.sav".
#include <algorithm>
#include <set>

#include "pibwren/progress/ProgressStore.h"
#include "pibwren/progress/SaveBytes.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/utils/Paths.h"
#include "qx/code/ErrorStatus.h"
#include "qx/json/BinaryJson.h"

namespace pibwren::progress {

using levels::LevelID;

namespace {

// Each binary file begins with one of these four-byte signatures, checked by hasSignature; the
// spot files pass theirs to the JSON save helpers instead.
constexpr char MAIN_SIGNATURE[4] = {'S', 'A', 'V', '\0'};
constexpr char PROFILE_SIGNATURE[4] = {'P', 'F', 'S', '\0'};
constexpr char GLOBAL_SIGNATURE[4] = {'G', 'S', 'S', '\0'};
constexpr char SUN_SPOTS_SIGNATURE[4] = {'J', 'S', 'S', '\0'};
constexpr char SNOW_SPOTS_SIGNATURE[4] = {'K', 'W', 'S', '\0'};
// Version 4 main files hold five worlds and version 3 files hold four; load() reads a version 3
// file and then rewrites it as version 4.
constexpr s32 MAIN_VERSION = 4;
constexpr s32 OLD_MAIN_VERSION = 3;
constexpr s32 PROFILE_VERSION = 1;
constexpr s32 GLOBAL_VERSION = 2;
constexpr u32 SPOTS_VERSION = 1;
// 64 UTF-16 units of two bytes each: the longest text a profile record keeps.
constexpr u16 MAX_TEXT_BYTES = 128;

// The profile index shared by the path functions and both extra-file coders; only slots 0 to 3
// carry a profile record.
s32 gCurrentProfileIndex = NO_PROFILE;
KeyBindingsHooks gKeyBindings;

bool isProfileSlot(s32 index) { return index >= 0 && index < PROFILE_SLOTS; }

// A volume in percent, clamped and rounded to the steps of the options menu.
s32 volumeStep(s32 volume) {
    // For example, 40 becomes 50, 86 becomes 75, 87 becomes 100, and any negative value becomes 0.
    volume = std::clamp(volume, 0, 100);
    if (volume <= 12)
        return 0;
    if (volume <= 36)
        return 25;
    if (volume <= 66)
        return 50;
    if (volume < 87)
        return 75;
    return 100;
}

bool hasSignature(SaveReader& in, const char (&signature)[4]) {
    // Consumes four bytes even when they do not match, so a failed check leaves the reader past
    // them.
    char read[4];
    return in.raw(read, 4) && std::equal(read, read + 4, signature);
}

void writeText(SaveWriter& out, const std::u16string& text) {
    // The length prefix counts bytes and is capped at 128, and at most 64 units follow, so the two
    // always agree. For example, a 70-unit name writes 128 and then its first 64 units.
    const size_t units = std::min(text.size(), MAX_PROFILE_NAME);
    out.u16v(static_cast<u32>(std::min<size_t>(2 * text.size(), MAX_TEXT_BYTES)));
    for (size_t i = 0; i < units; ++i)
        out.u16v(text[i]);
}

bool readText(SaveReader& in, std::u16string& text) {
    u16 bytes = 0;
    if (!in.u16v(bytes) || bytes > MAX_TEXT_BYTES)
        return false;
    // An odd byte count rounds up to whole units (5 bytes read 3 units), and the cap above limits
    // a text to 64 units.
    text.resize((bytes + 1u) / 2u);
    for (char16_t& unit : text) {
        u16 value = 0;
        if (!in.u16v(value))
            return false;
        unit = value;
    }
    return true;
}

// Reads count bytes into a per-level array, growing nothing.
bool readBytes(SaveReader& in, std::vector<u8>& values) { return in.raw(values.data(), values.size()); }

// Reads four bytes per entry, for as many entries as the vector already holds; a short read stops
// with only the earlier entries filled.
bool readCounts(SaveReader& in, std::vector<s32>& values) {
    for (s32& value : values)
        if (!in.s32v(value))
            return false;
    return true;
}

std::string extraPath(s32 slot) { return getProfileBasePath(slot) + "_extra.sav"; }

} // namespace

// Process-wide settings of the save files.

void setKeyBindingsHooks(KeyBindingsHooks hooks) { gKeyBindings = std::move(hooks); }

s32 getCurrentProfileIndex() { return gCurrentProfileIndex; }

void setCurrentProfileIndex(s32 index) { gCurrentProfileIndex = isProfileSlot(index) ? index : NO_PROFILE; }

std::string getProfileFolder(s32 slot) {
    // Slot 0 gives "profile1/"; NO_PROFILE and any other value give the save root itself.
    return isProfileSlot(slot) ? "profile" + std::to_string(slot + 1) + "/" : std::string();
}

std::string getProfileBasePath(s32 slot) { return utils::getSaveRoot() + getProfileFolder(slot) + "pibwren"; }

std::vector<std::string> getSaveFilePaths() {
    std::vector<std::string> paths;
    // Five slots times five file names, plus the global record, gives 26 paths; the constructor
    // passes this list to removeSaveLeftovers.
    for (s32 slot : {0, 1, 2, 3, NO_PROFILE})
        for (const char* suffix : {".sav", "_extra.sav", "_keybindings.sav", "_sunspots.sav", "_wintersale.sav"})
            paths.push_back(getProfileBasePath(slot) + suffix);
    paths.push_back(utils::getSaveRoot() + "global/global.sav");
    return paths;
}

// Records.

void ProfileRecord::write(SaveWriter& out) const {
    out.raw(PROFILE_SIGNATURE, 4);
    out.s32v(PROFILE_VERSION);
    writeText(out, name);
    writeText(out, secondText);
    out.boolean(reservedFlag);
    out.boolean(fullscreenTaken);
}

bool ProfileRecord::read(SaveReader& in) {
    // Reads into a local record, so a failed read leaves this one cleared rather than half filled.
    clear();
    s32 version = 0;
    ProfileRecord record;
    if (!hasSignature(in, PROFILE_SIGNATURE) || !in.s32v(version) || version != PROFILE_VERSION ||
        !readText(in, record.name) || !readText(in, record.secondText) || !in.boolean(record.reservedFlag) ||
        !in.boolean(record.fullscreenTaken))
        return false;
    *this = record;
    return true;
}

bool GlobalRecord::write() const {
    // The profile is stored in one byte, so values outside 0 to 254 are refused before anything is
    // written.
    if (currentProfile < 0 || currentProfile >= 255)
        return false;
    SaveWriter out;
    out.raw(GLOBAL_SIGNATURE, 4);
    out.s32v(GLOBAL_VERSION);
    out.u8v(static_cast<u32>(currentProfile));
    out.s32v(statsVersion);
    out.boolean(groupMember);
    return commitSaveFile(path, out.bytes);
}

bool GlobalRecord::read() {
    std::string bytes;
    if (readSaveFile(path, bytes) != ReadResult::OK)
        return false;
    SaveReader in(bytes);
    s32 version = 0;
    u8 profile = 0;
    s32 stats = 0;
    bool member = false;
    // Version 1 has no membership byte, so groupMember stays false for those files.
    if (!hasSignature(in, GLOBAL_SIGNATURE) || !in.s32v(version) || (version != 1 && version != 2) ||
        !in.u8v(profile) || !in.s32v(stats) || (version == 2 && !in.boolean(member)))
        return false;
    // Only 0 to 3 and NO_PROFILE are accepted, and the fields change only after every check has
    // passed.
    if (!isProfileSlot(profile) && profile != NO_PROFILE)
        return false;
    currentProfile = profile;
    statsVersion = stats;
    groupMember = member;
    return true;
}

// Resets.

void ProgressStore::resetMainFile() {
    // Fills the per-level arrays in place and never resizes them, so the constructor's sizes stay.
    // The volumes are not set here; resetExtras derives them from musicOn and sfxOn.
    wildcardUsedNotice = wildcardReturnedNotice = false;
    cutSceneSeen = {0, 0, 0, 0, 1};
    for (s32 w = 0; w < WORLD_COUNT; ++w) {
        std::fill(wildcardUsed[w].begin(), wildcardUsed[w].end(), 0);
        std::fill(completed[w].begin(), completed[w].end(), 0);
        std::fill(startCount[w].begin(), startCount[w].end(), 0);
    }
    lastLevel.fill(1);
    wildcards = 1;
    currentWorld = currentLevel = 1;
    musicOn = sfxOn = true;
    allCompleteSeen = endingSeen = reservedFlag = false;
    reservedSetting = 0;
    fullscreen = rumble = true;
    visualEffectsLevel = 0;
    eggsCollected = monstersFrozen = ghostsTrapped = snailsSucked = 0;
}

void ProgressStore::resetExtras() {
    // The volumes come from the main file's on flags, so the main file must be reset or read
    // first: musicOn false gives a volume of 0, true gives 75.
    musicVolume = musicOn ? 75 : 0;
    sfxVolume = sfxOn ? 75 : 0;
    currentLevelType = levels::LEVEL_STANDARD;
    currentBonusWorld = 0;
    for (s32 world = 1; world <= WORLD_COUNT; ++world) {
        const bool hasBonus = bonusLevelCount[world - 1] > 0;
        // bonusReached starts as whether the world's first bonus level is already open, which
        // depends on the completion arrays of the main file.
        bonusReached[world - 1] = hasBonus && isLevelAvailable(LevelID(world, 1, levels::LEVEL_BONUS, ""));
        // currentBonusWorld becomes the first world with bonus levels (world 1 with the current
        // table), or 1 again if no world has any.
        if (hasBonus && currentBonusWorld == 0)
            currentBonusWorld = world;
        std::fill(bonusCompleted[world - 1].begin(), bonusCompleted[world - 1].end(), 0);
        std::fill(bonusWildcardUsed[world - 1].begin(), bonusWildcardUsed[world - 1].end(), 0);
        std::fill(bonusStartCount[world - 1].begin(), bonusStartCount[world - 1].end(), 0);
    }
    if (currentBonusWorld == 0)
        currentBonusWorld = 1;
    currentBonusLevel.fill(1);
    profile.clear();
}

void ProgressStore::resetToDefaults() {
    // The main file is reset before the extras because resetExtras reads musicOn, sfxOn and the
    // completion flags. Nothing is written to disk here.
    resetMainFile();
    if (gKeyBindings.reset)
        gKeyBindings.reset();
    resetExtras();
    clearSunSpots();
    clearSnowSpots();
}

// Ranges.

bool ProgressStore::clampMainFields() {
    bool changed = false;
    // The lambda takes any integer member, compares it as s32, writes it back in the member's own
    // type and records whether anything changed.
    auto clamp = [&changed](auto& value, s32 low, s32 high) {
        const s32 clamped = std::clamp<s32>(value, low, high);
        if (clamped != static_cast<s32>(value)) {
            value = static_cast<std::remove_reference_t<decltype(value)>>(clamped);
            changed = true;
        }
    };
    clamp(wildcards, 0, 0x7FFFFFFF);
    // currentWorld is clamped before currentLevel because currentLevel's upper bound is indexed by
    // it; for example, world 0 level 25 becomes world 1 level 19.
    clamp(currentWorld, 1, WORLD_COUNT);
    clamp(currentLevel, 1, levelCount[currentWorld - 1]);
    for (s32 w = 0; w < WORLD_COUNT; ++w) {
        clamp(lastLevel[w], 1, levelCount[w]);
        for (s32& count : startCount[w])
            clamp(count, 0, 0x7FFFFFFF);
    }
    // Only 0 and 1 are allowed; any other value is put back to 0.
    if (reservedSetting < 0 || reservedSetting > 1) {
        reservedSetting = 0;
        changed = true;
    }
    for (s32* total : {&eggsCollected, &monstersFrozen, &ghostsTrapped, &snailsSucked})
        clamp(*total, 0, 0x7FFFFFFF);
    return changed;
}

void ProgressStore::clampVolumes() {
    musicVolume = volumeStep(musicVolume);
    sfxVolume = volumeStep(sfxVolume);
}

void ProgressStore::clampExtraFields() {
    clampVolumes();
    // Types outside 0 to LEVEL_TEST fall back to standard levels.
    if (currentLevelType < 0 || currentLevelType > levels::LEVEL_TEST)
        currentLevelType = levels::LEVEL_STANDARD;
    // A bonus world that is out of range or has no bonus levels moves to the first world that has
    // some, or to world 5 if the search gets that far.
    if (currentBonusWorld < 1 || currentBonusWorld > WORLD_COUNT || bonusLevelCount[currentBonusWorld - 1] == 0) {
        currentBonusWorld = 1;
        while (currentBonusWorld < WORLD_COUNT && bonusLevelCount[currentBonusWorld - 1] == 0)
            ++currentBonusWorld;
    }
    for (s32 w = 0; w < WORLD_COUNT; ++w) {
        s32& level = currentBonusLevel[w];
        // Each world's bonus level is kept within 1 to its count: for example, 3 in world 4 (one
        // bonus level) becomes 1, and 9 in world 5 becomes 8.
        if (level < 1 || bonusLevelCount[w] == 0)
            level = 1;
        else if (level > bonusLevelCount[w])
            level = bonusLevelCount[w];
    }
}

// The main file.

std::string ProgressStore::encodeMainFile() const {
    // The field order here is the order decodeMainFile reads. The per-level arrays go out at their
    // full sizes, for example 19, 19, 21, 18 and 3 bytes of wildcard flags.
    SaveWriter out;
    out.raw(MAIN_SIGNATURE, 4);
    out.s32v(MAIN_VERSION);
    out.s32v(wildcards);
    out.raw(cutSceneSeen.data(), cutSceneSeen.size());
    for (const auto& world : wildcardUsed)
        out.raw(world.data(), world.size());
    for (const auto& world : completed)
        out.raw(world.data(), world.size());
    for (const auto& world : startCount)
        for (s32 count : world)
            out.s32v(count);
    for (s32 level : lastLevel)
        out.s32v(level);
    out.s32v(currentWorld);
    out.s32v(currentLevel);
    for (bool flag : {musicOn, sfxOn, allCompleteSeen, endingSeen, reservedFlag})
        out.boolean(flag);
    // reservedSetting and visualEffectsLevel take one byte each.
    out.u8v(static_cast<u32>(reservedSetting));
    out.boolean(fullscreen);
    out.boolean(rumble);
    out.u8v(static_cast<u32>(visualEffectsLevel));
    for (s32 total : {eggsCollected, monstersFrozen, ghostsTrapped, snailsSucked})
        out.s32v(total);
    return out.bytes;
}

s32 ProgressStore::decodeMainFile(const std::string& bytes) {
    // Starts from the defaults, so a version 3 file, which holds only four worlds, leaves world
    // 5's entries at their defaults.
    resetMainFile();
    SaveReader in(bytes);
    s32 version = 0;
    if (!hasSignature(in, MAIN_SIGNATURE) || !in.s32v(version) ||
        (version != MAIN_VERSION && version != OLD_MAIN_VERSION))
        return 0;
    const s32 worlds = version == MAIN_VERSION ? WORLD_COUNT : 4;
    u8 reserved = 0, effects = 0;
    // Each later read runs only while every earlier one has succeeded.
    bool ok = in.s32v(wildcards) && in.raw(cutSceneSeen.data(), static_cast<size_t>(worlds));
    for (s32 w = 0; ok && w < worlds; ++w)
        ok = readBytes(in, wildcardUsed[w]);
    for (s32 w = 0; ok && w < worlds; ++w)
        ok = readBytes(in, completed[w]);
    for (s32 w = 0; ok && w < worlds; ++w)
        ok = readCounts(in, startCount[w]);
    for (s32 w = 0; ok && w < worlds; ++w)
        ok = in.s32v(lastLevel[w]);
    ok = ok && in.s32v(currentWorld) && in.s32v(currentLevel) && in.boolean(musicOn) && in.boolean(sfxOn) &&
         in.boolean(allCompleteSeen) && in.boolean(endingSeen) && in.boolean(reservedFlag) && in.u8v(reserved) &&
         in.boolean(fullscreen) && in.boolean(rumble) && in.u8v(effects) && in.s32v(eggsCollected) &&
         in.s32v(monstersFrozen) && in.s32v(ghostsTrapped) && in.s32v(snailsSucked);
    if (!ok) {
        // A short file resets everything again, so no half-read values stay, and the caller gets
        // 0, the same as for a damaged file.
        resetMainFile();
        return 0;
    }
    // Flags are normalised to 0 or 1, so any nonzero byte in the file reads as set.
    for (u8& seen : cutSceneSeen)
        seen = seen ? 1 : 0;
    for (s32 w = 0; w < WORLD_COUNT; ++w) {
        for (u8& flag : wildcardUsed[w])
            flag = flag ? 1 : 0;
        for (u8& flag : completed[w])
            flag = flag ? 1 : 0;
    }
    reservedSetting = reserved;
    visualEffectsLevel = effects;
    return version;
}

// The extra file.

std::string ProgressStore::encodeExtraFile() const {
    // This file has no signature or version of its own; how many worlds it holds follows the main
    // file's version, which loadExtra passes on.
    SaveWriter out;
    out.s32v(musicVolume);
    out.s32v(sfxVolume);
    out.u8v(static_cast<u32>(currentLevelType));
    out.raw(bonusReached.data(), bonusReached.size());
    out.u8v(static_cast<u32>(currentBonusWorld));
    // Each world's selected bonus level is written as two bytes.
    for (s32 level : currentBonusLevel)
        out.u16v(static_cast<u32>(level));
    // Only worlds with bonus levels get an entry. Each entry carries its world number and level
    // count, so a reader can skip levels it has no slot for.
    std::vector<s32> worlds;
    for (s32 w = 1; w <= WORLD_COUNT; ++w)
        if (bonusLevelCount[w - 1] > 0)
            worlds.push_back(w);
    out.u8v(static_cast<u32>(worlds.size()));
    for (s32 world : worlds) {
        const s32 w = world - 1;
        out.u8v(static_cast<u32>(world));
        out.u16v(static_cast<u32>(bonusLevelCount[w]));
        for (s32 level = 0; level < bonusLevelCount[w]; ++level) {
            // Bit 1 means completed and bit 2 means wildcard used; a level skipped with a wildcard
            // has both flags set and writes 3.
            out.u8v((bonusCompleted[w][level] ? 1u : 0u) | (bonusWildcardUsed[w][level] ? 2u : 0u));
            // Start counts above 65535 are stored as 65535.
            out.u16v(static_cast<u32>(std::clamp(bonusStartCount[w][level], 0, 0xFFFF)));
        }
    }
    // Only a real profile slot appends its record; without a profile the file ends after the bonus
    // entries.
    if (isProfileSlot(gCurrentProfileIndex))
        profile.write(out);
    return out.bytes;
}

// Reads over the defaults of resetExtras; false when the file ends early or
// its profile record is damaged (what was read before stays).
bool ProgressStore::decodeExtraFile(const std::string& bytes, s32 worlds) {
    SaveReader in(bytes);
    s32 music = 0, sfx = 0;
    u8 levelType = 0, bonusWorld = 0, entries = 0;
    // Each field is stored as soon as it is read, so a file that ends early keeps the values read
    // so far and the defaults for the rest.
    if (!in.s32v(music))
        return false;
    musicVolume = music;
    if (!in.s32v(sfx))
        return false;
    sfxVolume = sfx;
    if (!in.u8v(levelType))
        return false;
    currentLevelType = levelType;
    // worlds is 4 for a file that belongs to a version 3 main file, and 5 otherwise.
    for (s32 w = 0; w < worlds; ++w)
        if (!in.u8v(bonusReached[w]))
            return false;
    if (!in.u8v(bonusWorld))
        return false;
    currentBonusWorld = bonusWorld;
    for (s32 w = 0; w < worlds; ++w) {
        u16 level = 0;
        if (!in.u16v(level))
            return false;
        currentBonusLevel[w] = level;
    }
    // More entries than worlds marks the file as damaged.
    if (!in.u8v(entries) || entries > worlds)
        return false;
    std::set<s32> seen;
    for (s32 entry = 0; entry < entries; ++entry) {
        u8 world = 0;
        u16 count = 0;
        if (!in.u8v(world))
            return false;
        if (world < 1 || world > WORLD_COUNT || !seen.insert(world).second)
            break; // a list that repeats or leaves the worlds ends here
        if (!in.u16v(count))
            return false;
        for (u32 level = 1; level <= count; ++level) {
            u8 bits = 0;
            u16 starts = 0;
            if (!in.u8v(bits) || !in.u16v(starts))
                return false;
            // Levels beyond this table are still read, to stay in step with the byte stream, and
            // are then dropped.
            if (level > static_cast<u32>(bonusLevelCount[world - 1]))
                continue;
            bonusCompleted[world - 1][level - 1] = bits & 1;
            bonusWildcardUsed[world - 1][level - 1] = (bits >> 1) & 1;
            bonusStartCount[world - 1][level - 1] = starts;
        }
    }
    // Without a profile slot there is no record to read, and the file counts as intact.
    return !isProfileSlot(gCurrentProfileIndex) || profile.read(in);
}

bool ProgressStore::loadExtra(s32 mainVersion) {
    // Resets first, so every field the file does not hold keeps its default; resetExtras depends
    // on main-file state, which load() sets before calling this.
    resetExtras();
    const std::string path = extraPath(gCurrentProfileIndex);
    std::string bytes;
    const ReadResult result = readSaveFile(path, bytes);
    if (result == ReadResult::MISSING || result == ReadResult::UNREADABLE)
        return false; // an unreadable file is kept as it is, and its folder is not saved
    // A DAMAGED read skips decoding and keeps the defaults; the main version decides whether four
    // or five worlds are read.
    const bool intact = result == ReadResult::OK && decodeExtraFile(bytes, mainVersion == OLD_MAIN_VERSION ? 4 : 5);
    for (auto& reached : bonusReached)
        reached = reached ? 1 : 0;
    // The range rules run whether or not the read succeeded.
    clampExtraFields();
    if (intact)
        return false;
    // A damaged or short file is kept aside, and returning true asks load() to write a fresh one.
    keepDamagedFile(path);
    return true;
}

// Spot files.

void ProgressStore::writeSpots(const std::map<LevelID, bool>& spots, const std::string& path,
                               const char (&signature)[4]) {
    // Each spot becomes an object with named fields, written in the map's order; readSpots looks
    // the fields up by the same names.
    Json::Value list(Json::arrayValue);
    for (const auto& [id, reached] : spots) {
        Json::Value entry(Json::objectValue);
        entry["level_type"] = levels::getLevelTypeName(id.levelType);
        entry["world"] = levels::getWorldName(id.world);
        entry["level_number"] = id.levelNumber;
        entry["reached"] = reached;
        list.append(entry);
    }
    commitJsonSaveFile(path, list, signature, SPOTS_VERSION);
}

void ProgressStore::readSpots(std::map<LevelID, bool>& spots, const std::string& path,
                              const char (&signature)[4]) {
    for (auto& spot : spots)
        spot.second = false; // every spot unfound unless the file says otherwise
    Json::Value list;
    const ReadResult result = readJsonSaveFile(path, list, signature, SPOTS_VERSION);
    // A missing or unreadable file leaves every spot unfound and writes nothing.
    if (result == ReadResult::MISSING || result == ReadResult::UNREADABLE)
        return;
    // A damaged file, or one that is not a list, is kept aside and rewritten with every spot
    // unfound.
    if (result == ReadResult::DAMAGED || !list.isArray()) {
        keepDamagedFile(path);
        writeSpots(spots, path, signature);
        return;
    }
    for (const Json::Value& entry : list) {
        qx::code::ErrorStatus status;
        const std::string type = qx::json::readString(entry, "level_type", &status);
        const std::string world = qx::json::readString(entry, "world", &status);
        const s32 level = qx::json::readS32(entry, "level_number", &status);
        const bool reached = qx::json::readBool(entry, "reached", &status);
        const s32 levelType = levels::getLevelTypeFromName(type);
        // An entry with a missing or wrong field, or an unknown level type, is skipped without
        // failing the rest of the file.
        if (status.isError() || levelType == levels::LEVEL_TYPE_UNKNOWN)
            continue;
        // Only spots already in the map are updated, so the file cannot add new ones.
        auto it = spots.find(LevelID(levels::getWorldFromName(world), level, levelType, ""));
        if (it != spots.end())
            it->second = reached;
    }
}

void ProgressStore::writeSunSpots() {
    writeSpots(sunSpots, getProfileBasePath(gCurrentProfileIndex) + "_sunspots.sav", SUN_SPOTS_SIGNATURE);
}

void ProgressStore::readSunSpots() {
    readSpots(sunSpots, getProfileBasePath(gCurrentProfileIndex) + "_sunspots.sav", SUN_SPOTS_SIGNATURE);
}

void ProgressStore::writeSnowSpots() {
    writeSpots(snowSpots, getProfileBasePath(gCurrentProfileIndex) + "_wintersale.sav", SNOW_SPOTS_SIGNATURE);
}

void ProgressStore::readSnowSpots() {
    readSpots(snowSpots, getProfileBasePath(gCurrentProfileIndex) + "_wintersale.sav", SNOW_SPOTS_SIGNATURE);
}

// Save and load.

void ProgressStore::save() {
    const std::string base = getProfileBasePath(gCurrentProfileIndex);
    if (gKeyBindings.save)
        gKeyBindings.save(base + "_keybindings.sav");
    writeSunSpots();
    writeSnowSpots();
    // The return value is not used here; clamping keeps the written main file within the ranges
    // load() enforces.
    clampMainFields();
    // The extra file is written only after a complete main file.
    if (!commitSaveFile(base + ".sav", encodeMainFile()))
        return;
    // Only the volumes are brought into range here; the other fields are
    // checked when the file is read, and the game may hold any value.
    clampVolumes();
    commitSaveFile(base + "_extra.sav", encodeExtraFile());
}

void ProgressStore::load() {
    const std::string base = getProfileBasePath(gCurrentProfileIndex);
    if (gKeyBindings.load)
        gKeyBindings.load(base + "_keybindings.sav");
    readSunSpots();
    readSnowSpots();

    const std::string path = base + ".sav";
    std::string bytes;
    s32 version = 0;
    // Starts as true, so a missing or damaged main file is written again.
    bool mustSave = true;
    switch (readSaveFile(path, bytes)) {
    case ReadResult::MISSING:
        resetMainFile();
        break;
    case ReadResult::UNREADABLE:
        // Not known to be damaged: it stays, and nothing of this folder is
        // saved in this run (SaveIO.h).
        resetMainFile();
        mustSave = false;
        break;
    case ReadResult::DAMAGED:
        resetMainFile();
        keepDamagedFile(path);
        break;
    case ReadResult::OK:
        version = decodeMainFile(bytes);
        if (version == 0)
            keepDamagedFile(path);
        // An intact file of the current version needs no write; a version 3 file or a damaged one
        // is rewritten as version 4.
        mustSave = version != MAIN_VERSION;
        break;
    }
    // The clamp is called to the left of ||, so it runs even when a save is already due.
    mustSave = clampMainFields() || mustSave;
    // A missing or damaged main file counts as the current version, so the extra file is read with
    // five worlds. loadExtra also sits left of || so it always runs.
    mustSave = loadExtra(version == 0 ? MAIN_VERSION : version) || mustSave;
    if (mustSave)
        save();
    // Called after every file has been read and any save has been made.
    tellReadFailures();
}

} // namespace pibwren::progress
