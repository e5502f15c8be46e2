#pragma once
// The click-to-move cursor: turns the pointer into a target cell for Pib and
// shows under it what a click would do (walk there, fall there, fall onto a
// hazard, fly there with the number of bubble steps, turn Pib, or nothing).
//
// Pib covers 2 × 2 cells and the pointer rarely sits where his top-left cell
// belongs, so the cursor tries a list of cell offsets around the pointed
// cell, in file order, and takes the first one that Pib can stand on (or fly
// to) and that a path reaches; it keeps its own PathFinder for these trial
// searches. The game world makes one cursor per level, calls `update` once
// per frame with whether Pib is in a bubble, reads `getState` and the target
// when the player clicks, and calls `render`.
//
// The offset lists are read once for the run (`loadOffsets`), from
// "input/path_check_offsets.txt" (walking) and
// "input/path_check_offsets_bubble.txt" (flying): one "dx, dy" per line;
// blank lines, lines starting with '#' and lines that do not parse are
// skipped.
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "pibwren/game/PathFinder.h"
#include "qx/code/Types.h"
#include "qx/math/Vector.h"

namespace pibwren::levels {
struct AttributeLayer;
}
namespace qx::engine::particles {
class WorldObject;
}

namespace pibwren::game {

class PathCanvas;

enum CursorState : s32 {
    CURSOR_TARGET = 0,  // a reachable cell to stand on, or to fly to
    CURSOR_NONE = 1,    // off the screen, blocked or unreachable
    CURSOR_FALL = 2,    // a reachable cell in the air: Pib falls and lands
    CURSOR_HAZARD = 3,  // over a hazard, or a fall that ends on one
    CURSOR_ON_PIB = 4,  // the pointer rests on Pib: a click turns him
    CURSOR_HIDDEN = 5,  // on Pib while he cannot turn, or flying to his own cell
};

struct CellOffset {
    s32 dx = 0;
    s32 dy = 0;
    bool operator==(const CellOffset&) const = default;
};

// What the cursor asks of Pib.
class CursorHero {
public:
    virtual ~CursorHero() = default;
    virtual qx::math::Point2 getPosition() const = 0; // top-left pixel
    virtual s32 getState() const = 0;
    virtual void setIdleCounter(s32 count) = 0;
    // He snaps to the grid when a state is next entered from a walk.
    virtual void setSnapPending() = 0;
    // Enters the state playing that animation directly.
    virtual void playState(s32 state, const char* animation) = 0;
    // Enters the state through his state change (its own animation).
    virtual void setState(s32 state) = 0;
};

// What the cursor asks of the game world.
class CursorWorld {
public:
    virtual ~CursorWorld() = default;
    virtual levels::AttributeLayer& getAttributeLayer() = 0;
    virtual CursorHero& getHero() = 0;
    virtual s32 getWorldState() const = 0; // 2 in play
    // The path finder of the world has a direction at Pib's cell.
    virtual bool isHeroOnPath() const = 0;
    virtual bool isDirectionHeld() const = 0; // left, right, up or down
    virtual bool isPointerOnScreen() const = 0;
    // The pointer rests on the HUD (item bar, buttons): it does not turn Pib.
    virtual bool isPointerOverHud() const { return false; }
    // The pointer in level pixels, truncated.
    virtual qx::math::Point2 getPointerLevelPosition() const = 0;
    // The cell under the pointer moved by offset screen pixels.
    virtual qx::math::Point2 getPointerCell(qx::math::Point2 offset) const = 0;
    // The level's bubble item count (255: no limit; 0 without the item).
    virtual s32 getBubbleCount() const = 0;
    // The game's pointer cursor object, which the cursor particles follow
    // (null: no particles).
    virtual const qx::engine::particles::WorldObject* getPointerObject() const = 0;
};

// The configuration keys below "pib.game.pathfinding."; missing keys read 0.
struct CursorSettings {
    s32 marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0; // Pib's hit box inside 64 × 64
    qx::math::Point2 fingerOffset;          // added to the pointer before it becomes a cell
    qx::math::Point2 previewSize;           // frame size of the preview images (below 1: whole)
    qx::math::Point2 renderOffset;          // added to the preview's position
    qx::math::Point2 stepCountRenderOffset; // added to the badge's position
    s32 fadeStep = 0;                       // alpha lost per update while hidden

    static CursorSettings fromConfig();
};

class PathCursor {
public:
    static constexpr const char* OFFSETS_FILE = "input/path_check_offsets";
    static constexpr const char* TRIGGER_FILE = "fx/particles/effects/cursor.trigger";

    // State 1, visible at alpha 255, the finder on the world's attribute
    // grid; starts the cursor particles following the pointer object.
    explicit PathCursor(CursorWorld& world);
    PathCursor(CursorWorld& world, const CursorSettings& settings);
    virtual ~PathCursor();
    PathCursor(const PathCursor&) = delete;
    PathCursor& operator=(const PathCursor&) = delete;

    // Once per frame; flying while Pib is in a bubble.
    void update(bool flying);
    // Draws the preview of the last update that saw the pointer on the
    // screen: once the pointer has left (the mouse went idle), the preview
    // fades out where it was rather than at a cell of its own.
    void render(PathCanvas& canvas) const;
    // On a change, stores it and restarts the alpha at 255; hiding
    // immediately drops the alpha to 0, else it fades by the fade step.
    void setVisible(bool visible, bool immediate);
    void disableTurn() { turnEnabled = false; }

    s32 getState() const { return state; }
    qx::math::Point2 getTarget() const { return target; }
    s32 getAlpha() const { return alpha; }
    bool isVisible() const { return visible; }
    s32 getStepCount() const { return stepCount; }
    const CursorSettings& getSettings() const { return settings; }

    // Reads both lists below folder (the data root by default). A missing
    // file leaves its list as it was.
    static void loadOffsets();
    static void loadOffsets(const std::string& folder);
    static void freeOffsets();
    static const std::vector<CellOffset>& getWalkingOffsets();
    static const std::vector<CellOffset>& getFlyingOffsets();
    // Appends the offsets of one file's lines.
    static void readOffsets(std::istream& in, std::vector<CellOffset>& offsets);

private:
    void updateWalking();
    void updateFlying();
    // 1 blocked, 0 a place to stand, 3 over a hazard, 2 in the air and
    // reachable (1 when not).
    s32 checkCell(qx::math::Point2 cell);
    bool isFlyingCellFree(qx::math::Point2 cell) const;
    void turnHero(CursorHero& hero);
    // The window value (masked) of cell (x + dx, y + dy); -1 outside.
    s32 cellAt(s32 x, s32 y, u8 mask) const;

    CursorWorld* world;
    std::unique_ptr<PathFinder> finder;
    CursorSettings settings;
    s32 state = CURSOR_NONE;
    qx::math::Point2 target{-1, -1};
    s32 stepCount = 0; // the badge's number
    bool visible = true;
    s32 alpha = 255;
    qx::math::Point2 heroCell;
    qx::math::Point2 walkingHeroCell{-1, -1}; // heroCell at the last walking update
    bool turnEnabled = true;
    // What render draws: state, target and pointer cell of the last update
    // with the pointer on the screen (none yet: nothing to draw).
    bool shown = false;
    s32 shownState = CURSOR_NONE;
    qx::math::Point2 shownTarget{-1, -1};
    qx::math::Point2 shownGridCell;
};

} // namespace pibwren::game
