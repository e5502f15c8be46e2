#pragma once
// An on-screen button of the level's HUD, described by a group of
// configuration keys (prefix + ".alignment.horizontal", ".alignment.vertical",
// ".position_offset.x", ".position_offset.y", ".image", ".width", ".height").
// Its image holds frame 0 (normal) and frame 1 (pressed). While visible it
// fades towards its maximum alpha (the game world's HUD alpha) and answers
// the pointer; while hidden it fades out and answers nothing.
//
// update answers, once per frame: 0 nothing, 1 the pointer is over it,
// 2 held (a press that began on it is still down, even dragged off), 3
// clicked (released over it after a press that began on it).
#include <algorithm>
#include <memory>
#include <string>

#include "pibwren/sprites/SpriteSheet.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/input/Button.h"
#include "qx/input/Pointer.h"
#include "qx/math/Vector.h"

namespace pibwren::hud {

class HudButton;
using HudButtonPtr = std::shared_ptr<HudButton>;

class HudButton {
public:
    enum Event : s32 { EVENT_NONE, EVENT_HOVER, EVENT_HELD, EVENT_CLICKED };

    // The button of that key prefix, placed on the current screen; empty when
    // a key is missing, an alignment names no alignment of its axis or the
    // image does not load.
    static HudButtonPtr create(const std::string& prefix);

    HudButton(const qx::math::Point2& offset, qx::engine::glyph::Alignment horizontal,
              qx::engine::glyph::Alignment vertical);

    // Places the button on the current screen.
    void layout();
    // One frame of fading and pointer handling; the event of this frame.
    s32 update(const qx::input::Pointer& pointer, const qx::input::Button& click);
    void render();
    bool containsPointer(const qx::input::Pointer& p) const;

    void setMaxAlpha(f32 a) { maxAlpha = std::clamp(a, 0.0f, 255.0f); }
    void setFadeStep(f32 step) { fadeStep = step; }
    // Full (the maximum alpha) or transparent at once.
    void setAlphaImmediate(bool full) { alpha = full ? maxAlpha : 0.0f; }
    // Shows the pressed frame whatever the pointer does.
    void lockFrame() {
        frameLocked = true;
        lockedFrame = 1;
    }
    void unlockFrame() { frameLocked = false; }
    void hide() { visible = false; }
    void show() { visible = true; }

    qx::engine::glyph::Alignment horizontalAlignment;
    qx::engine::glyph::Alignment verticalAlignment;
    s32 offsetX, offsetY;
    s32 x = 0, y = 0;
    sprites::SpriteSheet sheet;
    bool visible = true;
    f32 alpha = 255.0f;
    f32 maxAlpha = 255.0f;
    f32 fadeStep = 32.0f;
    s32 event = EVENT_NONE;
    bool pressed = false;
    bool frameLocked = false;
    s32 lockedFrame = 0;

private:
    void showFrame(s32 frame);
};

} // namespace pibwren::hud
