#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "platform/online/Online.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/WindowsFileSystem.h"
#include "qx/steam/SteamFileSystem.h"
#include "tests/qx/steam/DataHomeFixture.h"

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

TEST_F(SteamFileSystemTest, ReadsAreRetriedWithGrowingWaits) {
    putCloudFile("p.sav", "progress");
    faults().failReads = 2;
    FilePtr file = open("p.sav", MODE_READ, SAVE_FILE_SYSTEM);
    ASSERT_TRUE(file);
    EXPECT_EQ(sleeps, (std::vector<u32>{250, 500}));
    EXPECT_EQ(getLength(file), 8);
    file.reset();

    // Twenty failures: the open fails instead of giving an empty file that
    // the next save would write over the good copy.
    sleeps.clear();
    faults() = {};
    faults().failReads = 20;
    EXPECT_FALSE(open("p.sav", MODE_READ_WRITE, SAVE_FILE_SYSTEM));
    EXPECT_EQ(faults().readCalls, 20);
    ASSERT_EQ(sleeps.size(), 19u);
    EXPECT_EQ(sleeps.back(), 4750u);
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), 0u), 47500u);
    EXPECT_TRUE(faults().writeSizes.empty());
    EXPECT_EQ(readDisk(root / "cloud" / "p.sav"), "progress");
}

TEST_F(SteamFileSystemTest, WritesAreRetriedAndAFinalFailureIsReported) {
    FilePtr file = open("w.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "abc", 3);
    faults().failWrites = 1;
    EXPECT_TRUE(system->close(file.get()));
    EXPECT_EQ(sleeps, std::vector<u32>{250});
    EXPECT_EQ(readDisk(root / "cloud" / "w.sav"), "abc");

    file = open("w.sav", MODE_WRITE, SAVE_FILE_SYSTEM);
    write(file, "new", 3);
    faults() = {};
    faults().failWrites = 20;
    EXPECT_FALSE(system->close(file.get()));
    EXPECT_EQ(faults().writeSizes.size(), 20u);
    EXPECT_EQ(readDisk(root / "cloud" / "w.sav"), "abc");
    EXPECT_FALSE(system->close(file.get())); // already closed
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

    // A copy that cannot be written leaves the source in place.
    faults().failWrites = SteamFileSystem::kAttempts;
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
