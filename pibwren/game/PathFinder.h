#pragma once
// Finds Pib's way to a cell over the level's attribute grid and leaves, in
// every cell of the found path, the direction to take from there.
//
// Pib covers 2 × 2 cells; a search works on the position of his top-left
// cell. A walking search follows his moves on foot (sideways, a one-cell step
// up, climbing ladders, falling); a flying search moves him one cell in any
// of the four directions, as inside a bubble. No path leaves the level: its
// sides and top are walls, and a drop out of its bottom is deadly. Each search starts by dropping
// the previous one, then writes its result into the nodes, where
// `getDirection` reads it until `reset` drops it.
//
// The grid is read live at the start of every search, so a path found before
// the grid changed stays as it was until the caller searches again. The
// finder must not outlive the attribute layer it was made on.
#include <vector>

#include "qx/code/Types.h"

namespace pibwren::levels {
struct AttributeLayer;
}

namespace pibwren::game {

class PathCanvas;

// Direction bits of a path cell; an up-right or up-left step sets two.
enum PathFlag : u16 {
    PATH_UP = 0x01,
    PATH_RIGHT = 0x02,
    PATH_DOWN = 0x04,
    PATH_LEFT = 0x08,
    PATH_DIRECTIONS = 0x0f,
    PATH_LONG = 0x10,   // the path has more than two nodes
    PATH_OPENED = 0x20, // reached by the search but not on the found path
};

// One cell's search state.
struct PathNode {
    PathNode* parent = nullptr; // the node this one was reached from
    PathNode* next = nullptr;   // link in the open list
    s32 g = 0;                  // cost from the start (the start has 1; 0 unvisited)
    s32 h = 0;                  // Manhattan distance to the target in cells
    u16 flags = 0;              // PathFlag bits
    u8 x = 0, y = 0;            // the node's own cell
};

class PathFinder {
public:
    // Grids are at most this many cells wide and high (a node keeps its cell
    // in bytes); larger layers are searched in this top-left part only.
    static constexpr s32 MAX_SIZE = 256;

    explicit PathFinder(levels::AttributeLayer& attributes);
    PathFinder(const PathFinder&) = delete;
    PathFinder& operator=(const PathFinder&) = delete;

    // Drops the last search's result (nothing to do when none is held).
    void reset();

    // True when a walking path from the start to the target exists; it is
    // then written into the nodes. Both cells must leave room for Pib's body
    // (x in 0 .. width - 2, y in 0 .. height - 2), else nothing is touched.
    // Start equal to target gives false.
    bool findWalkingPath(s32 startX, s32 startY, s32 targetX, s32 targetY);
    // The number of steps of the flying path written into the nodes, 0 when
    // start and target are the same cell, -1 when there is no path (or a
    // cell lies outside, when nothing is touched).
    s32 findFlyingPath(s32 startX, s32 startY, s32 targetX, s32 targetY);

    // The path flags of cell (x, y); 0 outside the grid, off the path or at
    // the target. With consume, reaching the target (or standing right below
    // it in the open after a walking search) drops the path.
    u16 getDirection(s32 x, s32 y, bool consume);

    // Null outside the grid.
    const PathNode* getNode(s32 x, s32 y) const;
    // The target node of the last successful walking search, or null.
    const PathNode* getTarget() const { return target; }
    bool isFlying() const { return flying; }
    bool isDirty() const { return dirty; }
    s32 getWidth() const { return width; }
    s32 getHeight() const { return height; }

    // Draws the marker of the walking target, when there is one: the
    // bubble marker after a flying search, else the walking one.
    void renderTarget(PathCanvas& canvas) const;
    // Returns the marker frame to show now and steps to the next one (the
    // marker has one frame, so it always shows frame 0).
    s32 animateTarget();

private:
    template <bool Walking>
    s32 search(s32 startX, s32 startY, s32 targetX, s32 targetY);
    s32 rebuildPath(PathNode* start, PathNode* goal, bool walking);
    void copyGrid(u8 mask);
    PathNode* node(s32 x, s32 y) { return &nodes[static_cast<size_t>(y) * width + x]; }
    bool inBodyRange(s32 x, s32 y) const { return x >= 0 && y >= 0 && x <= width - 2 && y <= height - 2; }

    std::vector<PathNode> nodes;
    s32 width = 0;
    s32 height = 0;
    levels::AttributeLayer* attributes;
    bool dirty = false;
    PathNode* target = nullptr;
    s32 markerFrame = 0;
    bool flying = false;

    // Nodes written since the last reset, so a reset touches only those.
    std::vector<PathNode*> touched;
    size_t touchedCount = 0;
    // One byte per node, set when its g is: the search's visited test reads
    // these instead of the larger nodes.
    std::vector<u8> visited;
    // The grid masked for the running search, with a border of cells that
    // read as outside (walls): one column and row before, two after; the
    // row just below the level reads as a hazard.
    std::vector<u8> grid;
};

} // namespace pibwren::game
