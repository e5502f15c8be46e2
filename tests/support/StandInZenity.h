#pragma once
// A stand-in for zenity, first on PATH while the object lives: it does what
// zenity does where it cannot open a display (a GTK warning on standard
// error, a failing status), so a test covers a desktop that has zenity
// installed (SDL runs it for its boxes) whether or not this machine has it.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/Files.h"

namespace qx::test {

class StandInZenity {
public:
    // The line it writes, without the process number and time before it.
    static constexpr const char* WARNING = "Gtk-WARNING **: cannot open display";

    StandInZenity() {
        const std::string program = folder_.path() + "/zenity";
        std::ofstream(program) << "#!/bin/sh\necho \"(zenity:$$): " << WARNING << ": $DISPLAY\" >&2\nexit 1\n";
        ::chmod(program.c_str(), 0755);
        const char* path = ::getenv("PATH");
        hadPath_ = path != nullptr;
        path_ = path ? path : "";
        ::setenv("PATH", (folder_.path() + (hadPath_ ? ":" + path_ : std::string())).c_str(), 1);
    }
    ~StandInZenity() {
        if (hadPath_)
            ::setenv("PATH", path_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    StandInZenity(const StandInZenity&) = delete;
    StandInZenity& operator=(const StandInZenity&) = delete;

private:
    ScratchFolder folder_{"qx_zenity"};
    bool hadPath_ = false;
    std::string path_;
};

} // namespace qx::test
