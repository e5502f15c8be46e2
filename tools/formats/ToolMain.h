#pragma once
// The shared command line of the format tools: compile TEXT OUT [TEXT OUT ...],
// dump FILE [OUT].
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// The compile command takes SOURCE TARGET pairs, one or more, so a build can
// compile many files in one run: true when COUNT arguments form such pairs.
// The help texts' note on it.
#define TOOLS_PAIRS_HELP                                                                                 \
    "Several pairs compile in one run: every pair is compiled, also after one fails (it is named),\n" \
    "and the exit status is 1 when any failed.\n"
inline bool isPairList(size_t count) { return count >= 2 && count % 2 == 0; }

// Runs one(source, target) on every pair of FILES (see isPairList), also
// after one has failed; one names the failing file itself. Returns the exit
// status: 0 when every pair succeeded, 1 when any failed.
template <typename One>
int forEachPair(const std::vector<std::string>& files, One one) {
    int status = 0;
    for (size_t i = 0; i + 1 < files.size(); i += 2)
        if (!one(files[i], files[i + 1]))
            status = 1;
    return status;
}

// Reads SOURCE, converts it with convert(input, output, error) and writes
// the output to TARGET (standard output without one); false when a step
// fails, with its message (TOOL names the program in those of reading and
// writing).
template <typename Convert>
bool convertFile(const std::string& tool, const std::string& source, const std::string* target, Convert convert) {
    std::string input;
    if (!readFile(source, input)) {
        std::cerr << tool << ": cannot read " << source << "\n";
        return false;
    }
    std::string output, error;
    if (!convert(input, output, error)) {
        std::cerr << source << ": " << error << "\n";
        return false;
    }
    if (!target) {
        std::cout << output;
        return std::cout.good();
    }
    if (!writeFile(*target, output)) {
        std::cerr << tool << ": cannot write " << *target << "\n";
        return false;
    }
    return true;
}

// compile(text, bytes, error) and dump(bytes, text, error) do the work.
//   TOOL compile SOURCE TARGET [SOURCE TARGET ...]
//   TOOL dump FILE [OUT]   (stdout without OUT)
template <typename Compile, typename Dump>
int runTool(int argc, char** argv, const char* help, Compile compile, Dump dump) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << help;
        return 0;
    }
    const std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
    const bool isCompile = command == "compile" && isPairList(files.size());
    const bool isDump = command == "dump" && (files.size() == 1 || files.size() == 2);
    if (!isCompile && !isDump) {
        std::cerr << help;
        return 2;
    }
    const auto convert = [&](const std::string& source, const std::string* target) {
        return convertFile(argv[0], source, target, [&](const std::string& input, std::string& output,
                                                        std::string& error) {
            return isCompile ? compile(input, output, error) : dump(input, output, error);
        });
    };
    if (isCompile)
        return forEachPair(files, [&](const std::string& source, const std::string& target) {
            return convert(source, &target);
        });
    return convert(files[0], files.size() == 2 ? &files[1] : nullptr) ? 0 : 1;
}

} // namespace tools
