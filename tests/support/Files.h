#pragma once
// Reading a whole file in a test, for comparing what a tool or the game
// wrote, or for reading built data; "" when the file is missing. A scratch
// folder for a test that needs real files.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace qx::test {

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A new empty folder below /tmp (named PREFIX_XXXXXX), removed with all it
// holds when the object goes; "" when it could not be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "qx_test") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace qx::test
