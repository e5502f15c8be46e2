#pragma once
// The level solver: a breadth-first search over the player's moves, each
// simulated by the game's own code through the headless driver with its
// fixed seeds. A move is a click on a cell where Pib can stand and walk to,
// a click on Pib (he turns), an item chosen and used where he stands (the
// teleport to each of its four targets), or a wait (in levels with
// monsters); each runs until Pib stands idle again. States are told apart by
// the bytes of a rewind save point of the world, so each is expanded once;
// a state is restored by the game's own rewind (loadState), and the answer
// is replayed from the level's start before it is given.
#include <string>

#include "pibwren/levels/LevelID.h"
#include "tools/level/LevelPlay.h"

namespace tools::level {

struct SolveLimits {
    s32 maxMoves = 12;      // moves in a solution
    s32 maxStates = 4000;   // states expanded
    s32 moveFrames = 1200;  // frames one move may run before Pib stands idle
    double maxSeconds = 600.0;
    s32 waitFrames = 60;    // the length of a wait move
    s32 allCellsUpTo = 32;  // with more standing cells, only the ends of runs and ladders and egg cells are clicked

    std::string describe() const;
};

struct SolveResult {
    enum Answer { FINISHABLE, NOT_FINISHABLE, UNKNOWN };
    Answer answer = UNKNOWN;
    std::string solution; // the ".solution" script
    s32 moves = 0;        // in the solution
    s32 frames = 0;       // the solution's frames from the first line to the last egg
    size_t expanded = 0, seen = 0;
    double seconds = 0.0;
    std::string note; // why the answer is not certain, or what went wrong
};

// Searches the level already placed in `services` under `id`.
SolveResult solveLevel(LevelPlayServices& services, const pibwren::levels::LevelID& id, const SolveLimits& limits);

} // namespace tools::level
