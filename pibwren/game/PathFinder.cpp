#include "pibwren/game/PathFinder.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "pibwren/game/PathCanvas.h"
#include "pibwren/levels/PibLevel.h"

namespace pibwren::game {

namespace {

// A cell beyond the grid's edges in the masked copy.
constexpr u8 OFF_GRID = 0xff;

constexpr u8 OPEN = levels::ATTR_OPEN;
constexpr u8 LADDER = levels::ATTR_LADDER;
constexpr u8 HAZARD = levels::ATTR_HAZARD;

// Open or ladder: Pib's body may pass.
bool isFree(u8 cell) { return (cell & ~LADDER) == 0; }

// Every move raises g + h by 0 to 6 (the cost is at least the drop of the
// estimate, and at most 4 for a step plus 2 for moving away), so the open
// nodes' keys lie within 7 of the current one: a ring of 8 buckets holds
// them, each in first-come order. Popping the lowest bucket expands the
// nodes in the order of one list sorted by g + h with ties first come.
class BucketQueue {
public:
    static constexpr s32 BUCKETS = 8;

    void push(PathNode* node) {
        const s32 key = node->g + node->h;
        assert(key >= current && key < current + BUCKETS);
        Bucket& bucket = buckets[key & (BUCKETS - 1)];
        node->next = nullptr;
        if (bucket.tail)
            bucket.tail->next = node;
        else
            bucket.head = node;
        bucket.tail = node;
        ++count;
    }

    PathNode* pop() {
        if (count == 0)
            return nullptr;
        for (;; ++current) {
            Bucket& bucket = buckets[current & (BUCKETS - 1)];
            if (PathNode* node = bucket.head) {
                bucket.head = node->next;
                if (!bucket.head)
                    bucket.tail = nullptr;
                --count;
                return node;
            }
        }
    }

    void start(s32 key) { current = key; }

private:
    struct Bucket {
        PathNode* head = nullptr;
        PathNode* tail = nullptr;
    };
    Bucket buckets[BUCKETS];
    s32 current = 0;
    s32 count = 0;
};

} // namespace

PathFinder::PathFinder(levels::AttributeLayer& attributes_)
    : width(std::clamp(attributes_.width, 0, MAX_SIZE)),
      height(std::clamp(attributes_.height, 0, MAX_SIZE)),
      attributes(&attributes_) {
    nodes.resize(static_cast<size_t>(width) * height);
    for (s32 y = 0; y < height; ++y)
        for (s32 x = 0; x < width; ++x) {
            node(x, y)->x = static_cast<u8>(x);
            node(x, y)->y = static_cast<u8>(y);
        }
    touched.resize(nodes.size());
    visited.assign(nodes.size(), 0);
}

void PathFinder::reset() {
    if (!dirty)
        return;
    auto clear = [](PathNode& n) {
        const u8 x = n.x, y = n.y;
        n = PathNode{};
        n.x = x;
        n.y = y;
    };
    // Scattered writes cost more than one pass once a large part was searched.
    if (touchedCount > nodes.size() / 4)
        std::for_each(nodes.begin(), nodes.end(), clear);
    else
        for (size_t i = 0; i < touchedCount; ++i)
            clear(*touched[i]);
    touchedCount = 0;
    std::fill(visited.begin(), visited.end(), u8{0});
    target = nullptr;
    markerFrame = 0;
    dirty = false;
}

bool PathFinder::findWalkingPath(s32 startX, s32 startY, s32 targetX, s32 targetY) {
    return search<true>(startX, startY, targetX, targetY) > 0;
}

s32 PathFinder::findFlyingPath(s32 startX, s32 startY, s32 targetX, s32 targetY) {
    return search<false>(startX, startY, targetX, targetY);
}

void PathFinder::copyGrid(u8 mask) {
    const s32 stride = width + 3;
    grid.assign(static_cast<size_t>(stride) * (height + 3), OFF_GRID);
    const s32 layerWidth = attributes->width;
    const size_t layerBytes = attributes->data.size();
    const s32 rows = std::min(height, attributes->height);
    const s32 columns = std::min(width, layerWidth);
    for (s32 y = 0; y < rows; ++y) {
        const size_t from = static_cast<size_t>(y) * layerWidth;
        if (from >= layerBytes)
            break;
        const s32 count = static_cast<s32>(std::min<size_t>(columns, layerBytes - from));
        u8* row = &grid[static_cast<size_t>(y + 1) * stride + 1];
        for (s32 x = 0; x < count; ++x)
            row[x] = attributes->data[from + x] & mask;
    }
    // Below the level Pib falls out of it, which kills him as a hazard does:
    // no path leads over it, and none stands on it.
    std::fill_n(&grid[static_cast<size_t>(height + 1) * stride + 1], width, HAZARD);
}

// Searches from start to target; walking answers 1 for a path, flying the
// number of steps; both answer 0 when start is target and -1 without a path.
template <bool Walking>
s32 PathFinder::search(s32 startX, s32 startY, s32 targetX, s32 targetY) {
    if (!inBodyRange(startX, startY) || !inBodyRange(targetX, targetY))
        return -1;
    flying = !Walking;
    reset();
    dirty = true;

    // Locals throughout: the byte stores below could alias any member.
    PathNode* const base = nodes.data();
    u8* const seen = visited.data();
    PathNode** touchedEnd = touched.data();
    const s32 columns = width;
    const s32 stride = width + 3;

    PathNode* start = base + static_cast<size_t>(startY) * columns + startX;
    PathNode* goal = base + static_cast<size_t>(targetY) * columns + targetX;
    start->g = 1;
    start->h = std::abs(startX - targetX) + std::abs(startY - targetY);
    *touchedEnd++ = start;
    seen[start - base] = 1;
    touchedCount = 1;
    if (start == goal)
        return 0;

    copyGrid(Walking ? levels::ATTR_TERRAIN_MASK : levels::ATTR_TERRAIN_MASK | levels::ATTR_EGG);
    const u8* const cells = grid.data();

    BucketQueue open;
    open.start(start->g + start->h);
    open.push(start);

    while (PathNode* current = open.pop()) {
        if (current == goal) {
            touchedCount = static_cast<size_t>(touchedEnd - touched.data());
            return rebuildPath(start, goal, Walking);
        }

        const s32 x = current->x, y = current->y;
        // w(dx, dy): the masked cell (x + dx, y + dy), dx and dy in -1 .. 2.
        const u8* at = cells + static_cast<size_t>(y + 1) * stride + (x + 1);
        auto w = [at, stride](s32 dx, s32 dy) { return at[dy * stride + dx]; };
        auto tryOpen = [&](s32 nx, s32 ny, s32 cost, u16 flags) {
            const size_t index = static_cast<size_t>(ny) * columns + nx;
            if (seen[index])
                return;
            seen[index] = 1;
            PathNode* next = base + index;
            next->parent = current;
            next->g = current->g + cost;
            next->h = std::abs(nx - targetX) + std::abs(ny - targetY);
            next->flags = PATH_OPENED | flags;
            *touchedEnd++ = next;
            open.push(next);
        };

        if constexpr (!Walking) {
            if (isFree(w(-1, 0)) && isFree(w(-1, 1)))
                tryOpen(x - 1, y, 2, PATH_LEFT);
            if (isFree(w(2, 0)) && isFree(w(2, 1)))
                tryOpen(x + 1, y, 2, PATH_RIGHT);
            if (isFree(w(0, -1)) && isFree(w(1, -1)))
                tryOpen(x, y - 1, 2, PATH_UP);
            if (isFree(w(0, 2)) && isFree(w(1, 2)))
                tryOpen(x, y + 1, 2, PATH_DOWN);
            continue;
        }

        const u8 footLeft = w(0, 2), footRight = w(1, 2);
        if (footLeft == OPEN && footRight == OPEN) {
            tryOpen(x, y + 1, 2, PATH_DOWN);
            continue;
        }
        const bool footHazardOrOpen = (footLeft == HAZARD || footLeft == OPEN) && (footRight == HAZARD || footRight == OPEN);
        if (footHazardOrOpen)
            continue; // a hazard under one foot, nothing solid under the other

        if (isFree(w(-1, 0)) && isFree(w(-1, 1)))
            tryOpen(x - 1, y, 2, PATH_LEFT);
        else if (isFree(w(-1, -1)) && isFree(w(-1, 0)) && isFree(w(0, -1)) && isFree(w(1, -1)) && w(0, 1) == OPEN)
            tryOpen(x - 1, y - 1, 4, PATH_LEFT | PATH_UP);

        if (isFree(w(2, 0)) && isFree(w(2, 1)))
            tryOpen(x + 1, y, 2, PATH_RIGHT);
        else if (isFree(w(2, -1)) && isFree(w(2, 0)) && isFree(w(1, -1)) && isFree(w(0, -1)) && w(1, 1) == OPEN)
            tryOpen(x + 1, y - 1, 4, PATH_RIGHT | PATH_UP);

        const bool headClear = isFree(w(0, -1)) && isFree(w(1, -1)) && isFree(w(0, 0)) && isFree(w(1, 0));
        const u8 bodyLowLeft = w(0, 1), bodyLowRight = w(1, 1);
        if (headClear && bodyLowLeft == LADDER && bodyLowRight == LADDER)
            tryOpen(x, y - 1, 1, PATH_UP);
        else if (!isFree(bodyLowLeft) || !isFree(bodyLowRight))
            continue;
        if (footLeft == LADDER && footRight == LADDER)
            tryOpen(x, y + 1, 1, PATH_DOWN);
    }
    touchedCount = static_cast<size_t>(touchedEnd - touched.data());
    return -1;
}

s32 PathFinder::rebuildPath(PathNode* start, PathNode* goal, bool walking) {
    s32 count = 1;
    goal->flags = 0;
    for (PathNode* n = goal; n != start; n = n->parent) {
        PathNode* parent = n->parent;
        u16 direction = 0;
        if (n->x > parent->x)
            direction |= PATH_RIGHT;
        else if (n->x < parent->x)
            direction |= PATH_LEFT;
        if (n->y > parent->y)
            direction |= PATH_DOWN;
        else if (n->y < parent->y)
            direction |= PATH_UP;
        parent->flags = PATH_OPENED | direction;
        n->flags &= ~PATH_OPENED;
        ++count;
    }
    start->flags &= ~PATH_OPENED;
    if (!walking)
        return count - 1;

    const u16 longPath = count > 2 ? PATH_LONG : 0;
    if (longPath)
        for (PathNode* n = goal;; n = n->parent) {
            n->flags |= PATH_LONG;
            if (n == start)
                break;
        }
    // Opened neighbours of the start lead back onto it, so that Pib a cell
    // off the start still finds the path.
    struct Back {
        s32 dx, dy;
        u16 direction;
    };
    static constexpr Back backs[] = {{-1, 0, PATH_RIGHT}, {1, 0, PATH_LEFT}, {0, -1, PATH_DOWN}, {0, 1, PATH_UP}};
    for (const Back& back : backs) {
        const s32 nx = start->x + back.dx, ny = start->y + back.dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
            continue;
        PathNode* n = node(nx, ny);
        if (n->flags & PATH_OPENED)
            n->flags = back.direction | longPath;
    }
    target = goal;
    return 1;
}

u16 PathFinder::getDirection(s32 x, s32 y, bool consume) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    PathNode* n = node(x, y);
    if (consume && target) {
        bool finished = n == target;
        if (!finished && !flying && y > 0 && node(x, y - 1) == target) {
            auto open = [this](s32 cx, s32 cy) {
                return cx < width && cy < height && (attributes->get(cx, cy) & levels::ATTR_TERRAIN_MASK) == OPEN;
            };
            finished = open(x, y) && open(x, y + 1) && open(x + 1, y) && open(x + 1, y + 1);
        }
        if (finished)
            reset();
    }
    return (n->flags & PATH_OPENED) ? 0 : n->flags;
}

const PathNode* PathFinder::getNode(s32 x, s32 y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    return &nodes[static_cast<size_t>(y) * width + x];
}

void PathFinder::renderTarget(PathCanvas& canvas) const {
    if (target)
        canvas.drawImage(flying ? PathImage::BubbleTarget : PathImage::Target, 32 * target->x, 32 * target->y, 255);
}

s32 PathFinder::animateTarget() {
    const s32 frame = markerFrame;
    markerFrame = markerFrame + 1 >= 1 ? 0 : markerFrame + 1;
    return frame;
}

} // namespace pibwren::game
