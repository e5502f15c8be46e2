/*
 * Checks the progress store, the profile slots and the save-file fault handling through
 * SaveFixture, which provides startSaves, createProgressStore, restart, startNewRun and the
 * put/contents/exists file helpers. ProgressStoreTest runs on memory saves loaded with a fixed set
 * of unlock rules. Most of its cases reset or drive the store, then ask it questions.
 * CloudSaveFaultTest runs on cloud saves with remote-storage faults armed through a shared
 * settings object. It restarts the store, captures stderr to check what the player is told, and
 * reads the disk directly to check what stayed. Faults must be set before the restart they target
 * and cleared with `= {}` before the next clean start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>

#include "pibwren/loc/StringTables.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/SaveIO.h"
#include "tests/pibwren/progress/SaveFixture.h"
#include "platform/host/MessageBox.h"
#include "qx/str/StringUtils.h"
#include "tests/support/ErrnoCases.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

using namespace pibwren::progress;
using namespace pibwren::progress::testing;
using pibwren::levels::LevelID;
using pibwren::levels::LEVEL_BONUS;
using pibwren::levels::LEVEL_CUTSCENE;
using pibwren::levels::LEVEL_STANDARD;

namespace {

// Rule text given to startSaves: each bonus world and item names a world string and a level
// number. The cases below expect the slimysewer rule, which names level 0, never to open bonus
// world 3. They also expect the bubble rule's unknown world "nowhere" to be read as world 1.
const char* UNLOCK_RULES =
    "string pib.progress.bonus.forestfalls.available_from.world = \"forestfalls\"\n"
    "integer pib.progress.bonus.forestfalls.available_from.level = 12\n"
    "string pib.progress.bonus.creepycastle.available_from.world = \"forestfalls\"\n"
    "integer pib.progress.bonus.creepycastle.available_from.level = 19\n"
    "string pib.progress.bonus.slimysewer.available_from.world = \"slimysewer\"\n"
    "integer pib.progress.bonus.slimysewer.available_from.level = 0\n"
    "string pib.progress.bonus.testlab.available_from.world = \"testlab\"\n"
    "integer pib.progress.bonus.testlab.available_from.level = 3\n"
    "string pib.progress.items.teleport.world = \"forestfalls\"\n"
    "integer pib.progress.items.teleport.level = 3\n"
    "string pib.progress.items.bubble.world = \"nowhere\"\n"
    "integer pib.progress.items.bubble.level = 2\n";

// Builds an ordinary level ID from 1-based world and level numbers; the empty string is the fourth
// LevelID argument.
LevelID standard(s32 world, s32 level) { return LevelID(world, level, LEVEL_STANDARD, ""); }
// The same as standard but for a bonus level, so queries take the bonus rules and bonus arrays.
LevelID bonus(s32 world, s32 level) { return LevelID(world, level, LEVEL_BONUS, ""); }

// Marks levels first..last inclusive as completed, converting 1-based numbers to the store's
// 0-based indices: completeRange(s, 1, 1, 12) sets completed[0][0] through completed[0][11].
// Nothing is saved.
void completeRange(ProgressStore& store, s32 world, s32 first, s32 last) {
    for (s32 level = first; level <= last; ++level)
        store.completed[world - 1][level - 1] = 1;
}

// Fixture for store behaviour on in-memory saves with UNLOCK_RULES loaded.
class ProgressStoreTest : public SaveFixture {
protected:
    // The assertion stops SetUp before createProgressStore if the saves fail to start, so no test
    // runs against a half-built store.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSaves(SaveMode::MEMORY, UNLOCK_RULES));
        createProgressStore();
    }
    // Valid only after createProgressStore; tests that destroy the store must create it again
    // before calling this.
    ProgressStore& store() { return *getProgressStore(); }
};

} // namespace

// Table-driven: each case starts from defaults, applies one named setup and compares one query
// with its expected answer.
TEST_F(ProgressStoreTest, UnlockRules) {
    using Setup = std::function<void(ProgressStore&)>;
    // Leaves the store exactly as resetToDefaults made it.
    const Setup fresh = [](ProgressStore&) {};
    // Finishes world 1's twelve ordinary levels, which the cases expect to open world 2, world 1's
    // hard levels and forestfalls' bonus levels.
    const Setup world1Normal = [](ProgressStore& s) { completeRange(s, 1, 1, 12); };
    const Setup world1Wildcard = [](ProgressStore& s) {
        completeRange(s, 1, 1, 12);
        // Level 5 of world 1 is both completed and flagged as wildcarded. The cases expect world 2
        // to open anyway, so a wildcarded level counts toward unlocking.
        s.wildcardUsed[0][4] = 1;
    };
    // Finishes levels 1 to 19 of world 1, the ordinary and the hard ones, which the creepycastle
    // rule requires.
    const Setup world1All = [](ProgressStore& s) { completeRange(s, 1, 1, 19); };
    // Finishes the ordinary levels of worlds 1 to 4, enough for world 5 and the ending but, per
    // the cases, not for game completion.
    const Setup worlds1To4Normal = [](ProgressStore& s) {
        for (s32 w = 1; w <= 4; ++w)
            completeRange(s, w, 1, 12);
    };
    // Uses each world's own levelCount so every level of all five worlds is finished, whatever the
    // per-world count is.
    const Setup everything = [](ProgressStore& s) {
        for (s32 w = 1; w <= 5; ++w)
            completeRange(s, w, 1, s.levelCount[w - 1]);
    };
    // Finishes three levels of world 5, the level the testlab rule names, which opens the hidden
    // level.
    const Setup testLab = [](ProgressStore& s) { completeRange(s, 5, 1, 3); };
    // The name contains the unlock word in mixed case, and the case expects world 5 to open. The
    // match therefore ignores case and may sit inside a longer name.
    const Setup unlockWord = [](ProgressStore& s) { s.profile.name = u"Big TurNIP fan"; };
    // Same letters broken by a space; the case expects world 5 to stay closed.
    const Setup splitWord = [](ProgressStore& s) { s.profile.name = u"turn ip"; };

    // One question: its trace label, its setup, its query and the answer expected.
    struct Case {
        const char* what;
        // Held by reference to the Setup locals above, which live as long as the case vector.
        const Setup& setup;
        std::function<bool(const ProgressStore&)> query;
        bool expected;
    };
    // Cases do not depend on each other, because the loop resets the store before each setup.
    const std::vector<Case> cases = {
        {"world 1 is open", fresh, [](auto& s) { return s.isWorldAvailable(1, LEVEL_STANDARD); }, true},
        {"world 2 is closed", fresh, [](auto& s) { return s.isWorldAvailable(2, LEVEL_STANDARD); }, false},
        {"cut-scene questions are refused", fresh, [](auto& s) { return s.isWorldAvailable(1, LEVEL_CUTSCENE); }, false},
        {"first level", fresh, [](auto& s) { return s.isLevelAvailable(standard(1, 1)); }, true},
        {"second level", fresh, [](auto& s) { return s.isLevelAvailable(standard(1, 2)); }, false},
        {"world 5's first level", fresh, [](auto& s) { return s.isLevelAvailable(standard(5, 1)); }, true},
        {"world 5 is closed", fresh, [](auto& s) { return s.isWorldAvailable(5, LEVEL_STANDARD); }, false},
        {"no new bonus world", fresh, [](auto& s) { return s.findNewBonusWorld(nullptr); }, false},
        {"after level 12", world1Normal, [](auto& s) { return s.isWorldAvailable(2, LEVEL_STANDARD); }, true},
        {"world 2's first level", world1Normal, [](auto& s) { return s.isLevelAvailable(standard(2, 1)); }, true},
        {"hard levels open", world1Normal, [](auto& s) { return s.isLevelAvailable(standard(1, 13)); }, true},
        {"the last hard level", world1Normal, [](auto& s) { return s.isLevelAvailable(standard(1, 19)); }, true},
        {"beyond the levels", world1All, [](auto& s) { return s.isLevelAvailable(standard(1, 20)); }, false},
        {"world 1's bonus levels", world1Normal, [](auto& s) { return s.isLevelAvailable(bonus(1, 3)); }, true},
        {"world 2's bonus needs hard levels", world1Normal, [](auto& s) { return s.isLevelAvailable(bonus(2, 1)); }, false},
        {"world 2's bonus with them", world1All, [](auto& s) { return s.isLevelAvailable(bonus(2, 2)); }, true},
        {"a new bonus world", world1Normal, [](auto& s) {
             // Starts at 0 so the check proves findNewBonusWorld wrote world 1 rather than leaving
             // the value alone.
             s32 world = 0;
             return s.findNewBonusWorld(&world) && world == 1;
         }, true},
        {"a rule naming level 0", everything, [](auto& s) { return s.isLevelAvailable(bonus(3, 1)); }, false},
        {"a wildcard counts", world1Wildcard, [](auto& s) { return s.isWorldAvailable(2, LEVEL_STANDARD); }, true},
        {"the hidden level", testLab, [](auto& s) { return s.isLevelAvailable(LevelID::hiddenLevel()); }, true},
        {"the hidden level closed", world1All, [](auto& s) { return s.isLevelAvailable(LevelID::hiddenLevel()); }, false},
        {"world 5 after world 4", worlds1To4Normal, [](auto& s) { return s.isWorldAvailable(5, LEVEL_STANDARD); }, true},
        {"the unlock word", unlockWord, [](auto& s) { return s.isWorldAvailable(5, LEVEL_STANDARD); }, true},
        {"a split unlock word", splitWord, [](auto& s) { return s.isWorldAvailable(5, LEVEL_STANDARD); }, false},
        {"teleport before level 3", fresh, [](auto& s) { return s.isItemUnlocked(5); }, false},
        {"teleport after it", world1Normal, [](auto& s) { return s.isItemUnlocked(5); }, true},
        {"an unknown world is world 1", world1Normal, [](auto& s) { return s.isItemUnlocked(1); }, true},
        {"an item without a rule", everything, [](auto& s) { return s.isItemUnlocked(3); }, false},
        {"an unknown item", everything, [](auto& s) { return s.isItemUnlocked(42); }, false},
        {"ending after the normal levels", worlds1To4Normal, [](auto& s) { return s.isEndingDue(); }, true},
        {"ending with a wildcard", world1Wildcard, [](auto& s) { return s.isEndingDue(); }, false},
        {"game complete needs hard levels", worlds1To4Normal, [](auto& s) { return s.isGameComplete(); }, false},
        {"game complete", everything, [](auto& s) { return s.isGameComplete(); }, true},
        {"world complete", world1All, [](auto& s) { return s.isWorldComplete(1, false); }, true},
        {"world complete without its hard levels", world1Normal, [](auto& s) { return s.isWorldComplete(1, true); }, false},
    };
    // SCOPED_TRACE attaches the case label to any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, state from the previous case's setup would leak into this one.
        store().resetToDefaults();
        c.setup(store());
        EXPECT_EQ(c.query(store()), c.expected);
    }
    // Seen flags end the questions.
    everything(store());
    // Once the ending and all-complete flags are set, both questions answer false even though
    // every level is done.
    store().setEndingSeen();
    store().setAllCompleteSeen();
    EXPECT_FALSE(store().isEndingDue());
    EXPECT_FALSE(store().isGameComplete());
}

// The cases run in order on one store without resets, so earlier completions shape later results.
// For example, finishing 4-18 moves the current level back to 4-13, which is still unfinished.
// Finishing 5-3 leaves the current level at 5-3.
TEST_F(ProgressStoreTest, FinishingLevelsMovesTheCurrentLevelOn) {
    struct Case {
        LevelID finished;
        s32 world, level;
    };
    const std::vector<Case> cases = {
        {standard(1, 4), 1, 5},    {standard(2, 12), 3, 1}, {standard(2, 13), 2, 14},
        {standard(2, 19), 3, 1},   {standard(4, 12), 4, 13}, {standard(4, 18), 4, 13},
        {standard(3, 21), 4, 1},   {standard(5, 3), 5, 3},
    };
    // For each finished level, the current level and that world's last-played level must both
    // match the expected world and level.
    for (const Case& c : cases) {
        // completeLevel picks the next level: 2-12 leads to 3-1, 2-13 leads to the hard level
        // 2-14, and 2-19 moves on to world 3.
        store().completeLevel(c.finished);
        EXPECT_EQ(store().getCurrentLevel(), standard(c.world, c.level)) << c.finished.world << "-"
                                                                         << c.finished.levelNumber;
        EXPECT_EQ(store().getLastLevel(LEVEL_STANDARD, c.world), c.level);
    }
    // Bonus levels run through their worlds.
    store().completeLevel(bonus(1, 3));
    EXPECT_EQ(store().getCurrentLevel(), bonus(2, 1));
    EXPECT_EQ(store().bonusReached[0], 1);
    // Finished levels are saved at once.
    EXPECT_TRUE(restart().isCompleted(standard(2, 19)));
}

// A fresh store has a wildcard. Spending it completes the level, moves the current level on and
// raises the used notice. A second use, with none left, changes nothing.
TEST_F(ProgressStoreTest, WildcardsSkipLevelsAndComeBack) {
    ASSERT_TRUE(store().hasWildcards());
    store().useWildcard(standard(1, 3));
    EXPECT_FALSE(store().hasWildcards());
    EXPECT_TRUE(store().wildcardUsedNotice);
    EXPECT_TRUE(store().isCompleted(standard(1, 3)));
    EXPECT_TRUE(store().worldHasWildcardedLevel(1));
    EXPECT_EQ(store().getCurrentLevel(), standard(1, 4));
    store().useWildcard(standard(1, 4)); // none left
    EXPECT_FALSE(store().isCompleted(standard(1, 4)));

    // Really finishing the wildcarded level hands the wildcard back, raises the returned notice
    // and clears the level's wildcard flag.
    store().completeLevel(standard(1, 3));
    EXPECT_TRUE(store().hasWildcards());
    EXPECT_TRUE(store().wildcardReturnedNotice);
    EXPECT_FALSE(store().isWildcardUsed(standard(1, 3)));
    // World 9 lies outside the store's worlds; the query must answer false.
    EXPECT_FALSE(store().isWildcardUsed(LevelID(9, 3, LEVEL_STANDARD, "")));
}

// Each start of an unfinished level adds to its counter (indices are 0-based, so 2-5 is [1][4])
// and records it as the world's last level. Bonus starts are counted separately.
TEST_F(ProgressStoreTest, StartsAreCountedUntilTheLevelIsDone) {
    store().registerLevelStart(standard(2, 5));
    store().registerLevelStart(standard(2, 5));
    store().registerLevelStart(bonus(4, 1));
    EXPECT_EQ(store().startCount[1][4], 2);
    EXPECT_EQ(store().getLastLevel(LEVEL_STANDARD, 2), 5);
    EXPECT_EQ(store().bonusStartCount[3][0], 1);
    // Once 2-5 is completed, further starts are not counted. The out-of-range world 9 and level 99
    // starts are also made, and only [1][4] is checked afterward.
    store().completed[1][4] = 1;
    store().registerLevelStart(standard(2, 5));
    store().registerLevelStart(standard(9, 5));
    store().registerLevelStart(standard(2, 99));
    EXPECT_EQ(store().startCount[1][4], 2);
}

// Only levels that have a snow spot report a timeout: 1-17 reports 1060 and 1-2 reports 0.
TEST_F(ProgressStoreTest, SpotsAreMarkedOnceAndSaved) {
    EXPECT_EQ(store().getSnowSpotTimeout(standard(1, 17)), 1060);
    EXPECT_EQ(store().getSnowSpotTimeout(standard(1, 2)), 0);
    // Marking a sun spot on a level without one is ignored, so the count below is 1 and not 2.
    store().markSunSpotFound(standard(2, 6)); // no spot there
    store().markSunSpotFound(standard(1, 19));
    store().markSnowSpotFound(bonus(1, 2));
    EXPECT_EQ(store().countFoundSunSpots(), 1);
    // restart reloads from the saves, showing the marks were saved without an explicit save().
    ProgressStore& again = restart();
    EXPECT_TRUE(again.isSunSpotFound(standard(1, 19)));
    EXPECT_TRUE(again.isSnowSpotFound(bonus(1, 2)));
    EXPECT_EQ(again.countFoundSnowSpots(), 1);
}

// The two counters written by saveCounters move the write cursor to 16. The same point is then
// switched to read mode and read back into the zeroed fields.
TEST_F(ProgressStoreTest, CountersTravelThroughSavePoints) {
    store().eggsCollected = 11;
    store().snailsSucked = 44;
    SavePointPtr point = std::make_shared<SavePoint>(SavePoint::MODE_WRITE);
    store().saveCounters(point);
    EXPECT_EQ(point->getCursor(), 16u);
    store().eggsCollected = store().snailsSucked = 0;
    point->begin(SavePoint::MODE_READ);
    store().loadCounters(point);
    EXPECT_EQ(store().eggsCollected, 11);
    EXPECT_EQ(store().snailsSucked, 44);
}

TEST_F(ProgressStoreTest, KeyBindingsTravelWithTheProfileAndSurviveADamagedMainFile) {
    // Records each hook call in order, so the test sees which bindings path was loaded, saved or
    // reset.
    std::vector<std::string> calls;
    setKeyBindingsHooks({[&](const std::string& path) { calls.push_back("save " + path); },
                         [&](const std::string& path) { calls.push_back("load " + path); },
                         [&] { calls.push_back("reset"); }});
    // Slot index 2 uses folder profile3, one more than the index; selecting the slot loads its
    // bindings first.
    selectProfile(2);
    EXPECT_EQ(calls.front(), "load savedata/profile3/pibwren_keybindings.sav");
    calls.clear();
    store().save();
    EXPECT_EQ(calls, std::vector<std::string>{"save savedata/profile3/pibwren_keybindings.sav"});

    // A damaged main file gives its own defaults only: the bindings just read stay.
    calls.clear();
    // Overwrites the profile's main file with bytes that are not a valid save.
    put("savedata/profile3/pibwren.sav", "SAV");
    restart();
    selectProfile(2);
    // The damaged main file falls back to defaults, but the bindings file is intact, so the reset
    // hook must not run.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reset"), 0);
    // Deleting the profile starts it afresh, bindings included.
    calls.clear();
    // Deleting the slot resets the bindings exactly once.
    deleteProfile(2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reset"), 1);
}

// Profiles.

TEST_F(ProgressStoreTest, ProfileCountFollowsNamingAndDeleting) {
    // Only a non-empty name makes a slot count as a profile.
    ProfileRecord named;
    named.name = u"Ada";
    // This record is written before any count is taken, so countProfiles must see it in the files.
    setProfileRecord(2, named); // before the first count: nothing cached to change
    EXPECT_EQ(countProfiles(), 1);
    setProfileRecord(0, named);
    EXPECT_EQ(countProfiles(), 2);
    // Writing a new name over an already named slot keeps the count at 2.
    setProfileRecord(0, named); // renaming a named slot
    EXPECT_EQ(countProfiles(), 2);
    deleteProfile(3); // an empty slot
    EXPECT_EQ(countProfiles(), 2);
    deleteProfile(2);
    EXPECT_EQ(countProfiles(), 1);
    // After the deletion no profile is current.
    EXPECT_EQ(getCurrentProfileIndex(), NO_PROFILE);
    // The cached count agrees with a count from the files.
    destroyProgressStore();
    createProgressStore();
    EXPECT_EQ(countProfiles(), 1);
}

// Each slot, and the no-profile state, keeps its own files. Switching or deleting must never carry
// one set's progress into another.
TEST_F(ProgressStoreTest, SwitchingProfilesNeverSavesOneSlotOverAnother) {
    // The files of "no profile" hold their own progress.
    store().completed[0][0] = 1;
    store().save();
    ProfileRecord ada;
    ada.name = u"Ada";
    setProfileRecord(1, ada);
    selectProfile(1);
    // Progress made in slot 1 is saved there, and slot 3's record stays unnamed.
    store().completeLevel(standard(1, 7));
    EXPECT_EQ(getProfileRecord(1).name, u"Ada");
    EXPECT_EQ(getProfileRecord(3).name, u"");
    EXPECT_EQ(getCurrentProfileIndex(), 1);
    EXPECT_TRUE(store().isCompleted(standard(1, 7)));

    // Deleting the current profile leaves the no-profile files loaded.
    deleteProfile(1);
    EXPECT_EQ(getCurrentProfileIndex(), NO_PROFILE);
    EXPECT_TRUE(store().isCompleted(standard(1, 1)));
    EXPECT_FALSE(store().isCompleted(standard(1, 7)));
    // Slot 1 was deleted, so selecting it again gives a fresh store with no progress and no name.
    store().save();
    selectProfile(1);
    EXPECT_FALSE(store().isCompleted(standard(1, 1)));
    EXPECT_EQ(store().profile.name, u"");

    // No named profile: the no-profile files again, not the last slot tried.
    setProfileRecord(3, ada);
    selectProfile(3);
    store().completeLevel(standard(1, 2));
    deleteProfile(3);
    // With no named slot left, it answers false and loads the no-profile files rather than the
    // last slot tried.
    EXPECT_FALSE(selectFirstNamedProfile());
    EXPECT_EQ(getCurrentProfileIndex(), NO_PROFILE);
    EXPECT_TRUE(store().isCompleted(standard(1, 1)));
    // Naming slot 2 makes it the first named slot, so the call succeeds and selects it.
    setProfileRecord(2, ada);
    EXPECT_TRUE(selectFirstNamedProfile());
    EXPECT_EQ(getCurrentProfileIndex(), 2);
}

// storeCurrentProfile writes the chosen slot to the shared record, and a restart picks slot 2
// again. Selecting 7, which is not a slot, leaves the current slot unchanged.
TEST_F(ProgressStoreTest, TheGlobalRecordRemembersTheProfile) {
    selectProfile(2);
    storeCurrentProfile();
    restart();
    EXPECT_EQ(getCurrentProfileIndex(), 2);
    selectProfile(7); // not a slot
    EXPECT_EQ(getCurrentProfileIndex(), 2);
}

// A file that exists but cannot be read, or not even looked at, or a folder
// in a file's place, is not known to be damaged nor missing: it stays where it is, nothing of its folder is
// saved in that run, and the player is told once, in words, naming the
// folder. A later start without the fault finds everything.
class CloudSaveFaultTest : public SaveFixture {
protected:
    // Cloud-mode saves with no unlock rules; each test creates its own store so it can arm faults
    // first.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startSaves(SaveMode::CLOUD)); }
    // Shared fault settings read by the remote storage; `= {}` disarms them all.
    platform::online::testing::RemoteStorageFaults& faults() { return platform::online::testing::remoteStorageFaults(); }
    // Maps a save path to the real file behind it, so a test can inspect or change the disk
    // without going through the injected faults.
    std::string disk(const std::string& path) { return platform::online::remoteStorage()->getDiskPath(path); }
    ProgressStore& store() { return *getProgressStore(); }
};

TEST_F(CloudSaveFaultTest, AFileThatCannotBeReadStaysAndItsFolderIsNotSaved) {
    // The bindings go through the save files as the input controller's do.
    std::string keys = "KEYS";
    // The save hook commits the bindings and the load hook reads them, so the bindings file meets
    // the same faults as the others. A failed load sets "default", which expectFullProfile then
    // catches.
    setKeyBindingsHooks({[&](const std::string& path) { commitSaveFile(path, keys); },
                         [&](const std::string& path) {
                             if (readSaveFile(path, keys) != ReadResult::OK)
                                 keys = "default";
                         },
                         [&] { keys = "default"; }});
    // Slot index 1 saves in folder profile2; global.sav lives in its own folder.
    const std::string base = "savedata/profile2/pibwren";
    const std::string main = base + ".sav", extra = base + "_extra.sav", bindings = base + "_keybindings.sav";
    const std::string sun = base + "_sunspots.sav", global = "savedata/global/global.sav";
    // Every file the checks compare on disk. The wintersale file is watched, but no fault targets
    // it.
    const std::vector<std::string> files = {main, extra, bindings, sun, base + "_wintersale.sav", global};
    const struct {
        std::string path;
        const char* told; // what the player reads
    } targets[] = {{main, "Your progress"},     {extra, "Your options"},
                   {bindings, "Your key bindings"}, {sun, "The sun spots you found"},
                   {global, "The profile you chose last"}};
    // Builds a profile with progress, options, a name and bindings, saves it, and makes it the
    // stored choice.
    createProgressStore();
    selectProfile(1);
    storeCurrentProfile();
    completeRange(store(), 1, 1, 3);
    store().musicVolume = 25;
    store().profile.name = u"Wren";
    keys = "KEYS";
    store().save();
    // Read from the disk: the save file system would meet the injected fault.
    auto onDisk = [&](const std::string& path) {
        std::ifstream in(disk(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A snapshot of every file after the good save; the faulted runs must leave the folder equal
    // to it.
    std::map<std::string, std::string> saved;
    for (const std::string& path : files)
        saved[path] = onDisk(path);

    auto expectFullProfile = [&](ProgressStore& loaded) {
        EXPECT_EQ(getCurrentProfileIndex(), 1);
        EXPECT_TRUE(loaded.isCompleted(standard(1, 3)));
        EXPECT_EQ(loaded.musicVolume, 25);
        EXPECT_EQ(loaded.profile.name, u"Wren");
        EXPECT_EQ(keys, "KEYS");
    };
    // mend undoes what inject changed on the disk, if anything, before the next start.
    auto faultFor = [&](const std::string& path, const std::vector<s32>& errors, const std::function<void()> inject,
                        const std::function<void()> mend = {}) {
        for (const s32 error : errors) {
            SCOPED_TRACE(path + ": " + std::strerror(error));
            startNewRun();
            faults() = {};
            faults().readName = path;
            faults().error = error;
            inject();
            ::testing::internal::CaptureStderr();
            ProgressStore& loaded = restart();
            // A fault on the global record hides which slot was chosen, so the slot is checked
            // only for the profile files.
            if (path != global) {
                EXPECT_EQ(getCurrentProfileIndex(), 1);
            }
            // The game plays on and saves; nothing of the folder changes.
            loaded.completeLevel(standard(1, 4));
            loaded.markSunSpotFound(standard(1, 6));
            // Leaving the slot and coming back, then storing the choice, forces saves of the
            // profile files and of the shared record.
            selectProfile(NO_PROFILE);
            selectProfile(1);
            storeCurrentProfile();
            const std::string told = ::testing::internal::GetCapturedStderr();
            for (const std::string& file : files) {
                // Compares only files in the faulted path's folder, taking everything before the
                // last slash as the folder.
                if (file.substr(0, file.rfind('/')) == path.substr(0, path.rfind('/')) && !(mend && file == path)) {
                    EXPECT_EQ(onDisk(file), saved[file]) << file;
                }
            }
            // An unreadable file is not treated as damaged, so nothing is moved aside.
            EXPECT_FALSE(std::filesystem::exists(disk(path) + ".damaged"));
            // Told once, in words, naming the folder, in lines a box can show.
            const std::string folder = disk(path).substr(0, disk(path).rfind('/') + 1);
            // The phrase must appear exactly once, even though the run saved several times.
            const size_t first = told.find("could not be read");
            EXPECT_NE(first, std::string::npos) << told;
            EXPECT_EQ(told.find("could not be read", first + 1), std::string::npos) << told;
            for (const auto& target : targets) {
                // The message body, after the title's ": ", begins with the words for the faulted
                // file.
                if (target.path == path) {
                    EXPECT_EQ(told.find(std::string(target.told) + " could not be read"), told.find(": ") + 2) << told;
                }
            }
            // joined drops the line breaks so a wrapped folder path is still found; spaced turns
            // them into spaces so wrapped phrases are too.
            std::string joined = told, spaced = told;
            std::erase(joined, '\n');
            std::replace(spaced.begin(), spaced.end(), '\n', ' ');
            EXPECT_NE(joined.find(folder), std::string::npos) << told;
            EXPECT_NE(spaced.find("nothing is saved in that folder until the game is started again"), std::string::npos)
                << told;
            if (mend) { // a folder in the file's place: the reason says so
                EXPECT_NE(spaced.find(std::string("(") + std::strerror(error) + ")."), std::string::npos) << told;
            }
            // Every line of the body after the title is at most 60 characters.
            for (const std::string& line : qx::str::split(told.substr(told.find(": ") + 2), "\n", false))
                EXPECT_LE(line.size(), 60u) << line;
            // A read fault blocks saves without the save-failure box.
            EXPECT_EQ(told.find("Progress cannot be saved"), std::string::npos) << told;
            // The next start, without the fault, finds everything.
            faults() = {};
            // Must run after faults are cleared and before the next start, so that start finds the
            // original file back in place.
            if (mend)
                mend();
            startNewRun();
            expectFullProfile(restart());
            EXPECT_FALSE(restart().isCompleted(standard(1, 4)));
        }
    };
    // Every listed errno is used for failing reads. For failing looks, ENOENT and ENOTDIR are left
    // out, because a look failing that way means the file is missing and starts it afresh.
    std::vector<s32> errors, lookErrors;
    for (const qx::test::ErrnoCase& c : qx::test::kErrnoCases) {
        errors.push_back(c.error);
        // A look that says "no such file" finds the file missing.
        if (c.error != ENOENT && c.error != ENOTDIR)
            lookErrors.push_back(c.error);
    }
    for (const std::string& path : {main, extra, bindings, sun, global}) {
        // Every read of the path fails.
        faultFor(path, errors, [&] { faults().failReads = 1000; });
        // The look before the read fails once: the file is not taken for missing.
        faultFor(path, lookErrors, [&] { faults().failLooks = 1; });
        if (path == main) // cut short in the middle, every time
            faultFor(path, {EIO}, [&] { faults().shortReads = 1000; });
        // A folder in the file's place, with something in it: it is no
        // file to read, nor a missing one, and it stays as it is.
        const std::filesystem::path away = scratch / "away";
        faultFor(
            path, {EISDIR},
            [&] {
                // Moves the real file aside and puts a non-empty folder in its place.
                std::filesystem::rename(disk(path), away);
                std::filesystem::create_directory(disk(path));
                std::ofstream(disk(path) + "/inside") << "kept";
            },
            [&] {
                // Checks that the folder and its contents were left alone, then restores the
                // original file.
                EXPECT_EQ(qx::test::readFileBytes(disk(path) + "/inside"), "kept");
                std::filesystem::remove_all(disk(path));
                std::filesystem::rename(away, disk(path));
            });
    }
}

// Whichever look at a damaged file fails, before it is read or before it is
// moved aside, the file stays as it is and is told as unreadable; with every
// look passing it is moved aside as before.
TEST_F(CloudSaveFaultTest, AFailedLookAtADamagedFileKeepsIt) {
    // Saves a valid profile in slot 1 so the sun-spot file exists before it is replaced with
    // damaged bytes.
    createProgressStore();
    selectProfile(1);
    storeCurrentProfile();
    store().save();
    const std::string sun = "savedata/profile2/pibwren_sunspots.sav", damaged = "JSS, not a container";
    s32 passes = 0;
    // Each pass lets `passes` looks at the file succeed and fails the next one. The loop ends on
    // the first pass where no look is left to fail.
    for (;; ++passes) {
        SCOPED_TRACE(passes);
        put(sun, damaged);
        // Clears the file moved aside by an earlier pass, so the check below sees only this pass's
        // move.
        std::filesystem::remove(disk(sun) + ".damaged");
        startNewRun();
        faults() = {};
        faults().readName = sun;
        faults().passLooks = passes;
        faults().failLooks = 1;
        ::testing::internal::CaptureStderr();
        restart();
        const std::string told = ::testing::internal::GetCapturedStderr();
        // The fault was consumed only if a look reached it, which leaves failLooks at 0.
        const bool hit = faults().failLooks == 0;
        faults() = {};
        // Every look passed, so the damaged file was moved aside and nothing was told.
        if (!hit) {
            EXPECT_EQ(contents(sun + ".damaged"), damaged);
            EXPECT_EQ(told, "");
            break;
        }
        // A failed look keeps the damaged file in place, with nothing moved aside, and reports it
        // once as unreadable.
        EXPECT_EQ(contents(sun), damaged);
        EXPECT_FALSE(exists(sun + ".damaged"));
        const std::string what = "The sun spots you found could not be read";
        const size_t first = told.find(what);
        EXPECT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find("could not be read", first + what.size()), std::string::npos) << told;
    }
    // At least two looks passed before the loop ended, so a look before the move was also made to
    // fail.
    EXPECT_GE(passes, 2) << "the look before the move was among them";
}

// Erasing a profile whose files could not be looked at writes nothing over
// them: the next start without the fault finds the profile whole.
TEST_F(CloudSaveFaultTest, ErasingAProfileThatCouldNotBeLookedAtKeepsIt) {
    createProgressStore();
    selectProfile(1);
    storeCurrentProfile();
    completeRange(store(), 1, 1, 3);
    store().profile.name = u"Anna";
    store().save();
    const std::string main = "savedata/profile2/pibwren.sav", extra = "savedata/profile2/pibwren_extra.sav";
    const std::string savedMain = contents(main), savedExtra = contents(extra);
    // Arms a single failed look on the main file for the restart; deleteProfile runs while that
    // fault's effect holds.
    faults().readName = main;
    faults().failLooks = 1;
    ::testing::internal::CaptureStderr();
    restart();
    deleteProfile(1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Your progress could not be read"), std::string::npos);
    faults() = {};
    EXPECT_EQ(contents(main), savedMain);
    EXPECT_EQ(contents(extra), savedExtra);
    // A new run without the fault must find the profile as it was saved.
    startNewRun();
    EXPECT_TRUE(restart().isCompleted(standard(1, 3)));
    EXPECT_EQ(store().profile.name, u"Anna");
}

// Missing and damaged files behave as before the fault rules: defaults, the
// damaged one kept aside, a sound file written at once, nothing told. When
// the damaged one cannot even be moved aside, the name is held and nothing
// replaces it until a later move succeeds.
TEST_F(CloudSaveFaultTest, MissingAndDamagedFilesAreStillStartedAfresh) {
    createProgressStore();
    getProgressStore()->completed[0][0] = 1;
    getProgressStore()->save();
    const std::string path = "savedata/pibwren.sav";
    ::testing::internal::CaptureStderr();
    // Damaged bytes in the no-profile main file.
    put(path, "SAV");
    ProgressStore& loaded = restart();
    EXPECT_FALSE(loaded.isCompleted(standard(1, 1)));
    // The damaged bytes are kept aside under ".damaged", and a file matching the defaults is
    // written at once.
    EXPECT_EQ(contents(path + ".damaged"), "SAV");
    EXPECT_EQ(contents(path), loaded.encodeMainFile());
    // A missing file also leads to the defaults being written at once.
    qx::fs::destroyFile(path, qx::fs::SAVE_FILE_SYSTEM);
    restart();
    EXPECT_EQ(contents(path), getProgressStore()->encodeMainFile());
    // Neither the damaged nor the missing case prints anything.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    getProgressStore()->completed[0][0] = 1;
    getProgressStore()->save();
    put(path, "SAV!");
    // Every write fails during this restart and save, so the damaged file cannot be moved aside.
    faults().failWrites = 1000;
    restart().save();
    faults() = {};
    // The damaged file stays untouched, and its name is held so nothing replaces it.
    EXPECT_EQ(contents(path), "SAV!");
    EXPECT_TRUE(isHeld(path));
    // With faults cleared, the next save moves it aside, releases the hold and writes the new
    // file.
    getProgressStore()->save();
    EXPECT_FALSE(isHeld(path));
    EXPECT_EQ(contents(path + ".damaged"), "SAV!");
    EXPECT_EQ(contents(path), getProgressStore()->encodeMainFile());
}

TEST_F(CloudSaveFaultTest, ACloudThatRefusesWritesKeepsThePreviousSave) {
    createProgressStore();
    getProgressStore()->completed[0][0] = 1;
    getProgressStore()->save();
    const std::string path = "savedata/pibwren.sav";
    // The last good main file; failed saves must leave it unchanged.
    const std::string good = contents(path);

    getProgressStore()->completed[0][1] = 1;
    platform::online::testing::remoteStorageFaults().failWrites = 1000;
    platform::online::testing::remoteStorageFaults().error = ENOSPC;
    ::testing::internal::CaptureStderr();
    // Two failed saves are made so the test can check the box appears only once.
    getProgressStore()->save();
    getProgressStore()->save();
    const std::string told = ::testing::internal::GetCapturedStderr();
    platform::online::testing::remoteStorageFaults() = {};
    EXPECT_EQ(contents(path), good);
    // Told once, in words: what could not be kept and in which folder, never
    // the name of a side file, in lines short enough for the box.
    EXPECT_EQ(told.find("Progress cannot be saved: The sun spots you found could not be saved in the folder\n"), 0u)
        << told;
    EXPECT_EQ(told.find("Progress cannot be saved", 1), std::string::npos) << told;
    EXPECT_EQ(told.find(".new"), std::string::npos) << told;
    std::string joined = told;
    std::erase(joined, '\n');
    // Joined without line breaks, the folder is followed directly by the reason in brackets.
    EXPECT_NE(joined.find(disk("savedata/pibwren.sav").substr(0, disk("savedata/pibwren.sav").rfind('/') + 1) + "(" +
                          std::strerror(ENOSPC) + ")."),
              std::string::npos)
        << told;
    for (const std::string& line : qx::str::split(told.substr(told.find(": ") + 2), "\n", false))
        EXPECT_LE(line.size(), 60u) << line;
    // The restart reloads the last good save: 1-1 is finished and 1-2 is not, and nothing was
    // taken for damaged.
    ProgressStore& loaded = restart();
    EXPECT_TRUE(loaded.isCompleted(standard(1, 1)));
    EXPECT_FALSE(loaded.isCompleted(standard(1, 2)));
    EXPECT_FALSE(exists(path + ".damaged"));
}

// On a disk that takes no writes, each folder whose save fails is named once
// in the run, saying what could not be kept there in words true to the
// moment (the game rewrites the shared record at start-up, when the player
// has chosen nothing), in the game's language, in lines the box can show.
TEST_F(CloudSaveFaultTest, EachFolderThatCannotBeSavedIsToldOnceInTrueWords) {
    createProgressStore();
    selectProfile(1);
    storeCurrentProfile();
    store().save();
    const std::string global = "savedata/global/global.sav", base = "savedata/profile2/pibwren";
    auto folderOf = [&](const std::string& path) { return disk(path).substr(0, disk(path).rfind('/') + 1); };
    // Expected wording per locale; "C" and en_GB are expected to read the same.
    const struct {
        const char* locale;     // "C": no sheet (the texts built into the game)
        const char* title;      // of the box for saves that fail
        const char* sharedSave; // what the shared record's failed save says
        const char* profileSave;
        const char* read;
    } languages[] = {
        {"C", "Progress cannot be saved", "The profile the game starts with could not be saved in the folder",
         "The sun spots you found could not be saved in the folder", "Your options could not be read from the folder"},
        {"en_GB.UTF-8", "Progress cannot be saved", "The profile the game starts with could not be saved in the folder",
         "The sun spots you found could not be saved in the folder", "Your options could not be read from the folder"},
        {"de_DE.UTF-8", "Spielstand kann nicht gespeichert werden", "Das Spiel konnte das Profil, mit dem es startet, nicht im Ordner",
         "Das Spiel konnte die gefundenen Sonnenpunkte nicht im Ordner",
         "Das Spiel konnte deine Optionen nicht aus dem Ordner"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        // Switches the game's language for the rest of this iteration.
        ASSERT_NO_FATAL_FAILURE(speak(language.locale));
        for (const s32 error : {EROFS, ENOSPC, EACCES}) {
            SCOPED_TRACE(std::strerror(error));
            startNewRun();
            faults() = {};
            faults().failWrites = 1000;
            faults().error = error;
            ::testing::internal::CaptureStderr();
            restart();
            // Stores the choice before any play. Its failure is told first, so the global folder
            // appears before the profile folder.
            storeCurrentProfile(); // as the start-up's group check does
            store().completeLevel(standard(1, 2));
            store().save();
            storeCurrentProfile();
            // Selecting slot 2 starts a fresh profile saved in profile3, a third folder that must
            // get its own box.
            selectProfile(2); // a fresh start saved in another profile's folder
            store().save();
            const std::string told = ::testing::internal::GetCapturedStderr();
            faults() = {};
            std::string joined = told, spaced = told;
            std::erase(joined, '\n');
            std::replace(spaced.begin(), spaced.end(), '\n', ' ');
            // One box per folder, each naming its folder once.
            const std::vector<std::string> folders = {folderOf(global), folderOf(base + ".sav"),
                                                      folderOf("savedata/profile3/pibwren.sav")};
            const std::string title = std::string(language.title) + ": ";
            size_t boxes = 0;
            // Counts boxes by how often the localized title appears; one box per folder is
            // expected.
            for (size_t at = told.find(title); at != std::string::npos; at = told.find(title, at + 1))
                ++boxes;
            EXPECT_EQ(boxes, folders.size()) << told;
            for (const std::string& folder : folders) {
                // Each folder path appears exactly once in the joined output.
                const size_t first = joined.find(folder);
                EXPECT_NE(first, std::string::npos) << folder << "\n" << told;
                EXPECT_EQ(joined.find(folder, first + 1), std::string::npos) << folder << "\n" << told;
            }
            EXPECT_NE(spaced.find(language.sharedSave), std::string::npos) << told;
            EXPECT_NE(spaced.find(language.profileSave), std::string::npos) << told;
            EXPECT_LT(joined.find(folders[0]), joined.find(folders[1])) << told;
            // The start-up save of the shared record happens before the player has chosen
            // anything, so its text must not say "chose" in either language.
            EXPECT_EQ(spaced.find("chose"), std::string::npos) << told;
            EXPECT_EQ(spaced.find("gewählt"), std::string::npos) << told;
            // The title line may exceed 60 characters only by the title's own length.
            for (const std::string& line : qx::str::split(told, "\n", false))
                EXPECT_LE(line.size() - (line.find(title) == 0 ? title.size() : 0), 60u) << line;
            EXPECT_EQ(told.find(".new"), std::string::npos) << told;
        }
        // The box for a file that could not be read, in the same language.
        startNewRun();
        selectProfile(1);
        storeCurrentProfile();
        startNewRun();
        faults().readName = base + "_extra.sav";
        faults().failReads = 1000;
        ::testing::internal::CaptureStderr();
        restart();
        const std::string told = ::testing::internal::GetCapturedStderr();
        faults() = {};
        std::string spaced = told;
        std::replace(spaced.begin(), spaced.end(), '\n', ' ');
        EXPECT_NE(spaced.find(language.read), std::string::npos) << told;
        for (const std::string& line : qx::str::split(told.substr(told.find(": ") + 2), "\n", false))
            EXPECT_LE(line.size(), 60u) << line;
    }
}

// The first failed save in a folder is the only one told there, so its box
// names everything else that folder keeps. Whichever file fails first (on a
// disk that then takes nothing more), and whether its write or its flush
// fails, the box reads in the game's language as below; the shared record
// fails right after it and is told in its own box; nothing is told twice.
TEST_F(ProgressStoreTest, AFolderWhoseSaveFailsIsToldWithAllItKeeps) {
    // Only the save hook is given, and it commits the bindings file as part of the profile's save.
    setKeyBindingsHooks({[](const std::string& path) { commitSaveFile(path, "KEYS"); }, {}, {}});
    const std::string base = "savedata/profile2/pibwren", global = "savedata/global/global.sav";
    // The localized words for one file's box.
    struct Words {
        const char* first;  // the file that failed
        const char* others; // what else its folder keeps ("" for the shared record's)
    };
    const struct {
        std::string file;
        Words en, de;
    } files[] = {
        {base + "_keybindings.sav",
         {"Your key bindings", "your progress, your options, the sun spots you found and the snow spots you found"},
         {"deine Tastenbelegung",
          "deinen Fortschritt, deine Optionen, die gefundenen Sonnenpunkte und die gefundenen Schneepunkte"}},
        {base + "_sunspots.sav",
         {"The sun spots you found", "your progress, your options, your key bindings and the snow spots you found"},
         {"die gefundenen Sonnenpunkte",
          "deinen Fortschritt, deine Optionen, deine Tastenbelegung und die gefundenen Schneepunkte"}},
        {base + "_wintersale.sav",
         {"The snow spots you found", "your progress, your options, your key bindings and the sun spots you found"},
         {"die gefundenen Schneepunkte",
          "deinen Fortschritt, deine Optionen, deine Tastenbelegung und die gefundenen Sonnenpunkte"}},
        {base + ".sav",
         {"Your progress", "your options, your key bindings, the sun spots you found and the snow spots you found"},
         {"deinen Fortschritt",
          "deine Optionen, deine Tastenbelegung, die gefundenen Sonnenpunkte und die gefundenen Schneepunkte"}},
        {base + "_extra.sav",
         {"Your options", "your progress, your key bindings, the sun spots you found and the snow spots you found"},
         {"deine Optionen",
          "deinen Fortschritt, deine Tastenbelegung, die gefundenen Sonnenpunkte und die gefundenen Schneepunkte"}},
        {global, {"The profile the game starts with", ""}, {"das Profil, mit dem es startet,", ""}},
    };
    // The last entry is the shared record, which gets its own box when it fails after a profile
    // file.
    const Words& shared = files[std::size(files) - 1].en;
    const Words& sharedDe = files[std::size(files) - 1].de;
    const struct {
        s32 error;
        // Whether the fault hits the write or the flush of the file.
        bool atFlush;
    } faults[] = {{ENOSPC, false}, {EROFS, false}, {EDQUOT, false}, {EIO, true}};
    // Builds the exact expected box: title, the body wrapped at the message-box width, and a final
    // newline.
    auto box = [](bool german, const Words& words, const std::string& folder, s32 error) {
        const std::string reason = std::strerror(error);
        std::string text = german ? "Das Spiel konnte " + std::string(words.first) + " nicht im Ordner\n" + folder +
                                        "\nspeichern (" + reason + ").\n"
                                  : std::string(words.first) + " could not be saved in the folder\n" + folder + "\n(" +
                                        reason + ").\n";
        // The shared record's folder keeps nothing else, so its box leaves out the "does not say
        // so again" sentence.
        if (*words.others)
            text += german ? "Kann das Spiel dort auch " + std::string(words.others) +
                                 " nicht speichern, sagt es das nicht noch einmal.\n"
                           : "If " + std::string(words.others) +
                                 " cannot be saved there either, the game does not say so again.\n";
        text += german ? "Das Spiel läuft weiter, aber was es nicht speichern kann, geht verloren, wenn es endet."
                       : "The game goes on, but what it cannot save is lost when it ends.";
        return (german ? "Spielstand kann nicht gespeichert werden: " : "Progress cannot be saved: ") +
               qx::str::wrapLines(text, platform::host::MESSAGE_BOX_LINE_CHARS) + "\n";
    };
    for (const char* locale : {"C", "en_GB.UTF-8", "de_DE.UTF-8"}) {
        ASSERT_NO_FATAL_FAILURE(speak(locale));
        const bool german = std::string(locale) == "de_DE.UTF-8";
        for (const auto& fault : faults) {
            for (const auto& file : files) {
                SCOPED_TRACE(std::string(locale) + ", " + file.file + ", " + std::strerror(fault.error) +
                             (fault.atFlush ? " at flush" : " at write"));
                startNewRun();
                // Disarms the fixture's stopping fault before the restart and setup saves, so
                // these succeed.
                stopping->stopAt.clear();
                stopping->stopped = false;
                restart();
                selectProfile(1);
                storeCurrentProfile();
                store().save();
                // From here, saving the named file fails with the given error at write or at
                // flush.
                stopping->stopAt = file.file;
                stopping->error = fault.error;
                stopping->atFlush = fault.atFlush;
                ::testing::internal::CaptureStderr();
                // The player changes the options; the game saves them and the choice.
                store().musicVolume = 25;
                store().rumble = false;
                store().save();
                storeCurrentProfile();
                store().save();
                storeCurrentProfile();
                const std::string told = ::testing::internal::GetCapturedStderr();
                // After the shared record the profile's next save fails
                // from its first file on.
                const std::string profileBox =
                    box(german, german ? file.de : file.en, "savedata/profile2/", fault.error);
                const std::string sharedBox = box(german, german ? sharedDe : shared, "savedata/global/", fault.error);
                const std::string keysBox = box(german, german ? files[0].de : files[0].en, "savedata/profile2/",
                                                fault.error);
                // When a profile file fails first, its box comes before the shared record's. When
                // the shared record fails first, the profile's next save fails at its first file,
                // the key bindings, and that box follows.
                EXPECT_EQ(told, file.file != global ? profileBox + sharedBox : sharedBox + keysBox);
            }
        }
    }
}

// The box for the online stand-in's own files that cannot be read, or
// (damaged) cannot be moved aside, speaks the game's language, and is shown
// once.
TEST_F(CloudSaveFaultTest, TheOnlineFilesBoxSpeaksTheGamesLanguage) {
    namespace online = platform::online;
    // The expected box for the online files: a failed read or a failed move aside, with the file's
    // full path under scratch and the reason.
    auto box = [&](bool german, const std::string& name, bool moved, s32 error) {
        const std::string path = (scratch / name).string(), reason = std::strerror(error);
        const bool stats = name == "stats.json";
        std::string text;
        if (german) {
            text = std::string("Das Spiel konnte ") +
                   (stats ? "deine Statistiken und Erfolge" : "deine Online-Einstellungen") +
                   (moved ? " nicht beiseitelegen:\n" + path + "\n(" : " nicht aus\n" + path + "\nlesen (") + reason +
                   ").\nDie Datei bleibt, wie sie war, und wird erst nach einem Neustart des Spiels wieder "
                   "gespeichert; bis dahin gelten die Standardwerte.";
        } else {
            text = std::string(stats ? "Your statistics and achievements" : "Your online settings") +
                   (moved ? " could not be moved aside from\n" : " could not be read from\n") + path + "\n(" + reason +
                   ").\nIt is left as it was and is not saved until the game is started again; the game uses the "
                   "defaults meanwhile.";
        }
        return (german ? "Online-Dateien können nicht gelesen werden: " : "Online files cannot be read: ") +
               qx::str::wrapLines(text, platform::host::MESSAGE_BOX_LINE_CHARS) + "\n";
    };
    // Told twice: only the first call shows the box.
    auto tellTwice = [] {
        ::testing::internal::CaptureStderr();
        tellOnlineFileFailures();
        tellOnlineFileFailures();
        return ::testing::internal::GetCapturedStderr();
    };
    const std::string stats = R"({"stats": {"deaths": 3}})";
    std::ofstream(scratch / "stats.json") << stats;
    // Restores normal permissions on scratch so the online files can be written and read here.
    std::filesystem::permissions(scratch, std::filesystem::perms(0755));
    for (const char* locale : {"C", "en_GB.UTF-8", "de_DE.UTF-8"}) {
        ASSERT_NO_FATAL_FAILURE(speak(locale));
        const bool german = std::string(locale) == "de_DE.UTF-8";
        for (const char* name : {"online_settings.json", "stats.json"}) {
            SCOPED_TRACE(std::string(locale) + ", " + name);
            // Shuts the online layer down so the next init reads the files again under the new
            // fault.
            online::shutdown();
            faults() = {};
            // Makes init's read of the named file fail with EACCES.
            faults().ownFile = name;
            faults().ownFileError = EACCES;
            ASSERT_TRUE(online::init(scratch.string()));
            // Cleared after init, so telling the failure meets no fault of its own.
            faults() = {};
            EXPECT_EQ(tellTwice(), box(german, name, false, EACCES));
        }
        // A damaged file in a folder where it cannot be renamed, for an
        // account that may not write there.
        SCOPED_TRACE(std::string(locale) + ", damaged stats.json");
        online::shutdown();
        // Writes malformed JSON, which init treats as damaged and tries to move aside.
        std::ofstream(scratch / "stats.json") << "[1,";
        // Runs init and the telling as an account that cannot write in scratch, so the move aside
        // fails with EACCES. If init fails, the result reads "no start".
        const std::string told = qx::test::runUnprivileged([&] {
            return online::init(scratch.string()) ? tellTwice() : std::string("no start");
        });
        EXPECT_EQ(told, box(german, "stats.json", true, EACCES));
        // Restores a valid stats file and starts the online layer cleanly for the next locale.
        std::ofstream(scratch / "stats.json") << stats;
        ASSERT_TRUE(online::init(scratch.string()));
    }
}
