#pragma once
// Where the program's data is. The program reads its data relative to the
// working folder, and a program started by its path from anywhere else (the
// build folder, the source root, /) would find none of it. The build lays
// the data folder out beside the program's own folder (bin/pibwren and
// data/ side by side), so that folder serves when the working folder holds
// no data; when neither does, the player is told where the program looked
// and how to start it.
#include <string>

namespace platform::folders {

struct DataFolderChoice {
    // The folder to work in (the working folder itself when it holds the
    // data); empty when neither holds it.
    std::string folder;
    // When there is none: one line for the player, without a line break.
    std::string message;
};

// The working folder when it holds marker (a file every laid-out data
// folder has, relative to the folder), else the folder "data" beside the
// folder of programFile when that holds it, else none. An empty
// programFile (not known) is looked beside nowhere.
DataFolderChoice findDataFolder(const std::string& workingFolder, const std::string& programFile,
                                const std::string& marker, const std::string& appName);

// The current folder and the process's own program file; empty when the
// system cannot say.
std::string currentFolder();
std::string ownProgramFile();

} // namespace platform::folders
