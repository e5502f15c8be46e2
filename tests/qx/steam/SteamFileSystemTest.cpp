#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "platform/online/Online.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/WindowsFileSystem.h"
#include "qx/steam/SteamFileSystem.h"
#include "tests/qx/steam/DataHomeFixture.h"
#include "tests/support/ErrnoCases.h"

namespace online = platform::online;
namespace fsys = std::filesystem;
using namespace qx::fs;

namespace {

std::string readDisk(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A cloud file system over the stand-in in a scratch folder, with the retry
// waits recorded instead of slept.
class SteamFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fsys::temp_directory_path() /
               ("qx_steamfs_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fsys::remove_all(root);
        ASSERT_TRUE(online::init(root.string()));
        online::testing::remoteStorageFaults() = {};
        online::setSleepFunction([this](u32 ms) { sleeps.push_back(ms); });
        system = SteamFileSystem::create(SAVE_FILE_SYSTEM, online::remoteStorage());
        ASSERT_TRUE(system);
    }
    void TearDown() override {
        system.reset();
        online::setSleepFunction({});
        online::shutdown();
        fsys::remove_all(root);
    }
    void putCloudFile(const std::string& name, const std::string& content) {
        ASSERT_TRUE(online::remoteStorage()->fileWrite(name, content.data(), static_cast<s32>(content.size())));
        online::testing::remoteStorageFaults() = {};
    }
    online::testing::RemoteStorageFaults& faults() { return online::testing::remoteStorageFaults(); }

    fsys::path root;
    std::vector<u32> sleeps;
    std::shared_ptr<SteamFileSystem> system;
};

} // namespace

TEST_F(SteamFileSystemTest, WriteModeSendsTheWholeFileOnceWhenReleased) {
    FilePtr file = open("save1.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(write(file, "0123456789", 10), 10);
    EXPECT_TRUE(faults().writeSizes.empty());
    file.reset();
    EXPECT_EQ(faults().writeSizes, std::vector<s32>{10});
    EXPECT_EQ(readDisk(root / "cloud" / "save1.sav"), "0123456789");

    // Reading a missing file fails before anything is read.
    EXPECT_FALSE(open("missing.sav", MODE_READ, SAVE_FILE_SYSTEM));
    EXPECT_EQ(faults().readCalls, 0);
}

TEST_F(SteamFileSystemTest, AppendLoadsAndWritesBackEverything) {
    putCloudFile("log.bin", std::string(100, 'a'));
    FilePtr file = open("log.bin", MODE_APPEND, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(getPosition(file), 100);
    EXPECT_EQ(getLength(file), 100);
    EXPECT_EQ(write(file, "bbbbb", 5), 5);
    EXPECT_EQ(getLength(file), 105);
    file.reset();
    EXPECT_EQ(faults().writeSizes, std::vector<s32>{105});
    EXPECT_EQ(readDisk(root / "cloud" / "log.bin"), std::string(100, 'a') + "bbbbb");

    // Read mode never writes back, even after a write; MODE_AT_END moves to the end.
    file = open("log.bin", MODE_READ | MODE_AT_END, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(getPosition(file), 105);
    EXPECT_EQ(write(file, "x", 1), 1);
    file.reset();
    EXPECT_EQ(faults().writeSizes.size(), 1u);

    // Read and write of a missing file starts empty; unknown modes fail.
    file = open("new.bin", MODE_READ_WRITE, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(getLength(file), 0);
    EXPECT_FALSE(open("log.bin", 5, SAVE_FILE_SYSTEM));
}

TEST_F(SteamFileSystemTest, SeekClampsToTheContent) {
    putCloudFile("f", std::string(100, 'x'));
    FilePtr file = open("f", MODE_READ, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    struct Case {
        s32 offset, origin, expected;
    };
    for (Case c : {Case{10, ORIGIN_END, 100}, Case{-5, ORIGIN_BEGIN, 0}, Case{40, ORIGIN_BEGIN, 40},
                   Case{-50, ORIGIN_CURRENT, 0}, Case{-10, ORIGIN_END, 90}, Case{3, 7, 90}}) {
        EXPECT_TRUE(seek(file, c.offset, c.origin));
        EXPECT_EQ(getPosition(file), c.expected) << c.offset << " from " << c.origin;
    }
    char buffer[20];
    EXPECT_EQ(read(file, buffer, 20), 10);
    EXPECT_EQ(read(file, buffer, 20), 0);
}

// Which errors are tried again: only those that can pass, a few times and
// briefly; every other one fails at once. Either way the good copy stays and
// the waits stay far below a second.
TEST_F(SteamFileSystemTest, OnlyErrorsThatCanPassAreRetriedBriefly) {
    putCloudFile("p.sav", "progress");
    const std::vector<u32> retryWaits = {20, 40, 60};
    for (const qx::test::ErrnoCase& c : qx::test::kErrnoCases) {
        SCOPED_TRACE(std::strerror(c.error));
        const bool retried = c.canPass;
        const s32 calls = retried ? SteamFileSystem::kAttempts : 1;
        EXPECT_EQ(SteamFileSystem::canPass(c.error), retried);

        // Reading: the open fails rather than giving an empty file that the
        // next save would write over the good copy.
        sleeps.clear();
        faults() = {};
        faults().failReads = 1000;
        faults().error = c.error;
        EXPECT_FALSE(open("p.sav", MODE_READ_WRITE, SAVE_FILE_SYSTEM));
        EXPECT_EQ(faults().readCalls, calls);
        EXPECT_EQ(system->getLastError(), c.error); // for the caller's message
        EXPECT_EQ(sleeps, retried ? retryWaits : std::vector<u32>{});

        // Writing: close reports the failure and the previous save stays.
        FilePtr file = open("p.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
        ASSERT_TRUE(file);
        write(file, "new", 3);
        sleeps.clear();
        faults() = {};
        faults().failWrites = 1000;
        faults().error = c.error;
        EXPECT_FALSE(system->close(file.get()));
        EXPECT_EQ(system->getLastError(), c.error);
        EXPECT_EQ(faults().writeSizes.size(), static_cast<size_t>(calls));
        EXPECT_EQ(sleeps, retried ? retryWaits : std::vector<u32>{});
        EXPECT_LT(std::accumulate(sleeps.begin(), sleeps.end(), 0u), 250u);
        EXPECT_EQ(readDisk(root / "cloud" / "p.sav"), "progress");
    }

    // An error that passes before the attempts run out costs only its waits.
    sleeps.clear();
    faults() = {};
    faults().failReads = 2;
    faults().error = EAGAIN;
    FilePtr file = open("p.sav", MODE_READ, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(getLength(file), 8);
    EXPECT_EQ(sleeps, (std::vector<u32>{20, 40}));
    file = open("w.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "abc", 3);
    faults().failWrites = 1;
    faults().error = EINTR;
    EXPECT_TRUE(system->close(file.get()));
    EXPECT_EQ(readDisk(root / "cloud" / "w.sav"), "abc");
    EXPECT_FALSE(system->close(file.get())); // already closed
}

// Why the last call failed is kept for the save code's messages, with where
// the file is on disk; a call that succeeds clears it, and nothing is told
// from here.
TEST_F(SteamFileSystemTest, KeepsWhyTheLastCallFailedAndTellsNothing) {
    putCloudFile("p.sav", "progress");
    ::testing::internal::CaptureStderr();
    faults().failWrites = 1000;
    faults().error = EROFS;
    FilePtr file = open("savedata/p.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    file.reset();
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), EROFS);
    faults().error = ENOSPC;
    EXPECT_FALSE(moveFile("p.sav", "q.sav", false, SAVE_FILE_SYSTEM));
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), ENOSPC);
    faults() = {};
    faults().failReads = 1000;
    faults().error = EACCES;
    EXPECT_FALSE(open("p.sav", MODE_READ, SAVE_FILE_SYSTEM));
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), EACCES);
    EXPECT_FALSE(open("none.sav", MODE_READ, SAVE_FILE_SYSTEM));
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), ENOENT);
    faults() = {};
    EXPECT_TRUE(open("p.sav", MODE_READ_WRITE, SAVE_FILE_SYSTEM));
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(getDiskPath("savedata/p.sav", SAVE_FILE_SYSTEM), (root / "cloud" / "savedata" / "p.sav").string());
}

// A file too large to be held is refused, never opened empty, and a move
// renames it whole.
TEST_F(SteamFileSystemTest, AFileTooLargeToHoldIsRefusedAndMovesWhole) {
    constexpr uintmax_t size = (2ull << 30) + 10; // sparse: costs no disk
    std::ofstream(root / "cloud" / "big.sav").put('x');
    fsys::resize_file(root / "cloud" / "big.sav", size);
    EXPECT_FALSE(open("big.sav", MODE_READ, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(open("big.sav", MODE_READ_WRITE, SAVE_FILE_SYSTEM));
    EXPECT_EQ(getLastError(SAVE_FILE_SYSTEM), EFBIG);
    EXPECT_EQ(faults().readCalls, 0);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(moveFile("big.sav", "big.sav.damaged", false, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("big.sav", SAVE_FILE_SYSTEM));
    EXPECT_EQ(fsys::file_size(root / "cloud" / "big.sav.damaged"), size);
    EXPECT_TRUE(faults().writeSizes.empty()); // renamed, not copied
}

TEST_F(SteamFileSystemTest, ListsOnlyTheCloudRootThroughTheFilter) {
    putCloudFile("b.sav", "12");
    putCloudFile("a.cfg", "1");
    putCloudFile("c.sav", "123");
    EXPECT_FALSE(openDir("saves", "*.sav", SAVE_FILE_SYSTEM));
    DirPtr dir = openDir("", "*.sav", SAVE_FILE_SYSTEM);
    ASSERT_TRUE(dir);
    DirEntry entry;
    std::vector<std::string> names;
    while (readDir(dir, entry)) {
        names.push_back(entry.name + ":" + std::to_string(entry.size));
        EXPECT_NE(entry.lastWriteTime, 0u);
        EXPECT_EQ(entry.creationTime, entry.lastWriteTime);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b.sav:2", "c.sav:3"}));

    EXPECT_TRUE(fileExists("a.cfg", SAVE_FILE_SYSTEM));
    EXPECT_TRUE(destroyFile("a.cfg", SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("a.cfg", SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("", SAVE_FILE_SYSTEM));
}

TEST_F(SteamFileSystemTest, CopiesAndMovesCloudFiles) {
    putCloudFile("a.sav", "first");
    putCloudFile("b.sav", "second");
    EXPECT_FALSE(copyFile("a.sav", "b.sav", true, SAVE_FILE_SYSTEM));
    EXPECT_TRUE(copyFile("a.sav", "c.sav", true, SAVE_FILE_SYSTEM));
    EXPECT_TRUE(moveFile("b.sav", "a.sav", false, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("b.sav", SAVE_FILE_SYSTEM));
    EXPECT_EQ(readDisk(root / "cloud" / "a.sav"), "second");
    EXPECT_EQ(readDisk(root / "cloud" / "c.sav"), "first");
    EXPECT_FALSE(moveFile("missing.sav", "d.sav", false, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("d.sav", SAVE_FILE_SYSTEM));

    // A move that cannot be made leaves the source in place.
    faults().failWrites = 1;
    EXPECT_FALSE(moveFile("c.sav", "e.sav", false, SAVE_FILE_SYSTEM));
    EXPECT_TRUE(fileExists("c.sav", SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fileExists("e.sav", SAVE_FILE_SYSTEM));
}

// Without cloud storage the saves are files below the data file system's save root.
class LocalSteamFileSystemTest : public qx::steam::testing::DataHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDataHome("qx_steamfs_local_" + std::to_string(::getpid()), "LocalTest"));
        ASSERT_FALSE(saveRoot.empty());
        system = SteamFileSystem::create(SAVE_FILE_SYSTEM, nullptr);
        ASSERT_TRUE(system);
    }
    void TearDown() override {
        system.reset();
        DataHomeTest::TearDown();
    }

    std::shared_ptr<SteamFileSystem> system;
};

TEST_F(LocalSteamFileSystemTest, SavesReplaceTheOldFileOnlyWhenFullyWritten) {
    FilePtr file = open("profile0/progress.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    write(file, "good", 4);
    file.reset();
    const fsys::path target = fsys::path(saveRoot) / "profile0" / "progress.sav";
    EXPECT_EQ(readDisk(target), "good");
    EXPECT_TRUE(fileExists("profile0/progress.sav", SAVE_FILE_SYSTEM));

    file = open("profile0/progress.sav", MODE_READ, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    char buffer[4];
    EXPECT_EQ(read(file, buffer, 4), 4);
    file.reset();

    // A write that cannot complete reports failure and keeps the old save.
    fsys::create_directories(target.string() + ".tmp");
    file = open("profile0/progress.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "bad", 3);
    EXPECT_FALSE(system->close(file.get()));
    EXPECT_EQ(readDisk(target), "good");
    fsys::remove(target.string() + ".tmp");

    file = open("profile0/progress.sav", MODE_APPEND, SAVE_FILE_SYSTEM);
    write(file, "+", 1);
    EXPECT_TRUE(system->close(file.get()));
    EXPECT_EQ(readDisk(target), "good+");
    EXPECT_FALSE(fsys::exists(target.string() + ".tmp"));

    // Names that climb out of the save root are refused.
    EXPECT_FALSE(open("../escape.sav", MODE_WRITE, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(openDir("", "*", SAVE_FILE_SYSTEM));
}

TEST_F(LocalSteamFileSystemTest, CopiesAndMovesWithinTheSaveRoot) {
    const fsys::path folder = fsys::path(saveRoot) / "p";
    fsys::create_directories(folder);
    std::ofstream(folder / "a.sav") << "first";
    EXPECT_TRUE(copyFile("p/a.sav", "p/b.sav", true, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(copyFile("p/a.sav", "p/b.sav", true, SAVE_FILE_SYSTEM));
    EXPECT_TRUE(moveFile("p/a.sav", "p/a.sav.damaged", false, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(fsys::exists(folder / "a.sav"));
    EXPECT_EQ(readDisk(folder / "a.sav.damaged"), "first");
    EXPECT_EQ(readDisk(folder / "b.sav"), "first");
    EXPECT_FALSE(moveFile("p/b.sav", "../b.sav", false, SAVE_FILE_SYSTEM));
    EXPECT_TRUE(fsys::exists(folder / "b.sav"));
}

// Local saves meet the same rules on real errors: those that cannot pass
// fail at once, a lock held elsewhere is waited for briefly, the old save
// stays, the error is kept for the message, and a file too large to hold
// moves whole.
TEST_F(LocalSteamFileSystemTest, FailedSavesFailFastKeepTheOldFileAndSayWhy) {
    std::vector<u32> sleeps;
    online::setSleepFunction([&](u32 ms) { sleeps.push_back(ms); });
    const fsys::path folder = fsys::path(saveRoot) / "p";
    fsys::create_directories(folder);
    std::ofstream(folder / "a.sav") << "good";
    std::ofstream(fsys::path(saveRoot) / "savedata") << "a file where a folder belongs";

    FilePtr file = open("savedata/p.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "new", 3);
    EXPECT_FALSE(system->close(file.get()));
    EXPECT_EQ(system->getLastError(), ENOTDIR);
    EXPECT_TRUE(sleeps.empty());

    // Another holder of the side file: retried a few times, briefly.
    FilePtr holder = open((folder / "a.sav.tmp").string(), MODE_WRITE_KEEP, DATA_FILE_SYSTEM);
    ASSERT_TRUE(holder);
    file = open("p/a.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "new", 3);
    EXPECT_FALSE(system->close(file.get()));
    EXPECT_EQ(sleeps, (std::vector<u32>{20, 40, 60}));
    holder.reset();
    EXPECT_EQ(readDisk(folder / "a.sav"), "good");

    // Too large to hold: refused, not read as empty; moved aside whole.
    constexpr uintmax_t size = 3ull << 30; // sparse: costs no disk
    std::ofstream(folder / "big.sav").put('x');
    fsys::resize_file(folder / "big.sav", size);
    EXPECT_FALSE(open("p/big.sav", MODE_READ, SAVE_FILE_SYSTEM));
    EXPECT_FALSE(open("p/big.sav", MODE_APPEND, SAVE_FILE_SYSTEM));
    EXPECT_EQ(system->getLastError(), EFBIG);
    EXPECT_TRUE(moveFile("p/big.sav", "p/big.sav.damaged", false, SAVE_FILE_SYSTEM));
    EXPECT_EQ(fsys::file_size(folder / "big.sav.damaged"), size);
    EXPECT_EQ(system->getDiskPath("p/a.sav"), (folder / "a.sav").string());
    online::setSleepFunction({});
}
