/*
 * Tests how a progress store's profile files (main, extra and two spot lists) and the global
 * record are laid out, read back after a restart, clamped, upgraded from version 3, and recovered
 * when damaged, locked or interrupted. SaveFilesTest runs every test in memory, local and cloud
 * modes. Its SetUp starts the save system, creates the store, then selects and stores profile
 * index 1, whose files are the savedata/profile2 paths below. A test changes the store and calls
 * save(), reads or overwrites raw bytes with contents() and put(), and calls restart() to get a
 * store loaded afresh from those bytes. SaveInterruptionTest runs in memory only and cuts a save
 * at every byte through the fixture's stopping budget.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/SaveIO.h"
#include "tests/pibwren/progress/SaveFixture.h"
#include "tests/support/ByteWriter.h"

using namespace pibwren::progress;
using namespace pibwren::progress::testing;
using pibwren::levels::LevelID;
using qx::test::ByteWriter;

namespace {

// Keys for spot maps and completion lookups, built as world, level number, level type and an empty
// string, the form the tests' own comments read them in.
const LevelID STANDARD_1_6(1, 6, pibwren::levels::LEVEL_STANDARD, "");
const LevelID BONUS_1_3(1, 3, pibwren::levels::LEVEL_BONUS, "");

// Files of profile index 1. The global record sits outside the profile folder.
const std::string MAIN = "savedata/profile2/pibwren.sav";
const std::string EXTRA = "savedata/profile2/pibwren_extra.sav";
const std::string SUN = "savedata/profile2/pibwren_sunspots.sav";
const std::string SNOW = "savedata/profile2/pibwren_wintersale.sav";
const std::string GLOBAL = "savedata/global/global.sav";

// A profile with something in every field of its files.
void fillProgress(ProgressStore& store) {
    store.wildcards = 3;
    store.cutSceneSeen = {1, 0, 1, 0, 1};
    store.completed[0][0] = store.completed[0][18] = store.completed[2][20] = store.completed[4][2] = 1;
    store.wildcardUsed[1][5] = store.wildcardUsed[4][0] = 1;
    store.startCount[0][0] = 7;
    store.startCount[3][17] = 123456;
    store.lastLevel = {19, 2, 3, 4, 2};
    store.currentWorld = 3;
    store.currentLevel = 21;
    store.musicOn = false;
    store.allCompleteSeen = store.endingSeen = true;
    store.reservedSetting = 1;
    store.fullscreen = false;
    store.rumble = false;
    store.visualEffectsLevel = 2;
    store.eggsCollected = 1000;
    store.monstersFrozen = 2;
    store.ghostsTrapped = 3;
    store.snailsSucked = 4;
    store.musicVolume = 25;
    store.sfxVolume = 50;
    store.currentLevelType = pibwren::levels::LEVEL_BONUS;
    store.bonusReached = {1, 0, 1, 0, 1};
    store.currentBonusWorld = 5;
    store.currentBonusLevel = {3, 2, 1, 1, 8};
    store.bonusCompleted[0][2] = store.bonusCompleted[4][7] = 1;
    store.bonusWildcardUsed[1][1] = 1;
    // 65535 is the largest u16, the width the extra file gives each bonus start count.
    store.bonusStartCount[4][5] = 65535;
    store.sunSpots[STANDARD_1_6] = store.sunSpots[BONUS_1_3] = true;
    store.snowSpots[BONUS_1_3] = true;
    // Seven UTF-16 units, two of them outside ASCII, so the profile record stores 14 name bytes.
    store.profile.name = u"Wren \u00e9\u4e2d";
    store.profile.fullscreenTaken = true;
}

class SaveFilesTest : public SaveFixture, public ::testing::WithParamInterface<SaveMode> {
protected:
    void SetUp() override {
        // If starting the saves fails, SetUp stops here, so no store is created on a broken save
        // system.
        ASSERT_NO_FATAL_FAILURE(startSaves(GetParam()));
        createProgressStore();
        selectProfile(1);
        storeCurrentProfile();
    }
    // Reads getProgressStore() at each call, so after restart() it names the new store; the visual
    // effects loop depends on this.
    ProgressStore& store() { return *getProgressStore(); }
};

// MEMORY has no real files, so the tests that need a file or folder on disk skip it.
INSTANTIATE_TEST_SUITE_P(Modes, SaveFilesTest,
                         ::testing::Values(SaveMode::MEMORY, SaveMode::LOCAL, SaveMode::CLOUD), modeName);

} // namespace

// Whole-file encodings are compared, so every field of the main and extra files is covered at
// once. The spot maps live in their own files and are compared as maps.
TEST_P(SaveFilesTest, EveryFileReadsBackAfterARestart) {
    fillProgress(store());
    store().getGlobalRecord().statsVersion = 7379;
    store().getGlobalRecord().groupMember = true;
    store().save();
    // The global record is written by its own call, after the profile files.
    store().getGlobalRecord().write();
    const std::string mainBytes = store().encodeMainFile();
    const std::string extraBytes = store().encodeExtraFile();
    const auto sun = store().sunSpots;
    const auto snow = store().snowSpots;

    ProgressStore& again = restart();
    EXPECT_EQ(getCurrentProfileIndex(), 1);
    EXPECT_EQ(again.encodeMainFile(), mainBytes);
    EXPECT_EQ(again.encodeExtraFile(), extraBytes);
    EXPECT_EQ(again.sunSpots, sun);
    EXPECT_EQ(again.snowSpots, snow);
    EXPECT_EQ(again.profile.name, u"Wren \u00e9\u4e2d");
    EXPECT_EQ(again.currentLevel, 21);
    EXPECT_EQ(again.getGlobalRecord().statsVersion, 7379);
    EXPECT_TRUE(again.getGlobalRecord().groupMember);
    // After a clean save and load, none of the five files leaves a .new side file or a .damaged
    // copy.
    for (const std::string& path : {MAIN, EXTRA, SUN, SNOW, GLOBAL}) {
        EXPECT_TRUE(exists(path)) << path;
        EXPECT_FALSE(exists(path + ".new")) << path;
        EXPECT_FALSE(exists(path + ".damaged")) << path;
    }
}

// Field by field, as the files are laid out.
TEST_P(SaveFilesTest, BinaryLayoutsAreByteExact) {
    fillProgress(store());
    store().save();
    const std::string main = contents(MAIN);
    // 550 = 4 signature + 4 version + 4 wildcards + 5 cut-scene bytes + 80 wildcard-used bytes
    // from 17 + 80 completed bytes from 97 + 80 four-byte start counts from 177 + 5 last levels
    // from 497 + world at 517 + level at 521 + 9 setting bytes from 525 + 4 counters from 534.
    ASSERT_EQ(main.size(), 550u);
    // memcpy reads the s32 without an unaligned access into the string's buffer.
    auto s32At = [&](size_t offset) {
        s32 value;
        std::memcpy(&value, main.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(main.substr(0, 4), std::string("SAV\0", 4));
    EXPECT_EQ(s32At(4), 4);
    EXPECT_EQ(s32At(8), 3);
    EXPECT_EQ(main.substr(12, 5), std::string("\1\0\1\0\1", 5));
    // 17 + 19 (world 1's levels) + 5 is wildcardUsed[1][5].
    EXPECT_EQ(main[17 + 19 + 5], 1);             // world 2, level 6 skipped
    EXPECT_EQ(main[97], 1);                      // world 1, level 1 completed
    EXPECT_EQ(main[97 + 18], 1);                 // world 1, level 19
    EXPECT_EQ(main[97 + 19 + 19 + 20], 1);       // world 3, level 21
    EXPECT_EQ(s32At(177), 7);
    // startCount[3][17]: 177 + 4 × 76 = 481.
    EXPECT_EQ(s32At(177 + 4 * (19 + 19 + 21 + 17)), 123456);
    EXPECT_EQ(s32At(497), 19);
    EXPECT_EQ(s32At(517), 3);
    EXPECT_EQ(s32At(521), 21);
    // Nine single-byte settings. Offset 530 is the reserved setting (1) and 533 the visual effects
    // level (2).
    EXPECT_EQ(main.substr(525, 9), std::string("\0\1\1\1\0\1\0\0\2", 9));
    EXPECT_EQ(s32At(534), 1000);
    // Snails, the last four bytes: 546 + 4 = 550.
    EXPECT_EQ(s32At(546), 4);

    ByteWriter extra;
    // Extra file head: two s32 volumes, level type byte, five bonus-reached bytes, bonus world
    // byte, five u16 bonus levels, then the count of world lists.
    extra.s32v(25).s32v(50).u8v(2).raw("\1\0\1\0\1", 5).u8v(5);
    for (u16 level : {3, 2, 1, 1, 8})
        extra.u16v(level);
    extra.u8v(5);
    // Each entry is a flags byte and a u16 start count. Flag 1 is completed and 2 is wildcard
    // used, as set by bonusCompleted[0][2], bonusWildcardUsed[1][1], bonusCompleted[4][7] and
    // bonusStartCount[4][5].
    const std::vector<std::vector<std::pair<u8, u16>>> bonus = {
        {{0, 0}, {0, 0}, {1, 0}}, {{0, 0}, {2, 0}}, {{0, 0}, {0, 0}}, {{0, 0}},
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 65535}, {0, 0}, {1, 0}}};
    for (size_t w = 0; w < bonus.size(); ++w) {
        // Each list opens with its 1-based world number and a u16 entry count.
        extra.u8v(static_cast<u8>(w + 1)).u16v(static_cast<u16>(bonus[w].size()));
        for (auto [bits, starts] : bonus[w])
            extra.u8v(bits).u16v(starts);
    }
    const std::u16string name = u"Wren \u00e9\u4e2d";
    // Profile record: signature, s32 version 1, u16 byte length (14 for seven units), then the raw
    // UTF-16 units.
    extra.raw("PFS\0", 4).s32v(1).u16v(static_cast<u16>(2 * name.size())).raw(name.data(), 2 * name.size());
    extra.u16v(0).u8v(0).u8v(1);
    EXPECT_EQ(contents(EXTRA), extra.bytes);

    ByteWriter global;
    // 14 bytes: signature, version 2, profile index byte 1, statsVersion 0 since this test sets
    // none, group member byte 0.
    global.raw("GSS\0", 4).s32v(2).u8v(1).s32v(0).u8v(0);
    EXPECT_EQ(contents(GLOBAL), global.bytes);
}

TEST_P(SaveFilesTest, NamesKeepTheirFirst64Characters) {
    ProfileRecord record;
    record.name = std::u16string(70, u'x');
    setProfileRecord(1, record);
    // The cut happens as soon as the record is set, before any save, and the restart shows it was
    // saved cut.
    EXPECT_EQ(store().profile.name, std::u16string(64, u'x'));
    EXPECT_EQ(restart().profile.name, std::u16string(64, u'x'));
    // A pair of surrogates is never cut in half.
    record.name = std::u16string(63, u'y').append(u"\U0001F423");
    setProfileRecord(1, record);
    // 63 units plus a surrogate pair make 65. Cutting at 64 would split the pair, so both units go
    // and 63 remain.
    EXPECT_EQ(restart().profile.name, std::u16string(63, u'y'));
}

// Damaged, short or out-of-range files: that file's defaults, the others as
// saved, the damaged file kept aside and a sound one written in its place.
TEST_P(SaveFilesTest, DamagedFilesLoadAsDefaultsForThatFileOnly) {
    fillProgress(store());
    store().save();
    const std::string goodMain = contents(MAIN);
    const std::string goodExtra = contents(EXTRA);
    const std::string goodSun = contents(SUN);

    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
    };
    // "main without its last byte" shows that a one-byte shortfall already counts as damage. "main
    // version 5" changes only the s32 at offset 4.
    const std::vector<Case> cases = {
        {"empty main", MAIN, ""},
        {"main cut inside the arrays", MAIN, goodMain.substr(0, 200)},
        {"main without its last byte", MAIN, goodMain.substr(0, 549)},
        {"main signature", MAIN, "SAW" + goodMain.substr(3)},
        {"main version 5", MAIN, goodMain.substr(0, 4) + std::string("\5\0\0\0", 4) + goodMain.substr(8)},
        {"extra cut in the volumes", EXTRA, goodExtra.substr(0, 6)},
        {"extra cut in the record", EXTRA, goodExtra.substr(0, goodExtra.size() - 3)},
        {"extra record signature", EXTRA, goodExtra.substr(0, goodExtra.size() - 18) + "X"},
        {"sun spots", SUN, goodSun.substr(0, goodSun.size() / 2)},
    };
    // Each case replaces one file and restarts. At the end it puts back all three good files, so a
    // case sees no damage from the cases before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.path, c.bytes);
        ProgressStore& loaded = restart();
        const bool mainDamaged = c.path == MAIN;
        const bool extraDamaged = c.path == EXTRA;
        // A damaged main file brings back its defaults: wildcards 1, world 1, eggs 0.
        EXPECT_EQ(loaded.wildcards, mainDamaged ? 1 : 3);
        EXPECT_EQ(loaded.currentWorld, mainDamaged ? 1 : 3);
        EXPECT_EQ(loaded.eggsCollected, mainDamaged ? 0 : 1000);
        EXPECT_EQ(loaded.profile.name, extraDamaged ? u"" : u"Wren \u00e9\u4e2d");
        // Six bytes hold musicVolume's four (25 stays) and half of sfxVolume. So sfxVolume gets
        // its default 75 and the bonus world its default 1.
        const bool cutInVolumes = c.name == std::string("extra cut in the volumes");
        EXPECT_EQ(loaded.currentBonusWorld, cutInVolumes ? 1 : 5);
        // What was read before the file ended stays.
        EXPECT_EQ(loaded.musicVolume, 25);
        EXPECT_EQ(loaded.sfxVolume, cutInVolumes ? 75 : 50);
        // Only a damaged sun file loses its spot. The snow file is never touched, so it keeps its
        // spot in every case.
        EXPECT_EQ(loaded.isSunSpotFound(STANDARD_1_6), c.path != SUN);
        EXPECT_TRUE(loaded.isSnowSpotFound(BONUS_1_3));
        // The damaged copy holds exactly the bytes put, even when they are empty.
        EXPECT_EQ(contents(c.path + ".damaged"), c.bytes);
        // Written again at once, and sound.
        if (mainDamaged) {
            EXPECT_EQ(contents(MAIN), loaded.encodeMainFile());
        }
        if (extraDamaged) {
            EXPECT_EQ(contents(EXTRA), loaded.encodeExtraFile());
        }
        // Back to the good files for the next case.
        for (const auto& [path, bytes] : {std::pair{MAIN, goodMain}, {EXTRA, goodExtra}, {SUN, goodSun}})
            put(path, bytes);
    }
}

// A save too large to read is damaged, never empty: it is renamed aside
// whole, however large, and a sound one is written in its place.
TEST_P(SaveFilesTest, ASaveTooLargeToReadIsKeptWholeAside) {
    if (GetParam() == SaveMode::MEMORY)
        GTEST_SKIP() << "needs a file on disk";
    fillProgress(store());
    store().save();
    const std::string disk = GetParam() == SaveMode::CLOUD ? platform::online::remoteStorage()->getDiskPath(MAIN)
                                                           : saves->getLocalPath(MAIN);
    // 3 GiB. resize_file extends the file sparsely, and the file grows far past the 550 bytes a
    // main file takes.
    constexpr uintmax_t size = 3ull << 30; // sparse: costs no disk
    std::filesystem::resize_file(disk, size);

    ::testing::internal::CaptureStderr();
    ProgressStore& loaded = restart();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // damaged, as a short file is: nothing to tell
    EXPECT_EQ(loaded.wildcards, 1);
    EXPECT_EQ(loaded.profile.name, u"Wren \u00e9\u4e2d");
    // The damaged copy keeps the full 3 GiB size.
    EXPECT_EQ(std::filesystem::file_size(disk + ".damaged"), size);
    EXPECT_EQ(contents(MAIN), loaded.encodeMainFile());
}

// A folder in a save file's place is a file that cannot be read, whether the
// saves are local files or the stand-in's cloud: the profile plays on from
// the defaults for that file, the player is told why, nothing more is saved
// in its folder, and the folder stays as it was.
TEST_P(SaveFilesTest, AFolderInASaveFilesPlaceIsNeitherReadNorReplaced) {
    if (GetParam() == SaveMode::MEMORY)
        GTEST_SKIP() << "needs a folder on disk";
    fillProgress(store());
    store().save();
    const auto disk = [&](const std::string& path) {
        return GetParam() == SaveMode::CLOUD ? platform::online::remoteStorage()->getDiskPath(path)
                                             : saves->getLocalPath(path);
    };
    const std::string goodExtra = contents(EXTRA), goodSun = contents(SUN);
    // Swap the main file for a directory with a file inside, so the test can check the folder is
    // left as it was.
    std::filesystem::remove(disk(MAIN));
    std::filesystem::create_directory(disk(MAIN));
    std::ofstream(disk(MAIN) + "/inside") << "kept";

    ::testing::internal::CaptureStderr();
    ProgressStore& loaded = restart();
    EXPECT_EQ(loaded.wildcards, 1);
    EXPECT_EQ(loaded.profile.name, u"Wren \u00e9\u4e2d") << "the other files are read";
    // A save after the load must not report failure and must not touch the folder, while the other
    // files stay as saved.
    loaded.musicVolume = 100;
    loaded.save();
    std::string told = ::testing::internal::GetCapturedStderr();
    // Newlines become spaces, so a message wrapped over several lines still matches.
    std::replace(told.begin(), told.end(), '\n', ' ');
    EXPECT_NE(told.find("Your progress could not be read"), std::string::npos) << told;
    EXPECT_NE(told.find("(Is a directory)."), std::string::npos) << told;
    EXPECT_EQ(told.find("cannot be saved"), std::string::npos) << told;
    EXPECT_EQ(qx::test::readFileBytes(disk(MAIN) + "/inside"), "kept");
    EXPECT_EQ(contents(EXTRA), goodExtra);
    EXPECT_EQ(contents(SUN), goodSun);
    for (const char* suffix : {".new", ".damaged"})
        EXPECT_FALSE(std::filesystem::exists(disk(MAIN) + suffix)) << suffix;
}

TEST_P(SaveFilesTest, OutOfRangeValuesAreClampedAndWrittenBack) {
    store().save();
    std::string main = contents(MAIN);
    auto setS32 = [&](size_t offset, s32 value) { std::memcpy(main.data() + offset, &value, 4); };
    setS32(497, 0);    // last level of world 1
    setS32(501, 99);   // last level of world 2
    setS32(517, 1);    // world 1 ...
    setS32(521, 25);   // ... level 25 of 19
    main[530] = 7;     // reserved setting
    main[533] = 9;     // visual effects: no clamp, the options menu steps any value
    setS32(534, -5);   // eggs
    put(MAIN, main);
    std::string extra = contents(EXTRA);
    auto setVolume = [&](size_t offset, s32 value) { std::memcpy(extra.data() + offset, &value, 4); };
    setVolume(0, 60);
    setVolume(4, 87);
    extra[8] = 9;      // level type
    extra[14] = 9;     // bonus world
    extra[15] = 0;     // world 1's bonus level 0
    extra[17] = 9;     // world 2's bonus level 9 of 2
    put(EXTRA, extra);

    ProgressStore& loaded = restart();
    // Expected clamps: last levels 0→1 and 99→19, current level 25→19 in world 1, reserved 7→0,
    // eggs -5→0, volumes 60→50 and 87→100, level type 9→0, bonus world 9→1, bonus levels 0→1 and
    // 9→2.
    EXPECT_EQ(loaded.lastLevel[0], 1);
    EXPECT_EQ(loaded.lastLevel[1], 19);
    EXPECT_EQ(loaded.currentLevel, 19);
    EXPECT_EQ(loaded.reservedSetting, 0);
    EXPECT_EQ(loaded.visualEffectsLevel, 9);
    EXPECT_EQ(loaded.eggsCollected, 0);
    EXPECT_EQ(loaded.musicVolume, 50);
    EXPECT_EQ(loaded.sfxVolume, 100);
    EXPECT_EQ(loaded.currentLevelType, 0);
    EXPECT_EQ(loaded.currentBonusWorld, 1);
    EXPECT_EQ(loaded.currentBonusLevel[0], 1);
    EXPECT_EQ(loaded.currentBonusLevel[1], 2);
    // The clamped values are written back during the load, yet the 9 at offset 533 stays. Clamping
    // is not damage, so no copy is set aside.
    EXPECT_EQ(contents(MAIN), loaded.encodeMainFile());
    EXPECT_EQ(contents(MAIN)[533], 9);
    EXPECT_FALSE(exists(MAIN + ".damaged"));

    // Saving writes the level as the game holds it, and loading keeps it.
    for (const s32 level : {4, 254, 255}) {
        restart().visualEffectsLevel = level;
        store().save();
        EXPECT_EQ(u8(contents(MAIN)[533]), level);
        EXPECT_EQ(restart().visualEffectsLevel, level);
    }
}

// Saving rounds the volumes; the other extra fields are written as the game
// holds them and only brought into range when read again.
TEST_P(SaveFilesTest, SavingRoundsTheVolumesAndLeavesTheOtherExtrasAsTheyAre) {
    store().musicVolume = 60;
    // 130 is above the top of the volume range, and 7 is above any level type the load accepts.
    store().sfxVolume = 130;
    store().currentLevelType = 7;
    store().currentBonusLevel[1] = 9;
    store().save();
    // Saving changes the volumes held in the store itself, not only the bytes in the file.
    EXPECT_EQ(store().musicVolume, 50);
    EXPECT_EQ(store().sfxVolume, 100);
    EXPECT_EQ(store().currentLevelType, 7);
    EXPECT_EQ(store().currentBonusLevel[1], 9);
    const std::string extra = contents(EXTRA);
    ASSERT_GT(extra.size(), 18u);
    // Bytes 0..8 are the volumes and the level type. Bytes 17..18 are world 2's u16 bonus level.
    EXPECT_EQ(extra.substr(0, 9), ByteWriter().s32v(50).s32v(100).u8v(7).bytes);
    EXPECT_EQ(extra.substr(17, 2), ByteWriter().u16v(9).bytes);
    ProgressStore& loaded = restart();
    EXPECT_EQ(loaded.currentLevelType, 0);
    EXPECT_EQ(loaded.currentBonusLevel[1], 2);
}

TEST_P(SaveFilesTest, AnExtraListNamingAWorldTwiceStopsThere) {
    store().bonusCompleted[2][1] = 1;
    store().save();
    ByteWriter extra;
    // Volumes 100, level type 0, five zero bonus-reached bytes, bonus world 1, five zero u16 bonus
    // levels, and three world lists announced.
    extra.s32v(100).s32v(100).u8v(0).zeros(5).u8v(1).zeros(10).u8v(3);
    // World 3's list: (flags 0, starts 4), then (flags 1, starts 5).
    extra.u8v(3).u16v(2).u8v(0).u16v(4).u8v(1).u16v(5);
    // World 3 again with (1, 6). Reading stops here, so starts stay 5 rather than 6, and the third
    // announced list is never read.
    extra.u8v(3).u16v(1).u8v(1).u16v(6);
    put(EXTRA, extra.bytes);
    ProgressStore& loaded = restart();
    EXPECT_EQ(loaded.musicVolume, 100);
    EXPECT_EQ(loaded.bonusStartCount[2][0], 4);
    EXPECT_TRUE(loaded.isCompleted(LevelID(3, 2, pibwren::levels::LEVEL_BONUS, "")));
    EXPECT_EQ(loaded.bonusStartCount[2][1], 5);
}

TEST_P(SaveFilesTest, VersionThreeFilesAreUpgradedKeepingTheSpots) {
    store().sunSpots[STANDARD_1_6] = true;
    store().save();
    ByteWriter v3;
    // Version 3 head: signature, version 3, wildcards 2, and only four cut-scene bytes.
    v3.raw("SAV\0", 4).s32v(3).s32v(2).raw("\1\1\1\1", 4);
    // Version 3 arrays cover four worlds, 77 entries, against 80 in version 4.
    const size_t levels = 19 + 19 + 21 + 18;
    v3.zeros(levels);                          // wildcards
    v3.u8v(1).zeros(levels - 1);               // world 1, level 1 completed
    for (size_t i = 0; i < levels; ++i)
        v3.s32v(1);
    v3.s32v(2).s32v(2).s32v(2).s32v(2);        // last levels
    // Current world 1, level 2, nine setting bytes, then eggs, monsters, ghosts and snails as 5 to
    // 8.
    v3.s32v(1).s32v(2).raw("\1\1\0\0\0\0\1\1\1", 9).s32v(5).s32v(6).s32v(7).s32v(8);
    put(MAIN, v3.bytes);

    ProgressStore& loaded = restart();
    EXPECT_EQ(loaded.wildcards, 2);
    EXPECT_TRUE(loaded.isCompleted(LevelID(1, 1, 0, "")));
    EXPECT_EQ(loaded.cutSceneSeen[4], 1);      // world 5 at its default
    EXPECT_EQ(loaded.lastLevel[4], 1);
    EXPECT_EQ(loaded.startCount[3][17], 1);
    EXPECT_EQ(loaded.snailsSucked, 8);
    // The sun file, saved before main was replaced, survives the upgrade.
    EXPECT_TRUE(loaded.isSunSpotFound(STANDARD_1_6));
    EXPECT_EQ(contents(MAIN).size(), 550u);
    // The upgraded file is written back at once as version 4 at full size.
    EXPECT_EQ(contents(MAIN).substr(4, 4), std::string("\4\0\0\0", 4));
}

TEST_P(SaveFilesTest, GlobalRecordVersionsAndRefusals) {
    struct Case {
        ByteWriter bytes;
        bool accepted;
        s32 profile;
        bool member;
    };
    // Version 1 has no member byte and is accepted with member false. Version 2 with profile 5 is
    // accepted. The cases with profile 4, with version 3 and with version 2 missing its member
    // byte are expected refused, leaving profile 5, statsVersion 0 and member false.
    const std::vector<Case> cases = {
        {ByteWriter().raw("GSS\0", 4).s32v(1).u8v(2).s32v(9), true, 2, false},
        {ByteWriter().raw("GSS\0", 4).s32v(2).u8v(5).s32v(9).u8v(1), true, 5, true},
        {ByteWriter().raw("GSS\0", 4).s32v(2).u8v(4).s32v(9).u8v(1), false, 5, false},
        {ByteWriter().raw("GSS\0", 4).s32v(3).u8v(0).s32v(9).u8v(1), false, 5, false},
        {ByteWriter().raw("GSS\0", 4).s32v(2).u8v(0).s32v(9), false, 5, false},
    };
    for (const Case& c : cases) {
        put(GLOBAL, c.bytes.bytes);
        ProgressStore& loaded = restart();
        EXPECT_EQ(getCurrentProfileIndex(), c.profile);
        EXPECT_EQ(loaded.getGlobalRecord().groupMember, c.member);
        EXPECT_EQ(loaded.getGlobalRecord().statsVersion, c.accepted ? 9 : 0);
        EXPECT_EQ(exists(GLOBAL + ".damaged"), !c.accepted);
        // An accepted file stays byte for byte. A refused one is set aside and replaced with a
        // 14-byte version 2 record.
        EXPECT_EQ(contents(GLOBAL).size(), c.accepted ? c.bytes.size() : 14u);
    }
    // A profile index the record cannot hold is refused, and the file kept.
    const std::string before = contents(GLOBAL);
    // 255 is refused though a byte could hold it. 256 and -1 do not fit a byte.
    for (s32 index : {255, 256, -1}) {
        store().getGlobalRecord().currentProfile = index;
        EXPECT_FALSE(store().getGlobalRecord().write()) << index;
        EXPECT_EQ(contents(GLOBAL), before) << index;
    }
    store().getGlobalRecord().currentProfile = 254;
    EXPECT_TRUE(store().getGlobalRecord().write());
    // The profile index byte follows the 4-byte signature and 4-byte version.
    EXPECT_EQ(static_cast<u8>(contents(GLOBAL)[8]), 254);
}

TEST_P(SaveFilesTest, SpotFilesSkipWhatTheyDoNotKnow) {
    Json::Value list(Json::arrayValue);
    auto add = [&](Json::Value type, Json::Value world, Json::Value level, Json::Value reached) {
        Json::Value e(Json::objectValue);
        e["level_type"] = type;
        e["world"] = world;
        e["level_number"] = level;
        e["reached"] = reached;
        list.append(e);
    };
    add("standard", "forestfalls", 6, true);      // known
    add("standard", "creepycastle", 6, true);     // world 2 has no spot
    add("nonsense", "forestfalls", 8, true);      // unknown kind
    add("standard", "forestfalls", "11", true);   // mistyped number
    add("bonus", "moon", 3, true);                // unknown world reads as world 1
    list.append(Json::Value("not an object"));
    // Spot files are JSON committed under their own signature and version 1.
    ASSERT_TRUE(commitJsonSaveFile(SUN, list, {'J', 'S', 'S', '\0'}, 1));
    ProgressStore& loaded = restart();
    EXPECT_TRUE(loaded.isSunSpotFound(STANDARD_1_6));
    EXPECT_TRUE(loaded.isSunSpotFound(BONUS_1_3));
    // Only the first entry and the moon entry load. The four others are skipped, and skipping them
    // does not mark the file damaged.
    EXPECT_EQ(loaded.countFoundSunSpots(), 2);
    EXPECT_FALSE(exists(SUN + ".damaged"));
}

// A save killed midway leaves its side file behind, and the save file
// system's temporary of that. The start that holds the save folder's lock
// removes those of the game's own files and nothing else; a start without
// the lock leaves them, as another copy may be saving.
TEST_P(SaveFilesTest, TheLockHolderClearsWhatAKilledSaveLeft) {
    fillProgress(store());
    store().save();
    const std::string goodMain = contents(MAIN);
    auto temporaryOf = [](const std::string& path) {
        return qx::fs::getTemporaryName(path, qx::fs::SAVE_FILE_SYSTEM);
    };
    std::vector<std::string> leftovers;
    // Side files of game files in the profile folder, the save root and another profile's folder,
    // plus their file system temporaries where the mode has any.
    for (const std::string& path : {MAIN, EXTRA, SUN, GLOBAL, std::string("savedata/pibwren_wintersale.sav"),
                                    std::string("savedata/profile4/pibwren_keybindings.sav")}) {
        leftovers.push_back(path + ".new");
        if (!temporaryOf(path + ".new").empty())
            leftovers.push_back(temporaryOf(path + ".new"));
    }
    // A damaged copy, a .new.old, a .new of a name outside the game's files, and pibwren.sav.new
    // under profile5. Both passes expect all four untouched.
    std::vector<std::string> others = {MAIN + ".damaged", MAIN + ".new.old", "savedata/profile2/notes.new",
                                       "savedata/profile5/pibwren.sav.new"};
    if (!temporaryOf(MAIN).empty())
        others.push_back(temporaryOf(MAIN)); // never written: saves go through side files
    // The unlocked pass comes first and expects the leftovers kept. The locked pass expects them
    // removed.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "not locked");
        for (const auto& list : {leftovers, others})
            for (const std::string& name : list)
                put(name, "left " + name);
        setSaveFolderLocked(locked);
        ProgressStore& loaded = restart();
        // The lock is released right after the load, so it cannot carry into the next pass or the
        // next test.
        setSaveFolderLocked(false);
        for (const std::string& name : leftovers)
            EXPECT_EQ(exists(name), !locked) << name;
        for (const std::string& name : others)
            EXPECT_EQ(contents(name), "left " + name) << name;
        EXPECT_EQ(contents(MAIN), goodMain);
        // Leftover side files never replace the good main file, on disk or as loaded.
        EXPECT_EQ(loaded.encodeMainFile(), goodMain);
    }
}

// Memory only: a save that stops at any byte leaves each file either as it
// was or as it should become, and the next start loads without damage.
class SaveInterruptionTest : public SaveFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startSaves(SaveMode::MEMORY)); }
};

TEST_F(SaveInterruptionTest, ASaveStoppedAtAnyByteLeavesTheOldFiles) {
    createProgressStore();
    fillProgress(*getProgressStore());
    getProgressStore()->save();
    // No profile is selected in this fixture, and the files sit at the root of savedata.
    const std::vector<std::string> paths = {"savedata/pibwren.sav", "savedata/pibwren_extra.sav",
                                            "savedata/pibwren_sunspots.sav", "savedata/pibwren_wintersale.sav"};
    // The next save changes every file; applying it twice changes nothing more.
    auto change = [](ProgressStore& s) {
        s.completed[1][0] = 1;
        s.musicVolume = 100;
        s.sunSpots[LevelID(1, 8, 0, "")] = true;
        s.snowSpots[LevelID(1, 1, 0, "")] = true;
    };
    std::vector<std::string> before, after;
    for (const auto& path : paths)
        before.push_back(contents(path));
    change(*getProgressStore());
    // The budget is large enough that the save finishes. What it lost is the number of bytes the
    // save wrote.
    const s64 plenty = s64(1) << 40;
    stopping->budget = plenty;
    getProgressStore()->save();
    const s64 written = plenty - stopping->budget;
    stopping->budget = -1;
    for (const auto& path : paths)
        after.push_back(contents(path));
    // The main file alone is 550 bytes, so four files pass 900.
    ASSERT_GT(written, 900); // four files

    // Each run stops the same save after stop bytes, from none at all up to one short of the
    // whole.
    for (s64 stop = 0; stop < written; ++stop) {
        for (size_t i = 0; i < paths.size(); ++i)
            put(paths[i], before[i]);
        stopping->budget = stop;
        getProgressStore()->save();
        stopping->budget = -1;
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string now = contents(paths[i]);
            // Whatever the stop point, each file is wholly old or wholly new, never a mix, and no
            // side file is left.
            ASSERT_TRUE(now == before[i] || now == after[i]) << paths[i] << " stopped after " << stop;
            ASSERT_FALSE(exists(paths[i] + ".new"));
        }
        ProgressStore& loaded = restart();
        for (const auto& path : paths)
            ASSERT_FALSE(exists(path + ".damaged")) << path << " stopped after " << stop;
        // The change is applied again to the reloaded store, so the next save turns before into
        // after once more. Applying it twice changes nothing more, so after stays the target.
        change(loaded);
    }
}
