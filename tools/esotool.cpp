// 3D scene files: compiles a readable scene description into its node,
// material and fog-list resources, and dumps node and fog-list files.
//
//   esotool build DESCRIPTION OUTPUT_DIR   writes every file below OUTPUT_DIR
//                                          under its resource path
//   esotool dump FILE                      a ".eso" node or an ".esc" fog list
//
// The description and the formats: tools/eso/EsoFormat.md.
#include "tools/eso/EsoFormat.h"
#include "tools/formats/ToolMain.h"

#include <filesystem>
#include <iostream>

namespace {

const char* kHelp =
    "usage: esotool build DESCRIPTION OUTPUT_DIR\n"
    "       esotool dump FILE.eso|FILE.esc\n";

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kHelp;
        return 0;
    }
    const bool build = command == "build" && argc == 4;
    if (!build && !(command == "dump" && argc == 3)) {
        std::cerr << kHelp;
        return 2;
    }
    std::string input, error;
    if (!tools::readFile(argv[2], input)) {
        std::cerr << "esotool: cannot read " << argv[2] << "\n";
        return 1;
    }
    if (!build) {
        std::string text;
        const bool fogs = endsWith(argv[2], ".esc");
        if (!(fogs ? tools::eso::dumpFogs(input, text, error) : tools::eso::dumpNode(input, text, error))) {
            std::cerr << argv[2] << ": " << error << "\n";
            return 1;
        }
        std::cout << text;
        return 0;
    }
    tools::eso::Description description;
    if (!tools::eso::parse(input, description, error)) {
        std::cerr << argv[2] << ": " << error << "\n";
        return 1;
    }
    const std::filesystem::path root = argv[3];
    for (const auto& [path, bytes] : tools::eso::files(description)) {
        const std::filesystem::path target = root / path;
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec || !tools::writeFile(target.string(), bytes)) {
            std::cerr << "esotool: cannot write " << target.string() << "\n";
            return 1;
        }
    }
    return 0;
}
