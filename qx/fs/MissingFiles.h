#pragma once
// One word on stderr for a data file the program asked for and could not
// use: "Missing data file: PATH" (or "Unreadable data file: PATH" when it is
// there but its reader refused it, "Missing sound cue: NAME" for a cue no
// bank has). Each line is written once per run, however often the file is
// asked for (a loader called every frame says it once). Safe from any thread.
#include <functional>
#include <string>

#include "qx/fs/FileFunctions.h"

namespace qx::fs {

// "WHAT: NAME" once per run for each pair.
void reportDataProblem(const std::string& what, const std::string& name);

inline void reportMissingDataFile(const std::string& path) { reportDataProblem("Missing data file", path); }
inline void reportUnreadableDataFile(const std::string& path) { reportDataProblem("Unreadable data file", path); }
inline void reportMissingSoundCue(const std::string& name) { reportDataProblem("Missing sound cue", name); }

// Missing when the data file system has no file at `path`, else unreadable.
// Nothing for another file system (a save may well be absent).
void reportDataFileFailure(const std::string& path, s32 fileSystemId = DATA_FILE_SYSTEM);

// While set, every report (repeats too) is also handed to the listener as
// its whole line without the line break; for tests that walk the data.
// An empty function removes it.
using DataProblemListener = std::function<void(const std::string& line)>;
void setDataProblemListener(DataProblemListener listener);

} // namespace qx::fs
