#pragma once
// A virtual X display (Xvfb) for the tests that need a real window system.
// It picks a free display number; the server ends with the object, or with
// the test process however that ends. name() is "" when Xvfb cannot start.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/Processes.h"

namespace qx::test {

class VirtualDisplay {
public:
    VirtualDisplay() {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        server_ = ::fork();
        if (server_ == 0) {
            defaultSignals(); // ended by SIGTERM
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            std::freopen("/dev/null", "w", stderr);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The server writes its display number once it accepts clients.
        char number[32] = {};
        size_t length = 0;
        for (ssize_t n; length < sizeof number - 1 && (n = ::read(ready[0], number + length, 1)) == 1;) {
            if (number[length] == '\n')
                break;
            ++length;
        }
        ::close(ready[0]);
        if (length > 0)
            name_ = ":" + std::string(number, length);
    }
    ~VirtualDisplay() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }
    pid_t serverProcess() const { return server_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

} // namespace qx::test
