#pragma once
// One icon of the level's item bar: an item kind with its uses left (255 is
// unlimited), whether the level hands it out, its place in the bar and the
// selection flags the item rules set. The icon animates through a small
// state machine (hidden, moving in, moving out, idle, active, not usable),
// draws a selection frame behind itself and a count badge over itself.
//
// Level set-up makes the icons with create, the game world lays the bar out
// (barX, barY) and moves the icons in when play begins; the item rules call
// setSelected/setHovered/setPressed and the feedback animations.
#include <string>

#include "pibwren/hud/NumberBadge.h"
#include "pibwren/sprites/Sprite.h"
#include "qx/math/Rect.h"

namespace pibwren::sprites {

// Item kinds (also the keys of the unlock settings).
enum ItemType : s32 {
    ITEM_LOOK = 0,
    ITEM_BUBBLE = 1,
    ITEM_CRATE_CREATOR = 2,
    ITEM_BRICK_SWITCH = 3,
    ITEM_BRIDGE_BUILDER = 4,
    ITEM_TELEPORT = 5,
    ITEM_BUBZOOKA = 6,
    ITEM_EGGZOOKA = 7,
    ITEM_GHOST_TRAP = 8,
    ITEM_SUCKER = 9,
    ITEM_SHOWER_CURTAIN = 10,
    ITEM_TYPE_COUNT = 11,
};

// The animation file name of an item kind: its key in the unlock settings
// (progress::getItemName), except that the freeze guns share "freezegun".
const char* getItemAnimationName(s32 type);

class ItemSprite : public Sprite {
public:
    static constexpr s32 UNLIMITED = 255;
    // Availability.
    enum : s32 { AVAILABLE = 0, UNAVAILABLE = 1, LOCKED = 2 };
    // Animation state kinds.
    enum : s32 { HIDDEN = 0, MOVE_IN = 1, MOVE_OUT = 2, IDLE = 3, ACTIVE = 4, NOT_USABLE = 5 };
    // Selection frames.
    enum : s32 { FRAME_SELECTED = 0, FRAME_HOVERED = 1, FRAME_PRESSED = 2, FRAME_NONE = 3 };

    ItemSprite(s32 type, s32 count, s32 moveInVariant, s32 availability);
    static ItemSprite* create(s32 type, s32 count, s32 moveInVariant, s32 availability);

    // ---- Sprite
    bool update() override;
    void renderAt(s32 px, s32 py, s32 alpha) override;
    void loadAnimations() override;
    // The icon's hit box: its frame grown by 10 pixels left and right, 5 above and 4 below.
    bool containsPoint(s32 px, s32 py) override;
    // The icon's screen position: the bar position plus the animation offset.
    qx::math::Point2 getPixelPosition() override;
    // Drawn position and frame size.
    virtual qx::math::PointRect getBounds();

    // Plays the kind's animation; moving in and out use the variant, moving out runs backwards from the end.
    void setItemState(s32 kind);
    void moveIn();
    void moveOut();
    bool isMoving() const { return state == MOVE_IN || state == MOVE_OUT; }
    bool isUsable() const { return availability == AVAILABLE; }
    // Clearing the selection also clears pressed.
    void setSelected(bool on);
    void setHovered(bool on);
    void setPressed(bool on);
    void refreshSelectionFrame();
    // The badge shows 0 for an unlimited count.
    void setCount(s32 n);
    // Nothing for an unlimited count or one below 1.
    void decrementCount();

    // Feedback of the item rules: the item was used (active animation, one use less).
    void showUsed();
    // The item cannot be used here (not-usable animation); restart false keeps a running one.
    void showNotUsable(bool restart = true);

    s32 frameWidth() const;
    s32 frameHeight() const;

    s32 barX = 0, barY = 0;
    hud::NumberBadge countBadge;
    s32 moveInVariant;
    s32 availability;
    s32 type;
    s32 count;
    s32 counterOffsetX = 0, counterOffsetY = 0;
    bool selected = false, hovered = false, pressed = false;
    s32 selectionFrame = FRAME_NONE;
    SpriteSheet selectionSheet;

private:
    std::string animationFor(s32 kind) const;
    // "cannot-use-item", while sound effects are on.
    void playCannotUseCue();
};

} // namespace pibwren::sprites
