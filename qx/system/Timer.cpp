#include "qx/system/Timer.h"

#include <time.h>

#include <memory>

namespace qx::system {

namespace {
std::unique_ptr<Timer> g_timer;

// The monotonic clock. Each unit is derived from seconds and nanoseconds
// separately, so no intermediate product can overflow.
timespec now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}
} // namespace

Timer& Timer::getInstance() {
    if (!g_timer)
        g_timer.reset(new Timer());
    return *g_timer;
}

void Timer::destroyInstance() { g_timer.reset(); }

s64 Timer::getMicroseconds() {
    getInstance();
    const timespec ts = now();
    return s64(ts.tv_sec) * 1000000 + s64(ts.tv_nsec) / 1000;
}

s64 Timer::getMilliseconds() {
    getInstance();
    const timespec ts = now();
    return s64(ts.tv_sec) * 1000 + s64(ts.tv_nsec) / 1000000;
}

s64 Timer::getSeconds() {
    getInstance();
    return s64(now().tv_sec);
}

} // namespace qx::system
