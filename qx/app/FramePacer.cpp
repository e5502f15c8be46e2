#include "qx/app/FramePacer.h"

namespace qx::app {

s64 FramePacer::nextDeadline(s64 now, s64 period) {
    if (!started || period <= 0) {
        started = period > 0;
        deadline = now;
        return deadline;
    }
    deadline += period;
    // Half a frame or more late (a stall, a pause, a slow stretch): start
    // again from now, so that the next frames are not shown in a hurry.
    if (2 * (now - deadline) >= period)
        deadline = now;
    return deadline;
}

} // namespace qx::app
