/*
 * Drives a GameWorld frame by frame with no window. The constructor sets up a renderer on a hidden
 * device, the null audio backend, the global services when none run yet and fixed seeds, then
 * makes the world with itself as host. step turns the Held buttons into the world's input,
 * advances services and world by 1/60 s, and draws when asked; start, startInPlay, tap,
 * stepUntilState and enterRewind are all built on step. On the null device each drawn frame
 * gathers the device's recorded draws into frameEvents, in order with the full-screen quads the
 * world asks for. On OpenGL the frame is presented and can be read back.
 */
#include "pibwren/game/HeadlessDriver.h"

#include <algorithm>

#include "pibwren/game/GameServices.h"
#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/sprites/EggSprite.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/renderer/DeviceEvents.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/math/Random.h"

namespace pibwren::game {

using qx::engine::renderer::Renderer;

HeadlessDriver::HeadlessDriver(u32 screenWidth, u32 screenHeight, u32 seed, bool opengl) : opengl_(opengl) {
    // The renderer instance must exist before setMainCamera below, and the destructor destroys it
    // last.
    Renderer::createInstance(false, false);
    platform::gfx::DeviceSettings settings;
    settings.width = screenWidth;
    settings.height = screenHeight;
    settings.hidden = true;
    std::string error;
    // createOpenGL may give null or a device that fails to open; both cases fall back to the null
    // device below.
    device_ = opengl ? platform::gfx::Device::createOpenGL(settings, &error) : platform::gfx::Device::createNull(settings);
    events_ = std::make_unique<qx::engine::renderer::RendererDeviceEvents>();
    if (!device_ || !device_->open(events_.get())) {
        // No OpenGL here: the null device after all.
        opengl_ = false;
        device_ = platform::gfx::Device::createNull(settings);
        device_->open(events_.get());
    }
    // As the program does once its window is open: the shaders' file names
    // follow the data folder's namespaces, so the world's screen effects find
    // theirs. Only an OpenGL frame shows them.
    if (opengl_)
        if (qx::engine::FileUtils* files = qx::engine::FileUtils::getInstance())
            files->loadNamespaces();
    camera = qx::engine::scene::Camera::createPerspective(qx::math::Vector3(0, 0, 1), qx::math::Vector3(0, 0, 0),
                                                           0.1f, 8192.0f, 45.0f);
    Renderer::getInstance()->setMainCamera(camera, true, 0);
    // The game's own services, with no sound device.
    previousAudioBackend_ = platform::audio::getBackend();
    previousTextureFiles_ = qx::engine::particles::useTextureFiles;
    platform::audio::setBackend(platform::audio::Backend::Null);
    // Services already started by an outer set-up are reused and left running; only when none run
    // does the driver start them, apply volumes and later destroy them.
    ownsServices_ = !servicesStarted();
    if (ownsServices_) {
        startServices(0);
        applyVolumes();
    }
    // Both the shared generator and the eggs' own generator take the seed, so their draws repeat
    // for a given seed.
    qx::math::Random::getStatic().setSeed(seed);
    sprites::EggSprite::getRandom().setSeed(seed);
    // The level set-up's draws (monster start frames, the item bar) follow the seed too, not the clock.
    gamelayers::setSeedAfterDecoration(seed);
    // The world is made last, once the renderer, camera, services and seeds are in place.
    world = std::make_unique<GameWorld>(*this);
}

HeadlessDriver::~HeadlessDriver() {
    // The world goes first, while the services and renderer it was made with still exist; the
    // decoration seed is then reset to 0.
    world.reset();
    gamelayers::setSeedAfterDecoration(0);
    if (ownsServices_)
        destroyGlobals();
    qx::engine::particles::useTextureFiles = previousTextureFiles_;
    platform::audio::setBackend(previousAudioBackend_);
    camera.reset();
    if (device_)
        device_->close();
    device_.reset();
    Renderer::destroyInstance();
}

// Valid only while the device is the null one (usesOpenGL false), because the cast is unchecked.
platform::gfx::NullDevice& HeadlessDriver::device() const {
    return static_cast<platform::gfx::NullDevice&>(*device_);
}

bool HeadlessDriver::start(const levels::LevelID& id) {
    // inGame is set only after startLevel succeeds, so after a failed start, step runs no frame.
    if (!world->startLevel(id, false))
        return false;
    inGame = true;
    world->beginLevel(false);
    return true;
}

void HeadlessDriver::step(s32 frames) {
    // The loop stops early once setFlowState clears inGame, so no frame runs after the world hands
    // the flow elsewhere.
    for (s32 i = 0; i < frames && inGame; ++i) {
        // Each input is updated from Held every frame; cancel is updated before the flags are
        // built because the flags read its pressed state.
        WorldInput& in = world->input;
        in.strong.update(held.strong);
        in.drag.update(held.drag);
        in.zoom.update(held.zoom);
        in.scrollModifier.update(held.scrollModifier);
        in.scrollLeft.update(held.scrollLeft);
        in.scrollRight.update(held.scrollRight);
        in.scrollUp.update(held.scrollUp);
        in.scrollDown.update(held.scrollDown);
        in.menuOpen.update(held.menuOpen);
        in.menuAction.update(held.menuAction);
        in.click.update(held.click);
        in.left.update(held.left);
        in.right.update(held.right);
        in.up.update(held.up);
        in.down.update(held.down);
        in.use.update(held.use);
        in.confirm.update(held.confirm);
        in.cancel.update(held.cancel);
        // The action word as the controller makes it: directions, strong,
        // confirm, cancel and the cancel's press.
        in.flags = (held.up ? 0x1u : 0) | (held.right ? 0x2u : 0) | (held.down ? 0x4u : 0) |
                   (held.left ? 0x8u : 0) | (held.confirm ? 0x200u : 0) | (held.cancel ? 0x800u : 0) |
                   (in.cancel.pressed ? 0x2000u : 0) | (held.strong ? 0x4000u : 0);
        in.next.update(held.next);
        in.previous.update(held.previous);
        in.rewindEnter.update(held.rewindEnter);
        for (size_t k = 0; k < 6; ++k)
            in.items[k].update(held.items[k]);
        // Without pointerInside, the pointer keeps whatever the test put there.
        if (held.pointerInside)
            in.pointer = qx::input::Pointer({held.pointerX, held.pointerY}, true);
        ++framesRun;
        // Services advance before the world within the same fixed 1/60 s tick.
        updateServices(1.0f / 60.0f);
        const bool drawn = world->update(1.0f / 60.0f);
        // framesRun already counts this frame, so with drawInterval 3 the 3rd, 6th, 9th frames are
        // drawn; an interval of 0 or below is treated as 1.
        if (drawn && drawFrames && framesRun % std::max(drawInterval, 1) == 0)
            drawFrame();
        if (afterFrame)
            afterFrame();
    }
}

void HeadlessDriver::drawFrame() {
    Renderer* renderer = Renderer::getInstance();
    // Clearing the events and the null device's record, and zeroing deviceDrawsSeen, makes
    // lastFrame hold only this frame's draws.
    frameEvents.clear();
    if (!opengl_)
        device().clearDraws();
    deviceDrawsSeen = 0;
    renderer->beginFrame();
    qx::engine::renderer::Viewport viewport(0, 0, u32(renderer->getScreenWidth()), u32(renderer->getScreenHeight()));
    viewport.camera = camera;
    renderer->beginViewport(viewport, true);
    // drawFullscreenQuad may be called during this render, and it first flushes the device draws
    // recorded so far, so quads land between draws in their true order.
    world->render();
    renderer->endViewport(viewport);
    renderer->endFrame();
    if (opengl_)
        device_->present();
    else
        collectDeviceDraws();
    ++framesDrawn;
}

void HeadlessDriver::enterRewind(bool toOldest) {
    held.rewindEnter = true;
    // With toOldest the button stays held until rewindSlot reaches 0, for at most 300 frames; one
    // more step follows, then the release, then up to 200 frames until the slot reaches
    // rewindTargetSlot.
    for (s32 i = 0; i < 300 && toOldest && world->rewindSlot != 0; ++i)
        step(1);
    step(1);
    held.rewindEnter = false;
    for (s32 i = 0; i < 200 && world->rewindSlot != world->rewindTargetSlot; ++i)
        step(1);
}

bool HeadlessDriver::startInPlay(const levels::LevelID& id) {
    // Each wait is capped at 600 frames, 10 s of game time at 1/60 s a frame; menuAction is tapped
    // once the egg camera state comes.
    if (!start(id) || !stepUntilState(GameWorld::STATE_EGG_CAM, 600))
        return false;
    tap(&Held::menuAction);
    return stepUntilState(GameWorld::STATE_PLAY, 600);
}

bool HeadlessDriver::stepUntilState(s32 state, s32 maxFrames) {
    // The state is checked before each step, so a state already reached runs no frame.
    for (s32 i = 0; i < maxFrames && world->state != state; ++i)
        step(1);
    return world->state == state;
}

void HeadlessDriver::tap(bool Held::*button) {
    // Takes two frames, pressed in the first and released in the second, so the press and the
    // release each reach one update.
    held.*button = true;
    step(1);
    held.*button = false;
    step(1);
}

void HeadlessDriver::clickAtLevel(s32 x, s32 y) {
    pointAtLevel(x, y);
    tap(&Held::click);
}

void HeadlessDriver::pointAtLevel(s32 x, s32 y) {
    // The level position seen through the camera of the last frame.
    const qx::math::Vector3 topLeft = world->screenToLevel(0, 0);
    const qx::math::Vector3 unit = world->screenToLevel(1, 1);
    // Inverts the linear screen-to-level map: unit minus topLeft is the level step per screen
    // pixel, and +0.5 aims at the level pixel's centre. For example, topLeft.x 100, unit.x 100.5
    // and x 110 give (110.5-100)/0.5 = 21.
    const f32 sx = (f32(x) + 0.5f - topLeft.x) / (unit.x - topLeft.x);
    const f32 sy = (f32(y) + 0.5f - topLeft.y) / (unit.y - topLeft.y);
    held.pointerInside = true;
    held.pointerX = s32(sx);
    held.pointerY = s32(sy);
}

bool HeadlessDriver::readFrame(std::vector<u32>& argb) const {
    // False on the null device or without a device; otherwise the result of readPixels on the back
    // buffer.
    return opengl_ && device_ && device_->readPixels(device_->getBackBuffer(), argb);
}

void HeadlessDriver::collectDeviceDraws() {
    if (opengl_)
        return;
    const auto& draws = device().draws();
    // deviceDrawsSeen counts the recorded draws already turned into events, so each is pushed once
    // even when collection runs several times in a frame.
    for (; deviceDrawsSeen < draws.size(); ++deviceDrawsSeen)
        frameEvents.push_back({DrawEvent::DEVICE_DRAW, draws[deviceDrawsSeen].textures[0].get(), 0});
}

void HeadlessDriver::drawFullscreenQuad(const qx::engine::renderer::ColorRGBA& color) {
    // Draws recorded before this quad are flushed first so the event list keeps the frame's order.
    collectDeviceDraws();
    frameEvents.push_back({DrawEvent::FULLSCREEN_QUAD, nullptr, color.a});
}

} // namespace pibwren::game
