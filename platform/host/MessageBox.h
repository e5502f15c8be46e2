#pragma once
// Message boxes: an SDL message box over the window (when there is a display)
// and the same text on standard error, so a run without a display still says
// why it stopped.
#include <string>

namespace platform::host {

struct Window;

void showMessageBox(Window* owner, const std::string& title, const std::string& text);

} // namespace platform::host
