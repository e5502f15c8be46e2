/*
 * Builds a HUD button from configuration, places it on the screen and runs its per-frame fading
 * and press tracking. create reads and checks the keys, loads the frames, then calls layout, which
 * turns alignment plus offset into the screen position used by containsPointer and render. update
 * runs once per frame: it moves alpha, follows a press from start to release and picks the frame
 * shown.
 */
#include "pibwren/hud/HudButton.h"

#include "pibwren/utils/Config.h"
#include "qx/engine/renderer/Renderer.h"

namespace pibwren::hud {

using qx::engine::glyph::Alignment;

HudButtonPtr HudButton::create(const std::string& prefix) {
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const qx::cfg::StringHandle horizontalKey = hive->getStringHandle(prefix + ".alignment.horizontal");
    const qx::cfg::StringHandle verticalKey = hive->getStringHandle(prefix + ".alignment.vertical");
    const qx::cfg::IntegerHandle offsetXKey = hive->getIntegerHandle(prefix + ".position_offset.x");
    const qx::cfg::IntegerHandle offsetYKey = hive->getIntegerHandle(prefix + ".position_offset.y");
    const qx::cfg::StringHandle imageKey = hive->getStringHandle(prefix + ".image");
    const qx::cfg::IntegerHandle widthKey = hive->getIntegerHandle(prefix + ".width");
    const qx::cfg::IntegerHandle heightKey = hive->getIntegerHandle(prefix + ".height");
    // A negative handle marks a missing key; any single one means no button.
    for (s32 handle : {horizontalKey, verticalKey, offsetXKey, offsetYKey, imageKey, widthKey, heightKey})
        if (handle < 0)
            return nullptr;
    const Alignment h = qx::engine::glyph::getAlignmentFromName(hive->getString(horizontalKey));
    const Alignment v = qx::engine::glyph::getAlignmentFromName(hive->getString(verticalKey));
    if (!qx::engine::glyph::isHorizontalAlignment(h) || !qx::engine::glyph::isVerticalAlignment(v))
        return nullptr;
    auto button = std::make_shared<HudButton>(
        qx::math::Point2(hive->getInteger(offsetXKey), hive->getInteger(offsetYKey)), h, v);
    if (!button->sheet.load(hive->getString(imageKey), hive->getInteger(widthKey), hive->getInteger(heightKey)))
        return nullptr;
    button->layout();
    return button;
}

HudButton::HudButton(const qx::math::Point2& offset, Alignment horizontal, Alignment vertical)
    : horizontalAlignment(horizontal), verticalAlignment(vertical), offsetX(offset.x), offsetY(offset.y) {}

void HudButton::layout() {
    auto* renderer = qx::engine::renderer::Renderer::getInstance();
    const s32 screenW = renderer ? renderer->getScreenWidth() : 0;
    const s32 screenH = renderer ? renderer->getScreenHeight() : 0;
    const s32 w = sheet.frameWidth, h = sheet.frameHeight;
    switch (horizontalAlignment) {
    case qx::engine::glyph::ALIGN_LEFT: x = 0; break;
    // For example, with an 800-pixel screen and a 64-pixel frame, right alignment gives 736 and
    // any alignment other than left or right centres at 368. The offset is added afterwards.
    // Without a renderer the screen counts as 0 x 0.
    case qx::engine::glyph::ALIGN_RIGHT: x = screenW - w; break;
    default: x = (screenW - w) / 2; break;
    }
    switch (verticalAlignment) {
    case qx::engine::glyph::ALIGN_TOP: y = 0; break;
    case qx::engine::glyph::ALIGN_BOTTOM: y = screenH - h; break;
    default: y = (screenH - h) / 2; break;
    }
    x += offsetX;
    y += offsetY;
}

bool HudButton::containsPointer(const qx::input::Pointer& p) const {
    // The hit area is half-open: with x = 726 and width 64, pointer x 726 hits and 790 misses.
    return p.inside && x <= p.x && p.x < x + sheet.frameWidth && y <= p.y && p.y < y + sheet.frameHeight;
}

void HudButton::showFrame(s32 frame) {
    // Out-of-range frames are ignored, and the current frame is not set again.
    if (frame < sheet.frameCount && sheet.currentFrame != frame)
        sheet.setFrame(frame);
}

s32 HudButton::update(const qx::input::Pointer& pointer, const qx::input::Button& click) {
    // For example, with step 32 and maximum 200, a shown button goes 0, 32, ..., 192, 200 over
    // seven frames.
    alpha += visible ? fadeStep : -fadeStep;
    alpha = std::clamp(alpha, 0.0f, maxAlpha);
    event = EVENT_NONE;
    if (visible) {
        const bool over = containsPointer(pointer);
        if (over && !pressed)
            event = EVENT_HOVER;
        // A press counts only when it begins over the button; dragging while the button is held
        // down switches between the pressed and normal frames.
        if (click.pressed) {
            if (over) {
                pressed = true;
                if (sheet.frameCount > 1)
                    showFrame(1);
            }
        } else if (click.down) {
            if (pressed)
                showFrame(over ? 1 : 0);
        } else {
            if (sheet.frameCount > 0)
                showFrame(0);
            // pressed is cleared after this test, so a click is not turned into held below, and
            // held outranks hover.
            if (pressed && click.released && over)
                event = EVENT_CLICKED;
            pressed = false;
        }
        if (pressed)
            event = EVENT_HELD;
    } else {
        if (sheet.frameCount > 0)
            showFrame(0);
        // Hiding drops a press in progress, so it cannot end in a click.
        pressed = false;
    }
    // Applied last, so a locked frame overrides whatever the press logic chose.
    if (frameLocked && lockedFrame >= 0 && lockedFrame < sheet.frameCount)
        showFrame(lockedFrame);
    return event;
}

void HudButton::render() {
    // Truncated, so an alpha below 1 draws nothing.
    const s32 a = s32(alpha);
    if (a > 0)
        sheet.render(a, x, y);
}

} // namespace pibwren::hud
