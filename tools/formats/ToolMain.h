#pragma once
// The shared command line of the format tools: compile TEXT OUT, dump FILE [OUT].
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace tools {

inline bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    // Written beside the target and renamed over it, so a failed run never
    // leaves a half-written file behind.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// compile(text, bytes, error) and dump(bytes, text, error) do the work.
template <typename Compile, typename Dump>
int runTool(int argc, char** argv, const char* help, Compile compile, Dump dump) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << help;
        return 0;
    }
    const bool isCompile = command == "compile" && argc == 4;
    const bool isDump = command == "dump" && (argc == 3 || argc == 4);
    if (!isCompile && !isDump) {
        std::cerr << help;
        return 2;
    }
    std::string input;
    if (!readFile(argv[2], input)) {
        std::cerr << argv[0] << ": cannot read " << argv[2] << "\n";
        return 1;
    }
    std::string output, error;
    if (!(isCompile ? compile(input, output, error) : dump(input, output, error))) {
        std::cerr << argv[2] << ": " << error << "\n";
        return 1;
    }
    if (argc == 3) {
        std::cout << output;
        return std::cout.good() ? 0 : 1;
    }
    if (!writeFile(argv[3], output)) {
        std::cerr << argv[0] << ": cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}

} // namespace tools
