#pragma once
// Runs a piece of a test as a user who may not write the test's folders:
// in a child process, which first takes the identity of "nobody" when the
// tests run as root (root may write anywhere). The child's answer comes
// back as a string; a child that fails to answer gives "child failed".
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qx::test {

inline std::string runUnprivileged(const std::function<std::string()>& work) {
    int answer[2];
    if (::pipe(answer) != 0)
        return "child failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(1);
        const std::string text = work();
        const bool written = ::write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(answer[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return text;
}

} // namespace qx::test
