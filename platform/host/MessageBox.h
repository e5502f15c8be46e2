#pragma once
// Message boxes: an SDL message box over the window (when there is a display)
// and the same text on standard error, so a run without a display still says
// why it stopped.
#include <cstddef>
#include <string>

namespace platform::host {

struct Window;

// A box does not wrap its text: lines of at most this many characters keep
// it inside an 800-pixel screen (callers wrap longer texts to it).
inline constexpr size_t MESSAGE_BOX_LINE_CHARS = 60;

void showMessageBox(Window* owner, const std::string& title, const std::string& text);

// Called in a box's process that found the display gone: no box asked for
// after it is shown (async-signal-safe).
void boxLostTheDisplay();

} // namespace platform::host
