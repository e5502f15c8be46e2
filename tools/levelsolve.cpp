// Searches a level for its shortest solution (tools/level/LevelSolver.h) and
// writes it as a ".solution" script. See tools/level/DesignersGuide.md.
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formats/ToolMain.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelSolver.h"

namespace fsys = std::filesystem;

namespace {

// Printed to stdout for --help and to stderr on misuse. The figures in parentheses repeat the
// defaults of SolveLimits; the default seed is taken from the driver's SEED constant, not from
// this text.
const char* kHelp =
    "usage: levelsolve [OPTIONS] LEVEL\n"
    "  LEVEL              a level source (.level) or level file (.piblevel); its path below a\n"
    "                     maps/ folder says which level it is (world folder and table name,\n"
    "                     bonus/WORLD/NN, cutscenes/enter_WORLD)\n"
    "  --as PATH          play it as that level instead (e.g. maps/ForestFalls/03_ForestFalls)\n"
    "  --data DIR         the built data folder (default: ../data beside this program)\n"
    "  --output FILE      write the solution there (default: stdout)\n"
    "  --max-moves N      moves in a solution (12)\n"
    "  --max-states N     states expanded (4000)\n"
    "  --max-seconds S    time for the search (600)\n"
    "  --move-frames N    frames a move may run (1200)\n"
    "  --play FILE        instead of searching, play that solution and say whether it wins\n"
    "  --seed N           with --play: the seed of the game's random draws (12345); a solution\n"
    "                     must win under any\n"
    "Prints whether the level can be finished, within which limits, the solution's\n"
    "length and the time taken. Exit status: 0 finishable, 1 not, 2 unknown or error.\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tools::level::SolveLimits limits;
    std::string level, as, output, play;
    // Starts at the driver's own fixed seed, so --play without --seed draws the same numbers the
    // search does.
    u32 seed = pibwren::game::HeadlessDriver::SEED;
    // Resolved from the directory in argv[0]. When the program is run by bare name, parent_path is
    // empty and this becomes "../data" relative to the working directory.
    std::string data = (fsys::path(argv[0]).parent_path() / ".." / "data").lexically_normal().string();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the option's value by advancing i, so the loop does not see it again as an
        // argument. An option given last with no value exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "levelsolve: " << a << " wants a value\n";
                std::exit(2);
            }
            return args[++i];
        };
        // Parsed as a double and then truncated by the casts below, so "--max-moves 12.9" gives 12
        // moves. Text that std::stod rejects exits with status 2.
        auto number = [&]() {
            const std::string v = value();
            try {
                return std::stod(v);
            } catch (...) {
                std::cerr << "levelsolve: " << a << ": not a number: " << v << "\n";
                std::exit(2);
            }
        };
        // Help asked for goes to stdout with status 0, unlike the misuse cases, which print it to
        // stderr with status 2.
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (a == "--as") {
            as = value();
        } else if (a == "--play") {
            play = value();
        } else if (a == "--seed") {
            seed = u32(number());
        } else if (a == "--data") {
            data = value();
        } else if (a == "--output" || a == "-o") {
            output = value();
        } else if (a == "--max-moves") {
            limits.maxMoves = s32(number());
        } else if (a == "--max-states") {
            limits.maxStates = s32(number());
        } else if (a == "--max-seconds") {
            limits.maxSeconds = number();
        } else if (a == "--move-frames") {
            limits.moveFrames = s32(number());
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "levelsolve: unknown option " << a << "\n" << kHelp;
            return 2;
        } else if (level.empty()) {
            level = a;
        } else {
            std::cerr << kHelp;
            return 2;
        }
    }
    if (level.empty()) {
        std::cerr << kHelp;
        return 2;
    }

    // Which level: --as, else the part of the path from its last maps/ folder on.
    std::string where = as;
    // Made absolute first so relative paths work as well. For example,
    // "src/maps/ForestFalls/03_ForestFalls.level" gives "maps/ForestFalls/03_ForestFalls.level".
    // rfind picks the last maps/ folder; a path without one leaves where empty for levelIdFromPath
    // to judge.
    if (where.empty()) {
        const std::string path = fsys::absolute(level).lexically_normal().generic_string();
        const size_t at = path.rfind("/maps/");
        where = at == std::string::npos ? "" : path.substr(at + 1);
    }
    pibwren::levels::LevelID id;
    if (!tools::level::levelIdFromPath(where, id)) {
        std::cerr << "levelsolve: " << level << ": not a level the game opens (give --as maps/WORLD/NAME)\n";
        return 2;
    }
    std::string bytes, compiled, error;
    if (!tools::readFile(level, bytes)) {
        std::cerr << "levelsolve: " << level << ": cannot be read\n";
        return 2;
    }
    if (!tools::level::compileLevel(bytes, compiled, error)) {
        std::cerr << "levelsolve: " << level << ": " << error << "\n";
        return 2;
    }

    tools::level::LevelPlayServices services(data);
    if (!services.loaded()) {
        std::cerr << "levelsolve: no data folder at " << data << " (give --data)\n";
        return 2;
    }
    // The scenery file sits beside the level: "03_ForestFalls.level" pairs with
    // "03_ForestFalls_shoebox.xml". placeLevel registers the compiled bytes under id, and both
    // start and solveLevel look the level up there.
    fsys::path scenery = level;
    scenery.replace_extension();
    services.placeLevel(id, compiled, scenery.string() + "_shoebox.xml");
    // Play mode replays a script instead of searching. It exits with 0 on a win, 1 when the script
    // fails, and 2 when a file or the level cannot be opened.
    if (!play.empty()) {
        std::string script;
        if (!tools::readFile(play, script)) {
            std::cerr << "levelsolve: " << play << ": cannot be read\n";
            return 2;
        }
        auto driver = services.start(id, error, seed);
        if (!driver) {
            std::cerr << "levelsolve: " << level << ": " << error << "\n";
            return 2;
        }
        tools::level::SolutionPlayer player(*driver);
        bool played = true;
        // Any value of the variable turns tracing on. The tracing loop uses the same player as
        // play, one line at a time.
        if (std::getenv("LEVELSOLVE_TRACE")) {
            // Line by line, each followed by where everything stands.
            std::istringstream lines(script);
            std::string line;
            for (s32 number = 1; played && std::getline(lines, line); ++number) {
                // Blank and '#' lines are skipped, but number still counts them, so the numbers
                // printed are the script's own line numbers.
                const size_t first = line.find_first_not_of(" \t\r");
                if (first == std::string::npos || line[first] == '#')
                    continue;
                // A line that comes after the level has already left play counts as a failure. The
                // comma sets the message and stops the loop in one statement.
                if (!driver->inGame)
                    error = "the level left play before line " + std::to_string(number), played = false;
                else
                    played = player.run(line, error);
                // Positions are printed divided by 32, so a pixel x of 96 shows as 3. Each monster
                // and switch brick is listed with its state.
                auto& w = *driver->world;
                std::cerr << "line " << number << " [" << line << "] frame " << driver->framesRun << ": Pib "
                          << w.hero->x / 32.0 << "," << w.hero->y / 32.0 << " st " << w.hero->state << " eggs "
                          << w.eggsLeft;
                for (auto* m : w.monsters.sprites)
                    std::cerr << " | M " << m->x / 32.0 << "," << m->y / 32.0 << " st " << m->state;
                for (auto* b : w.switchBricks.sprites)
                    std::cerr << " | B " << b->x / 32.0 << "," << b->y / 32.0 << " st " << b->state;
                // The state is printed even after a failing line; played is then false, so the
                // loop stops there.
                std::cerr << (played ? "" : "  FAILED: " + error) << "\n";
            }
        } else {
            played = player.play(script, error);
        }
        // Because of the short-circuit, finish is consulted only when every line ran. On either
        // failure the report gives where Pib stopped, in pixels, and the eggs left.
        if (!played || !player.finish(error)) {
            std::cerr << "levelsolve: " << play << ": " << error << "; Pib at pixel " << driver->world->hero->x
                      << ", " << driver->world->hero->y << " in state " << driver->world->hero->state << ", "
                      << driver->world->eggsLeft << " eggs left\n";
            return 1;
        }
        std::cerr << "levelsolve: " << play << " wins " << level << " in " << driver->framesRun << " frames\n";
        return 0;
    }
    const tools::level::SolveResult result = tools::level::solveLevel(services, id, limits);

    std::cerr << "levelsolve: " << level << " (" << tools::level::describeLevel(id) << ")\n";
    // Indexed by the Answer value, so the order must match the enum: FINISHABLE, NOT_FINISHABLE,
    // UNKNOWN.
    static const char* answers[] = {"finishable", "not finishable", "unknown"};
    std::cerr << "answer: " << answers[result.answer];
    if (result.answer == tools::level::SolveResult::FINISHABLE)
        std::cerr << ", shortest solution " << result.moves << " moves, " << result.frames << " frames";
    std::cerr << "\nstates: " << result.expanded << " expanded, " << result.seen << " seen\n"
              << "limits: " << limits.describe() << "\n"
              << "time: " << std::fixed << std::setprecision(2) << result.seconds << " s\n";
    if (!result.note.empty())
        std::cerr << "note: " << result.note << "\n";
    // A script is written only for a finishable level. Its first line starts with '#', the form
    // the trace loop above skips.
    if (result.answer == tools::level::SolveResult::FINISHABLE) {
        std::ostringstream header;
        // std::fixed and one decimal affect only the seconds, the one floating value in the
        // header.
        header << std::fixed << std::setprecision(1) << "# Shortest solution found by levelsolve: " << result.moves
               << " moves, " << result.frames << " frames (" << result.expanded << " states, " << result.seconds
               << " s).\n";
        const std::string script = header.str() + result.solution;
        // Only the script goes to stdout and every report goes to stderr, so redirecting stdout
        // yields a clean solution file.
        if (output.empty())
            std::cout << script;
        else if (!tools::writeFile(output, script)) {
            std::cerr << "levelsolve: cannot write " << output << "\n";
            return 2;
        }
    }
    // The exit status follows the answer as the help text promises: 0 finishable, 1 not, 2
    // unknown.
    return result.answer == tools::level::SolveResult::FINISHABLE ? 0
           : result.answer == tools::level::SolveResult::NOT_FINISHABLE ? 1
                                                                         : 2;
}
