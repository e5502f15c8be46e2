#pragma once
// Starting another program (a web browser's opener, another game) that runs
// on its own: no shell sees the arguments, it gets none of the game's open
// files, window connection or locks, and its end is reaped in the background
// so that it leaves no zombie.
#include <string>
#include <vector>

namespace platform::host {

// Starts program (found on PATH when searchPath) with arguments, the
// program's name first. 0 when it started, else the system's error number.
int startProgram(const std::string& program, const std::vector<std::string>& arguments, bool searchPath);

} // namespace platform::host
