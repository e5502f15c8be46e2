/*
 * Finds the game's save folder, creates it and locks it with a lock file. The outcome is reported
 * in a SaveFolderClaim, whose lock member holds the lock. Each failure stops at its own step and
 * leaves a message for the user.
 */
#include "qx/app/SaveFolderClaim.h"

#include <cstdio>

#include "qx/fs/WindowsFileSystem.h"

namespace qx::app {

SaveFolderClaim claimSaveFolder(const std::string& appName, const platform::folders::UserEnvironment& environment) {
    SaveFolderClaim claim;
    std::string error;
    claim.folder = fs::WindowsFileSystem::saveRootFor(appName, &error, environment);
    if (claim.folder.empty()) {
        claim.message = error;
        return claim;
    }
    std::string reason;
    if (!platform::folders::makeFolders(claim.folder, &reason)) {
        claim.message = platform::folders::saveFolderError(claim.folder, reason);
        return claim;
    }
    switch (claim.lock.acquire(claim.folder, SAVE_FOLDER_LOCK_FILE)) {
    case platform::folders::FolderLock::LOCKED:
        claim.status = SaveFolderClaim::CLAIMED;
        break;
    // A held lock means another copy is using the folder; the message names the folder.
    case platform::folders::FolderLock::HELD:
        claim.status = SaveFolderClaim::ALREADY_RUNNING;
        claim.message = appName + " is already running.\nOnly one copy of the game can use the save folder\n" +
                        claim.folder + "\nat a time: switch to the running game,\nor close it before starting it again.";
        break;
    // When the folder cannot be locked, the claim still succeeds with only a warning on stderr, so
    // a second running copy goes unnoticed.
    case platform::folders::FolderLock::UNLOCKABLE:
        std::fprintf(stderr, "%s: cannot lock the save folder (%s); another copy of the game would not be noticed\n",
                     appName.c_str(), claim.lock.error().c_str());
        std::fflush(stderr);
        claim.status = SaveFolderClaim::CLAIMED;
        break;
    }
    return claim;
}

} // namespace qx::app
