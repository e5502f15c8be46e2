/*
 * Exercises the online layer against a temporary folder for each test. init reads
 * online_settings.json and stats.json from that root, and the accessors (user, friends, apps,
 * utils, userStats, remoteStorage) expose the session until shutdown, which must come before the
 * next init. The fixture names each folder from the process id and the test name, and clears both
 * the folder and the global injected faults before each test. Faults set through
 * online::testing::remoteStorageFaults make the next reads, writes or looks fail with a chosen
 * errno. The tests use them to check how damaged, unreadable and oversized files are handled, and
 * that callbacks arrive only from runCallbacks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/online/Online.h"
#include "tests/support/ErrnoCases.h"

namespace online = platform::online;
namespace fsys = std::filesystem;

namespace {

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep separate test processes, and the tests of one run, out of
        // each other's folders; for example, pid 4242 in FirstRunWritesDefaultSettings gives
        // qx_online_4242_FirstRunWritesDefaultSettings under the system temporary folder.
        root = fsys::temp_directory_path() /
               ("qx_online_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing the folder first clears anything an earlier run with the same pid and name
        // left, so the first-run tests really find no settings file.
        fsys::remove_all(root);
        // The faults are global and outlive a test, so they are reset here; one left set would
        // carry into the next test's init.
        online::testing::remoteStorageFaults() = {};
    }
    void TearDown() override {
        // This ends any session that a failed ASSERT left open, so the next test's init does not
        // meet an open session.
        online::shutdown();
        fsys::remove_all(root);
    }
    void writeFile(const std::string& name, const std::string& text) {
        // Parent folders are made so that names such as cloud/b.sav can be written before init
        // creates the cloud folder.
        fsys::create_directories((root / name).parent_path());
        // Binary mode keeps the text byte for byte. The temporary stream is closed, and so
        // flushed, at the end of the statement, before any later read.
        std::ofstream(root / name, std::ios::binary) << text;
    }
    std::string readFile(const std::string& name) {
        // A missing file gives an empty string rather than an error, because nothing is copied
        // from a buffer that never opened.
        std::ifstream in(root / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fsys::path root;
};

} // namespace

TEST_F(OnlineTest, FirstRunWritesDefaultSettings) {
    // With no files in root, init succeeds on defaults: a logged-on user, a non-empty persona
    // name, no groups, an empty language, the overlay off and the built-in APP_ID.
    ASSERT_TRUE(online::init(root.string()));
    ASSERT_NE(online::user(), nullptr);
    EXPECT_TRUE(online::user()->isLoggedOn());
    EXPECT_FALSE(online::friends()->getPersonaName().empty());
    EXPECT_EQ(online::friends()->getGroupCount(), 0);
    EXPECT_EQ(online::apps()->getCurrentGameLanguage(), "");
    EXPECT_FALSE(online::utils()->isOverlayEnabled());
    EXPECT_EQ(online::utils()->getAppId(), online::APP_ID);
    // The defaults are written at once; the match includes the " : " spacing that the writer
    // produces.
    std::string settings = readFile("online_settings.json");
    EXPECT_NE(settings.find("\"running\" : true"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"persona_name\""), std::string::npos);
    // init also creates the cloud folder that remoteStorage keeps its files in.
    EXPECT_TRUE(fsys::is_directory(root / "cloud"));

    online::shutdown();
    // After shutdown the accessors return null until the next init.
    EXPECT_EQ(online::user(), nullptr);
    EXPECT_EQ(online::remoteStorage(), nullptr);
}

TEST_F(OnlineTest, SettingsGiveNameGroupsLanguageAndRunning) {
    // Groups accept both JSON numbers and numeric strings, and the non-numeric "x" is dropped, so
    // three entries give a count of 2.
    writeFile("online_settings.json",
              R"({"persona_name": "Pib Fan", "groups": [103582791429521408, "42", "x"], "language": "german"})");
    ASSERT_TRUE(online::init(root.string()));
    EXPECT_EQ(online::friends()->getPersonaName(), "Pib Fan");
    ASSERT_EQ(online::friends()->getGroupCount(), 2);
    // The full 64-bit value comes back unchanged.
    EXPECT_EQ(online::friends()->getGroupByIndex(0), 103582791429521408ULL);
    EXPECT_EQ(online::friends()->getGroupByIndex(1), 42u);
    // An index past the end returns 0 rather than failing.
    EXPECT_EQ(online::friends()->getGroupByIndex(2), 0u);
    EXPECT_EQ(online::apps()->getCurrentGameLanguage(), "german");
    online::shutdown();

    // With running set to false, init refuses to start a session and user() stays null.
    writeFile("online_settings.json", R"({"running": false})");
    EXPECT_FALSE(online::init(root.string()));
    EXPECT_EQ(online::user(), nullptr);

    // A damaged file is renamed aside and the defaults apply: the settings
    // are written afresh at once, the statistics by the next store.
    writeFile("online_settings.json", "{ not json");
    // stats.json is cut off mid-array, so both own files are damaged in the same init.
    writeFile("stats.json", "[1,");
    EXPECT_TRUE(online::init(root.string()));
    EXPECT_NE(readFile("online_settings.json").find("\"running\" : true"), std::string::npos);
    EXPECT_EQ(readFile("online_settings.json.damaged"), "{ not json");
    EXPECT_EQ(readFile("stats.json.damaged"), "[1,");
    EXPECT_FALSE(fsys::exists(root / "stats.json"));
    EXPECT_TRUE(online::userStats()->storeStats());
    EXPECT_TRUE(fsys::exists(root / "stats.json"));
    // A file moved aside as damaged is not reported as a read failure, so takeFileFailures has
    // nothing queued.
    EXPECT_TRUE(online::takeFileFailures().empty());
}

// Files the JSON library refuses by throwing (nesting past its limit) are
// damaged files like any other, never the end of the program.
TEST_F(OnlineTest, DeeplyNestedFilesAreDamagedFiles) {
    // Two shapes of over-deep text, bare arrays and nested objects, are tried in each of the two
    // files, which makes four runs.
    const std::string arrays(1045, '[');
    std::string objects;
    for (int i = 0; i < 2000; ++i) objects += R"({"a":)";
    for (const char* name : {"online_settings.json", "stats.json"}) {
        for (const std::string& text : {arrays, objects}) {
            SCOPED_TRACE(std::string(name).append(" starting ").append(text.substr(0, 5)));
            // Both files get good content on every run and only then is the file under test
            // overwritten, so the other file's values show it was still read.
            writeFile("online_settings.json", R"({"persona_name": "Pib Fan"})");
            writeFile("stats.json", R"({"stats": {"deaths": 3}})");
            writeFile(name, text);
            ASSERT_TRUE(online::init(root.string()));
            const bool settings = std::string(name) == "online_settings.json";
            // Only the file under test loses its values: a damaged settings file loses the name,
            // and a damaged stats file loses deaths.
            EXPECT_EQ(online::friends()->getPersonaName() == "Pib Fan", !settings);
            s32 deaths = 0;
            EXPECT_EQ(online::userStats()->getStat("deaths", &deaths), settings);
            // The file moved aside holds exactly the damaged text.
            EXPECT_EQ(readFile(std::string(name).append(".damaged")), text);
            online::shutdown();
            // The moved-aside file is removed so that the next run's check reads only what that
            // run moved aside.
            fsys::remove(root / std::string(name).append(".damaged"));
        }
    }
}

// The stand-in's own files that cannot be read (an I/O error, no
// permission, ...), looked at or read whole are not known to be damaged:
// each stays as it is, is not written in that run, and the player is told
// once; the next start without the fault reads it.
TEST_F(OnlineTest, OwnFilesThatCannotBeReadStayAndAreToldOnce) {
    const std::string settings = R"({"persona_name": "Pib Fan", "groups": ["42"], "language": "german"})";
    const std::string stats = R"({"stats": {"deaths": 3}, "achievements": {"ACH_A": {"achieved": true}}})";
    struct Fault {
        const char* how;
        s32 error;
    };
    // The list starts with a short read, reported as EIO. Each shared errno case then adds a
    // failed read and, except for the two values that mean missing, a failed look.
    std::vector<Fault> kinds = {{"read cut short", EIO}};
    for (const qx::test::ErrnoCase& c : qx::test::kErrnoCases) {
        kinds.push_back({"read", c.error});
        // A look that says "no such file" finds the file missing.
        if (c.error != ENOENT && c.error != ENOTDIR)
            kinds.push_back({"look", c.error});
    }
    for (const char* name : {"online_settings.json", "stats.json"}) {
        for (const Fault& c : kinds) {
            SCOPED_TRACE(std::string(name) + ", " + c.how + ": " + std::strerror(c.error));
            writeFile("online_settings.json", settings);
            writeFile("stats.json", stats);
            // The fault names one own file. ownFileError fails its read, ownFileLookError fails
            // its look, and ownFileShortRead cuts its read short.
            auto& faults = online::testing::remoteStorageFaults();
            faults.ownFile = name;
            const std::string how = c.how;
            if (how == "read")
                faults.ownFileError = c.error;
            else if (how == "look")
                faults.ownFileLookError = c.error;
            else
                faults.ownFileShortRead = true;
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(online::init(root.string()));
            const bool onSettings = std::string(name) == "online_settings.json";
            // Kept for the game to tell, in its language.
            const std::vector<online::OwnFileFailure> failures = online::takeFileFailures();
            // Exactly one record is queued, for the faulted file. It carries the full path,
            // movingAside false because nothing was renamed, and the injected errno; a short read
            // reports EIO.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].name, name);
            EXPECT_EQ(failures[0].path, (root / name).string());
            EXPECT_FALSE(failures[0].movingAside);
            EXPECT_EQ(failures[0].error, c.error);
            // Defaults meanwhile, and nothing written over the file.
            EXPECT_EQ(online::friends()->getPersonaName() == "Pib Fan", !onSettings);
            s32 deaths = 0;
            EXPECT_EQ(online::userStats()->getStat("deaths", &deaths), onSettings);
            // Writes are then tried. storeStats fails when stats.json was unreadable, and
            // joinGroup returns false when the settings were, so the kept file is not overwritten;
            // a write to the other file goes ahead.
            online::userStats()->setStat("deaths", 9);
            EXPECT_EQ(online::userStats()->storeStats(), onSettings);
            EXPECT_EQ(online::friends()->joinGroup(7), !onSettings);
            // The faulted file still holds its original bytes.
            EXPECT_EQ(readFile(name), onSettings ? settings : stats);
            EXPECT_FALSE(fsys::exists(root / std::string(name).append(".damaged")));
            EXPECT_TRUE(online::takeFileFailures().empty()) << "told once";
            const std::string told = ::testing::internal::GetCapturedStderr();
            // No damage message is printed, because an unreadable file is not judged damaged.
            EXPECT_EQ(told.find("is not a valid JSON object"), std::string::npos) << told;
            online::shutdown();
            // The next start without the fault reads it.
            faults = {};
            // With the faults cleared, the same files give back their values and nothing is
            // queued.
            ASSERT_TRUE(online::init(root.string()));
            EXPECT_EQ(online::friends()->getPersonaName(), "Pib Fan");
            EXPECT_TRUE(online::userStats()->getStat("deaths", &deaths));
            EXPECT_TRUE(online::takeFileFailures().empty());
            online::shutdown();
        }
    }
}

// A damaged own file far larger than any the stand-in writes is judged by
// its size, never read (a read would fail here), and renamed aside once: the
// next start finds a fresh file and copies nothing.
TEST_F(OnlineTest, AHugeDamagedOwnFileIsNotReadAndMovesAsideOnce) {
    // 3 << 30 is 3 GiB, beyond the signed 32-bit range. resize_file extends the one-byte "{"
    // sparsely, so the file is both damaged and far larger than anything written here.
    constexpr uintmax_t size = 3ull << 30; // sparse: costs no disk
    for (const char* name : {"online_settings.json", "stats.json"}) {
        SCOPED_TRACE(name);
        const fsys::path file = root / name, aside = root / std::string(name).append(".damaged");
        writeFile(name, "{");
        fsys::resize_file(file, size);
        auto& faults = online::testing::remoteStorageFaults();
        faults.ownFile = name;
        faults.ownFileError = EIO;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(online::init(root.string()));
        // The damage message is printed and no read failure is queued, since the file was judged
        // damaged rather than unreadable.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not a valid JSON object"), std::string::npos);
        EXPECT_TRUE(online::takeFileFailures().empty());
        EXPECT_EQ(fsys::file_size(aside), size);
        struct stat moved {};
        ASSERT_EQ(::stat(aside.c_str(), &moved), 0);
        // st_blocks counts 512-byte units, so less than 1 MiB allocated shows that the sparse file
        // was renamed in place and not copied into a new file.
        EXPECT_LT(static_cast<uintmax_t>(moved.st_blocks) * 512, 1u << 20) << "renamed, not copied";
        // storeStats writes a fresh stats.json; a fresh settings file was already written by init.
        online::userStats()->storeStats();
        online::shutdown();
        faults = {};
        // An unchanged write time on the moved-aside file after a second init shows that nothing
        // was moved over it.
        const auto before = fsys::last_write_time(aside);
        ASSERT_TRUE(online::init(root.string()));
        online::shutdown();
        EXPECT_EQ(fsys::last_write_time(aside), before);
        // The fresh file that took the old one's place is small.
        EXPECT_LT(fsys::file_size(file), 1000u);
        fsys::remove(aside);
    }
}

TEST_F(OnlineTest, CloudFilesAreStoredListedAndConfined) {
    ASSERT_TRUE(online::init(root.string()));
    auto* storage = online::remoteStorage();
    // Files go under root/cloud, and the subfolders a name contains are created.
    ASSERT_TRUE(storage->fileWrite("b.sav", "hello", 5));
    // A zero-length write is allowed and still creates the file.
    ASSERT_TRUE(storage->fileWrite("dir/a.sav", "", 0));
    EXPECT_EQ(readFile("cloud/b.sav"), "hello");
    EXPECT_TRUE(storage->fileExists("dir/a.sav"));
    EXPECT_EQ(storage->getFileSize("b.sav"), 5);
    EXPECT_GT(storage->getFileTimestamp("b.sav"), 0);
    char buffer[8] = {};
    // fileRead copies at most the count asked for and returns the number of bytes read.
    EXPECT_EQ(storage->fileRead("b.sav", buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");

    // Listing indexes follow the order shown, and each entry reports its size; an index past the
    // end gives an empty name.
    ASSERT_EQ(storage->getFileCount(), 2);
    s32 size = -1;
    EXPECT_EQ(storage->getFileNameAndSize(0, &size), "b.sav");
    EXPECT_EQ(size, 5);
    EXPECT_EQ(storage->getFileNameAndSize(1, &size), "dir/a.sav");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(storage->getFileNameAndSize(2, &size), "");

    // Each name is refused: empty, absolute, climbing out with "..", holding "." or a backslash,
    // or ending in a slash. fileExists also reports false for each.
    for (const char* name : {"", "/etc/passwd", "../escape", "a/../../x", "a/./b", "a\\b", "dir/"}) {
        EXPECT_FALSE(storage->fileWrite(name, "x", 1)) << name;
        EXPECT_FALSE(storage->fileExists(name)) << name;
    }
    // The refused "../escape" left nothing next to the cloud folder.
    EXPECT_FALSE(fsys::exists(root / "escape"));

    EXPECT_TRUE(storage->fileDelete("b.sav"));
    // Deleting a file a second time returns false, and the count drops to one.
    EXPECT_FALSE(storage->fileDelete("b.sav"));
    EXPECT_EQ(storage->getFileCount(), 1);
}

// The stand-in says why a cloud call failed, from the file system's own
// errors, and a failed write leaves the file that was there.
TEST_F(OnlineTest, CloudFailuresReportTheirErrno) {
    ASSERT_TRUE(online::init(root.string()));
    auto* storage = online::remoteStorage();
    // A good file is written first, so that later failures can be shown to leave it alone.
    ASSERT_TRUE(storage->fileWrite("keep/p.sav", "kept", 4));
    // cloud/savedata is a plain file, so any path below it fails with ENOTDIR; folder.sav is a
    // folder, so writing or reading it fails with EISDIR.
    writeFile("cloud/savedata", "a file where a folder belongs");
    fsys::create_directories(root / "cloud" / "folder.sav");
    // The link points to itself, so any path through it fails with ELOOP.
    fsys::create_symlink("loop", root / "cloud" / "loop");
    // 300 characters is beyond the usual 255-byte limit on one name, which gives ENAMETOOLONG.
    const std::string longName(300, 'n');

    // Each case pairs a failing call with the errno that getLastError must report straight after
    // it; reads and sizes count as failed when they return 0.
    const struct {
        const char* what;
        std::function<bool()> call;
        s32 error;
    } cases[] = {
        {"write below a file", [&] { return storage->fileWrite("savedata/p.sav", "x", 1); }, ENOTDIR},
        {"write over a folder", [&] { return storage->fileWrite("folder.sav", "x", 1); }, EISDIR},
        {"write a name too long", [&] { return storage->fileWrite(longName, "x", 1); }, ENAMETOOLONG},
        {"write through a loop", [&] { return storage->fileWrite("loop/p.sav", "x", 1); }, ELOOP},
        {"read a folder", [&] { char b[4]; return storage->fileRead("folder.sav", b, 4) != 0; }, EISDIR},
        {"read a missing file", [&] { char b[4]; return storage->fileRead("none.sav", b, 4) != 0; }, ENOENT},
        {"size a missing file", [&] { return storage->getFileSize("none.sav") != 0; }, ENOENT},
        {"rename a missing file", [&] { return storage->fileRename("none.sav", "b.sav"); }, ENOENT},
        {"rename below a file", [&] { return storage->fileRename("keep/p.sav", "savedata/p.sav"); }, ENOTDIR},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(storage->getLastError(), c.error) << c.what << ": " << std::strerror(storage->getLastError());
    }
    EXPECT_EQ(readFile("cloud/keep/p.sav"), "kept");
    EXPECT_EQ(storage->getFileSize("keep/p.sav"), 4);
    // A successful call clears the last error to 0.
    EXPECT_EQ(storage->getLastError(), 0);
    EXPECT_EQ(storage->getDiskPath("keep/p.sav"), (root / "cloud" / "keep" / "p.sav").string());
    // getDiskPath gives the absolute path under cloud for an allowed name, and an empty string for
    // one that climbs out.
    EXPECT_EQ(storage->getDiskPath("../x"), "");
}

// A file too large to be counted in s32 is refused for its size, not taken
// for an empty one, and still moves whole under a new name.
TEST_F(OnlineTest, AFileTooLargeToReadMovesWhole) {
    ASSERT_TRUE(online::init(root.string()));
    auto* storage = online::remoteStorage();
    constexpr uintmax_t size = 3ull << 30; // sparse: costs no disk
    // A 3 GiB sparse file cannot be counted in s32, so getFileSize returns 0 and EFBIG, which
    // tells it apart from a truly empty file.
    writeFile("cloud/big.sav", "");
    fsys::resize_file(root / "cloud" / "big.sav", size);
    EXPECT_TRUE(storage->fileExists("big.sav"));
    EXPECT_EQ(storage->getFileSize("big.sav"), 0);
    EXPECT_EQ(storage->getLastError(), EFBIG);
    // fileRename moves the file whole into a subfolder that did not exist before.
    ASSERT_TRUE(storage->fileRename("big.sav", "old/big.sav.damaged"));
    EXPECT_FALSE(storage->fileExists("big.sav"));
    EXPECT_EQ(fsys::file_size(root / "cloud" / "old" / "big.sav.damaged"), size);
}

// Only "no such file" is missing; a look that fails in any other way says
// nothing about the file, and says why; so does one that finds something
// other than a file.
TEST_F(OnlineTest, ALookThatFailsIsNeverAMissingFile) {
    ASSERT_TRUE(online::init(root.string()));
    auto* storage = online::remoteStorage();
    writeFile("cloud/a/file.sav", "kept");
    fsys::create_directories(root / "cloud" / "a" / "folder");
    // A named pipe is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo((root / "cloud" / "a" / "pipe").c_str(), 0644), 0);
    // A look gives FOUND with error 0, and MISSING only for ENOENT, or for ENOTDIR when part of
    // the path is a file. It gives FAILED for a folder (EISDIR) or a pipe (EINVAL).
    const struct {
        const char* name;
        online::FileLook look;
        s32 error;
    } found[] = {
        {"a/file.sav", online::FileLook::FOUND, 0},       {"a/none.sav", online::FileLook::MISSING, ENOENT},
        {"b/none.sav", online::FileLook::MISSING, ENOENT}, {"a/file.sav/x", online::FileLook::MISSING, ENOTDIR},
        {"a/folder", online::FileLook::FAILED, EISDIR},   {"a/pipe", online::FileLook::FAILED, EINVAL},
    };
    for (const auto& c : found) {
        EXPECT_EQ(storage->lookAtFile(c.name), c.look) << c.name;
        EXPECT_EQ(storage->getLastError(), c.error) << c.name;
    }
    auto& faults = online::testing::remoteStorageFaults();
    for (const qx::test::ErrnoCase& c : qx::test::kErrnoCases) {
        SCOPED_TRACE(std::strerror(c.error));
        faults = {};
        // failLooks = 1 fails only the next look, with the chosen errno; the look after it reaches
        // the disk again.
        faults.failLooks = 1;
        faults.error = c.error;
        // Only the two errno values that mean missing map to MISSING; every other injected error
        // gives FAILED.
        const bool missing = c.error == ENOENT || c.error == ENOTDIR;
        EXPECT_EQ(storage->lookAtFile("a/file.sav"), missing ? online::FileLook::MISSING : online::FileLook::FAILED);
        EXPECT_EQ(storage->getLastError(), c.error);
        EXPECT_EQ(storage->lookAtFile("a/file.sav"), online::FileLook::FOUND) << "the next look passes";
    }
    // Failed looks leave the file's content as it was.
    EXPECT_EQ(readFile("cloud/a/file.sav"), "kept");
}

// What a killed write of the stand-in's own files leaves goes; nothing else.
TEST_F(OnlineTest, TheLeftoversOfKilledWritesOfItsOwnFilesGo) {
    // Only the two own file names with the .online-tmp suffix, directly in root, count as
    // leftovers.
    const std::vector<std::string> leftovers = {"online_settings.json.online-tmp", "stats.json.online-tmp"};
    // Own files themselves, other .online-tmp names and a leftover-named file inside cloud all
    // stay.
    const std::vector<std::string> others = {"online_settings.json", "stats.json", "stats.json.damaged",
                                             "notes.online-tmp", "cloud/stats.json.online-tmp"};
    for (const auto& list : {leftovers, others})
        for (const std::string& name : list)
            writeFile(name, "left");
    // This is called without init, on the folder alone.
    online::removeOwnFileLeftovers(root.string());
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fsys::exists(root / name)) << name;
    for (const std::string& name : others)
        EXPECT_EQ(readFile(name), "left") << name;
}

TEST_F(OnlineTest, InjectedFaultsFailTheNextCalls) {
    ASSERT_TRUE(online::init(root.string()));
    auto* storage = online::remoteStorage();
    auto& faults = online::testing::remoteStorageFaults();
    // failWrites counts the calls left to fail; when no error is chosen, EIO is reported.
    faults.failWrites = 1;
    EXPECT_FALSE(storage->fileWrite("a", "1", 1));
    EXPECT_EQ(storage->getLastError(), EIO);
    EXPECT_TRUE(storage->fileWrite("a", "12", 2));
    EXPECT_EQ(storage->getLastError(), 0);
    // writeSizes records the size of every write attempt, the failed one included.
    EXPECT_EQ(faults.writeSizes, (std::vector<s32>{1, 2}));
    faults.failReads = 1;
    // error chooses the errno that injected failures report.
    faults.error = EBUSY;
    char buffer[2];
    EXPECT_EQ(storage->fileRead("a", buffer, 2), 0);
    EXPECT_EQ(storage->getLastError(), EBUSY);
    EXPECT_EQ(storage->fileRead("a", buffer, 2), 2);
    // readCalls counts both the failed read and the one that passed.
    EXPECT_EQ(faults.readCalls, 2);

    std::vector<u32> sleeps;
    // The recorder captures a local vector, so an empty function is set afterwards to drop it
    // before the vector goes away.
    online::setSleepFunction([&](u32 ms) { sleeps.push_back(ms); });
    online::sleepMilliseconds(250);
    online::setSleepFunction({});
    EXPECT_EQ(sleeps, std::vector<u32>{250});
}

TEST_F(OnlineTest, StatisticsBeyondTheirTypesSaturate) {
    // Values past the s32 range clamp to INT32_MIN or INT32_MAX, and values past the f32 range
    // clamp to ±FLT_MAX; 2.5 becomes 2 as a whole number and stays 2.5 as a real.
    writeFile("stats.json", R"({"stats": {"big": 3e9, "low": -3e9, "whole": 3000000000, "huge": 1e300,
                                          "tiny": -1e300, "plain": 2.5}})");
    ASSERT_TRUE(online::init(root.string()));
    const struct {
        const char* name;
        s32 whole;
        f32 real;
    } cases[] = {
        {"big", INT32_MAX, 3e9f},          {"low", INT32_MIN, -3e9f},     {"whole", INT32_MAX, 3e9f},
        {"huge", INT32_MAX, FLT_MAX},      {"tiny", INT32_MIN, -FLT_MAX}, {"plain", 2, 2.5f},
    };
    for (const auto& c : cases) {
        s32 whole = 0;
        f32 real = 0;
        EXPECT_TRUE(online::userStats()->getStat(c.name, &whole)) << c.name;
        EXPECT_TRUE(online::userStats()->getStat(c.name, &real)) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
        EXPECT_EQ(real, c.real) << c.name;
    }
}

TEST_F(OnlineTest, StatsAndAchievementsPersistAndReportThroughCallbacks) {
    // The achievement starts unachieved, with display attributes that must survive a store and a
    // restart.
    writeFile("stats.json", R"({"achievements": {"ACH_A": {"achieved": false, "name": "First", "desc": "Do it"}}})");
    ASSERT_TRUE(online::init(root.string()));
    auto* stats = online::userStats();

    std::vector<std::string> heard;
    online::Callback<online::UserStatsReceived> received(
        [&](const online::UserStatsReceived& p) { heard.push_back("received " + std::to_string(p.result)); });
    online::Callback<online::UserStatsStored> stored(
        [&](const online::UserStatsStored& p) { heard.push_back("stored " + std::to_string(p.result)); });
    online::Callback<online::UserAchievementStored> achieved(
        [&](const online::UserAchievementStored& p) { heard.push_back("achieved " + p.achievementName); });
    // Each callback registers for one id; events queue until runCallbacks delivers them.
    online::registerCallback(&received, online::CALLBACK_USER_STATS_RECEIVED);
    online::registerCallback(&stored, online::CALLBACK_USER_STATS_STORED);
    online::registerCallback(&achieved, online::CALLBACK_USER_ACHIEVEMENT_STORED);

    EXPECT_TRUE(stats->requestCurrentStats());
    EXPECT_TRUE(heard.empty()); // only delivered by runCallbacks
    online::runCallbacks();
    EXPECT_EQ(heard, std::vector<std::string>{"received 1"});

    bool done = true;
    EXPECT_TRUE(stats->getAchievement("ACH_A", &done));
    EXPECT_FALSE(done);
    EXPECT_EQ(stats->getAchievementDisplayAttribute("ACH_A", "name"), "First");
    EXPECT_EQ(stats->getAchievementDisplayAttribute("ACH_A", "desc"), "Do it");
    EXPECT_FALSE(stats->getAchievement("ACH_B", &done));

    // One storeStats reports the stored stats first and then the newly set achievement.
    EXPECT_TRUE(stats->setAchievement("ACH_A"));
    EXPECT_TRUE(stats->setStat("deaths", 3));
    EXPECT_TRUE(stats->setStat("time", 1.5f));
    EXPECT_TRUE(stats->storeStats());
    online::runCallbacks();
    EXPECT_EQ(heard, (std::vector<std::string>{"received 1", "stored 1", "achieved ACH_A"}));
    online::unregisterCallback(&received);

    online::shutdown();
    // In the new session, the stats, the achievement state and the display names all come from the
    // stats.json that was stored.
    ASSERT_TRUE(online::init(root.string()));
    s32 deaths = 0;
    f32 time = 0;
    EXPECT_TRUE(online::userStats()->getStat("deaths", &deaths));
    EXPECT_TRUE(online::userStats()->getStat("time", &time));
    EXPECT_TRUE(online::userStats()->getAchievement("ACH_A", &done));
    EXPECT_EQ(deaths, 3);
    EXPECT_FLOAT_EQ(time, 1.5f);
    EXPECT_TRUE(done);
    EXPECT_EQ(online::userStats()->getAchievementDisplayAttribute("ACH_A", "name"), "First");

    // The overlay opens only when told to.
    heard.clear();
    online::Callback<online::GameOverlayActivated> overlay(
        [&](const online::GameOverlayActivated& p) { heard.push_back("overlay " + std::to_string(p.active)); });
    online::registerCallback(&overlay, online::CALLBACK_GAME_OVERLAY_ACTIVATED);
    // activateGameOverlay records the page only; no activation is reported until the test helper
    // opens the overlay.
    online::friends()->activateGameOverlay("Achievements");
    EXPECT_EQ(online::testing::lastOverlayPage(), "Achievements");
    online::runCallbacks();
    EXPECT_TRUE(heard.empty());
    // openOverlay and closeOverlay queue active values of 1 and then 0.
    online::testing::openOverlay();
    online::testing::closeOverlay();
    online::runCallbacks();
    EXPECT_EQ(heard, (std::vector<std::string>{"overlay 1", "overlay 0"}));
}

TEST_F(OnlineTest, JoiningAGroupLastsAndReportsTheOverlayOpenedAndClosed) {
    writeFile("online_settings.json", R"({"persona_name": "Pib Fan", "groups": ["42"], "language": "german"})");
    ASSERT_TRUE(online::init(root.string()));
    std::vector<s32> heard;
    online::Callback<online::GameOverlayActivated> overlay(
        [&](const online::GameOverlayActivated& p) { heard.push_back(p.active); });
    online::registerCallback(&overlay, online::CALLBACK_GAME_OVERLAY_ACTIVATED);

    // Joining adds the group and queues an overlay open and close. Joining again adds nothing but
    // queues the pair once more, which gives 1, 0, 1, 0.
    EXPECT_TRUE(online::friends()->joinGroup(103582791433512963ULL));
    EXPECT_TRUE(online::friends()->joinGroup(103582791433512963ULL)) << "joining again changes nothing";
    ASSERT_EQ(online::friends()->getGroupCount(), 2);
    EXPECT_EQ(online::friends()->getGroupByIndex(1), 103582791433512963ULL);
    EXPECT_TRUE(heard.empty()) << "reported only by runCallbacks";
    online::runCallbacks();
    EXPECT_EQ(heard, (std::vector<s32>{1, 0, 1, 0}));
    // Group 0 is refused and queues nothing.
    EXPECT_FALSE(online::friends()->joinGroup(0));
    online::runCallbacks();
    EXPECT_EQ(heard.size(), 4u) << "group 0 joins nothing";

    // The next session still has it, and the file kept the rest.
    online::shutdown();
    // The membership was written to the settings file, and the name and language were kept
    // alongside it.
    ASSERT_TRUE(online::init(root.string()));
    ASSERT_EQ(online::friends()->getGroupCount(), 2);
    EXPECT_EQ(online::friends()->getGroupByIndex(0), 42u);
    EXPECT_EQ(online::friends()->getGroupByIndex(1), 103582791433512963ULL);
    EXPECT_EQ(online::friends()->getPersonaName(), "Pib Fan");
    EXPECT_EQ(online::apps()->getCurrentGameLanguage(), "german");
    online::shutdown();

    // A settings file that cannot be read stays as it is: the membership
    // holds for the session only.
    online::shutdown();
    // With the settings unreadable, the session starts on defaults: joinGroup returns false
    // because it cannot save, yet group 7 is the first in the session's list.
    online::testing::remoteStorageFaults().ownFile = "online_settings.json";
    online::testing::remoteStorageFaults().ownFileError = EIO;
    const std::string kept = readFile("online_settings.json");
    ASSERT_TRUE(online::init(root.string()));
    EXPECT_FALSE(online::friends()->joinGroup(7));
    EXPECT_EQ(online::friends()->getGroupByIndex(0), 7u);
    online::runCallbacks();
    // heard grows from 4 to 6 with one more open and close pair.
    EXPECT_EQ(heard.size(), 6u) << "the overlay closes all the same";
    EXPECT_EQ(readFile("online_settings.json"), kept);
}
