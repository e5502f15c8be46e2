// The game world's camera states (egg cam, return to Pib, start zoom, the
// overview), player scrolling and the drawing of a frame.
#include <algorithm>
#include <cmath>

#include "pibwren/game/GameWorld.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/utils/Config.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/math/MathUtils.h"

namespace pibwren::game {

namespace {

// Egg-cam legs.
enum Leg : s32 { LEG_RIGHT = 1, LEG_LEFT = 2, LEG_UP = 4, LEG_DOWN = 8 };

// Tolerance shared by isNearlyEqual and by prepareZoom, where a spare pan range smaller than it
// counts as none.
constexpr f32 SETTLE_TOLERANCE = 0.2f;

// Moves value towards end by step without passing it.
f32 approach(f32 value, f32 end, f32 step) {
    // Clamps the step at end from either side: with value 10, end 12 and step 5 the result is
    // min(15, 12) = 12, and once value equals end it stays there.
    return value < end ? std::min(value + step, end) : std::max(value - step, end);
}

} // namespace

// The test is strict: a gap of 0.19 counts as equal, a gap of 0.2 does not.
bool GameWorld::isNearlyEqual(f32 a, f32 b) { return std::fabs(a - b) < SETTLE_TOLERANCE; }

// Scrolls by stick, by the modifier plus direction keys, or by pointer drag. The stick wins over
// the keys through the else-if. Every path that moves the target resets scrollReturnTimer to its
// full timeout and clamps the target to the level.
void GameWorld::updateCameraScroll() {
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // Any stick deflection takes the stick path. Movement scales with each component, and y is
    // subtracted, so a positive stick y lowers cameraTarget.y.
    const f32 stickLength = std::sqrt(input.scroll.x * input.scroll.x + input.scroll.y * input.scroll.y);
    if (stickLength > 0.0f) {
        scrollReturnTimer = scrollReturnTimeout;
        const f32 speed = hive->getReal(scrollStickSpeedHandle);
        cameraTarget.x += speed * input.scroll.x;
        cameraTarget.y -= speed * input.scroll.y;
        clampCameraTarget();
    } else if (input.scrollModifier.down) {
        // Keys only scroll while the modifier is held and the stick is idle.
        scrollReturnTimer = scrollReturnTimeout;
        const f32 speed = hive->getReal(scrollDirSpeedHandle);
        if (input.scrollLeft.down)
            cameraTarget.x -= speed;
        if (input.scrollRight.down)
            cameraTarget.x += speed;
        if (input.scrollUp.down)
            cameraTarget.y -= speed;
        if (input.scrollDown.down)
            cameraTarget.y += speed;
        clampCameraTarget();
    }

    // Static, so this offset survives between calls and is shared by every GameWorld. A drag press
    // resets it to the pointer position.
    static qx::math::Point2 edgeOffset{0, 0};
    const qx::input::Pointer& pointer = input.pointer;
    const f32 sign = input.invertScroll ? -1.0f : 1.0f;
    // d is how far the pointer has moved since the drag began, reversed so the view follows the
    // hand. For example, start x 100 and pointer x 70 give d.x = 30, and the camera moves 30 px
    // right; invertScroll flips both signs.
    qx::math::Vector2 d(sign * f32(dragStartPointer.x - pointer.x), sign * f32(dragStartPointer.y - pointer.y));
    // With the pointer outside, each held scroll key shifts edgeOffset by 4 px per frame unless
    // the camera is already at that limit. d then measures dragStartPointer against edgeOffset, so
    // five frames of scrollRight add 20 to d.x. This path ignores invertScroll.
    if (!pointer.inside) {
        if (input.scrollLeft.down && cameraTarget.x > 0.0f)
            edgeOffset.x += 4;
        if (input.scrollRight.down && cameraTarget.x < f32(levelWidthPx - screenWidth()))
            edgeOffset.x -= 4;
        if (input.scrollUp.down && cameraTarget.y > 0.0f)
            edgeOffset.y += 4;
        if (input.scrollDown.down && cameraTarget.y < f32(levelHeightPx - screenHeight()))
            edgeOffset.y -= 4;
        d = qx::math::Vector2(f32(dragStartPointer.x - edgeOffset.x), f32(dragStartPointer.y - edgeOffset.y));
    }
    // On the press frame d is zeroed, so the drag.down block below leaves the target where it
    // already is.
    if (input.drag.pressed) {
        dragStartCamera = qx::math::Vector3(cameraTarget.x, cameraTarget.y, 0.0f);
        edgeOffset = qx::math::Point2(pointer.x, pointer.y);
        dragStartPointer = qx::math::Point2(pointer.x, pointer.y);
        d = qx::math::Vector2(0.0f, 0.0f);
    } else if (input.drag.released) {
        // On release the last offset is applied once more from the stored anchors.
        cameraTarget = qx::math::Vector2(dragStartCamera.x + d.x, dragStartCamera.y + d.y);
        scrollReturnTimer = scrollReturnTimeout;
        clampCameraTarget();
    }
    if (input.drag.down) {
        // The target is always rebuilt from the anchors rather than stepped by a delta, so
        // clamping never accumulates error.
        const qx::math::Vector2 wanted(dragStartCamera.x + d.x, dragStartCamera.y + d.y);
        cameraTarget = wanted;
        scrollReturnTimer = scrollReturnTimeout;
        clampCameraTarget();
        // Re-anchor at a limit so that reversing the drag moves the view at once.
        if (cameraTarget.x != wanted.x) {
            dragStartPointer.x = pointer.x;
            dragStartCamera.x = cameraTarget.x;
        }
        if (cameraTarget.y != wanted.y) {
            dragStartPointer.y = pointer.y;
            dragStartCamera.y = cameraTarget.y;
        }
    }
    if (!pointerOnPlayfield && input.drag.down)
        scrollReturnTimer = scrollReturnTimeout;
}

// Returns true only on the frame beginPlay runs. Until the ready panel is dismissed the camera
// tours the level edges. After dismissal the tour stops and readyAlpha fades to 0, and then play
// begins.
bool GameWorld::updateEggCam() {
    const s32 fade = getFadeSpeed();
    if (darkness > 0)
        darkness = std::max(darkness - fade, 0);
    // Fades in towards 255 until dismissed, then out towards 0. With a fade of 16, dismissal at
    // 255 gives 239 on the next frame. The flag is set after this line, so fading starts one frame
    // later.
    readyAlpha = std::clamp(readyDismissed ? readyAlpha - fade : readyAlpha + fade, 0, 255);
    if (input.menuAction.pressed || input.click.pressed || input.menuOpen.pressed)
        readyDismissed = true;
    if (readyDismissed && readyAlpha == 0) {
        beginPlay();
        return true;
    }
    // Monsters keep updating during the tour and the fade-out, but not on the frame play begins.
    monsters.update();
    if (readyDismissed)
        return false;

    const f32 speed = f32(gameScrollSpeed);
    const f32 endX = f32(levelWidthPx - screenWidth());
    const f32 endY = f32(levelHeightPx - screenHeight());
    // An axis on which the level overhangs the screen by no more than readyNoScrollSize cells is
    // treated as fixed and never scrolls on the tour.
    const s32 noScroll = readyNoScrollSize * CELL;
    const bool fixedX = levelWidthPx - screenWidth() <= noScroll;
    const bool fixedY = levelHeightPx - screenHeight() <= noScroll;
    // On a fixed axis the leg ends at once. Otherwise the value moves by speed each frame, and the
    // leg ends when the value is within tolerance of end and the matching settled check passes.
    // Legs run right, down, left, up and repeat.
    auto runLeg = [&](f32& value, f32 end, bool fixed, bool settled, s32 next) {
        if (!fixed)
            value = approach(value, end, speed);
        if (fixed || (isNearlyEqual(value, end) && settled))
            eggCamPhase = next;
    };
    switch (eggCamPhase) {
    case LEG_RIGHT:
        runLeg(cameraTarget.x, endX, fixedX, isCameraSettledX(), LEG_DOWN);
        break;
    case LEG_DOWN:
        runLeg(cameraTarget.y, endY, fixedY, isCameraSettledY(), LEG_LEFT);
        break;
    case LEG_LEFT:
        runLeg(cameraTarget.x, 0.0f, fixedX, isCameraSettledX(), LEG_UP);
        break;
    case LEG_UP:
        runLeg(cameraTarget.y, 0.0f, fixedY, isCameraSettledY(), LEG_RIGHT);
        break;
    // Any other phase value starts the tour at LEG_RIGHT without moving the camera on this frame.
    default:
        eggCamPhase = LEG_RIGHT;
        break;
    }
    return false;
}

// Each axis snaps to heroCameraPos only when it is off by at least the tolerance. Play resumes
// only once isCameraSettled reports true.
void GameWorld::updateReturnToPib() {
    if (!isNearlyEqual(cameraTarget.x, heroCameraPos.x))
        cameraTarget.x = heroCameraPos.x;
    if (!isNearlyEqual(cameraTarget.y, heroCameraPos.y))
        cameraTarget.y = heroCameraPos.y;
    if (isCameraSettled())
        setState(STATE_PLAY);
}

// Counts zoomProgress down by zoomStep each frame. For example, a step of 0.02 takes 50 frames
// from 1 to 0. On reaching 0 it clears the pan and moves on: cut scenes go straight to play, other
// levels to the egg cam.
void GameWorld::updateStartZoom() {
    zoomProgress -= zoomStep;
    if (zoomProgress > 0.0f)
        return;
    zoomProgress = 0.0f;
    zoomPan = qx::math::Vector3(0.0f, 0.0f, 0.0f);
    // One fade step here makes the ready panel start appearing as the zoom ends.
    if (readyAlpha < 255)
        readyAlpha = std::clamp(readyAlpha + getFadeSpeed(), 0, 255);
    // hudAlphaStep depends on the current hudAlpha, so the timing is recomputed now that the zoom
    // is finished.
    setZoomTiming();
    if (isCutScene())
        setState(STATE_PLAY);
    else
        setState(STATE_EGG_CAM);
}

// Works out the overview: the camera distance that shows visibleHeight of the level, and which
// axis may pan and by how much. zoomFit 0 means no panning, 1 pans along x and 2 pans along y. The
// pan range is symmetric about zero.
void GameWorld::prepareZoom() {
    qx::engine::scene::CameraPtr camera = host.getCamera();
    normalCameraDistance = camera ? camera->getPixelPerfectDistance() : 0.0f;
    const f32 lw = f32(levelWidthPx), lh = f32(levelHeightPx);
    const f32 sw = f32(screenWidth()), sh = f32(screenHeight());
    f32 visibleHeight = lh, spare = 0.0f;
    if (lw <= sw || lh <= sh) {
        // Shorter or narrower than the screen: the overview shows the whole
        // level, so never less of it than play does, with nothing to pan.
        zoomFit = 0;
        // For example, a 1000×2000 level on a 1280×720 screen gives max(2000, 720·1000/1280 =
        // 562.5) = 2000.
        visibleHeight = sw > 0.0f ? std::max(lh, sh * lw / sw) : lh;
    } else if (sw / lw > sh / lh) {
        // Larger both ways: the view fills with the level and pans along the rest.
        zoomFit = 2;
        // For example, a 2560×3000 level on a 1280×720 screen gives 0.5 > 0.24, a visible height
        // of 1440 and a spare of 1560, so the pan range is ±780.
        visibleHeight = sh * lw / sw;
        spare = lh - visibleHeight;
    } else {
        zoomFit = 1;
        visibleHeight = lh;
        // For example, a 4000×1000 level on a 1280×720 screen gives a visible height of 1000 and a
        // spare of 4000 − 1777.8 ≈ 2222, so the pan range is about ±1111. A zero screen height
        // leaves nothing to pan.
        spare = sh > 0.0f ? lw - sw * lh / sh : 0.0f;
    }
    spare = std::max(spare, 0.0f);
    if (std::fabs(spare) < SETTLE_TOLERANCE)
        zoomFit = 0;
    zoomPanMin = -spare / 2.0f;
    zoomPanMax = spare / 2.0f;
    zoomCentre = qx::math::Vector2(lw / 2.0f, -lh / 2.0f);
    // With no camera, both this distance and normalCameraDistance are 0.
    zoomOutDistance = camera ? camera->getDistanceForVisibleHeight(visibleHeight) : 0.0f;
    zoomPan = qx::math::Vector3(0.0f, 0.0f, 0.0f);
    // The overview is only offered when the level exceeds the screen by more than one cell on
    // either axis.
    zoomAllowed = isZoomUseful();
    // These are set before setZoomTiming because the HUD fade step is derived from their
    // difference.
    hudAlpha = 255.0f;
    hudAlphaZoomed = 100.0f;
    setZoomTiming();
}

bool GameWorld::isZoomUseful() const {
    return levelWidthPx > screenWidth() + CELL || levelHeightPx > screenHeight() + CELL;
}

void GameWorld::setZoomTiming() {
    // zoom_duration is read in seconds and truncated to 60 fps frames. For example, 0.5 s gives 30
    // frames, a zoomStep of 1/30 and an HUD step of (255 − 100)/30 ≈ 5.17. Any duration under one
    // frame gives 0 frames.
    const s32 frames = s32(utils::getConfigHive()->getReal("pib.game.zoom_duration") * 60.0f);
    // A zoom of no duration jumps to its end in one frame.
    const f32 divisor = frames > 0 ? f32(frames) : 1.0f;
    zoomStep = 1.0f / divisor;
    // Uses the current hudAlpha, so a call made part-way through a fade yields a smaller step.
    hudAlphaStep = (hudAlpha - hudAlphaZoomed) / divisor;
    for (hud::HudButton* button : hudButtons())
        if (button)
            button->setFadeStep(hudAlphaStep);
}

// Raises zoomProgress until it is capped at 1. At that point state is assigned directly, not
// through setState. The HUD fades by hudAlphaStep each frame, but never below hudAlphaZoomed.
// Pressing zoom reverses from the current progress.
void GameWorld::updateZoomOut() {
    if (pathCursor)
        pathCursor->update(hero->isInBubble());
    zoomProgress += zoomStep;
    if (zoomProgress > 1.0f) {
        zoomProgress = 1.0f;
        state = STATE_ZOOMED_OUT;
    }
    hudAlpha = std::max(hudAlpha - hudAlphaStep, hudAlphaZoomed);
    if (input.zoom.pressed)
        state = STATE_ZOOM_IN;
    if (input.menuOpen.pressed && inGameMenus)
        pause(STATE_ZOOM_OUT, false);
    touchFrames = doubleTouchFrameCount;
}

// Zoom and menu presses are handled first and end the frame. After those, a short tap zooms back
// in centred on the tapped point, and a drag pans along the free axis.
void GameWorld::updateZoomedOut() {
    if (input.zoom.pressed) {
        scrollReturnTimer = scrollReturnTimeout;
        state = STATE_ZOOM_IN;
        return;
    }
    if (input.menuOpen.pressed) {
        pause(STATE_ZOOMED_OUT, false);
        return;
    }
    updatePathCursor();
    // Static, so it is shared between instances and kept between calls.
    static qx::math::Point2 tapStart{0, 0};
    const qx::input::Pointer& pointer = input.pointer;
    if (input.click.pressed) {
        touchFrames = 0;
        tapStart = qx::math::Point2(pointer.x, pointer.y);
    } else if (input.click.down) {
        ++touchFrames;
    } else if (input.click.released && touchFrames <= doubleTouchFrameCount) {
        const f32 dx = f32(pointer.x - tapStart.x), dy = f32(pointer.y - tapStart.y);
        const s32 distance = s32(qx::math::fastSqrt(dx * dx + dy * dy));
        if (distance <= tapGraceDistance) {
            const qx::math::Vector3 p = screenToLevel(pointer.x, pointer.y);
            const f32 sw = f32(screenWidth()), sh = f32(screenHeight());
            // The level point is offset by half of the screen less 64 px and clamped to the
            // scrollable range. The max with 0 pins levels narrower than the screen at 0. For
            // example, sw 1280 and p.x 2000 give 1392.
            cameraTarget.x = std::clamp(p.x - (sw - 64.0f) / 2.0f, 0.0f, std::max(f32(levelWidthPx) - sw, 0.0f));
            cameraTarget.y = std::clamp(p.y - (sh - 64.0f) / 2.0f, 0.0f, std::max(f32(levelHeightPx) - sh, 0.0f));
            cameraPos = cameraTarget;
            scrollReturnTimer = scrollReturnTimeout;
            clampCameraTarget();
            state = STATE_ZOOM_IN;
            return;
        }
    }

    // Drag offsets are scaled by 1.5. x grows as the pointer moves left and y grows as it moves
    // down, so a 20 px drag gives 30. The y sign is opposite to the one in updateCameraScroll.
    qx::math::Vector2 d(f32(dragStartPointer.x - pointer.x) * 1.5f, f32(pointer.y - dragStartPointer.y) * 1.5f);
    if (input.drag.pressed) {
        dragStartCamera = zoomPan;
        dragStartPointer = qx::math::Point2(pointer.x, pointer.y);
        d = qx::math::Vector2(0.0f, 0.0f);
    } else if (input.drag.released) {
        // Only the free axis takes the offset. With zoomFit 0 the pan is left untouched.
        if (zoomFit == 1)
            zoomPan = dragStartCamera + qx::math::Vector3(d.x, 0.0f, 0.0f);
        else if (zoomFit == 2)
            zoomPan = dragStartCamera + qx::math::Vector3(0.0f, d.y, 0.0f);
    }
    if (zoomFit == 0)
        return;
    // pan refers straight into the free component of zoomPan.
    f32& pan = zoomFit == 1 ? zoomPan.x : zoomPan.y;
    if (input.drag.down)
        pan = (zoomFit == 1 ? dragStartCamera.x + d.x : dragStartCamera.y + d.y);
    // Out of range, the pan is clamped and the drag re-anchored, so reversing moves the view at
    // once. For example, 800 against a maximum of 780 becomes 780.
    if (pan < zoomPanMin || pan > zoomPanMax) {
        pan = std::clamp(pan, zoomPanMin, zoomPanMax);
        dragStartCamera = zoomPan;
        dragStartPointer = qx::math::Point2(pointer.x, pointer.y);
    }
}

// Lowers zoomProgress to 0 while the HUD fades back up to 255. At the end it clears the pan and
// turns sprite filtering off, then goes to the end fade when leaving and to play otherwise. While
// leaving, input is ignored.
void GameWorld::updateZoomIn() {
    if (pathCursor)
        pathCursor->update(hero->isInBubble());
    zoomProgress -= zoomStep;
    if (zoomProgress <= 0.0f) {
        zoomProgress = 0.0f;
        zoomPan = qx::math::Vector3(0.0f, 0.0f, 0.0f);
        setSpriteFiltering(false);
        setState(leaving ? STATE_END_FADE : STATE_PLAY);
    }
    hudAlpha = std::min(hudAlpha + hudAlphaStep, 255.0f);
    if (leaving)
        return;
    if (input.zoom.pressed)
        setState(STATE_ZOOM_OUT);
    else if (input.menuOpen.pressed && inGameMenus)
        pause(STATE_ZOOM_IN, false);
}

// Direction input cancels any path before the cursor updates. A dead or completing hero cancels it
// again after the target has animated.
void GameWorld::updatePathCursor() {
    if (!pathFinder || !pathCursor)
        return;
    if (input.flags & pibwren::input::DIRECTION_FLAGS)
        pathFinder->reset();
    pathCursor->update(hero->isInBubble());
    pathFinder->animateTarget();
    if (hero->isDeadOrCompleting())
        pathFinder->reset();
}

void GameWorld::placeReadyText() {
    const qx::math::Vector3 centre(f32(screenWidth()) * 0.5f, f32(screenHeight()) * 0.5f, 0.0f);
    if (readyShadowQuad) {
        readyShadowQuad->setPosition(centre + readyTextOffset + readyShadowOffset);
        // Each alpha is the quad's own alpha scaled by readyAlpha. For example, a text alpha of
        // 200 at a readyAlpha of 128 gives about 100.
        readyShadowQuad->setAlpha(u8(readyShadowAlpha * readyAlpha / 255));
        readyShadowQuad->update();
    }
    if (readyTextQuad) {
        readyTextQuad->setPosition(centre + readyTextOffset);
        readyTextQuad->setAlpha(u8(readyTextAlpha * readyAlpha / 255));
        readyTextQuad->update();
    }
}

void GameWorld::placeMovieBars() {
    if (!movieBarTop || !movieBarBottom)
        return;
    const f32 sw = f32(screenWidth()), sh = f32(screenHeight());
    // A quad sprite keeps its size as pixels / 8 and is placed by its centre:
    // the top bar's lower edge lies at the configured share of the screen.
    const f32 barHeight = movieBarTop->height * 8.0f * movieBarTop->scale;
    // For example, height 4 at scale 1 gives a 32 px bar. A share of 0.1 on a 720 px screen gives
    // topY = 72 − 16 = 56, and the bottom bar is mirrored at 664.
    const f32 topY = utils::getConfigHive()->getReal(movieBarHeightHandle) * sh - barHeight / 2.0f;
    movieBarTop->setPosition(qx::math::Vector3(sw * 0.5f, topY, 0.0f));
    movieBarBottom->setPosition(qx::math::Vector3(sw * 0.5f, sh - topY, 0.0f));
    movieBarTop->update();
    movieBarBottom->update();
}

void GameWorld::render() {
    if (state == STATE_NONE)
        return;
    // Behind the pause and game-over menus the level is paused: once the blur
    // has faded in, its blurred picture is drawn again instead of the level
    // being drawn and blurred anew, the dearest work of a frame.
    const bool behindMenu = state == STATE_PAUSED || state == STATE_GAME_OVER;
    // Hold is updated every frame, including frames that are not behind a menu, so leaving a menu
    // releases it.
    blurEffect->setHold(behindMenu);
    if (behindMenu && blurStrength > 0 && blurEffect->isEnabled() && blurEffect->isKept()) {
        blurEffect->apply();
        renderHud();
        return;
    }
    const bool effectOn = worldEffect && worldEffect->isEnabled();
    auto* postRenderer = qx::engine::renderer::Renderer::getInstance();
    auto* postProcessor = postRenderer ? postRenderer->getPostProcessor() : nullptr;
    // The mask is only drawn while the post-processor is active, but the effect is still applied
    // below.
    if (effectOn && postProcessor && postProcessor->isActive())
        worldEffect->renderMask(tileLayers);
    shoebox->renderBackground();
    if (snowLayers)
        snowLayers->renderBackground();
    // In the forest the last three layers (tiles 3, the ghosts, the top
    // particles) draw over the world effect.
    const size_t overEffect = levelId.world == 1 ? std::min<size_t>(3, layers.size()) : 0;
    for (size_t i = 0; i + overEffect < layers.size(); ++i)
        if (layers[i]->visible)
            layers[i]->render();
    if (effectOn)
        worldEffect->apply();
    for (size_t i = layers.size() - overEffect; i < layers.size(); ++i)
        if (layers[i]->visible)
            layers[i]->render();
    shoebox->renderForeground();
    if (snowLayers)
        snowLayers->renderForeground();
    if (pathFinder && pathFinder->getTarget())
        pathFinder->renderTarget(*pathImages);
    if (pathCursor)
        pathCursor->render(*pathImages);
    if (rewindEffect->isEnabled())
        rewindEffect->apply();
    // Blur is applied after the rewind effect and over everything except the HUD.
    if (blurStrength > 0 && blurEffect->isEnabled())
        blurEffect->apply();
    renderHud();
}

// Draws the HUD in a fixed order. The darkness quad goes beneath the HUD normally, but above it
// during the end fade or a restart. Its alpha is capped at 255.
void GameWorld::renderHud() {
    auto* renderer = qx::engine::renderer::Renderer::getInstance();
    if (!renderer)
        return;
    renderer->beginHud();
    const bool fadeOnTop = state == STATE_END_FADE || state == STATE_RESTART;
    const qx::engine::renderer::ColorRGBA black(0, 0, 0, u8(std::min(darkness, 255)));
    if (darkness > 0 && !fadeOnTop)
        host.drawFullscreenQuad(black);
    if (state == STATE_EGG_CAM || state == STATE_START_ZOOM) {
        const s32 sw = screenWidth(), sh = screenHeight();
        // Centres the panel on the screen plus its offset. For example, sw 1280, frameWidth 400
        // and offset 0 give x = 440.
        readyPanel.render(readyAlpha, readyPanelOffset.x - readyPanel.frameWidth / 2 + s32(f32(sw) * 0.5f),
                          readyPanelOffset.y - readyPanel.frameHeight / 2 + s32(f32(sh) * 0.5f));
        if (readyShadowQuad)
            readyShadowQuad->render();
        if (readyTextQuad)
            readyTextQuad->render();
    }
    if ((state == STATE_PAUSED || state == STATE_GAME_OVER) && inGameMenus)
        inGameMenus->render();
    if (hudParticlesBelow)
        hudParticlesBelow->render();
    // Cut scenes hide the counters and buttons and show the movie bars instead, but only when both
    // bars exist.
    if (!isCutScene()) {
        eggCounter->render(s32(hudAlpha));
        items.render(s32(hudAlpha));
        for (hud::HudButton* button : hudButtons())
            if (button)
                button->render();
    }
    if (hudParticlesAbove)
        hudParticlesAbove->render();
    if (darkness > 0 && fadeOnTop)
        host.drawFullscreenQuad(black);
    if (isCutScene() && movieBarTop && movieBarBottom) {
        movieBarTop->render();
        movieBarBottom->render();
    }
    renderer->endHud(true);
}

} // namespace pibwren::game
