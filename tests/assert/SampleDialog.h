#pragma once
// A dialog with three frames, one of them without line information.
#include "assert/AssertDialog.h"

namespace qx::assert::test {

inline const std::vector<StackFrame> sampleFrames = {
    {"Game::update()", "src/Game.cpp", 120},
    {"noLineInfo", "", 37}, // no line information: the line holds the symbol offset
    {"main", "src/main.cpp", 9},
};

inline AssertDialog sampleDialog(bool debugger = false) {
    return AssertDialog({"src/Thing.cpp", 42, "void Thing::go()", "speed > 0"}, "/opt/game/bin/game", sampleFrames,
                        12, 3456, debugger);
}

} // namespace qx::assert::test
