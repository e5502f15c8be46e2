#pragma once
// Once the process has faulted, its memory is no longer trusted: from then
// on it runs no more frames and writes nothing, whichever thread faulted.
// The fault handler marks the fault; the main loop looks before each frame,
// and the places that write files look before each write. After a fault
// they hold the thread that looked for good: it never returns into the
// game's normal shutdown, and the handler ends the process (once the crash
// box is answered, or at a stop request).
//
// Header only, so that the lowest layers can look without linking the
// crash dump's reader; everything here is async-signal-safe.
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace platform::crash {

inline std::atomic<int> gProcessFaulted{0};
// Set by the main thread when it holds.
inline std::atomic<int> gMainThreadHeld{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// The handler's mark: the process has faulted.
inline void markFaulted() { gProcessFaulted.store(1); }
inline bool processFaulted() { return gProcessFaulted.load() != 0; }

// Holds the calling thread for good.
[[noreturn]] inline void holdForTheEnd() {
    if (::gettid() == ::getpid())
        gMainThreadHeld.store(1);
    for (;;)
        ::pause();
}

// Holds the calling thread for good once the process has faulted.
inline void holdIfFaulted() {
    if (processFaulted())
        holdForTheEnd();
}

// Waits until the main thread holds, or the milliseconds given have passed;
// whether it holds.
inline bool awaitMainThreadHeld(int milliseconds) {
    for (int waited = 0; gMainThreadHeld.load() == 0; waited += 10) {
        if (waited >= milliseconds)
            return false;
        const timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
    return true;
}

} // namespace platform::crash
