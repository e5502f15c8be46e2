#pragma once
// A frame-keyed input script for whole-program test runs: the frame host
// reads it at start when QX_INPUT_SCRIPT names a file, pushes each line's
// SDL events just before the event pump of its frame and runs every frame
// with the same 1/60 s frame time and no frame-rate wait, so that a run is
// the same on every machine. The form is described in InputScript.cpp.
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace platform::host {

constexpr const char* INPUT_SCRIPT_VARIABLE = "QX_INPUT_SCRIPT";

struct ScriptAction {
    enum Kind : s32 { KEY_DOWN, KEY_UP, MOVE, BUTTON_DOWN, BUTTON_UP, WHEEL, TEXT, SCREENSHOT, QUIT, TIMEOUT };
    s64 frame = 0;
    Kind kind = QUIT;
    s32 key = 0;       // SDL scan code (keys)
    s32 button = 1;    // SDL button number (buttons)
    s32 x = 0, y = 0;  // picture pixels (pointer), steps in y (wheel)
    std::string text;  // UTF-8 (text), file path (screenshot)
    s32 line = 0;      // in the script, for messages
};

// The actions of a script, by frame (a tap's release falls on the next
// frame); false with "line N: reason" when a line is malformed.
bool parseInputScript(const std::string& script, std::vector<ScriptAction>& actions, std::string& error);

} // namespace platform::host
