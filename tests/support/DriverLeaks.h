#pragma once
// The OpenGL driver (Mesa) keeps allocations alive past the end of the
// process, which the leak checker of the sanitizer build reports. Tests
// that make an OpenGL device hold one of these while the device lives, so
// the driver's allocations on this thread are not counted; the engine's own
// code is leak-checked by the same tests on the null device.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qx::test {

class IgnoreDriverLeaks {
public:
    IgnoreDriverLeaks() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~IgnoreDriverLeaks() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    IgnoreDriverLeaks(const IgnoreDriverLeaks&) = delete;
    IgnoreDriverLeaks& operator=(const IgnoreDriverLeaks&) = delete;
};

} // namespace qx::test
