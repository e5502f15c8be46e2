/*
 * Searches breadth-first for a script that takes every egg of a level on the headless driver.
 * Search::run starts the level and settles Pib, then expands the states in a queue in turn. Each
 * state is restored, either by the game's rewind or, in exact mode, by replaying its lines from a
 * fresh start. Each move that moves() offers is played from it and run on until settled. States
 * reached, identified by their saved bytes, become nodes whose lines chain back through parent
 * indices. The first winning move ends the search, its script is replayed from the start with
 * drawing on, and solveLevel repeats the search in exact mode when that replay fails.
 */
#include "tools/level/LevelSolver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "pibwren/game/PathFinder.h"
#include "pibwren/game/PathTracer.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/EggSprite.h"
#include "pibwren/sprites/ItemSprite.h"
#include "pibwren/sprites/PibSprite.h"

namespace tools::level {

namespace {

using pibwren::game::GameWorld;
using pibwren::game::HeadlessDriver;
using pibwren::progress::SavePoint;
using pibwren::progress::SavePointPtr;
using namespace pibwren::sprites;

// Pixels per cell; pixel divided by CELL gives the cell, so x 100 is cell 3.
constexpr s32 CELL = 32;
// Frames in a row Pib must stand idle before a move counts as done.
constexpr s32 SETTLE_FRAMES = 8;
// Frames the teleport takes at most to offer its targets.
constexpr s32 TELEPORT_LOOK_FRAMES = 240;

bool standingIdle(const GameWorld& w) {
    const PibSprite& pib = *w.hero;
    // Pib counts as idle when he is not busy and is either standing or in one of three other fixed
    // states.
    return !pib.isBusy() && (pib.isStanding() || pib.state == 11 || pib.state == 14 || pib.state == 17);
}

bool lost(const HeadlessDriver& d) {
    // Any of three things counts as lost: the driver has left the game, Pib is in the dead-air
    // state, or the world is in game over.
    return !d.inGame || d.world->hero->state == PibSprite::STATE_DEAD_AIR || d.world->state == GameWorld::STATE_GAME_OVER;
}

enum Outcome { SETTLED, WON, LOST, TIMED_OUT };

// Runs frames until Pib stands idle a while, the last egg is taken or he is
// lost; the script lines that run the same frames go to `lines`.
Outcome settle(HeadlessDriver& d, const SolveLimits& limits, std::string& lines, s32& frames) {
    GameWorld& w = *d.world;
    s32 run = 0, quiet = 0, unwritten = 0;
    // Frames run since the last written line collect in unwritten and are written as one wait
    // line.
    auto flush = [&] {
        if (unwritten > 0)
            lines += "wait " + std::to_string(unwritten) + "\n";
        unwritten = 0;
    };
    for (;;) {
        // The egg count is tested before loss, so a frame that takes the last egg counts as WON
        // even if it also loses. LOST and TIMED_OUT leave unwritten frames out of the lines, since
        // callers drop those moves.
        if (w.eggsLeft == 0) {
            flush();
            return WON;
        }
        if (lost(d))
            return LOST;
        if (quiet >= SETTLE_FRAMES) {
            flush();
            return SETTLED;
        }
        // The frame limit counts only the frames of this call, not the frames of the whole path.
        if (run >= limits.moveFrames)
            return TIMED_OUT;
        const s32 before = w.eggsLeft;
        d.step(1);
        ++run, ++frames, ++unwritten;
        if (w.eggsLeft < before) {
            // An egg taken is written as "until egg" instead of a frame count, and the frames
            // before it are dropped, so the replay waits for the egg itself.
            lines += "until egg\n";
            unwritten = 0;
        }
        quiet = standingIdle(w) ? quiet + 1 : 0;
    }
}

struct Node {
    // Root is SIZE_MAX for the root node. The state is null in exact mode and for the winning
    // node.
    size_t parent;
    std::string lines; // the move that led here
    s32 depth, frames;
    SavePointPtr state;
};

// One move from the current state: the lines that start it (run at once).
struct Move {
    std::vector<std::string> lines;
    bool teleport = false;
    // Played only for a teleport move, after its lines have run and Pib offers targets.
    std::string target; // "point X Y" after the teleport offers its targets
};

class Search {
public:
    Search(LevelPlayServices& services, const pibwren::levels::LevelID& id, const SolveLimits& limits, bool exact)
        : services(services), id(id), limits(limits), exact(exact), started(std::chrono::steady_clock::now()) {}

    SolveResult run();

private:
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    bool fresh(std::string& error) {
        // The old driver is released before the new one starts. While quick is true, frames run
        // without drawing.
        driver.reset();
        driver = services.start(id, error);
        if (driver)
            driver->drawFrames = !quick;
        return driver != nullptr;
    }
    std::string pathOf(size_t index) const {
        std::vector<size_t> chain;
        // Climbs from the node to the root, then joins the lines root first. The root's lines are
        // the start of play, so every script begins with them.
        for (size_t i = index; i != SIZE_MAX; i = nodes[i].parent)
            chain.push_back(i);
        std::string script;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            script += nodes[*it].lines;
        return script;
    }
    // Puts the world in the node's state: the game's own rewind, or (exact)
    // the level started afresh and the node's lines played.
    bool restore(size_t index) {
        std::string error;
        if (exact) {
            if (!fresh(error))
                return false;
            SolutionPlayer player(*driver);
            return player.play(pathOf(index), error);
        }
        GameWorld& w = *driver->world;
        SavePointPtr state = nodes[index].state;
        // After the rewind, the path, pathfinder, tracer, replan countdown, pointer, held keys and
        // camera are all cleared, so that each move starts from the same footing.
        w.loadState(state);
        w.clearPath();
        if (w.pathFinder)
            w.pathFinder->reset();
        if (w.pathTracer)
            w.pathTracer->stop();
        w.pathReplanCountdown = -1;
        w.pointerOnPlayfield = false;
        driver->held = HeadlessDriver::Held{};
        w.centreOnPib();
        w.cameraPos = w.cameraTarget;
        return true;
    }
    std::vector<Move> moves();
    // The bytes of a fresh save are the identity used by the seen set: two states with equal bytes
    // count as one.
    std::string key() {
        auto point = std::make_shared<SavePoint>();
        driver->world->saveState(point);
        return std::string(point->bytes().begin(), point->bytes().end());
    }

    LevelPlayServices& services;
    pibwren::levels::LevelID id;
    SolveLimits limits;
    bool exact;
    // The search runs frames without drawing them; the answer is replayed as the suite plays it.
    bool quick = true;
    // LEVELSOLVE_TRACE set: every move tried and where it left Pib, on standard error.
    const bool trace = std::getenv("LEVELSOLVE_TRACE") != nullptr;
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<HeadlessDriver> driver;
    std::vector<Node> nodes;
};

std::vector<Move> Search::moves() {
    GameWorld& w = *driver->world;
    std::vector<Move> out;
    pibwren::game::PathFinder& finder = *w.pathFinder;
    const s32 width = finder.getWidth(), height = finder.getHeight();
    const s32 hx = w.hero->x / CELL, hy = w.hero->y / CELL;

    // Cells Pib can walk to from here (his top-left cell).
    std::vector<u8> reach(size_t(width) * height);
    auto reached = [&](s32 x, s32 y) { return x >= 0 && y >= 0 && x < width && y < height && reach[size_t(y) * width + x]; };
    s32 count = 0;
    // The loops stop one short of the width and height, so a target's right and lower neighbours
    // are always inside the grid. Pib's own cell is skipped and is not counted.
    for (s32 y = 0; y + 1 < height; ++y)
        for (s32 x = 0; x + 1 < width; ++x)
            if ((x != hx || y != hy) && finder.findWalkingPath(hx, hy, x, y))
                reach[size_t(y) * width + x] = 1, ++count;
    finder.reset();
    // Pib's cell is marked only after counting, so that reached() treats it as part of the runs
    // around him.
    if (hx >= 0 && hy >= 0 && hx < width && hy < height)
        reach[size_t(hy) * width + hx] = 1;
    for (s32 y = 0; y < height; ++y)
        for (s32 x = 0; x < width; ++x) {
            if (!reach[size_t(y) * width + x] || (x == hx && y == hy))
                continue;
            // When reachable cells number at most allCellsUpTo, every one is kept. Otherwise the
            // kept cells are those next to an egg, the ends of a horizontal run not lying inside a
            // vertical one, and cells where only one of the cells above and below is reached. In a
            // lone row reachable from x 2 to 6, only x 2 and 6 are kept.
            bool keep = count <= limits.allCellsUpTo;
            for (const EggSprite* egg : w.eggs.sprites)
                keep = keep || (std::abs(egg->x / CELL - x) <= 1 && std::abs(egg->y / CELL - y) <= 1);
            const bool rowEnd = !reached(x - 1, y) || !reached(x + 1, y);
            const bool columnMiddle = reached(x, y - 1) && reached(x, y + 1);
            keep = keep || (rowEnd && !columnMiddle) || reached(x, y - 1) != reached(x, y + 1);
            if (keep)
                out.push_back({{"click " + std::to_string(x) + " " + std::to_string(y)}, false, ""});
        }
    // A click on Pib turns him.
    out.push_back({{"click " + std::to_string(hx) + " " + std::to_string(hy)}, false, ""});

    for (const ItemSprite* item : w.items.sprites) {
        // Items that are not usable or that have none left are skipped, and each of the listed
        // items becomes "select" followed by "key use".
        if (!item->isUsable() || item->count <= 0)
            continue;
        const std::string select = std::string("select ") + pibwren::progress::getItemName(item->type);
        switch (item->type) {
        case ITEM_BRIDGE_BUILDER:
        case ITEM_CRATE_CREATOR:
        case ITEM_BRICK_SWITCH:
        case ITEM_EGGZOOKA:
        case ITEM_BUBZOOKA:
        case ITEM_GHOST_TRAP: out.push_back({{select, "key use"}, false, ""}); break;
        case ITEM_TELEPORT:
            // Targets lie four cells away along each axis, and only those isBlockFree accepts are
            // offered. From cell (10, 5) the candidates are (6, 5), (14, 5), (10, 1) and (10, 9).
            for (const auto& [dx, dy] : std::array<std::pair<s32, s32>, 4>{{{-4, 0}, {4, 0}, {0, -4}, {0, 4}}})
                if (w.hero->isBlockFree(w.hero->x + dx * CELL, w.hero->y + dy * CELL))
                    out.push_back({{select, "key use"}, true,
                                   "point " + std::to_string(hx + dx) + " " + std::to_string(hy + dy)});
            break;
        default: break; // the bubble and the sucker are not searched
        }
    }
    if (!w.monsters.sprites.empty())
        out.push_back({{"wait " + std::to_string(limits.waitFrames)}, false, ""});
    return out;
}

SolveResult Search::run() {
    SolveResult result;
    std::string error;
    if (!fresh(error)) {
        result.note = error;
        return result;
    }
    std::string lines;
    s32 frames = 0;
    // The level's first click is taken by the start of play: it goes on Pib, before the search.
    SolutionPlayer first(*driver);
    const std::string click = "click " + std::to_string(driver->world->hero->x / CELL) + " " +
                              std::to_string(driver->world->hero->y / CELL);
    // The sequence is settle, click on Pib, settle again. The click line is added to lines only
    // after the click ran, and both settles must end SETTLED.
    if (settle(*driver, limits, lines, frames) != SETTLED || !first.run(click, error) ||
        (lines += click + "\n", settle(*driver, limits, lines, frames)) != SETTLED) {
        result.note = "Pib never stands idle after the level's start";
        return result;
    }
    std::unordered_set<std::string> seen;
    // The start state is marked seen, so moves that lead back to it are dropped.
    seen.insert(key());
    nodes.push_back({SIZE_MAX, lines, 0, frames, nullptr});
    if (!exact) {
        nodes.back().state = std::make_shared<SavePoint>();
        driver->world->saveState(nodes.back().state);
    }
    // Nodes are expanded in the order they were made, so the depth never decreases along the
    // queue.
    std::deque<size_t> open = {0};
    bool cut = false; // some state was left unexpanded by a limit
    std::string cutBy; // which limit, for the note
    s32 deepest = 0;   // the moves of the longest sequence expanded
    size_t won = SIZE_MAX;

    while (!open.empty() && won == SIZE_MAX) {
        const size_t index = open.front();
        open.pop_front();
        // A node at the move limit is left unexpanded and the search goes on. Only the first
        // reason is kept for the note.
        if (nodes[index].depth >= limits.maxMoves) {
            cut = true;
            if (cutBy.empty())
                cutBy = "sequences longer than " + std::to_string(limits.maxMoves) + " moves were not searched";
            continue;
        }
        // The state limit and the time limit end the whole search, and their reason replaces any
        // earlier one.
        if (result.expanded >= size_t(limits.maxStates) || elapsed() > limits.maxSeconds) {
            cut = true;
            cutBy = result.expanded >= size_t(limits.maxStates)
                        ? "the state limit (" + std::to_string(limits.maxStates) + ") was reached"
                        : "the time limit (" + std::to_string(s32(limits.maxSeconds)) + " s) ran out";
            break;
        }
        deepest = std::max(deepest, nodes[index].depth);
        ++result.expanded;
        // The node is restored once so that moves() reads its world, and again before each move,
        // because every move changes the world.
        if (!restore(index)) {
            result.note = "a state could not be restored";
            break;
        }
        const std::vector<Move> list = moves();
        for (const Move& move : list) {
            if (!restore(index))
                break;
            SolutionPlayer player(*driver);
            std::string moveLines;
            s32 moveFrames = 0;
            bool ok = true;
            for (const std::string& line : move.lines) {
                const s32 before = driver->framesRun;
                ok = ok && player.run(line, error);
                moveLines += line + "\n";
                moveFrames += driver->framesRun - before;
            }
            if (ok && move.teleport) {
                // Pib offers the teleport's targets; the pointer picks one and use confirms it.
                s32 waited = 0;
                // (A pointer left over a target may have chosen it already.)
                auto looking = [&] { return driver->world->hero->state >= 43 && driver->world->hero->state <= 47; };
                // Waits up to TELEPORT_LOOK_FRAMES for Pib to enter the fixed range of states;
                // losing ends the wait.
                while (!looking() && waited < TELEPORT_LOOK_FRAMES && !lost(*driver))
                    driver->step(1), ++waited;
                ok = looking();
                if (ok) {
                    // The waited frames are written only when there were any, so the replay runs
                    // the same count.
                    if (waited > 0)
                        moveLines += "wait " + std::to_string(waited) + "\n";
                    const s32 before = driver->framesRun;
                    ok = player.run(move.target, error) && player.run("key use", error);
                    moveLines += move.target + "\nkey use\n";
                    moveFrames += waited + driver->framesRun - before;
                }
            }
            // If the move's lines fail or lose, the outcome is LOST. If they take the last egg
            // themselves, it is WON without settling. Otherwise the move settles.
            const Outcome outcome = !ok || lost(*driver)      ? LOST
                                    : driver->world->eggsLeft == 0 ? WON
                                                                   : settle(*driver, limits, moveLines, moveFrames);
            if (trace)
                std::cerr << "state " << index << " depth " << nodes[index].depth << ": " << moveLines
                          << "  -> outcome " << outcome << ", Pib at " << driver->world->hero->x << ", "
                          << driver->world->hero->y << " state " << driver->world->hero->state << "\n";
            if (outcome == LOST || outcome == TIMED_OUT)
                continue;
            if (outcome == WON) {
                // The winning node keeps no state, and the search stops at this first win.
                nodes.push_back({index, moveLines, nodes[index].depth + 1, nodes[index].frames + moveFrames, nullptr});
                won = nodes.size() - 1;
                break;
            }
            // The check comes after settling, so a move that ends in a known state adds no node.
            if (!seen.insert(key()).second)
                continue;
            nodes.push_back({index, moveLines, nodes[index].depth + 1, nodes[index].frames + moveFrames, nullptr});
            if (!exact) {
                nodes.back().state = std::make_shared<SavePoint>();
                driver->world->saveState(nodes.back().state);
            }
            open.push_back(nodes.size() - 1);
        }
    }
    result.seen = seen.size();
    result.seconds = elapsed();
    if (won == SIZE_MAX) {
        // The answer is NOT_FINISHABLE only when the queue ran out with nothing cut and no error;
        // a limit or an error makes it UNKNOWN.
        result.answer = cut || !result.note.empty() ? SolveResult::UNKNOWN : SolveResult::NOT_FINISHABLE;
        if (result.note.empty())
            result.note = cut ? "no solution found: " + cutBy + " with every sequence of up to " +
                                    std::to_string(deepest) + " moves searched"
                              : "no sequence of the searched moves takes every egg";
        driver.reset();
        return result;
    }

    // The answer is replayed from the level's start, as the suite plays it.
    quick = false;
    result.solution = pathOf(won);
    result.moves = nodes[won].depth;
    result.frames = nodes[won].frames;
    if (!fresh(error)) {
        result.note = error;
    } else if (SolutionPlayer check(*driver); check.play(result.solution, error) && check.finish(error)) {
        result.answer = SolveResult::FINISHABLE;
    } else {
        result.note = "the solution found does not replay: " + error;
    }
    driver.reset();
    result.seconds = elapsed();
    return result;
}

} // namespace

// The limits and the move set in one line, to report alongside a result.
std::string SolveLimits::describe() const {
    std::ostringstream out;
    out << "at most " << maxMoves << " moves, " << maxStates << " states expanded, " << moveFrames
        << " frames a move, " << maxSeconds << " s; moves: clicks on cells Pib can walk to (all of them up to "
        << allCellsUpTo << ", else the ends of runs and ladders and the egg cells), a click on Pib, each item "
        << "he holds used where he stands (the teleport to each free target), waits of " << waitFrames
        << " frames with monsters; the bubble and the sucker are not searched";
    return out.str();
}

SolveResult solveLevel(LevelPlayServices& services, const pibwren::levels::LevelID& id, const SolveLimits& limits) {
    // The rewind search runs first, and its result stands when the replay succeeded or nothing was
    // found.
    SolveResult result = Search(services, id, limits, false).run();
    if (result.answer == SolveResult::FINISHABLE || result.solution.empty())
        return result;
    // The rewind did not restore everything the answer needed: search again,
    // replaying every state from the level's start.
    SolveLimits rest = limits;
    // The exact search gets the time left, but at least one second: with 60 s allowed and 45 used
    // it gets 15, and with 70 used it gets 1.
    rest.maxSeconds = std::max(1.0, limits.maxSeconds - result.seconds);
    SolveResult exact = Search(services, id, rest, true).run();
    exact.seconds += result.seconds;
    exact.note = (exact.note.empty() ? "" : exact.note + "; ") + "found again replaying every state (" + result.note + ")";
    return exact;
}

} // namespace tools::level
