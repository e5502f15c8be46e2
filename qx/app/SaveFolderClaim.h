#pragma once
// One running game per save folder. Two copies of a game on the same folder
// would each save the progress they started with, the later save erasing
// what the other recorded. So before anything reads or writes a save, the
// game makes its save folder and takes a lock on a file in it; a second
// start finds the lock held and leaves without touching the folder. The
// system drops the lock when the holder ends in any way, a crash included.
#include <string>

#include "platform/folders/UserFolders.h"

namespace qx::app {

// The file of the save folder that carries the lock.
constexpr const char* SAVE_FOLDER_LOCK_FILE = "running.lock";

// The exit status of a start that found the game already running (as
// sysexits' EX_TEMPFAIL: try again later); apart from 255, a fatal error.
constexpr int EXIT_ALREADY_RUNNING = 75;

struct SaveFolderClaim {
    enum Status {
        CLAIMED,          // the folder is this process's while the claim lives
        ALREADY_RUNNING,  // another process holds the folder
        UNUSABLE          // there is no save folder or it cannot be made
    };
    Status status = UNUSABLE;
    std::string folder;   // the save folder, ending with '/' (empty when there is none)
    std::string message;  // for the player, when not CLAIMED: short lines, the folder on its own
    platform::folders::FolderLock lock;
};

// Makes the save folder of the application (the data file system's save
// root, qx::fs::WindowsFileSystem::saveRootFor) and locks it. A lock that
// cannot be taken for another reason than a holder (a folder that cannot be
// written, a file system without locks) is reported on standard error and
// the claim still succeeds: the game then runs as it did without locks.
SaveFolderClaim claimSaveFolder(const std::string& appName,
                                const platform::folders::UserEnvironment& environment =
                                    platform::folders::UserEnvironment::current());

} // namespace qx::app
