// Checks level sources before the build compiles them (the rules are in
// tools/level/LevelCheck.h and tools/level/DesignersGuide.md). Each bad file
// gets one line naming it and the cell; the exit status is 1 when any was bad.
// Warnings (a line with "warning:" after the cell) do not change it.
//
//   levelcheck [--count-warnings] DATA_DIR [FILE...]
//
// With --count-warnings (the data build's form) the warnings are counted on
// one line instead of listed, so the build's output stays readable.
//
// Without files every NAME.level and NAME.testlevel below DATA_DIR is
// checked; each level's identity comes from its path below DATA_DIR.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelCheck.h"
#include "tools/level/LevelPaths.h"

namespace fsys = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool countWarnings = !args.empty() && args[0] == "--count-warnings";
    if (countWarnings)
        args.erase(args.begin());
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cerr << "usage: levelcheck [--count-warnings] DATA_DIR [FILE...]   check level sources (every one "
                     "below DATA_DIR without FILE)\n";
        return args.empty() ? 2 : 0;
    }
    const fsys::path root = args[0];
    std::vector<fsys::path> files(args.begin() + 1, args.end());
    if (files.empty()) {
        std::error_code ec;
        for (const auto& entry : fsys::recursive_directory_iterator(root, ec))
            if (entry.is_regular_file() && (entry.path().extension() == ".level" || entry.path().extension() == ".testlevel"))
                files.push_back(entry.path());
        if (ec) {
            std::cerr << "levelcheck: " << root.string() << ": " << ec.message() << "\n";
            return 1;
        }
        std::sort(files.begin(), files.end());
    }

    // The spot tables and level counts are the progress store's; it lives on
    // an empty save folder in memory.
    pibwren::utils::initPaths();
    auto saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    pibwren::progress::createProgressStore();
    const pibwren::progress::ProgressStore& store = *pibwren::progress::getProgressStore();

    bool bad = false;
    size_t warnings = 0, warnedFiles = 0;
    for (const fsys::path& file : files) {
        const std::string name = file.string();
        auto report = [&](const tools::level::CheckProblem& problem) {
            std::cerr << tools::level::formatProblem(name, problem) << "\n";
            bad = true;
        };
        pibwren::levels::LevelID id(5, 1, pibwren::levels::LEVEL_TEST, "");
        if (file.extension() != ".testlevel" &&
            !tools::level::levelIdFromPath(fsys::relative(file, root).generic_string(), id)) {
            report({-1, -1, "the game opens no level at this path (a world folder and a level table name, "
                            "bonus/WORLD/NN or cutscenes/enter_WORLD below maps/)"});
            continue;
        }
        std::string text, error;
        tools::level::LevelFile level;
        if (!tools::readFile(name, text)) {
            report({-1, -1, "cannot be read"});
            continue;
        }
        if (!tools::level::parseText(text, level, error)) {
            report({-1, -1, error});
            continue;
        }
        tools::level::CheckProblem problem;
        if (!tools::level::checkLevel(level, id, store, problem))
            report(problem);
        // Warnings are printed but keep the build going.
        const std::vector<tools::level::CheckProblem> found = tools::level::levelWarnings(level);
        warnings += found.size();
        warnedFiles += found.empty() ? 0 : 1;
        for (tools::level::CheckProblem warning : countWarnings ? std::vector<tools::level::CheckProblem>() : found) {
            warning.what = "warning: " + warning.what;
            std::cerr << tools::level::formatProblem(name, warning) << "\n";
        }
    }
    if (countWarnings && warnings > 0)
        std::cerr << "levelcheck: " << warnings << " warnings in " << warnedFiles
                  << " level sources (levelcheck " << root.string() << " lists them)\n";
    pibwren::progress::destroyProgressStore();
    return bad ? 1 : 0;
}
