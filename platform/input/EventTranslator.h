#pragma once
// Turns SDL events into the window messages that Windows would send for the
// same input: key messages with virtual-key codes, character messages (one
// per UTF-16 unit), mouse messages in client pixels, activation, moves and
// sizes (minimising and restoring too), hiding and showing, and closing.
#include <vector>

#include "qx/code/Types.h"

union SDL_Event;

namespace platform::input {

struct WindowMessage {
    u32 message = 0;
    u64 wParam = 0;
    s64 lParam = 0;
    bool operator==(const WindowMessage&) const = default;
};

// textInput: whether the window takes text (SDL's text input is on); then
// Backspace, Tab, Return and Escape also give their character messages.
void translateEvent(const SDL_Event& event, bool textInput, std::vector<WindowMessage>& out);

// UTF-8 text -> one character message per UTF-16 unit (invalid bytes become
// U+FFFD).
void appendCharMessages(const char* utf8, std::vector<WindowMessage>& out);

} // namespace platform::input
