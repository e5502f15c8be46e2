/*
 * Turns the pointer into a target cell and a cursor state for Pib each frame, and draws the
 * matching preview. `update` works out Pib's cell and fades the alpha. It then runs the walking or
 * the flying scan: each tries the file-global offset lists around the pointed cell, tests a 2 × 2
 * body with `cellAt`, `checkCell` or `isFlyingCellFree`, and asks the owned PathFinder whether a
 * path reaches it. While the pointer is on the screen, `update` copies the result into the shown
 * fields, which are all that `render` reads. The offset lists are shared by every cursor and stay
 * empty until `loadOffsets` runs.
 */
#include "pibwren/game/PathCursor.h"

#include <algorithm>
#include <fstream>

#include "pibwren/game/PathCanvas.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/code/ErrorStatus.h"
#include "qx/fs/MissingFiles.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/str/Parse.h"
#include "qx/str/StringUtils.h"

namespace pibwren::game {

using qx::math::Point2;

namespace {

// Filled only by loadOffsets and emptied by freeOffsets; every cursor reads the same two lists.
std::vector<CellOffset> walkingOffsets;
std::vector<CellOffset> flyingOffsets;

// Flying keeps the egg bit in the masked value, so isOpenCell compares it along with the terrain;
// walking sees terrain only.
constexpr u8 WALK_MASK = levels::ATTR_TERRAIN_MASK;
constexpr u8 FLY_MASK = levels::ATTR_TERRAIN_MASK | levels::ATTR_EGG;

bool isOpenCell(s32 cell) { return cell == levels::ATTR_OPEN || cell == levels::ATTR_LADDER; }
bool isGround(s32 cell) { return cell == levels::ATTR_SOLID || cell == levels::ATTR_LADDER; }
// A hazard, or the row below the level (-1), out of which Pib falls to his death.
bool isDeadly(s32 cell) { return cell == levels::ATTR_HAZARD || cell == -1; }

bool isInBubble(s32 heroState) { return heroState >= 53 && heroState <= 59; }
// Chooses CURSOR_HIDDEN over CURSOR_ON_PIB when the pointer rests on Pib.
bool cannotTurn(s32 heroState) { return isInBubble(heroState) || heroState == 63 || heroState == 64; }
bool isStanding(s32 heroState) { return heroState == 0 || (heroState >= 2 && heroState <= 5); }

// Hero states of the turn the cursor asks for.
enum : s32 {
    STAND_LEFT = 2,
    STAND_RIGHT = 3,
    STAND_BACK = 4,
    STAND_FRONT = 5,
    FRONT_TURN_LEFT = 11,
    BACK_TURN_LEFT = 12,
    RIGHT_TURN_LEFT = 13,
    FRONT_TURN_RIGHT = 14,
    BACK_TURN_RIGHT = 15,
    LEFT_TURN_RIGHT = 16,
};

// A null hive reads every key as 0, as a missing key does.
s32 readKey(const qx::cfg::ConfigHivePtr& hive, const std::string& key) {
    return hive ? hive->getInteger("pib.game.pathfinding." + key) : 0;
}

// A missing file is reported and leaves the list untouched; a found file replaces the list,
// because it is cleared before reading.
void readFile(const std::string& path, std::vector<CellOffset>& offsets) {
    std::ifstream in(path);
    if (!in) {
        qx::fs::reportMissingDataFile(path);
        return;
    }
    offsets.clear();
    PathCursor::readOffsets(in, offsets);
}

} // namespace

CursorSettings CursorSettings::fromConfig() {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    CursorSettings s;
    s.marginTop = readKey(hive, "pib_margins.top");
    s.marginBottom = readKey(hive, "pib_margins.bottom");
    s.marginLeft = readKey(hive, "pib_margins.left");
    s.marginRight = readKey(hive, "pib_margins.right");
    s.fingerOffset = {readKey(hive, "cursor_fingeroffset.x"), readKey(hive, "cursor_fingeroffset.y")};
    s.previewSize = {readKey(hive, "preview_graphic.width"), readKey(hive, "preview_graphic.height")};
    s.renderOffset = {readKey(hive, "preview_graphic.renderoffset.x"), readKey(hive, "preview_graphic.renderoffset.y")};
    s.stepCountRenderOffset = {readKey(hive, "preview_graphic.bubblecount_renderoffset.x"),
                               readKey(hive, "preview_graphic.bubblecount_renderoffset.y")};
    s.fadeStep = readKey(hive, "preview_graphic.fadeout_speed");
    return s;
}

// Reads the configuration again on each construction.
PathCursor::PathCursor(CursorWorld& world_) : PathCursor(world_, CursorSettings::fromConfig()) {}

PathCursor::PathCursor(CursorWorld& world_, const CursorSettings& settings_)
    : world(&world_), finder(std::make_unique<PathFinder>(world_.getAttributeLayer())), settings(settings_) {
    using namespace qx::engine::particles;
    ParticleManager* manager = ParticleManager::getInstance();
    const WorldObject* pointer = world->getPointerObject();
    // Particles start only when a manager exists, the world has a pointer object and the trigger
    // file is created.
    if (manager && pointer && manager->createTrigger(TRIGGER_FILE, pointer, 1.0f, 0xffffffffu, -1))
        manager->trigger("cursor", TriggerType_Start);
}

PathCursor::~PathCursor() = default;

void PathCursor::setVisible(bool visible_, bool immediate) {
    if (visible_ != visible) {
        visible = visible_;
        alpha = 255;
    }
    // Hidden at once, also when it was still fading out.
    if (!visible && immediate)
        alpha = 0;
}

// Example: width 10, cell (3, 2) gives index 2 × 10 + 3 = 23. Coordinates outside the layer, or an
// index past short data, give -1.
s32 PathCursor::cellAt(s32 x, s32 y, u8 mask) const {
    const levels::AttributeLayer& layer = world->getAttributeLayer();
    if (x < 0 || y < 0 || x >= layer.width || y >= layer.height)
        return -1;
    const size_t index = static_cast<size_t>(y) * layer.width + x;
    return index < layer.data.size() ? layer.data[index] & mask : -1;
}

// The four body cells come first, and any solid or off-level one blocks. Ground is tested before
// hazard, so a ladder under one foot and a hazard under the other still gives CURSOR_TARGET.
// Off-level cells under the feet read -1, which counts as deadly.
s32 PathCursor::checkCell(Point2 cell) {
    const s32 x = cell.x, y = cell.y;
    for (const s32 body : {cellAt(x, y, WALK_MASK), cellAt(x, y + 1, WALK_MASK), cellAt(x + 1, y, WALK_MASK),
                           cellAt(x + 1, y + 1, WALK_MASK)})
        if (body == levels::ATTR_SOLID || body == -1)
            return CURSOR_NONE;
    const s32 footLeft = cellAt(x, y + 2, WALK_MASK), footRight = cellAt(x + 1, y + 2, WALK_MASK);
    if (isGround(footLeft) || isGround(footRight))
        return CURSOR_TARGET;
    if (isDeadly(footLeft) || isDeadly(footRight))
        return CURSOR_HAZARD;
    return finder->findWalkingPath(heroCell.x, heroCell.y, x, y) ? CURSOR_FALL : CURSOR_NONE;
}

// Off-level cells read -1, which isOpenCell rejects, so a body leaving the level is never free.
bool PathCursor::isFlyingCellFree(Point2 cell) const {
    const s32 x = cell.x, y = cell.y;
    return isOpenCell(cellAt(x, y, FLY_MASK)) && isOpenCell(cellAt(x, y + 1, FLY_MASK)) &&
           isOpenCell(cellAt(x + 1, y, FLY_MASK)) && isOpenCell(cellAt(x + 1, y + 1, FLY_MASK));
}

// Pib turns only when the target is more than one cell to the side. Example: heroCell.x 5 turns
// right for target.x 7 but not for 6. The idle counter resets even when his state has no turn.
void PathCursor::turnHero(CursorHero& hero) {
    const s32 heroState = hero.getState();
    if (target.x > heroCell.x + 1) {
        hero.setIdleCounter(0);
        switch (heroState) {
        case STAND_FRONT: hero.playState(FRONT_TURN_RIGHT, "pib_frontturnright"); break;
        case STAND_LEFT:
            // Only a left-facing Pib not on a 32-pixel column is asked to snap before turning
            // right.
            if (hero.getPosition().x % 32 != 0)
                hero.setSnapPending();
            hero.playState(LEFT_TURN_RIGHT, "pib_leftturnright");
            break;
        case STAND_BACK: hero.playState(BACK_TURN_RIGHT, "pib_backturnright"); break;
        default: break;
        }
    } else if (target.x < heroCell.x - 1) {
        hero.setIdleCounter(0);
        switch (heroState) {
        case STAND_FRONT: hero.setState(FRONT_TURN_LEFT); break;
        case STAND_RIGHT: hero.setState(RIGHT_TURN_LEFT); break;
        case STAND_BACK: hero.setState(BACK_TURN_LEFT); break;
        default: break;
        }
    }
}

void PathCursor::update(bool flying) {
    const Point2 heroPos = world->getHero().getPosition();
    // Example: Pib at pixel (100, 70) is in cell (3, 2).
    heroCell = {heroPos.x / 32, heroPos.y / 32};
    if (!visible)
        alpha = std::clamp(alpha - settings.fadeStep, 0, 255);
    if (flying)
        updateFlying();
    else
        updateWalking();
    // The copy is taken after the scan, so render keeps the last on-screen result while the
    // pointer is away. The grid cell uses the negated finger offset.
    if (world->isPointerOnScreen()) {
        shown = true;
        shownState = state;
        shownTarget = target;
        shownGridCell = world->getPointerCell({-settings.fingerOffset.x, -settings.fingerOffset.y});
    }
}

void PathCursor::updateWalking() {
    CursorHero& hero = world->getHero();
    const Point2 heroPos = hero.getPosition();
    if (!world->isPointerOnScreen()) {
        state = CURSOR_NONE;
        target = {-1, -1};
        return;
    }
    const Point2 pointer = world->getPointerLevelPosition();
    // The 64 × 64 square at Pib's position, shrunk by the margins. Example: Pib at x 100 with
    // margins left 16 and right 16 accepts pointer x 116 to 148.
    const bool overPib = pointer.x >= heroPos.x + settings.marginLeft && pointer.x <= heroPos.x + 64 - settings.marginRight &&
                         pointer.y >= heroPos.y + settings.marginTop && pointer.y <= heroPos.y + 64 - settings.marginBottom;
    // Set before the early returns, so those keep the pointed cell as target.
    target = world->getPointerCell(settings.fingerOffset);
    walkingHeroCell = heroCell;

    const s32 heroState = hero.getState();
    if ((heroState >= 42 && heroState <= 47) || heroState == 60) {
        state = CURSOR_NONE;
        return;
    }
    // Runs before the over-Pib test, so Pib can turn toward any pointer far enough to the side.
    if (turnEnabled && isStanding(heroState) && world->getWorldState() == 2 && !world->isHeroOnPath() &&
        !world->isDirectionHeld() && !world->isPointerOverHud())
        turnHero(hero);
    const s32 onPibState = cannotTurn(heroState) ? CURSOR_HIDDEN : CURSOR_ON_PIB;
    if (overPib) {
        state = onPibState;
        return;
    }

    // Offsets are tried in file order. The first cell that checkCell accepts and a path reaches
    // wins, and with none the state stays CURSOR_NONE with the pointed cell as target.
    state = CURSOR_NONE;
    const Point2 pointed = target;
    for (const CellOffset& offset : walkingOffsets) {
        const Point2 cell{pointed.x + offset.dx, pointed.y + offset.dy};
        const s32 check = checkCell(cell);
        if (check == CURSOR_NONE)
            continue;
        // Reaching Pib's own cell shows the on-Pib state instead of a target.
        if (cell == heroCell) {
            state = onPibState;
            return;
        }
        if (!finder->findWalkingPath(heroCell.x, heroCell.y, cell.x, cell.y))
            continue;
        target = cell;
        state = check;
        if (check == CURSOR_FALL) {
            // Where the fall ends: ground keeps it a fall, a hazard makes it one.
            const s32 limit = world->getAttributeLayer().height + 2;
            for (s32 r = cell.y; r - cell.y <= limit; ++r) {
                const s32 left = cellAt(cell.x, r + 2, WALK_MASK), right = cellAt(cell.x + 1, r + 2, WALK_MASK);
                if (isGround(left) || isGround(right))
                    break;
                if (isDeadly(left) || isDeadly(right)) {
                    state = CURSOR_HAZARD;
                    break;
                }
            }
        }
        return;
    }
}

void PathCursor::updateFlying() {
    // Bubbles equal to 255 mean no limit, as in render.
    const s32 bubbles = world->getBubbleCount();
    if (!world->isPointerOnScreen()) {
        state = CURSOR_NONE;
        target = {-1, -1};
        return;
    }
    const Point2 pointed = world->getPointerCell(settings.fingerOffset);
    // Keeps the previous result. A successful scan replaces target with the chosen cell, so this
    // skip applies only when that cell is the pointed one or nothing was found. walkingHeroCell
    // changes only in updateWalking.
    if (pointed == target && heroCell == walkingHeroCell)
        return;
    target = pointed;
    state = CURSOR_NONE;
    for (const CellOffset& offset : flyingOffsets) {
        const Point2 cell{pointed.x + offset.dx, pointed.y + offset.dy};
        if (!isFlyingCellFree(cell))
            continue;
        if (cell == heroCell) {
            state = CURSOR_HIDDEN;
            return;
        }
        const s32 steps = finder->findFlyingPath(heroCell.x, heroCell.y, cell.x, cell.y);
        // Example: 3 bubbles reject a 4-step path. With 0 bubbles no cell passes, since 0 steps
        // means Pib's own cell, which was handled above.
        if (steps == -1 || (bubbles != 255 && steps > bubbles))
            continue;
        state = CURSOR_TARGET;
        target = cell;
        stepCount = steps;
        return;
    }
}

// Draws nothing while hidden and fully faded, or before any on-screen update.
void PathCursor::render(PathCanvas& canvas) const {
    if ((!visible && alpha == 0) || !shown)
        return;
    // Example: shown target (4, 6) with render offset (-8, -8) places the preview at (120, 184).
    const s32 previewX = 32 * shownTarget.x + settings.renderOffset.x;
    const s32 previewY = 32 * shownTarget.y + settings.renderOffset.y;
    canvas.drawImageCentred(PathImage::Grid, 32 * shownGridCell.x, 32 * shownGridCell.y, alpha);

    const CursorHero& hero = world->getHero();
    // In a bubble only the target and none states draw, and the badge appears only for a positive
    // count under a limited bubble supply.
    if (isInBubble(hero.getState())) {
        if (shownState == CURSOR_TARGET) {
            canvas.drawImage(PathImage::Bubble, previewX, previewY, alpha);
            if (stepCount > 0 && world->getBubbleCount() != 255)
                canvas.drawStepCount(stepCount, previewX + settings.stepCountRenderOffset.x,
                                     previewY + settings.stepCountRenderOffset.y, alpha);
        } else if (shownState == CURSOR_NONE) {
            canvas.drawImage(PathImage::BubbleNoPath, previewX, previewY, alpha);
        }
        return;
    }
    switch (shownState) {
    case CURSOR_TARGET: canvas.drawImage(PathImage::Walk, previewX, previewY, alpha); break;
    case CURSOR_NONE: canvas.drawImage(PathImage::NoPath, previewX, previewY, alpha); break;
    case CURSOR_FALL: canvas.drawImage(PathImage::Fall, previewX, previewY, alpha); break;
    case CURSOR_HAZARD: canvas.drawImage(PathImage::FallHazard, previewX, previewY, alpha); break;
    // The turn image sits on Pib's pixel position, not on the target cell; CURSOR_HIDDEN falls to
    // default and draws nothing.
    case CURSOR_ON_PIB: {
        const Point2 heroPos = hero.getPosition();
        canvas.drawImage(PathImage::Turn, heroPos.x + settings.renderOffset.x, heroPos.y + settings.renderOffset.y, alpha);
        break;
    }
    default: break;
    }
}

// Appends and never clears. Both halves share one status, so a parse failure in either drops the
// line. Example: " -1 , 2 " gives {-1, 2}.
void PathCursor::readOffsets(std::istream& in, std::vector<CellOffset>& offsets) {
    static const std::string blanks = " \t\n\r";
    std::string line;
    while (std::getline(in, line)) {
        line = qx::str::trim(line, blanks);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        qx::code::ErrorStatus status;
        const s32 dx = qx::str::parseS32(qx::str::trim(line.substr(0, comma), blanks), &status);
        const s32 dy = qx::str::parseS32(qx::str::trim(line.substr(comma + 1), blanks), &status);
        if (!status.isError())
            offsets.push_back({dx, dy});
    }
}

void PathCursor::loadOffsets() { loadOffsets(utils::getDataRoot()); }

void PathCursor::loadOffsets(const std::string& folder) {
    // No separator is inserted, so folder must end with one.
    readFile(folder + OFFSETS_FILE + ".txt", walkingOffsets);
    readFile(folder + OFFSETS_FILE + "_bubble.txt", flyingOffsets);
}

// Clears both lists and requests their capacity back; cursors then find no target until the next
// load.
void PathCursor::freeOffsets() {
    walkingOffsets.clear();
    walkingOffsets.shrink_to_fit();
    flyingOffsets.clear();
    flyingOffsets.shrink_to_fit();
}

// References to the shared lists, whose contents change on each load or free.
const std::vector<CellOffset>& PathCursor::getWalkingOffsets() { return walkingOffsets; }
const std::vector<CellOffset>& PathCursor::getFlyingOffsets() { return flyingOffsets; }

} // namespace pibwren::game
