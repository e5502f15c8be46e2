#pragma once
// The keyboard focus for a message box on an X display without a window
// manager. There no one gives a new window the focus: where it was on a
// window that has gone (a crashed game's, which the display dropped), it is
// on nothing, and Return or Escape reach no box. So while a box is up, a
// thread of its own gives the box (a top-level window with the box's title)
// the focus when it is on nothing, the root, or wherever the pointer is.
// Where a window manager runs, it decides, and nothing is done here.
//
// It speaks to the display through its own connection (libxcb, loaded where
// present), and every fork of the process (SDL forks the box's) waits until
// the thread rests where it holds no lock, which the child would otherwise
// find taken for ever.
#include <string>

namespace platform::host {

class BoxFocus {
public:
    // Starts looking for the box titled so (on $DISPLAY; nothing without one).
    explicit BoxFocus(const std::string& title);
    // Stops looking.
    ~BoxFocus();
    BoxFocus(const BoxFocus&) = delete;
    BoxFocus& operator=(const BoxFocus&) = delete;

    // The thread and what it shares with the fork handlers.
    struct Worker;

private:
    Worker* worker_ = nullptr;
};

} // namespace platform::host
