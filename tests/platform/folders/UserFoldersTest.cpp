/*
 * Tests the user-folder helpers in three parts. getDataHome and getConfigHome pick a base folder
 * from a UserEnvironment. makeFolders creates a path and reports the component that fails.
 * FolderLock grants a named lock file in a folder to one holder at a time. The fixture gives each
 * test its own scratch folder. The lock tests fork processes, or run code through runUnprivileged,
 * to see the lock and its errors from the position of another holder or of a user who may not
 * write the folder.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/folders/UserFolders.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

namespace folders = platform::folders;
namespace fsys = std::filesystem;

namespace {

class UserFoldersTest : public ::testing::Test {
protected:
    // An empty path would turn path("x") into "/x" at the file system root, so the test stops
    // before writing anything.
    void SetUp() override { ASSERT_FALSE(scratchFolder.path().empty()); }

    std::string path(const std::string& name) const { return scratch + "/" + name; }
    // The single 'x' lets a later check read the file back and see that a failed call left it
    // untouched.
    void writeFile(const std::string& name) const { std::ofstream(path(name)) << "x"; }

    qx::test::ScratchFolder scratchFolder{"qx_folders"};
    // This must be declared after scratchFolder: members are initialised in declaration order, so
    // it reads the path of a folder that already exists.
    const std::string scratch = scratchFolder.path();
};

} // namespace

// The XDG rules as the game's folders follow them, home folder from the
// user database included: every odd combination of the variables.
TEST(UserFolders, DataAndConfigHomesFollowTheXdgRules) {
    struct Case {
        const char* what;
        // xdg is the one XDG variable under test: it becomes XDG_DATA_HOME for the data lookup and
        // XDG_CONFIG_HOME for the config lookup.
        std::optional<std::string> xdg, home, userDatabaseHome;
        // '@' marks where the suffix for each kind goes: "/home/anna/@" is expected as
        // "/home/anna/.local/share/" for data and "/home/anna/.config/" for config. A path without
        // '@' is expected for both.
        std::string expected;  // empty: no folder
    };
    // Lookup order: an absolute XDG path, then an absolute HOME, then the user database home.
    // Empty or relative values fall through to the next source. Results end in exactly one slash:
    // both "/x/data" and "/home/anna/" lead to a single trailing slash.
    const Case cases[] = {
        {"XDG variable", "/x/data", "/home/anna", "/home/db", "/x/data/"},
        {"XDG variable with slash", "/x/data/", std::nullopt, std::nullopt, "/x/data/"},
        {"HOME", std::nullopt, "/home/anna", "/home/db", "/home/anna/@"},
        {"relative XDG ignored", "rel/data", "/home/anna", std::nullopt, "/home/anna/@"},
        {"empty XDG ignored", "", "/home/anna/", std::nullopt, "/home/anna/@"},
        {"neither set: user database", std::nullopt, std::nullopt, "/home/db", "/home/db/@"},
        {"relative HOME: user database", std::nullopt, "anna", "/home/db", "/home/db/@"},
        {"empty HOME: user database", "", "", "/home/db", "/home/db/@"},
        {"no home anywhere", std::nullopt, std::nullopt, std::nullopt, ""},
        {"user database entry without a home", std::nullopt, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folders::UserEnvironment data;
        data.xdgDataHome = c.xdg;
        // The other kind's variable holds a path that no expectation contains, so reading the
        // wrong variable shows up as a mismatch.
        data.xdgConfigHome = "/must/not/be/used";
        data.home = c.home;
        data.userDatabaseHome = c.userDatabaseHome;
        // The id only shows up in the error text, as "user 4321".
        data.userId = 4321;
        // The config environment copies the data one and then swaps the roles of the two XDG
        // variables.
        folders::UserEnvironment config = data;
        config.xdgConfigHome = c.xdg;
        config.xdgDataHome = "/must/not/be/used";

        const folders::BaseFolder dataHome = folders::getDataHome(data);
        const folders::BaseFolder configHome = folders::getConfigHome(config);
        std::string expectedData = c.expected, expectedConfig = c.expected;
        if (const size_t at = c.expected.find('@'); at != std::string::npos) {
            expectedData.replace(at, 1, ".local/share/");
            expectedConfig.replace(at, 1, ".config/");
        }
        EXPECT_EQ(dataHome.path, expectedData);
        EXPECT_EQ(configHome.path, expectedConfig);
        if (c.expected.empty()) {
            // The data error is checked word for word, line breaks included. The config error is
            // only required to name its own variable.
            EXPECT_EQ(dataHome.error, "No folder for the user's files:\nneither XDG_DATA_HOME nor HOME is set to an "
                                      "absolute path,\nand the user database has no home folder for user 4321.");
            EXPECT_NE(configHome.error.find("XDG_CONFIG_HOME"), std::string::npos) << configHome.error;
        } else {
            EXPECT_EQ(dataHome.error, "");
        }
    }
}

TEST_F(UserFoldersTest, MakeFoldersNamesTheFolderThatCannotBeMade) {
    std::string reason;
    // A trailing slash is accepted, and every missing level is created.
    EXPECT_TRUE(folders::makeFolders(path("a/b/c/"), &reason)) << reason;
    EXPECT_TRUE(fsys::is_directory(path("a/b/c")));
    // Intermediate folders get owner read, write and execute, and nothing for group or others.
    EXPECT_EQ(fsys::status(path("a/b")).permissions() & fsys::perms::all, fsys::perms::owner_all);
    EXPECT_TRUE(folders::makeFolders(path("a/b/c"), &reason)) << "an existing folder is fine";

    writeFile("file");
    struct Case {
        std::string folder, reason;
    };
    // The reason names the deepest component that blocks, not the folder asked for: for
    // "file/below/deeper/" it is the file itself. For /proc it is the first missing component. The
    // form is "path: system error text".
    const Case cases[] = {
        {path("file"), path("file") + ": Not a directory"},
        {path("file/"), path("file") + ": Not a directory"},
        {path("file/below/deeper/"), path("file") + ": Not a directory"},
        {"/proc/no-such-folder/x/", "/proc/no-such-folder: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The reason is cleared on each case so that text left from the previous case cannot
        // satisfy the check.
        reason.clear();
        EXPECT_FALSE(folders::makeFolders(c.folder, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(std::ifstream(path("file")).get(), 'x') << "the file in the way is left alone";
}

TEST_F(UserFoldersTest, OneHolderOfTheLockAtATime) {
    folders::FolderLock first;
    // Taking the lock creates the lock file as a regular file.
    ASSERT_EQ(first.acquire(scratch, "run.lock"), folders::FolderLock::LOCKED) << first.error();
    EXPECT_TRUE(first.isLocked());
    EXPECT_TRUE(fsys::is_regular_file(path("run.lock")));

    folders::FolderLock second;
    // A second FolderLock object in the same process is refused, so holding the lock is not
    // limited to other processes.
    EXPECT_EQ(second.acquire(scratch, "run.lock"), folders::FolderLock::HELD);
    EXPECT_FALSE(second.isLocked());
    // A FolderLock that was refused can be reused for another name, and a trailing slash on the
    // folder is accepted.
    EXPECT_EQ(second.acquire(scratch + "/", "other.lock"), folders::FolderLock::LOCKED) << "another file is free";

    // Moving leaves the source unlocked while the lock itself stays held by the new object.
    folders::FolderLock moved = std::move(first);
    EXPECT_FALSE(first.isLocked());
    EXPECT_EQ(second.acquire(scratch, "run.lock"), folders::FolderLock::HELD) << "moving keeps the lock";
    moved.release();
    EXPECT_EQ(second.acquire(scratch, "run.lock"), folders::FolderLock::LOCKED);

    folders::FolderLock missing;
    EXPECT_EQ(missing.acquire(path("gone"), "run.lock"), folders::FolderLock::UNLOCKABLE);
    // The error joins the folder, the file name and the system error text.
    EXPECT_EQ(missing.error(), path("gone") + "/run.lock: No such file or directory");
}

// A holder that is killed (no destructor, no clean exit) frees the lock, even
// while a child it forked (a message box, say) lives on.
TEST_F(UserFoldersTest, AKilledHolderFreesTheLockThoughItsChildLivesOn) {
    // The pipe carries one report from the holder's child back to the test.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // This is the holder process. It takes the lock and then forks a child that never took the
    // lock itself.
    if (holder == 0) {
        folders::FolderLock lock;
        const char answer = lock.acquire(scratch, "run.lock") == folders::FolderLock::LOCKED ? 'L' : 'x';
        if (::fork() == 0) {
            // The child was never the holder. It reports once it runs, so the
            // holder is killed only after the child has been set up.
            if (lock.isLocked())
                ::_exit(1);
            // The struct is written as raw bytes. The reader at the other end declares the same
            // fields in the same order.
            const struct {
                char answer;
                pid_t child;
            } report{answer, ::getpid()};
            if (::write(ready[1], &report, sizeof report) != sizeof report)
                ::_exit(1);
        }
        // Both the holder and the child wait here once their work is done, until the test kills
        // them.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    struct {
        char answer;
        pid_t child;
    } report{};
    // The read blocks until the child has written its report. The child is forked only after the
    // lock was taken, so the lock is held from here on.
    ASSERT_EQ(::read(ready[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(ready[0]);
    EXPECT_EQ(report.answer, 'L');
    ASSERT_GT(report.child, 0);

    folders::FolderLock lock;
    // While the holder lives, the lock is refused.
    EXPECT_EQ(lock.acquire(scratch, "run.lock"), folders::FolderLock::HELD);
    ::kill(holder, SIGKILL);
    int status = 0;
    // The holder is reaped so that it is really gone before the lock is tried again.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    // Signal 0 only checks that the process still exists.
    EXPECT_EQ(::kill(report.child, 0), 0) << "the holder's child still runs";
    EXPECT_EQ(lock.acquire(scratch, "run.lock"), folders::FolderLock::LOCKED);
    ::kill(report.child, SIGKILL);
}

// A lock that cannot be taken says why: the reason of the step that failed,
// as a user who may not write the folder meets it.
TEST_F(UserFoldersTest, AnUnlockableFileGivesTheRealReason) {
    // Read and execute for everyone, with no write bit.
    const auto readOnly = fsys::perms::owner_read | fsys::perms::owner_exec | fsys::perms::group_read |
                          fsys::perms::group_exec | fsys::perms::others_read | fsys::perms::others_exec;
    // The owner keeps write access to the scratch folder so that the setup below can create
    // entries in it.
    fsys::permissions(scratch, readOnly | fsys::perms::owner_write);
    for (const char* folder : {"bare", "kept", "unreadable", "link", "folder"})
        fsys::create_directory(path(folder));
    writeFile("kept/run.lock");
    writeFile("unreadable/run.lock");
    fsys::permissions(path("unreadable/run.lock"), fsys::perms::none);
    // The link points at the lock file in "kept". The expected "Too many levels of symbolic links"
    // shows the link is refused rather than followed.
    fsys::create_symlink("../kept/run.lock", path("link/run.lock"));
    fsys::create_directory(path("folder/run.lock"));
    // Each folder is made read-only only after its contents are in place.
    for (const char* folder : {"bare", "kept", "unreadable", "link", "folder"})
        fsys::permissions(path(folder), readOnly);

    struct Case {
        const char* what;
        std::string folder;
        std::string result;  // L: locked, else the error
    };
    // "kept" still locks: an existing lock file is enough even when its folder cannot be written.
    // "bare" fails because the lock file would have to be created.
    const Case cases[] = {
        {"a folder without a lock file yet", path("bare"), path("bare/run.lock") + ": Permission denied"},
        {"a lock file left by an earlier start", path("kept"), "L"},
        {"a lock file that cannot be read", path("unreadable"), path("unreadable/run.lock") + ": Permission denied"},
        {"a symbolic link", path("link"), path("link/run.lock") + ": Too many levels of symbolic links"},
        {"a folder in its place", path("folder"), path("folder/run.lock") + ": Is a directory"},
        {"a missing folder", path("gone"), path("gone/run.lock") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda reports "L" on success and otherwise the lock's error text, so each case
        // compares a single string.
        EXPECT_EQ(qx::test::runUnprivileged([&] {
                      folders::FolderLock lock;
                      const folders::FolderLock::Result result = lock.acquire(c.folder, "run.lock");
                      return result == folders::FolderLock::LOCKED ? std::string("L") : lock.error();
                  }),
                  c.result);
    }
    // The refused attempt must not have left a lock file behind.
    EXPECT_FALSE(fsys::exists(path("bare/run.lock")));
    // Owner rights are restored because entries cannot be deleted from a folder the owner may not
    // write.
    for (const char* folder : {"bare", "kept", "unreadable", "link", "folder"})
        fsys::permissions(path(folder), fsys::perms::owner_all);
}
