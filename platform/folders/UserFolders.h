#pragma once
// The user's folders for data and settings, by the XDG base-directory rules,
// and the means to make them and to keep one program per folder:
//
//   data home    $XDG_DATA_HOME, else HOME + "/.local/share"
//   config home  $XDG_CONFIG_HOME, else HOME + "/.config"
//
// A variable counts only when it holds an absolute path. HOME is $HOME when
// that is absolute, else the home folder of the user's entry in the user
// database. With neither there is no folder, and the answer says so rather
// than falling back to a shared folder such as /tmp.
#include <optional>
#include <string>

#include "qx/code/Types.h"

namespace platform::folders {

// What the folder rules read: the process's environment and user database
// (current), or a made-up one in tests.
struct UserEnvironment {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;              // $HOME
    std::optional<std::string> userDatabaseHome;  // the user's entry's home folder
    u32 userId = 0;

    static UserEnvironment current();
};

// A base folder ending with '/'; or an empty path and a few lines saying why
// there is none.
struct BaseFolder {
    std::string path;
    std::string error;
};

BaseFolder getDataHome(const UserEnvironment& environment = UserEnvironment::current());
BaseFolder getConfigHome(const UserEnvironment& environment = UserEnvironment::current());

// Makes the folder and every missing folder above it (new ones 0700, as the
// XDG rules ask). False when one cannot be made; reason then names that
// folder and the system's reason, "/a/b: Permission denied" (something other
// than a folder in the way is "Not a directory").
bool makeFolders(const std::string& folder, std::string* reason = nullptr);
// What the player is told when the save folder cannot be made: the folder
// and makeFolders' reason on lines of their own.
std::string saveFolderError(const std::string& folder, const std::string& reason);

// An advisory lock (flock) on a file of a folder, held while the object
// lives. The system releases it when the process ends in any way, so a game
// that was killed never blocks the next start. Child processes keep none of
// it: a forked child closes it at once and a started program never gets it,
// so a child left behind by a killed holder does not hold the folder.
class FolderLock {
public:
    enum Result {
        LOCKED,     // this object holds the lock
        HELD,       // another holder has it
        UNLOCKABLE  // the file cannot be opened or locked (error says why)
    };

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on folder + fileName without waiting; the file is made
    // when missing (an existing one in a folder that cannot be written is
    // still locked). The folder must exist. The file's owner lets everyone
    // read it, so that another account that may use the folder is refused
    // too; none but the owner may write it.
    Result acquire(const std::string& folder, const std::string& fileName);
    void release();
    // True in the process that took the lock (not in a forked child).
    bool isLocked() const;
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    int owner_ = 0;  // the process that took it
    std::string error_;
};

} // namespace platform::folders
