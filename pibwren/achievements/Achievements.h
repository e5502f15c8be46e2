#pragma once
// The game's 38 platform achievements: their API names, the counters of the
// level in play behind some of them, the threshold checks against the game
// configuration, the world checks run when a level is finished, and the
// check of everything at once when the platform delivers the player's
// statistics. Unlocking goes through the engine's achievements object; while
// it does not exist (no platform, not logged on) every unlock does nothing,
// but the counters still count and the lifetime totals in the progress store
// are still saved.
#include "pibwren/progress/SavePoint.h"
#include "qx/code/Types.h"

namespace qx::steam {
class Achievements;
}

namespace pibwren::achievements {

enum AchievementID : s32 {
    BLOCKS = 0,
    BRIDGES = 1,
    COLD_AS_ICE = 2,
    EGGLICIOUS_1 = 3,
    EGGLICIOUS_2 = 4,
    EGGLICIOUS_3 = 5,
    EGGLICIOUS_4 = 6,
    HARD_BOILED = 7,
    GHOSTS = 8,
    CHEAP_SKATE = 9,
    CUTE_OVERLOAD = 10,
    CLOSE_ENCOUNTER = 11,
    BBQ_CHICKEN = 12,
    EGGDURANCE = 13,
    ESCARGONE = 14,
    COLD_FEET = 15,
    STACKMATE = 16,
    CHICKEN_TONIGHT = 17,
    TRUE_MASTER = 18,
    LOVE_TUNNEL = 19,
    TSHIRT = 20,
    DIZZY = 21,
    NEVER_GIVE_UP = 22,
    MASTER_CHEF = 23,
    FOREST_FALLS = 24,
    FOREST_FALLS_HARD = 25,
    CREEPY_CASTLE = 26,
    CREEPY_CASTLE_HARD = 27,
    SLIMY_SEWER = 28,
    SLIMY_SEWER_HARD = 29,
    BUBBLE_BARRAGE = 30,
    BUBBLE_BARRAGE_HARD = 31,
    YOU_FOUND_ME = 32,
    TEST_LAB = 33,
    IT_BEAMS_TO_WORK = 34,
    SPILL_THE_BEAMS = 35,
    FIND_ALL_SUN_SPOTS = 36,
    FIND_ALL_SNOW_SPOTS = 37,
    ACHIEVEMENT_COUNT = 38,
};

// The counters of the level in play.
struct LevelCounters {
    s32 bridgesBuilt = 0;  // raised by the item rules when a bridge is finished
    s32 cratesBuilt = 0;   // raised by the item rules when a crate is finished
    s32 tryAgainCount = 0; // cleared by the level start only when the level changes
    s32 coldFeetTicks = 0;
    bool closeEncounter = false;
};
LevelCounters& getLevelCounters();

// "Achievement_" + name; null outside 0 to 37.
const char* getApiName(s32 id);
// Through the achievements object when it exists; storeNow stores at once.
void unlock(s32 id, bool storeNow);
void storeStats();
// Registers the 38 API names in id order.
void registerAll(qx::steam::Achievements& achievements);
// Everything at once, storing nothing until the end.
void onStatsReceived();

// Bridges, crates, cold-feet ticks and the close encounter (not the tries).
void resetLevelCounters();
void setCloseEncounter();
// bridges, crates, tries, cold-feet ticks (s32 each), close encounter (1 byte).
void saveState(progress::SavePointPtr& savePoint);
void loadState(progress::SavePointPtr& savePoint);

// Each raises its counter by one; reaching the configured threshold exactly
// unlocks and stores at once.
void tickColdFeet();
void countSnailSucked();
void countGhostTrapped();
void countMonsterFrozen();
void countEggCollected();
void countTryAgain();

// After a finished level: bridges, crates, close encounter, then the worlds.
void checkLevelFinished();
// Each world whose normal levels are all done without a wildcard; then all four.
void checkWorlds();
// The chain of worlds done with their hard levels without a wildcard.
void checkHardWorlds();

} // namespace pibwren::achievements
