#pragma once
// Reading a whole file in a test, for comparing what a tool or the game
// wrote, or for reading built data; "" when the file is missing.
#include <fstream>
#include <sstream>
#include <string>

namespace qx::test {

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace qx::test
