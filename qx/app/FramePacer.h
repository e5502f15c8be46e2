#pragma once
// The frame limiter's deadlines. Each frame is shown one frame time after
// the previous frame's deadline, so the cost of presenting (which comes
// after the wait) does not push the cadence back: a frame whose work fits
// in the frame time keeps the full rate. A frame a little late is shown at
// once and the cadence holds; when the program has fallen half a frame time
// or more behind, the cadence starts again from the present moment instead
// of showing the next frames in a hurry to catch up.
#include "qx/code/Types.h"

namespace qx::app {

class FramePacer {
public:
    // The moment (microseconds of the frame clock) until which the frame
    // that is ready at `now` waits before it is shown; `now` or earlier
    // means at once. The first frame after a reset is shown at once.
    s64 nextDeadline(s64 now, s64 periodMicroseconds);
    // Forgets the cadence (when the limiter was not in use).
    void reset() { started = false; }

private:
    s64 deadline = 0;
    bool started = false;
};

} // namespace qx::app
