/*
 * Picks the folder the game's data is read from: the working folder when it holds the marker file,
 * else the folder "data" beside the program's own folder, else no folder plus a one-line message
 * for the player. currentFolder and ownProgramFile supply the two inputs, from getcwd and the
 * /proc/self/exe link, and each is empty when the system gives no answer.
 */
#include "platform/folders/DataFolder.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace platform::folders {

namespace {

bool holdsData(const std::filesystem::path& folder, const std::string& marker) {
    std::error_code error;
    // An empty folder never counts, so an unknown program file is looked beside nowhere. An error
    // from is_regular_file counts as no data rather than throwing.
    return !folder.empty() && std::filesystem::is_regular_file(folder / marker, error);
}

} // namespace

DataFolderChoice findDataFolder(const std::string& workingFolder, const std::string& programFile,
                                const std::string& marker, const std::string& appName) {
    DataFolderChoice choice;
    if (holdsData(workingFolder, marker)) {
        choice.folder = workingFolder;
        return choice;
    }
    std::filesystem::path beside;
    if (!programFile.empty())
        beside = (std::filesystem::path(programFile).parent_path().parent_path() / "data").lexically_normal();
    if (holdsData(beside, marker)) {
        choice.folder = beside.string();
        return choice;
    }
    const std::string working = workingFolder.empty() ? "(unknown)" : workingFolder;
    choice.message = appName + ": found no game data (" + marker + ") in the working folder " + working;
    if (!beside.empty())
        choice.message += " nor in " + beside.string() + " beside the program";
    choice.message += "; start the game with script/play in its source folder, or from its data folder";
    if (!beside.empty())
        choice.message += " (cd " + beside.string() + " && " + programFile + ")";
    return choice;
}

std::string currentFolder() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return buffer;
}

std::string ownProgramFile() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so n bounds the string; -1 on failure gives an empty answer.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, size_t(n));
}

} // namespace platform::folders
