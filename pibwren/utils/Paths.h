#pragma once
// Where the game finds its data and its saves. Two roots are set once at
// start-up by initPaths: the data root (empty, so data paths are relative to
// the working folder the application frame chose) and the save root
// ("savedata/", below which the per-profile and shared level folders lie).
// Every data path builder prefixes the data root.
#include <string>

#include "qx/system/DateTime.h"

namespace pibwren::utils {

// Sets both roots, then the paths-ready flag. Called once before any path is built.
void initPaths();
bool arePathsReady();
const std::string& getDataRoot();
const std::string& getSaveRoot();
// Makes a non-empty data root the process's current folder; nothing for "".
void setWorkingDirectoryToDataRoot();

std::string getSpritesFolder();  // "sprites/"
std::string getTilesFolder();    // "tiles/"
std::string getAnimDataPath();   // data root + "animdata/"

// From 1 December to 2 January of the local calendar; asked anew every time.
bool isWinterSeason();
bool isWinterSeason(const qx::system::DateTime& today);

// Whether a name taken from a data file may become a path below the data
// root: not empty, relative, and without a ".." segment (after turning '\\'
// into '/').
bool isSafeDataPath(const std::string& path);

} // namespace pibwren::utils
