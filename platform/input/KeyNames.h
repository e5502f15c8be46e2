#pragma once
// The name the player's keyboard gives a virtual key: the key's position
// (from the key table) read through the current keyboard layout, so a
// German layout names the US ';' position "Ö". Names are UTF-8 as the
// system gives them: one character for printable keys, longer words
// ("Keypad 5", "Backspace") for the others.
#include <string>

#include "qx/code/Types.h"

namespace platform::input {

// "" for a code without a physical key in the table or without a name.
std::string keyName(u8 virtualKey);

} // namespace platform::input
