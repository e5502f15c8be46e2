/*
 * A menu item button. The item type picks its animation file, and availability and moveInVariant
 * pick the animation each state plays. update slides the item in, plays one-shot animations,
 * settles into idle, or steps the move-out animation backward. The selected, hovered and pressed
 * flags pick a frame of a configured selection sheet drawn behind the item, and a count badge is
 * drawn over it unless the count is UNLIMITED. Everything is offset by barX and barY.
 */
#include "pibwren/sprites/ItemSprite.h"

#include "pibwren/audio/AudioManager.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"

namespace pibwren::sprites {

namespace {

s32 badgeNumber(s32 count) { return count == ItemSprite::UNLIMITED ? 0 : count; }

} // namespace

const char* getItemAnimationName(s32 type) {
    // Both zooka items share the "freezegun" animation file.
    return type == ITEM_BUBZOOKA || type == ITEM_EGGZOOKA ? "freezegun" : progress::getItemName(type);
}

ItemSprite::ItemSprite(s32 type_, s32 count_, s32 moveInVariant_, s32 availability_)
    : countBadge(badgeNumber(count_)), moveInVariant(moveInVariant_), availability(availability_), type(type_),
      count(count_) {
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const char* file = hive->getString(hive->getStringHandle("pib.menu.images.item_selection_state.filename"));
    // With no configured file, the selection sheet is not loaded.
    if (file && *file)
        selectionSheet.load(file, hive->getInteger("pib.menu.images.item_selection_state.width"),
                            hive->getInteger("pib.menu.images.item_selection_state.height"));
    refreshSelectionFrame();
    visible = true;
    loadAnimations();
    setItemState(HIDDEN);
    // Computed after an animation is selected, so frameWidth reads that animation's size; an
    // offset of 4 and a width of 64 give 36.
    counterOffsetX = hive->getInteger("pib.menu.items.counter_offset.x") + frameWidth() / 2;
    counterOffsetY = hive->getInteger("pib.menu.items.counter_offset.y") + frameHeight() / 2;
}

ItemSprite* ItemSprite::create(s32 type, s32 count, s32 moveInVariant, s32 availability) {
    return new ItemSprite(type, count, moveInVariant, availability);
}

void ItemSprite::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    setAnimationSet(cache ? cache->getAnimationSet(utils::getAnimDataPath() + "misc/items/" +
                                                   getItemAnimationName(type) + ".anim")
                          : nullptr);
}

std::string ItemSprite::animationFor(s32 kind) const {
    static constexpr const char* moveIns[] = {"item_movein", "item_unavailable_movein", "item_locked_movein"};
    static constexpr const char* idles[] = {"item_idle", "item_unavailable_idle", "item_locked_idle"};
    // Availability outside the three known values falls back to the first entries; MOVE_IN with
    // variant 2 and availability index 2 gives "item_locked_movein2".
    const size_t a = availability >= AVAILABLE && availability <= LOCKED ? size_t(availability) : 0;
    switch (kind) {
    case HIDDEN: return "item_hidden";
    case MOVE_IN:
    // Move-out plays the move-in animation, which update then steps backward.
    case MOVE_OUT: return moveIns[a] + std::to_string(moveInVariant);
    case IDLE: return idles[a];
    case ACTIVE: return "item_active";
    case NOT_USABLE: return "item_notusable";
    default: return "";
    }
}

void ItemSprite::setItemState(s32 kind) { setAnimation(kind, animationFor(kind), 0, kind == MOVE_OUT); }

bool ItemSprite::update() {
    switch (state) {
    case HIDDEN:
        break;
    case MOVE_IN:
    case ACTIVE:
    case NOT_USABLE:
        // Frame 0 at tick 0 is the state's first update, so that is when the cue plays.
        if (state == NOT_USABLE && frameIndex == 0 && frameTick == 0)
            playCannotUseCue();
        // Until the last frame has had its ticks.
        if (frameIndex < frameCount)
            stepAnimation(false, false);
        else
            setItemState(IDLE);
        break;
    case MOVE_OUT:
        // Until the first frame's ticks are used up.
        if (frameIndex > 0 || frameTick == 0 || frameTick < frameDuration)
            stepAnimationBackward(false, false);
        break;
    case IDLE:
        stepAnimation(false, false);
        break;
    default:
        setItemState(HIDDEN);
        break;
    }
    return false;
}

void ItemSprite::playCannotUseCue() {
    const progress::ProgressStore* store = progress::getProgressStore();
    audio::AudioManager* audioManager = audio::AudioManager::getInstance();
    // The cue plays when there is an audio manager and sound effects are on, or when there is no
    // progress store.
    if (audioManager && (!store || store->sfxOn))
        audioManager->playCue(audio::CUE_CANNOT_USE_ITEM);
}

void ItemSprite::moveIn() {
    // A repeat call does not restart a slide that is already under way.
    if (state == MOVE_IN)
        return;
    // Zeroed first, so undoAnimationMovement works from the bar origin rather than from wherever
    // the last animation left the item.
    x = y = 0;
    visible = true;
    undoAnimationMovement(animationFor(MOVE_IN));
    setItemState(MOVE_IN);
}

void ItemSprite::moveOut() {
    if (state == MOVE_OUT)
        return;
    x = y = 0;
    visible = true;
    setItemState(MOVE_OUT);
}

void ItemSprite::setSelected(bool on) {
    selected = on;
    // Deselecting also drops the pressed flag, so a later reselect does not show the item as
    // pressed.
    if (!on)
        pressed = false;
    refreshSelectionFrame();
}

void ItemSprite::setHovered(bool on) {
    hovered = on;
    refreshSelectionFrame();
}

void ItemSprite::setPressed(bool on) {
    pressed = on;
    refreshSelectionFrame();
}

void ItemSprite::refreshSelectionFrame() {
    const s32 old = selectionFrame;
    // Pressed counts only while selected, and hover beats plain selection: selected and hovered
    // but not pressed gives FRAME_HOVERED.
    selectionFrame = selected && pressed ? FRAME_PRESSED : hovered ? FRAME_HOVERED : selected ? FRAME_SELECTED : FRAME_NONE;
    // FRAME_NONE leaves the sheet's frame as it is; renderAt draws no selection for it.
    if (selectionFrame != old && selectionFrame != FRAME_NONE && selectionFrame < selectionSheet.frameCount &&
        selectionFrame != selectionSheet.currentFrame)
        selectionSheet.setFrame(selectionFrame);
}

void ItemSprite::setCount(s32 n) {
    count = n;
    countBadge.setNumber(badgeNumber(n));
}

void ItemSprite::decrementCount() {
    // Unlimited and empty counts stay unchanged; 1 becomes 0, and 0 stays 0.
    if (count == UNLIMITED || count < 1)
        return;
    setCount(count - 1);
}

void ItemSprite::showUsed() {
    if (availability != AVAILABLE)
        return;
    // While the item is sliding its state is kept, but the use is still counted.
    if (!isMoving())
        setItemState(ACTIVE);
    decrementCount();
}

void ItemSprite::showNotUsable(bool restart) {
    if (availability != AVAILABLE || isMoving())
        return;
    if (!restart && state == NOT_USABLE)
        return;
    setItemState(NOT_USABLE);
}

s32 ItemSprite::frameWidth() const { return animation ? animation->frameWidth : ownSheet.frameWidth; }

s32 ItemSprite::frameHeight() const { return animation ? animation->frameHeight : ownSheet.frameHeight; }

void ItemSprite::renderAt(s32 px, s32 py, s32 alpha) {
    if (state == HIDDEN || !visible)
        return;
    px += barX;
    py += barY;
    const s32 w = frameWidth(), h = frameHeight();
    if (availability == AVAILABLE && selectionFrame != FRAME_NONE && selectionSheet.quad) {
        const s32 a = frameAlpha >= 0 && frameAlpha < alpha ? frameAlpha : alpha;
        // Centred on the item: a 64-pixel item under an 80-pixel sheet frame draws the sheet 8
        // pixels up and to the left.
        selectionSheet.render(a, px + (w - selectionSheet.frameWidth) / 2, py + (h - selectionSheet.frameHeight) / 2);
    }
    Sprite::renderAt(px, py, alpha);
    if (availability == AVAILABLE && count != UNLIMITED)
        countBadge.render(alpha, {px + frameOffsetX + counterOffsetX, py + frameOffsetY + counterOffsetY});
}

bool ItemSprite::containsPoint(s32 px, s32 py) {
    const s32 cx = x + barX, cy = y + barY;
    // The hit area is widened by 10 pixels on each side, 5 above and 4 below; at cx = 100 with a
    // width of 64, px from 90 to 174 hits.
    return cx - 10 <= px && px <= cx + frameWidth() + 10 && cy - 5 <= py && py <= cy + frameHeight() + 4;
}

qx::math::Point2 ItemSprite::getPixelPosition() { return {x + barX, y + barY}; }

qx::math::PointRect ItemSprite::getBounds() {
    const qx::math::Point2 p = getPixelPosition();
    return {p, frameWidth(), frameHeight()};
}

} // namespace pibwren::sprites
