#pragma once
// The game's main function: describes the game to the application frame,
// reads the game's own command-line options and runs the frame with the
// game's application object.
#include "pibwren/levels/LevelID.h"
#include "qx/app/AppSettings.h"
#include "qx/app/CommandLine.h"

namespace pibwren::main {

// The game's options from the command line ("--name value").
struct GameOptions {
    bool swapMouseButtons = false;  // "swapmousebuttons"
    bool invertScroll = false;      // "invertscroll"
    s32 visualEffectsLevel = 0;     // "visualeffects" 1 to 3; 0 automatic
    // "testlevel" PATH with "testworld" 1 to 5: that file as a test level;
    // otherwise the default LevelID (no test level).
    levels::LevelID testLevel;
};

GameOptions readGameOptions(const qx::app::CommandLine& commandLine);
// The engine's defaults with the game's name, version, frame rate, window
// sizes, save file system and platform factory.
qx::app::AppSettings gameSettings();

// Runs the game; the exit code of the frame's run. It works in the game's
// data folder: the working folder when that holds the data, else the one the
// build lays out beside the program. Without either, or without a display to
// open the window on, it says so in one line on standard error and returns
// EXIT_FAILURE before anything else starts. A start on a save folder
// that a running copy of the game holds shows why and returns
// qx::app::EXIT_ALREADY_RUNNING without reading or writing anything there; a
// save folder that cannot be made is a fatal error (status 255) naming it.
int gameMain();

} // namespace pibwren::main
