/*
 * Maps achievement ids to their platform API names and unlocks them through the engine's
 * achievements singleton, comparing counters with integer thresholds read from the config hive on
 * every check. The per-level counters live in one static LevelCounters; resetLevelCounters clears
 * them, and saveState and loadState carry them through save points in one shared field order.
 * Lifetime totals live in the progress store: the count functions raise a total and unlock,
 * storing at once, only when it lands exactly on its threshold. checkLevelFinished and
 * onStatsReceived test with >= and pass storeNow false; onStatsReceived then stores once at its
 * end.
 */
#include "pibwren/achievements/Achievements.h"

#include <array>

#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "qx/steam/Achievements.h"

namespace pibwren::achievements {

namespace {

using progress::ProgressStore;

// Indexed by AchievementID, so each entry sits at its enum value; the ACHIEVEMENT_COUNT bound
// makes a surplus entry a compile error.
constexpr const char* API_NAMES[ACHIEVEMENT_COUNT] = {
    "Achievement_Blocks",         "Achievement_Bridges",          "Achievement_ColdAsIce",
    "Achievement_Egglicious1",    "Achievement_Egglicious2",      "Achievement_Egglicious3",
    "Achievement_Egglicious4",    "Achievement_HardBoiled",       "Achievement_Ghosts",
    "Achievement_CheapSkate",     "Achievement_CuteOverload",     "Achievement_CloseEncounter",
    "Achievement_BBQChicken",     "Achievement_Eggdurance",       "Achievement_Escargone",
    "Achievement_ColdFeet",       "Achievement_Stackmate",        "Achievement_ChickenTonight",
    "Achievement_TrueMaster",     "Achievement_LoveTunnel",       "Achievement_Tshirt",
    "Achievement_Dizzy",          "Achievement_NeverGiveUp",      "Achievement_MasterChef",
    "Achievement_ForestFalls",    "Achievement_ForestFallsHard",  "Achievement_CreepyCastle",
    "Achievement_CreepyCastleHard", "Achievement_SlimySewer",     "Achievement_SlimySewerHard",
    "Achievement_BubbleBarrage",  "Achievement_BubbleBarrageHard", "Achievement_YouFoundMe",
    "Achievement_TestLab",        "Achievement_ItBeamsToWork",    "Achievement_SpillTheBeams",
    "Achievement_FindAllSunSpots", "Achievement_FindAllSnowSpots",
};

// World w (1 to 5) uses entry w - 1, so world 5 is the test lab.
constexpr s32 WORLD_ACHIEVEMENTS[5] = {FOREST_FALLS, CREEPY_CASTLE, SLIMY_SEWER, BUBBLE_BARRAGE, TEST_LAB};
// Only worlds 1 to 4 have a hard achievement.
constexpr s32 HARD_WORLD_ACHIEVEMENTS[4] = {FOREST_FALLS_HARD, CREEPY_CASTLE_HARD, SLIMY_SEWER_HARD,
                                            BUBBLE_BARRAGE_HARD};
// Entry i is the config key of tier EGGLICIOUS_1 + i, so this order must follow the enum.
constexpr const char* EGG_THRESHOLDS[4] = {"pib.achievements.egglicious.lvl1", "pib.achievements.egglicious.lvl2",
                                           "pib.achievements.egglicious.lvl3", "pib.achievements.egglicious.lvl4"};

// Read from the config hive on every call, so a changed config value takes effect at the next
// check.
s32 threshold(const char* key) { return utils::getConfigHive()->getInteger(key); }

// A standard level of the given world and number, with an empty name.
levels::LevelID standard(s32 world, s32 level) { return levels::LevelID(world, level, levels::LEVEL_STANDARD, ""); }

// Walks levels 1 to getNormalLevelCount(world); a world with no normal levels counts as done. With
// allowWildcards a level finished with a wildcard still counts.
bool normalLevelsDone(const ProgressStore& store, s32 world, bool allowWildcards) {
    for (s32 level = 1; level <= store.getNormalLevelCount(world); ++level)
        if (!store.isCompleted(standard(world, level)) ||
            (!allowWildcards && store.isWildcardUsed(standard(world, level))))
            return false;
    return true;
}

// Unlike normalLevelsDone, the bound is getLevelCount(LEVEL_STANDARD, world) and a wildcard level
// never counts.
bool allLevelsDoneWithoutWildcard(const ProgressStore& store, s32 world) {
    for (s32 level = 1; level <= store.getLevelCount(levels::LEVEL_STANDARD, world); ++level)
        if (!store.isCompleted(standard(world, level)) || store.isWildcardUsed(standard(world, level)))
            return false;
    return true;
}

// Raises a lifetime total of the progress store; its new value, or -1
// without a store.
s32 raiseTotal(s32 ProgressStore::*total) {
    // Pre-increment, so the new total is returned: a total of 9 becomes 10 and 10 is compared with
    // the threshold.
    ProgressStore* store = progress::getProgressStore();
    return store ? ++(store->*total) : -1;
}

// Exact equality makes the unlock fire on the one call that reaches the threshold, not on every
// later one.
void unlockAt(s32 value, const char* key, s32 id) {
    if (value == threshold(key))
        unlock(id, true);
}

} // namespace

LevelCounters& getLevelCounters() {
    // A function-local static, built on the first call and shared by every counter function below.
    static LevelCounters counters;
    return counters;
}

const char* getApiName(s32 id) { return id >= 0 && id < ACHIEVEMENT_COUNT ? API_NAMES[id] : nullptr; }

void unlock(s32 id, bool storeNow) {
    const char* name = getApiName(id);
    // An id outside 0 to 37 gives a null name and is dropped, as is every call while the
    // achievements object does not exist.
    if (qx::steam::Achievements* achievements = qx::steam::Achievements::getInstance(); name && achievements)
        achievements->unlockAchievement(name, storeNow);
}

void storeStats() {
    if (qx::steam::Achievements* achievements = qx::steam::Achievements::getInstance())
        achievements->storeStats();
}

void registerAll(qx::steam::Achievements& achievements) {
    for (const char* name : API_NAMES)
        achievements.registerAchievement(name);
}

void onStatsReceived() {
    // Catch-up pass: >= unlocks tiers whose totals are already past their thresholds, and storeNow
    // false defers storing to storeStats at the end.
    if (ProgressStore* store = progress::getProgressStore()) {
        for (s32 i = 0; i < 4; ++i)
            if (store->eggsCollected >= threshold(EGG_THRESHOLDS[i]))
                unlock(EGGLICIOUS_1 + i, false);
        if (store->monstersFrozen >= threshold("pib.achievements.cold_as_ice"))
            unlock(COLD_AS_ICE, false);
        if (store->ghostsTrapped >= threshold("pib.achievements.ghostbuster"))
            unlock(GHOSTS, false);
        if (store->snailsSucked >= threshold("pib.achievements.escargone"))
            unlock(ESCARGONE, false);
        checkWorlds();
        checkHardWorlds();
        if (store->countFoundSunSpots() == static_cast<s32>(store->sunSpots.size()))
            unlock(FIND_ALL_SUN_SPOTS, false);
        if (store->countFoundSnowSpots() == static_cast<s32>(store->snowSpots.size()))
            unlock(FIND_ALL_SNOW_SPOTS, false);
    }
    storeStats();
}

void resetLevelCounters() {
    LevelCounters& counters = getLevelCounters();
    counters.bridgesBuilt = counters.cratesBuilt = counters.coldFeetTicks = 0;
    counters.closeEncounter = false;
}

void setCloseEncounter() { getLevelCounters().closeEncounter = true; }

namespace {

// The four numbers of a save point's block, in their order.
std::array<s32*, 4> savedNumbers(LevelCounters& c) {
    // The one order used by both saveState and loadState; changing it changes the layout of saved
    // blocks.
    return {&c.bridgesBuilt, &c.cratesBuilt, &c.tryAgainCount, &c.coldFeetTicks};
}

} // namespace

void saveState(progress::SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isWriting())
        return;
    LevelCounters& c = getLevelCounters();
    // Four raw s32 values of 4 bytes each, then the 1-byte flag: 17 bytes per block.
    for (s32* value : savedNumbers(c))
        savePoint->write(value, sizeof *value);
    const u8 encounter = c.closeEncounter ? 1 : 0;
    savePoint->write(&encounter, 1);
}

void loadState(progress::SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isReading())
        return;
    LevelCounters& c = getLevelCounters();
    for (s32* value : savedNumbers(c))
        savePoint->read(value, sizeof *value);
    // Starts from the current flag, so a read that leaves the byte unfilled keeps the flag as it
    // was.
    u8 encounter = c.closeEncounter ? 1 : 0;
    savePoint->read(&encounter, 1);
    c.closeEncounter = encounter != 0;
}

// Checked at the first tick of each whole second (the first tick of all for
// second 0), so it unlocks once, not at every tick of the second.
void tickColdFeet() {
    // With a threshold of 3 the check runs at ticks 1, 60, 120, 180, ... and 180 / 60 == 3 unlocks
    // there only.
    const s32 ticks = ++getLevelCounters().coldFeetTicks;
    if (ticks == 1 || ticks % 60 == 0)
        unlockAt(ticks / 60, "pib.achievements.cold_feet", COLD_FEET);
}

void countSnailSucked() {
    unlockAt(raiseTotal(&ProgressStore::snailsSucked), "pib.achievements.escargone", ESCARGONE);
}

void countGhostTrapped() {
    unlockAt(raiseTotal(&ProgressStore::ghostsTrapped), "pib.achievements.ghostbuster", GHOSTS);
}

void countMonsterFrozen() {
    unlockAt(raiseTotal(&ProgressStore::monstersFrozen), "pib.achievements.cold_as_ice", COLD_AS_ICE);
}

void countEggCollected() {
    // Returns after the first matching tier, so at most one tier unlocks per egg; two tiers
    // sharing a threshold would leave the higher one locked here.
    const s32 eggs = raiseTotal(&ProgressStore::eggsCollected);
    for (s32 i = 0; i < 4; ++i) {
        if (eggs == threshold(EGG_THRESHOLDS[i])) {
            unlock(EGGLICIOUS_1 + i, true);
            return;
        }
    }
}

// A level counter, not a progress-store total, so it survives resetLevelCounters and is saved with
// save points.
void countTryAgain() { unlockAt(++getLevelCounters().tryAgainCount, "pib.achievements.try_again", NEVER_GIVE_UP); }

void checkLevelFinished() {
    const LevelCounters& counters = getLevelCounters();
    // Checked once at level end, so >= rather than the exact match of the count functions.
    if (counters.bridgesBuilt >= threshold("pib.achievements.vorn"))
        unlock(BRIDGES, false);
    if (counters.cratesBuilt >= threshold("pib.achievements.answer"))
        unlock(BLOCKS, false);
    if (counters.closeEncounter)
        unlock(CLOSE_ENCOUNTER, false);
    checkWorlds();
    checkHardWorlds();
}

void checkWorlds() {
    const ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    bool firstFour = true;
    // All five worlds get their own achievement, but TRUE_MASTER looks only at worlds 1 to 4.
    for (s32 world = 1; world <= 5; ++world) {
        const bool done = normalLevelsDone(*store, world, false);
        if (done)
            unlock(WORLD_ACHIEVEMENTS[world - 1], false);
        if (world <= 4)
            firstFour = firstFour && done;
    }
    if (firstFour)
        unlock(TRUE_MASTER, false);
}

void checkHardWorlds() {
    const ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    // count reaches 4 only when all four hard worlds pass in this one call.
    s32 count = 0;
    for (s32 world = 1; world <= 4; ++world) {
        // Each world after the first is looked at only once the one before
        // has its normal levels done.
        if (world > 1 && !normalLevelsDone(*store, world - 1, true))
            continue;
        if (allLevelsDoneWithoutWildcard(*store, world)) {
            unlock(HARD_WORLD_ACHIEVEMENTS[world - 1], false);
            ++count;
        }
    }
    if (count == 4)
        unlock(HARD_BOILED, false);
}

} // namespace pibwren::achievements
