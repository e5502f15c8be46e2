/*
 * Tests claiming the per-game save folder: choosing its location from the user environment,
 * creating it, and taking a lock file inside it so that a second copy is told the game is already
 * running. Each case builds a UserEnvironment by hand, calls claimSaveFolder, and checks the
 * status, the folder, the message and whether the lock is held. The fixture puts a plain file at
 * the root of a scratch folder so that no path beneath it can be created. Later tests change
 * folder modes and run claims under another account to reach the permission cases.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qx/app/SaveFolderClaim.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

using qx::app::SaveFolderClaim;
namespace fsys = std::filesystem;

namespace {

class SaveFolderClaimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.empty());
        // Any path under scratch/file fails with "Not a directory", which the two UNUSABLE
        // creation rows rely on.
        std::ofstream(scratch + "/file") << "in the way";
    }

    qx::test::ScratchFolder scratchFolder{"qx_claim"};
    // Initialised from scratchFolder, which is declared first and so constructed first; swapping
    // the two members would read a folder that does not exist yet.
    const std::string scratch = scratchFolder.path();
};

} // namespace

// Where the saves go and what the player is told when there is no usable
// folder: the odd folders of a start.
TEST_F(SaveFolderClaimTest, OddSaveFolders) {
    struct Case {
        const char* what;
        std::optional<std::string> xdgDataHome, home, userDatabaseHome;
        SaveFolderClaim::Status status;
        std::string folderOrMessage;
    };
    const std::string s = scratch;
    // The rows show the priority: XDG_DATA_HOME beats HOME, which beats the user database's home.
    // In the game name "Pib:Test?" both ':' and '?' become '_', giving "Pib_Test_".
    const Case cases[] = {
        {"XDG_DATA_HOME", s + "/data", s + "/home", std::nullopt, SaveFolderClaim::CLAIMED,
         s + "/data/Quorrin/Pib_Test_/"},
        {"HOME", std::nullopt, s + "/home", s + "/db", SaveFolderClaim::CLAIMED,
         s + "/home/.local/share/Quorrin/Pib_Test_/"},
        {"neither: the user database's home", std::nullopt, std::nullopt, s + "/db", SaveFolderClaim::CLAIMED,
         s + "/db/.local/share/Quorrin/Pib_Test_/"},
        {"no home at all", std::nullopt, std::nullopt, std::nullopt, SaveFolderClaim::UNUSABLE,
         "No folder for the user's files:\nneither XDG_DATA_HOME nor HOME is set to an absolute path,\nand the user "
         "database has no home folder for user 4321."},
        {"a data home that cannot be made", s + "/file/data", std::nullopt, std::nullopt, SaveFolderClaim::UNUSABLE,
         "Could not create the save folder\n" + s + "/file/data/Quorrin/Pib_Test_/\n" + s + "/file: Not a directory."},
        {"a home that cannot be made", std::nullopt, s + "/file/home", std::nullopt, SaveFolderClaim::UNUSABLE,
         "Could not create the save folder\n" + s + "/file/home/.local/share/Quorrin/Pib_Test_/\n" + s +
             "/file: Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::folders::UserEnvironment environment;
        environment.xdgDataHome = c.xdgDataHome;
        environment.home = c.home;
        environment.userDatabaseHome = c.userDatabaseHome;
        // The id appears only in the message for the row with no home at all.
        environment.userId = 4321;
        const SaveFolderClaim claim = qx::app::claimSaveFolder("Pib:Test?", environment);
        EXPECT_EQ(claim.status, c.status);
        if (c.status == SaveFolderClaim::CLAIMED) {
            EXPECT_EQ(claim.folder, c.folderOrMessage);
            EXPECT_TRUE(claim.lock.isLocked());
            EXPECT_TRUE(fsys::is_regular_file(claim.folder + qx::app::SAVE_FOLDER_LOCK_FILE));
            EXPECT_EQ(claim.message, "");
        } else {
            EXPECT_EQ(claim.message, c.folderOrMessage);
            EXPECT_FALSE(claim.lock.isLocked());
        }
    }
    // The blocking file must come through every case unchanged, which shows a failed claim writes
    // nothing over it.
    std::ifstream file(scratch + "/file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "in the way");
}

TEST_F(SaveFolderClaimTest, ASecondClaimFindsTheGameRunningAndTouchesNothing) {
    platform::folders::UserEnvironment environment;
    environment.xdgDataHome = scratch + "/data";
    SaveFolderClaim first = qx::app::claimSaveFolder("Pibwren", environment);
    ASSERT_EQ(first.status, SaveFolderClaim::CLAIMED) << first.message;
    const std::string folder = scratch + "/data/Quorrin/Pibwren/";
    ASSERT_EQ(first.folder, folder);
    std::ofstream(folder + "save.sav") << "progress";
    // Read before the second claim so the test can prove that claim did not rewrite the lock file.
    const auto before = fsys::last_write_time(folder + qx::app::SAVE_FOLDER_LOCK_FILE);

    const SaveFolderClaim second = qx::app::claimSaveFolder("Pibwren", environment);
    EXPECT_EQ(second.status, SaveFolderClaim::ALREADY_RUNNING);
    EXPECT_EQ(second.folder, folder);
    EXPECT_EQ(second.message, "Pibwren is already running.\nOnly one copy of the game can use the save folder\n" +
                                  folder + "\nat a time: switch to the running game,\nor close it before starting it again.");
    EXPECT_EQ(fsys::last_write_time(folder + qx::app::SAVE_FOLDER_LOCK_FILE), before);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fsys::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 2u) << "only the save and the lock file";

    // Releasing the first lock is what lets the third claim succeed.
    first.lock.release();
    EXPECT_EQ(qx::app::claimSaveFolder("Pibwren", environment).status, SaveFolderClaim::CLAIMED);
}

// A save folder that cannot be written: the lock is not taken, one warning
// gives the real reason, and the game runs on.
TEST_F(SaveFolderClaimTest, AnUnwritableFolderWarnsWithTheRealReasonAndRunsOn) {
    const std::string folder = scratch + "/data/Quorrin/Pibwren/";
    fsys::create_directories(folder);
    // Every level gets read and search rights for group and others, so the claim run under another
    // account can reach the folder.
    for (const std::string& below : {scratch, scratch + "/data", scratch + "/data/Quorrin", folder})
        fsys::permissions(below, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                                     fsys::perms::others_read | fsys::perms::others_exec);
    // Only the owner's write bit is removed. The expected result is still CLAIMED, but with the
    // lock not taken and one stderr line naming the lock file and the real error.
    fsys::permissions(folder, fsys::perms::owner_write, fsys::perm_options::remove);
    const std::string told = qx::test::runUnprivileged([&] {
        platform::folders::UserEnvironment environment;
        environment.xdgDataHome = scratch + "/data";
        ::testing::internal::CaptureStderr();
        const SaveFolderClaim claim = qx::app::claimSaveFolder("Pibwren", environment);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        return std::to_string(claim.status) + (claim.lock.isLocked() ? " locked\n" : " not locked\n") + warning;
    });
    // Restored so the scratch folder can be removed afterwards.
    fsys::permissions(folder, fsys::perms::owner_all);
    EXPECT_EQ(told, std::to_string(SaveFolderClaim::CLAIMED) + " not locked\nPibwren: cannot lock the save folder (" +
                        folder + "running.lock: Permission denied); another copy of the game would not be noticed\n");
}

// Two accounts that may both write one save folder: the second account's
// copy finds the game running, as a second copy of the same account does,
// whether the lock file is new or an earlier one its owner alone could read.
// Anyone may read the lock, nobody but its owner write it, and the folder
// keeps its mode.
TEST_F(SaveFolderClaimTest, ASecondAccountOnTheFolderFindsTheGameRunning) {
    // Changing the folder's group and running under another account need root, so the test is
    // skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account";
    const std::string folder = scratch + "/data/Quorrin/Pibwren/";
    const std::string lockFile = folder + qx::app::SAVE_FOLDER_LOCK_FILE;
    fsys::create_directories(folder);
    for (const std::string& below : {scratch, scratch + "/data", scratch + "/data/Quorrin"})
        fsys::permissions(below, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                                     fsys::perms::others_read | fsys::perms::others_exec);
    // Shared with the other account's group.
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), 65534), 0);
    const fsys::perms shared = fsys::perms::owner_all | fsys::perms::group_all;
    fsys::permissions(folder, shared);
    platform::folders::UserEnvironment environment;
    environment.xdgDataHome = scratch + "/data";
    auto claimAsOther = [&] {
        return qx::test::runUnprivileged([&] {
            ::testing::internal::CaptureStderr();
            const SaveFolderClaim claim = qx::app::claimSaveFolder("Pibwren", environment);
            const std::string warning = ::testing::internal::GetCapturedStderr();
            return std::to_string(claim.status) + (claim.lock.isLocked() ? " locked\n" : " not locked\n") + warning;
        });
    };
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier lock file" : "a new lock file");
        fsys::remove(lockFile);
        if (earlier) {
            const int fd = ::open(lockFile.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::fchmod(fd, 0600), 0);
            ::close(fd);
        }
        SaveFolderClaim first = qx::app::claimSaveFolder("Pibwren", environment);
        ASSERT_TRUE(first.lock.isLocked());
        // In both rounds the other account gets ALREADY_RUNNING, with no warning and no lock.
        EXPECT_EQ(claimAsOther(), std::to_string(SaveFolderClaim::ALREADY_RUNNING) + " not locked\n");
        struct stat info {};
        ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        EXPECT_EQ(fsys::status(folder).permissions(), shared);
        // Once the first has ended, the other account's copy runs.
        first.lock.release();
        // Once the lock is free, the other account both claims and locks the folder.
        EXPECT_EQ(claimAsOther(), std::to_string(SaveFolderClaim::CLAIMED) + " locked\n");
    }
}
