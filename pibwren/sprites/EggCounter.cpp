/*
 * A HUD sprite anchored to the screen rather than to the level. reset loads the set, shows the
 * counter at once and calls layout, which turns the alignment and offset settings into screenX and
 * screenY. update steps the current phase's animation, moves fade-in on to shown and fade-out on
 * to hidden, and keeps the badge at the world's egg count. renderAt draws the sprite and then the
 * badge at a fixed offset from it.
 */
#include "pibwren/sprites/EggCounter.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/engine/renderer/Renderer.h"

namespace pibwren::sprites {

namespace {

const char* phaseAnimation(s32 phase) {
    switch (phase) {
    case EggCounter::PHASE_FADE_IN: return "eggcounter_fadein";
    case EggCounter::PHASE_SHOWN: return "eggcounter_idle";
    case EggCounter::PHASE_FADE_OUT: return "eggcounter_fadeout";
    // Hidden and unknown phases have no animation, and setPhase selects none for them.
    default: return "";
    }
}

} // namespace

EggCounter::EggCounter(game::GameWorld* world_) : world(world_), badge(0) {
    // The badge offset is read only once, here; layout reads the position settings again on each
    // call.
    const qx::math::Point2 offset = utils::getConfigPoint("pib.hud.eggcounter.badge_offset");
    badgeOffsetX = offset.x;
    badgeOffsetY = offset.y;
}

void EggCounter::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    setAnimationSet(cache ? cache->getAnimationSet(utils::getAnimDataPath() + "misc/eggcounter.anim") : nullptr);
}

void EggCounter::reset() {
    loadAnimations();
    x = 0;
    y = 0;
    visible = true;
    setSpriteSheet(nullptr);
    badge.setNumber(world->eggsLeft);
    setPhase(PHASE_SHOWN);
    if (ownSheet.quad)
        ownSheet.setAlpha(255);
    layout();
}

void EggCounter::setPhase(s32 p) {
    x = 0;
    y = 0;
    visible = true;
    frameIndex = 0;
    frameTick = 0;
    frameDuration = 0;
    // Asking to fade in while shown keeps the shown phase, but its position and frame are still
    // reset.
    if (!(p == PHASE_FADE_IN && phase == PHASE_SHOWN))
        phase = p;
    if (phase == PHASE_FADE_IN)
        undoAnimationMovement(phaseAnimation(PHASE_FADE_IN));
    if (phase >= PHASE_FADE_IN && phase <= PHASE_FADE_OUT)
        selectAnimation(phaseAnimation(phase), false);
    applyCurrentFrame();
}

void EggCounter::layout() {
    auto* renderer = qx::engine::renderer::Renderer::getInstance();
    // With no renderer the screen counts as 0 x 0, so centring gives a negative position.
    const s32 screenW = renderer ? renderer->getScreenWidth() : 0;
    const s32 screenH = renderer ? renderer->getScreenHeight() : 0;
    const SpriteSheet& sheet = drawingSheet();
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    using qx::engine::glyph::getAlignmentFromName;
    switch (getAlignmentFromName(hive->getString(hive->getStringHandle("pib.hud.eggcounter.alignment.horizontal")))) {
    // For example, an 800-pixel screen and a 200-pixel frame centre the counter at 300.
    case qx::engine::glyph::ALIGN_CENTER: screenX = (screenW - sheet.frameWidth) / 2; break;
    case qx::engine::glyph::ALIGN_LEFT: screenX = 0; break;
    case qx::engine::glyph::ALIGN_RIGHT: screenX = screenW - sheet.frameWidth; break;
    // An unrecognised alignment keeps the previous screenX before the offset is added.
    default: break;
    }
    switch (getAlignmentFromName(hive->getString(hive->getStringHandle("pib.hud.eggcounter.alignment.vertical")))) {
    case qx::engine::glyph::ALIGN_CENTER: screenY = (screenH - sheet.frameHeight) / 2; break;
    case qx::engine::glyph::ALIGN_TOP: screenY = 0; break;
    case qx::engine::glyph::ALIGN_BOTTOM: screenY = screenH - sheet.frameHeight; break;
    default: break;
    }
    const qx::math::Point2 offset = utils::getConfigPoint("pib.hud.eggcounter.position_offset");
    screenX += offset.x;
    screenY += offset.y;
}

bool EggCounter::update() {
    if (world->eggsLeft != badge.getNumber())
        badge.setNumber(world->eggsLeft);
    const bool runs = frameIndex < frameCount;
    switch (phase) {
    case PHASE_FADE_IN:
        if (runs)
            stepAnimation(false, false);
        else
            setPhase(PHASE_SHOWN);
        break;
    case PHASE_SHOWN:
        if (runs)
            stepAnimation(false, false);
        break;
    case PHASE_FADE_OUT:
        if (runs)
            stepAnimation(false, false);
        else
            setPhase(PHASE_HIDDEN);
        break;
    case PHASE_HIDDEN:
        x = 0;
        y = 0;
        visible = true;
        break;
    default:
        break;
    }
    return false;
}

void EggCounter::renderAt(s32 px, s32 py, s32 alpha) {
    if (phase == PHASE_HIDDEN)
        return;
    // Sprite coordinates are relative to the configured screen position, minus the viewer
    // position.
    const s32 dx = x + screenX - px, dy = y + screenY - py;
    Sprite::renderAt(dx, dy, alpha);
    // The badge fades with the sprite: a frame alpha cap of 128 under an alpha of 255 gives 128,
    // and no cap (-1) gives 255.
    const s32 badgeAlpha = frameAlpha >= 0 && frameAlpha < alpha ? frameAlpha : alpha;
    badge.render(s32(u8(badgeAlpha)), qx::math::Point2(dx + badgeOffsetX, dy + badgeOffsetY));
}

// Drawn with no camera offset, since the counter is a screen element.
void EggCounter::render(s32 alpha) { renderAt(0, 0, alpha); }

} // namespace pibwren::sprites
