#pragma once
// Key bindings: per controller kind ("keyboard", "mouse"), the Windows
// virtual-key codes bound to each action the game names. One process-wide
// table, filled from key-binding XML files and replaced per controller kind.
#include <map>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace qx::input {

// Action name -> codes in the order they were added (duplicates kept).
using KeyBindings = std::map<std::string, std::vector<u8>>;

// The code of a "keyboard" key: one character (upper-cased) or a VK_ name;
// 0 for anything else and for every other controller kind.
u8 parseKeyCode(const std::string& controller, const std::string& code);

// Adds the bindings of a file on the data file system to the table. False,
// with the table unchanged, when the file is missing or malformed or its root
// is not "keybindings".
bool loadKeyBindings(const std::string& path);

// The controller kind's bindings, or a shared empty set. The reference stays
// valid until setKeyBindings replaces that kind.
const KeyBindings& getKeyBindings(const std::string& controller);

// Replaces (or adds) the controller kind's bindings with a copy.
void setKeyBindings(const std::string& controller, const KeyBindings& bindings);

} // namespace qx::input
