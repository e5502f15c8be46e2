#pragma once
// The high-resolution monotonic clock in microseconds, milliseconds and
// seconds. A process-wide singleton made on first use.
#include "qx/code/Types.h"

namespace qx::system {

class Timer {
public:
    // The timer, created on first use.
    static Timer& getInstance();
    // Ends the timer; the next use makes a new one.
    static void destroyInstance();

    static s64 getMicroseconds();
    static s64 getMilliseconds();
    static s64 getSeconds();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Timer() = default;
};

} // namespace qx::system
