/*
 * Keeps one process-wide renderer that mirrors device render states in fields, so redundant writes
 * can be skipped and the values queried. It owns the cameras and the viewport list of the current
 * layout, and brackets each frame, viewport and HUD pass. Device events refresh the back-buffer
 * size, cameras and default states through the onDevice* methods. Inside a viewport,
 * renderBackground draws the background around the active camera, and objects given to
 * queueTransparent are drawn in descending key order by flushTransparentQueue, which endViewport
 * and beginHud both call. Global alpha lives in two file-level variables shared by setGlobalAlpha,
 * setVertexFormat and the queue flush.
 */
#include "qx/engine/renderer/Renderer.h"

#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/TextureStage.h"
#include "qx/engine/renderer/UpScaler.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/Scene.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/math/Math3D.h"

namespace qx::engine::renderer {

namespace gfx = platform::gfx;
using gfx::RenderState;

namespace {

// The single instance, set by createInstance and deleted by destroyInstance; getInstance returns
// null before creation and after destruction.
Renderer* g_renderer = nullptr;

// Module-level global alpha of the 3D scene.
bool g_globalAlphaOn = false;
f32 g_globalAlphaFactor = 1.0f;

// Device writes in this file fetch the current platform device each time rather than using the
// cached member.
gfx::Device* dev() { return gfx::currentDevice(); }

// With no device the write is dropped, so setters may run before device creation while their
// callers still update the cached fields.
void writeState(RenderState state, u32 value) {
    if (auto* d = dev()) d->setRenderState(state, value);
}

void writeStage(u32 stage, gfx::StageState state, u32 value) {
    if (auto* d = dev()) d->setTextureStageState(stage, state, value);
}

} // namespace

// -------------------------------------------------------------- singleton

bool Renderer::createInstance(bool emulateSmallScreen, bool ios2xMode) {
    // A second call keeps the existing instance and ignores the new flags; the result is true
    // either way.
    if (!g_renderer) g_renderer = new Renderer(emulateSmallScreen, ios2xMode);
    return true;
}

void Renderer::destroyInstance() {
    // Deleting null does nothing, so a repeated call is harmless and the pointer is left null.
    delete g_renderer;
    g_renderer = nullptr;
}

Renderer* Renderer::getInstance() { return g_renderer; }

Renderer::Renderer(bool emulate, bool ios2x) : emulateSmallScreen(emulate), ios2xMode(ios2x) {
    lights.clear();
    transparentQueue.clear();
    // The post-processor and up-scaler exist before any device does; the up-scaler starts at a 0 x
    // 0 size.
    postProcessor = std::make_shared<pp::PostProcessor>();
    upScaler = std::make_shared<UpScaler>(math::Point2(0, 0));
    // These two singletons are destroyed by the destructor in the reverse order, after the stage
    // cache for 8 stages.
    MatrixStack::createInstance();
    FileUtils::createInstance();
    createStageCache(8);
    // Small-screen emulation forces power-of-two texture sizes, whatever onDeviceCreated later
    // finds the device supports.
    if (emulateSmallScreen) forcePow2Textures = true;
    // The global alpha lives at file level, so it outlives an instance and is reset here.
    g_globalAlphaOn = false;
    g_globalAlphaFactor = 1.0f;
}

Renderer::~Renderer() {
    // Teardown runs in the reverse order of construction: the stage cache, then the file-utility
    // and matrix-stack singletons, then the owned objects.
    destroyStageCache();
    FileUtils::destroyInstance();
    MatrixStack::destroyInstance();
    transparentQueue.clear();
    lights.disableAll();
    backgroundInstance.reset();
    mainCamera.reset();
    secondaryCamera.reset();
    activeCamera.reset();
    hudCamera.reset();
    upScaler.reset();
    postProcessor.reset();
}

// ---------------------------------------------------------- device events

void Renderer::onDeviceCreated() {
    // The back-buffer size is read first because createCameras and setViewportLayout both size
    // themselves from getScreenWidth and getScreenHeight.
    device = dev();
    if (device) {
        backBufferWidth = s32(device->backBufferWidth());
        backBufferHeight = s32(device->backBufferHeight());
    }
    createCameras();
    // Emulation picks layout 1, the two stacked fixed-size viewports; otherwise layout 0, a single
    // full-screen viewport.
    setViewportLayout(emulateSmallScreen ? 1 : 0);
    if (device) {
        const gfx::Caps& caps = device->caps();
        // Textures of any size count as supported only when the device reports neither the strict
        // nor the conditional power-of-two restriction.
        nonPow2Supported = !caps.textureMustBePow2 && !caps.nonPow2Conditional;
        // The effect pool flag is raised when the device's pixel-shader version value reaches this
        // threshold; onDeviceDestroyed clears it.
        if (caps.pixelShaderVersion >= 0xFFFF0200u) effectPool = true;
    }
}

bool Renderer::onDeviceReset() {
    // The clear colour is kept because the post-processor's targets are rebuilt below, and
    // setClearColor at the end passes it on again.
    const ColorRGBA keep = clearColor;
    // After a reset the size comes from the up-scaler's render size, not from the device, so an
    // active up-scaler renders at its own resolution.
    const math::Point2 size = upScaler->computeRenderSize();
    backBufferWidth = size.x;
    backBufferHeight = size.y;
    device = dev();
    // Depth is switched back on before the defaults are applied, so ZEnable is written as 1.
    depthBufferEnabled = true;
    applyDefaultRenderStates();
    lights.reapplyAll();
    // Device state was lost, so any cached stage contents no longer match and are discarded.
    forgetAllStageCacheEntries();
    // The main camera survives, and the HUD camera is rebuilt for the new screen size;
    // updateViewportSizes then resizes the current layout in place instead of rebuilding it.
    createCameras();
    updateViewportSizes();
    postProcessor->recreateTargets();
    setClearColor(keep);
    return true;
}

void Renderer::attachDevice(bool withoutDepth) {
    device = dev();
    // Unlike onDeviceReset, the depth switch comes from the caller, and the cameras and viewports
    // are left as they are.
    depthBufferEnabled = !withoutDepth;
    applyDefaultRenderStates();
}

// Only the post-processor's saved surfaces are released here; everything else is restored by
// onDeviceReset.
void Renderer::onDeviceLost() { postProcessor->releaseSavedSurfaces(); }

void Renderer::onDeviceDestroyed() {
    // The cached pointer is cleared, but the writes in this file use the current device and so are
    // skipped once none exists.
    effectPool = false;
    device = nullptr;
}

// ------------------------------------------------------------------ frame

void Renderer::update(f32 elapsed) {
    // A long stall (loading, a debugger) counts as no time at all.
    const f32 step = elapsed > 0.5f ? 0.0f : elapsed;
    // Example: elapsed 0.7 gives step 0, so frameTime is 0 and runningTime does not move; elapsed
    // 0.5 still counts in full.
    frameTime = step;
    runningTime += step;
    if (backgroundInstance) backgroundInstance->update();
}

bool Renderer::beginFrame() {
    // An active up-scaler takes over the frame setup, so neither the full viewport nor the clear
    // below is issued.
    if (upScaler->isActive()) {
        upScaler->begin();
    } else if (auto* d = dev()) {
        d->setViewport({fullViewport.x, fullViewport.y, fullViewport.width, fullViewport.height, fullViewport.minZ,
                        fullViewport.maxZ});
        // Colour and depth are cleared to the cached ARGB value from setClearColor and to depth 1.
        d->clear(gfx::ClearTarget | gfx::ClearZBuffer, clearColorArgb, 1.0f, 0);
    }
    inFrame = true;
    // The count is raised by endViewport, so it tells how many viewports have been finished in
    // this frame.
    viewportsRendered = 0;
    return true;
}

bool Renderer::endFrame() {
    if (upScaler->isActive()) upScaler->end();
    inFrame = false;
    return true;
}

// No device work happens here; the result is true only once endFrame has closed the frame.
bool Renderer::present() { return !inFrame; }

void Renderer::beginViewport(Viewport& viewport, bool isLast) {
    lastViewport = isLast;
    activeCamera = viewport.camera;
    // In emulation, every viewport except the last one is the top screen, which isTopScreen then
    // reports.
    if (emulateSmallScreen) topScreen = !isLast;
    // The viewport and post-processor are begun before the background, so the background is the
    // first thing drawn in the pass.
    viewport.begin();
    postProcessor->begin();
    renderBackground();
}

void Renderer::endViewport(Viewport& viewport) {
    // Queued transparent objects are drawn before the post-processor and the viewport are closed.
    flushTransparentQueue();
    postProcessor->end();
    viewport.end();
    ++viewportsRendered;
}

void Renderer::beginHud() {
    // The queue is drawn with the 3D camera and depth state before the HUD replaces them.
    flushTransparentQueue();
    if (auto* d = dev()) {
        d->setRenderState(RenderState::Lighting, 0);
        d->setRenderState(RenderState::SpecularEnable, 0);
        d->setRenderState(RenderState::NormalizeNormals, 0);
        // HUD vertices take their diffuse colour from the vertex colour rather than from a
        // material.
        d->setRenderState(RenderState::DiffuseMaterialSource, gfx::SourceColor1);
        // In emulation the viewport chosen by beginViewport stays in force; otherwise the HUD
        // covers the whole back buffer.
        if (!emulateSmallScreen)
            d->setViewport({fullViewport.x, fullViewport.y, fullViewport.width, fullViewport.height,
                            fullViewport.minZ, fullViewport.maxZ});
    }
    activeCamera = hudCamera;
    applyCamera(activeCamera);
    // Depth and multisampling are switched off only when they are on; endHud switches them back
    // under the same conditions.
    if (depthBufferEnabled) writeState(RenderState::ZEnable, 0);
    if (multisampleEnabled) writeState(RenderState::MultisampleAntialias, 0);
    inHud = true;
}

void Renderer::endHud(bool restoreMainCamera) {
    // Without a restore, the HUD camera stays the active camera after the HUD.
    if (restoreMainCamera) {
        activeCamera = mainCamera;
        applyCamera(activeCamera);
    }
    if (depthBufferEnabled) writeState(RenderState::ZEnable, 1);
    if (multisampleEnabled) writeState(RenderState::MultisampleAntialias, 1);
    inHud = false;
}

void Renderer::applyCamera(const CameraPtr& camera) {
    if (camera) camera->apply();
}

// ------------------------------------------------------ screen and cameras

s32 Renderer::getScreenWidth() const {
    if (emulateSmallScreen) return 256;
    // Example: a 1280-pixel back buffer in ios2x mode gives a logical width of 640.
    return ios2xMode ? backBufferWidth / 2 : backBufferWidth;
}

s32 Renderer::getScreenHeight() const {
    if (emulateSmallScreen) return 192;
    return ios2xMode ? backBufferHeight / 2 : backBufferHeight;
}

// Always false outside small-screen emulation.
bool Renderer::isTopScreen() const { return emulateSmallScreen ? topScreen : false; }

// Rebuilds the viewport list from scratch. Layout 0 gives one back-buffer viewport with the main
// camera; layout 1 gives a secondary-camera top viewport at rows 0 to 384 and a main-camera bottom
// one from row 416; layout 2 gives two new side-by-side cameras. Any other value leaves the list
// empty.
void Renderer::setViewportLayout(s32 newLayout) {
    layout = newLayout;
    auto& list = getViewports();
    list.clear();
    fullViewport = Viewport(0, 0, u32(backBufferWidth), u32(backBufferHeight));
    const f32 W = f32(getScreenWidth()), H = f32(getScreenHeight());
    if (layout == 0) {
        Viewport v(0, 0, u32(backBufferWidth), u32(backBufferHeight));
        v.camera = mainCamera;
        if (mainCamera) mainCamera->setViewport(0.0f, 0.0f, W, H);
        list.push_back(v);
    } else if (layout == 1) {
        Viewport top(0, 0, 512, 384);
        top.camera = secondaryCamera;
        Viewport bottom(0, 416, 512, 384);
        bottom.camera = mainCamera;
        list.push_back(top);
        list.push_back(bottom);
    } else if (layout == 2) {
        // Half the logical width, not of the back buffer. Example: 1280 x 720 in ios2x mode gives
        // 320 per half.
        const u32 half = u32(getScreenWidth() / 2);
        auto left = scene::Camera::createPerspective({0, 0, 1}, {0, 0, 0}, 1.0f, 4096.0f, 60.0f);
        left->setViewport(0.0f, 0.0f, W / 2.0f, H);
        Viewport a(0, 0, half, u32(getScreenHeight()));
        a.camera = left;
        auto right = scene::Camera::createPerspective({0, 0, 1}, {0, 0, 0}, 1.0f, 4096.0f, 60.0f);
        right->setViewport(W / 2.0f, 0.0f, W / 2.0f, H);
        Viewport b(half, 0, half, u32(getScreenHeight()));
        b.camera = right;
        list.push_back(a);
        list.push_back(b);
    }
}

// Resizes the current layout in place. Layout 0 uses back-buffer pixels, layout 2 uses logical
// units, and layout 1 keeps its fixed sizes.
void Renderer::updateViewportSizes() {
    fullViewport.width = u32(backBufferWidth);
    fullViewport.height = u32(backBufferHeight);
    auto& list = getViewports();
    const f32 W = f32(getScreenWidth()), H = f32(getScreenHeight());
    if (layout == 0 && !list.empty()) {
        if (list[0].camera) list[0].camera->setViewport(0.0f, 0.0f, W, H);
        list[0].width = u32(backBufferWidth);
        list[0].height = u32(backBufferHeight);
    } else if (layout == 2 && list.size() >= 2) {
        if (list[0].camera) list[0].camera->setViewport(0.0f, 0.0f, W / 2.0f, H);
        list[0].width = u32(W / 2.0f);
        list[0].height = u32(H);
        if (list[1].camera) list[1].camera->setViewport(W / 2.0f, 0.0f, W / 2.0f, H);
        list[1].x = u32(W / 2.0f);
        list[1].width = u32(W / 2.0f);
        list[1].height = u32(H);
    }
}

// The main camera is created once and also serves as the secondary camera. The HUD camera is
// rebuilt on every call: orthographic and centred on the logical screen with y negated. Example:
// 640 x 480 puts its eye at (320, -240, 500).
void Renderer::createCameras() {
    const f32 W = f32(getScreenWidth()), H = f32(getScreenHeight());
    if (!mainCamera) {
        mainCamera = scene::Camera::createPerspective({0, 0, 1}, {0, 0, 0}, 1.0f, 4096.0f, 60.0f);
        secondaryCamera = mainCamera;
        mainCamera->update();
    }
    hudCamera = scene::Camera::createOrthographic({W / 2.0f, -H / 2.0f, 500.0f}, {W / 2.0f, -H / 2.0f, 0.0f}, 1.0f,
                                                  4096.0f);
    hudCamera->update();
}

// Returns the previous main camera. An index outside the list, such as -1, replaces only the main
// camera. Inside a frame the camera becomes active at once, even during the HUD.
CameraPtr Renderer::setMainCamera(const CameraPtr& camera, bool updateNow, s32 viewportIndex) {
    CameraPtr previous = mainCamera;
    mainCamera = camera;
    auto& list = getViewports();
    if (viewportIndex >= 0 && size_t(viewportIndex) < list.size()) list[size_t(viewportIndex)].camera = camera;
    if (updateNow && camera) camera->update();
    if (inFrame) {
        activeCamera = camera;
        applyCamera(activeCamera);
    }
    return previous;
}

// The viewport list is not touched, so layout 1's top viewport keeps its old camera until
// setViewportLayout runs again.
CameraPtr Renderer::setSecondaryCamera(const CameraPtr& camera, bool updateNow) {
    CameraPtr previous = secondaryCamera;
    secondaryCamera = camera;
    if (updateNow && camera) camera->update();
    return previous;
}

CameraPtr Renderer::getViewportCamera(s32 index) const {
    const auto& list = getViewports();
    // Out-of-range indices give a null camera rather than failing.
    if (index < 0 || size_t(index) >= list.size()) return nullptr;
    return list[size_t(index)].camera;
}

const math::Vector2& Renderer::getUpScaleFactor() const { return upScaler->getScale(); }

// ----------------------------------------------------------- render states

void Renderer::setClearColor(const ColorRGBA& color) {
    clearColor = color;
    // beginFrame clears with this cached ARGB value; the post-processor is then told to pick up
    // the new colour.
    clearColorArgb = color.toArgb();
    if (postProcessor) postProcessor->setClearColor();
}

// Modes map to the factor pairs of the header's table. For example, BLEND_ALPHA gives 4 and 5,
// source alpha over inverse source alpha; unknown modes change nothing.
void Renderer::setBlendMode(s32 mode) {
    switch (mode) {
        case BLEND_ALPHA: setBlendFactors(4, 5); break;
        case BLEND_ADDITIVE: setBlendFactors(4, 1); break;
        case BLEND_MODULATE: setBlendFactors(0, 2); break;
        case BLEND_PREMULTIPLIED: setBlendFactors(1, 5); break;
        default: break;
    }
}

void Renderer::setBlendFactors(s32 source, s32 destination) {
    // An identical pair is skipped. The device gets each value plus one, so factor 4 is written as
    // 5.
    if (source == blendSource && destination == blendDestination) return;
    writeState(RenderState::SrcBlend, u32(source + 1));
    writeState(RenderState::DestBlend, u32(destination + 1));
    blendSource = source;
    blendDestination = destination;
}

void Renderer::setAlphaTestEnabled(bool enabled) {
    alphaTestEnabled = enabled;
    writeState(RenderState::AlphaTestEnable, enabled ? 1 : 0);
}

void Renderer::setAlphaFunction(u32 function) {
    // Values above 7 fall back to 0, and the device gets the value plus one, so 7 is written as 8.
    if (function > 7) function = 0;
    alphaFunction = function;
    writeState(RenderState::AlphaFunc, function + 1);
}

void Renderer::setAlphaReference(u8 reference) {
    alphaReference = reference;
    writeState(RenderState::AlphaRef, reference);
}

void Renderer::setAlphaTest(s32 function, u8 reference) {
    // Negative values also fall back to 0 here, since the parameter is signed.
    if (function < 0 || function > 7) function = 0;
    alphaFunction = u32(function);
    alphaReference = reference;
    writeState(RenderState::AlphaFunc, u32(function) + 1);
    writeState(RenderState::AlphaRef, reference);
}

void Renderer::setColorWriteMask(bool red, bool green, bool blue, bool alpha) {
    // Red, green, blue and alpha are bits 1, 2, 4 and 8; all four give 15, the default from
    // applyDefaultRenderStates.
    writeState(RenderState::ColorWriteEnable, u32(red) | u32(green) * 2 | u32(blue) * 4 | u32(alpha) * 8);
}

void Renderer::setDepthBufferEnabled(bool enabled) {
    depthBufferEnabled = enabled;
    writeState(RenderState::ZEnable, enabled ? 1 : 0);
}

void Renderer::setLightingEnabled(bool enabled) {
    lightingEnabled = enabled;
    // Enabling only records the flag; setVertexFormat then turns device lighting on or off per
    // vertex format.
    if (!enabled) {
        if (auto* d = dev()) {
            d->setRenderState(RenderState::Lighting, 0);
            d->setRenderState(RenderState::SpecularEnable, 0);
            d->setRenderState(RenderState::NormalizeNormals, 0);
            d->setRenderState(RenderState::DiffuseMaterialSource, gfx::SourceMaterial);
        }
    }
}

void Renderer::writeCullMode() {
    if (!cullingEnabled) {
        writeState(RenderState::CullMode, gfx::CullNone);
        return;
    }
    // Any non-zero winding or side counts as 1, so the table is never left.
    static const u32 table[4] = {gfx::CullClockwise, gfx::CullCounterClockwise, gfx::CullCounterClockwise,
                                 gfx::CullClockwise};
    // The index is flipped times 2 plus side. The defaults, flipped 0 and side 1, give index 1,
    // counter-clockwise, as in applyDefaultRenderStates.
    writeState(RenderState::CullMode, table[(cullWindingFlipped != 0 ? 2 : 0) + (cullSide != 0 ? 1 : 0)]);
}

void Renderer::setCullingEnabled(bool enabled) {
    if (enabled == cullingEnabled) return;
    cullingEnabled = enabled;
    writeCullMode();
}

// Returns the previous winding so a caller can restore it.
s32 Renderer::setCullWinding(s32 flipped) {
    const s32 previous = cullWindingFlipped;
    if (flipped == cullWindingFlipped) return previous;
    cullWindingFlipped = flipped;
    writeCullMode();
    return previous;
}

s32 Renderer::setCullSide(s32 side) {
    const s32 previous = cullSide;
    if (side == cullSide) return previous;
    cullSide = side;
    writeCullMode();
    return previous;
}

// Rewrites the device cull mode from the cached fields, for use after code that wrote it directly.
void Renderer::applyCullMode() { writeCullMode(); }

s32 Renderer::setMultisampleAntialiasing(bool enabled, s32 samples) {
    multisampleEnabled = enabled;
    multisampleCount = samples;
    if (enabled && samples > 1) {
        auto* d = dev();
        while (samples > 1 && !(d && d->checkMultisample(u32(samples)))) --samples;
    }
    // When disabled the count is not checked, and a requested value above 1 is returned as given.
    if (samples > 1) {
        multisampleCount = samples;
        return samples;
    }
    multisampleCount = 0;
    return 0;
}

void Renderer::setScissorRect(const math::PointRect& rect) {
    if (auto* d = dev()) {
        // The rectangle goes from position and size to left, top, right, bottom; scissor testing
        // stays on until disableScissorTest.
        d->setScissorRect({rect.position.x, rect.position.y, rect.position.x + rect.width,
                           rect.position.y + rect.height});
        d->setRenderState(RenderState::ScissorTestEnable, 1);
    }
}

void Renderer::disableScissorTest() { writeState(RenderState::ScissorTestEnable, 0); }

void Renderer::setDeviceViewport(s32 x, s32 y, s32 width, s32 height, f32 minZ, f32 maxZ) {
    const s32 k = ios2xMode ? 2 : 1;
    auto clampU = [](s32 v) { return v < 0 ? 0u : u32(v); };
    // Logical coordinates are doubled in ios2x mode, and negative results clamp to 0, so x = -5
    // becomes 0.
    if (auto* d = dev()) d->setViewport({clampU(x * k), clampU(y * k), clampU(width * k), clampU(height * k), minZ, maxZ});
}

// Only stage 0 is touched. A null texture disables its colour and alpha operations, so the draw
// uses vertex or material colour alone.
void Renderer::setTexture(const TexturePtr& texture) {
    auto* d = dev();
    if (!d) return;
    d->setTextureStageState(0, gfx::StageState::TexCoordIndex, 0);
    if (texture) {
        d->setTextureStageState(0, gfx::StageState::ColorOp, gfx::OpModulate);
        d->setTextureStageState(0, gfx::StageState::AlphaOp, gfx::OpModulate);
        texture->bind(0);
    } else {
        d->setTextureStageState(0, gfx::StageState::ColorOp, gfx::OpDisable);
        d->setTextureStageState(0, gfx::StageState::AlphaOp, gfx::OpDisable);
    }
}

void Renderer::setVertexFormat(u8 flags) {
    u32 fvf = gfx::FvfXyz;
    const bool hasNormal = (flags & 1) != 0;
    const bool hasColor = (flags & 2) != 0;
    if (hasNormal) fvf |= gfx::FvfNormal;
    if (hasColor) fvf |= gfx::FvfDiffuse;
    u32 sets = 0;
    // Set bits are counted, not read by position: flags 0b000111 give XYZ, normal, diffuse and one
    // texture set, and bit 3 alone also gives one set.
    for (u32 bit = 2; bit <= 5; ++bit)
        if (flags & (1u << bit)) ++sets;
    fvf |= gfx::fvfTex(sets);
    // Without texture coordinates, stage 0 is disabled so no stale texture is sampled.
    if (sets == 0) setTexture(nullptr);
    auto* d = dev();
    // While lighting is on, device lighting follows the normal bit, and lit draws modulate stage 0
    // at double intensity.
    if (lightingEnabled && d) {
        d->setRenderState(RenderState::Lighting, hasNormal);
        d->setRenderState(RenderState::SpecularEnable, hasNormal);
        d->setRenderState(RenderState::NormalizeNormals, hasNormal);
        d->setRenderState(RenderState::DiffuseMaterialSource, hasColor ? gfx::SourceColor1 : gfx::SourceMaterial);
        if (hasNormal) d->setTextureStageState(0, gfx::StageState::ColorOp, gfx::OpModulate2x);
    }
    // Global alpha overrides the choice above: lighting is forced on so the material alpha, the
    // factor, reaches every vertex.
    if (g_globalAlphaOn && d) {
        d->setRenderState(RenderState::Lighting, 1);
        d->setRenderState(RenderState::SpecularEnable, 1);
        d->setRenderState(RenderState::NormalizeNormals, 1);
        d->setRenderState(RenderState::DiffuseMaterialSource, gfx::SourceMaterial);
        const f32 f = g_globalAlphaFactor;
        gfx::Material m;
        m.diffuse = {1, 1, 1, f};
        m.ambient = {1, 1, 1, f};
        m.specular = {0, 0, 0, 0};
        m.emissive = {1, 1, 1, f};
        m.power = 0;
        d->setMaterial(m);
        // The colour comes from the material, so a vertex without one keeps
        // its layout (declaring a colour it lacks would shift every later
        // component of the vertex).
    }
    // The format is written last, after every state that depends on it.
    if (d) d->setFvf(fvf);
}

void Renderer::setGlobalAlpha(u8 alpha) {
    // 255 switches global alpha off; any other value turns it on, so 128 gives a factor of about
    // 0.502.
    if (alpha == 255) {
        g_globalAlphaOn = false;
        g_globalAlphaFactor = 1.0f;
    } else {
        g_globalAlphaOn = true;
        g_globalAlphaFactor = f32(alpha) / 255.0f;
    }
}

bool Renderer::isGlobalAlphaOn() const { return g_globalAlphaOn; }

f32 Renderer::getGlobalAlphaFactor() const { return g_globalAlphaFactor; }

void Renderer::setFog(const FogPtr& fog, f32 time) {
    if (!fog) {
        writeState(RenderState::FogEnable, 0);
        return;
    }
    writeState(RenderState::FogEnable, 1);
    // The colour and both distances come from the fog's curves at the given time; distances are
    // passed through fogDistanceBits to fit the render-state value.
    writeState(RenderState::FogColor, fog->getColor(time).toArgb());
    writeState(RenderState::FogStart, gfx::fogDistanceBits(fog->getStart(time)));
    writeState(RenderState::FogEnd, gfx::fogDistanceBits(fog->getEnd(time)));
}

// The cached fields set next to each write keep the skip checks of later setters in step with the
// device.
void Renderer::applyDefaultRenderStates() {
    auto* d = dev();
    if (!d) return;
    d->setRenderState(RenderState::Lighting, 0);
    d->setRenderState(RenderState::SpecularEnable, 0);
    d->setRenderState(RenderState::Ambient, 0x80808080u);
    d->setRenderState(RenderState::ShadeMode, gfx::ShadeGouraud);
    cullWindingFlipped = 0;
    cullSide = 1;
    cullingEnabled = true;
    d->setRenderState(RenderState::CullMode, gfx::CullCounterClockwise);
    d->setRenderState(RenderState::AlphaBlendEnable, 1);
    d->setRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
    d->setRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
    blendSource = 4;
    blendDestination = 5;
    alphaTestEnabled = false;
    d->setRenderState(RenderState::AlphaTestEnable, 0);
    // Each of the 8 stages gets a two-component texture transform.
    for (u32 i = 0; i < 8; ++i)
        d->setTextureStageState(i, gfx::StageState::TextureTransformFlags, gfx::TransformCount2);
    d->setRenderState(RenderState::ZEnable, depthBufferEnabled ? 1 : 0);
    d->setRenderState(RenderState::ZWriteEnable, 1);
    d->setRenderState(RenderState::ColorWriteEnable, 15);
    // All stages are cleared first, then setTexture(nullptr) disables stage 0 as well.
    resetTextureStages(0, getStageCount());
    appliedStageCount = 0;
    setTexture(nullptr);
}

// ---------------------------------------------------------- texture stages

bool Renderer::applyTextureStage(u8 stage, const TextureStage& ts, bool skipTexture) {
    // Stages beyond the count are rejected. With skipTexture no texture is bound and the stage's
    // cache entry is dropped; without one, a missing texture returns false before any state is
    // written.
    if (stage >= getStageCount()) return false;
    if (skipTexture) {
        forgetStageCacheEntry(stage);
    } else {
        if (!ts.texture) return false;
        ts.texture->bind(stage);
    }
    writeStage(stage, gfx::StageState::TexCoordIndex, ts.texCoordIndex);
    writeStage(stage, gfx::StageState::ColorOp, toDeviceOperation(ts.colorOperation));
    writeStage(stage, gfx::StageState::AlphaOp, toDeviceOperation(ts.alphaOperation));
    writeStage(stage, gfx::StageState::ColorArg1, toDeviceArgument(ts.colorArgument1));
    writeStage(stage, gfx::StageState::ColorArg2, toDeviceArgument(ts.colorArgument2));
    writeStage(stage, gfx::StageState::AlphaArg1, toDeviceArgument(ts.alphaArgument1));
    writeStage(stage, gfx::StageState::AlphaArg2, toDeviceArgument(ts.alphaArgument2));
    writeStage(stage, gfx::StageState::Constant, ts.constantColor.toArgb());
    // With skipTexture the matrix is used as given; otherwise it becomes a 2D texture transform,
    // and stage 0 first resets the matrix stack's texture matrix.
    math::Matrix44 m = ts.textureMatrix;
    if (!skipTexture) {
        if (stage == 0)
            if (auto* stack = MatrixStack::getInstance()) stack->resetTextureMatrix();
        m = toTextureTransform2D(ts.textureMatrix);
    }
    if (auto* d = dev()) d->setTransform(gfx::textureTransform(stage), toDeviceMatrix(m));
    return true;
}

void Renderer::applyTextureStages(const TextureStageArray& stages) {
    const u8 count = getStageCount();
    u8 i = 0;
    appliedStageCount = 0;
    // Only the unbroken run of active stages from 0 is applied. Example: with 8 stages and stage 2
    // inactive, stages 0 and 1 are applied, appliedStageCount is 2, and 2 to 7 are reset, even if
    // 3 is active.
    for (; i < count && stages.isStageActive(i); ++i) {
        applyTextureStage(i, stages.getStage(i), false);
        ++appliedStageCount;
    }
    resetTextureStages(i, count);
}

void Renderer::resetTextureStages(u8 first, u8 count) {
    const u8 stageCount = getStageCount();
    auto* d = dev();
    // count is an exclusive end index, clipped to the stage count, so (2, 8) resets stages 2 to 7.
    // Cache entries are dropped even with no device.
    for (u32 i = first; i < count && i < stageCount; ++i) {
        forgetStageCacheEntry(i);
        if (!d) continue;
        d->setTextureStageState(i, gfx::StageState::TexCoordIndex, i);
        d->setTextureStageState(i, gfx::StageState::ColorOp, gfx::OpDisable);
        d->setTextureStageState(i, gfx::StageState::AlphaOp, gfx::OpDisable);
        d->setTextureStageState(i, gfx::StageState::ColorArg1, gfx::ArgTexture);
        d->setTextureStageState(i, gfx::StageState::AlphaArg1, gfx::ArgTexture);
        d->setTextureStageState(i, gfx::StageState::ColorArg2, gfx::ArgCurrent);
        d->setTextureStageState(i, gfx::StageState::AlphaArg2, gfx::ArgCurrent);
        d->setTextureStageState(i, gfx::StageState::Constant, 0xFFFFFFFFu);
        // Each stage samples its own coordinate set, passes the texture through disabled
        // operations, uses a white constant and gets an identity transform.
        d->setTransform(gfx::textureTransform(i), gfx::Matrix());
    }
}

void Renderer::resetAppliedTextureStages() {
    // Only the stages recorded by applyTextureStages are reset, and nothing when none were.
    if (appliedStageCount == 0) return;
    resetTextureStages(0, appliedStageCount);
    appliedStageCount = 0;
}

// ------------------------------------------------------------- 3D support

void Renderer::queueTransparent(f32 sortKey, scene::SceneObject* object, const math::Matrix44& world,
                                scene::Scene* scene) {
    // Null objects are ignored; the multimap keeps entries with equal keys.
    if (object) transparentQueue.emplace(sortKey, QueueEntry{object, world, scene});
}

void Renderer::flushTransparentQueue() {
    // A flush started while one runs returns at once.
    if (transparentQueue.empty() || flushing) return;
    flushing = true;
    // Entries queued while drawing wait for the next flush.
    std::multimap<f32, QueueEntry> entries;
    // Entries queued while drawing wait for the next flush.
    entries.swap(transparentQueue);
    MatrixStack* stack = MatrixStack::getInstance();
    // The stack mode is saved and set to world, with one push for the whole loop; each entry then
    // loads its own world matrix on that top.
    s32 mode = MatrixStack::MODE_WORLD;
    if (stack) {
        mode = stack->mode;
        stack->mode = MatrixStack::MODE_WORLD;
        stack->push();
    }
    // Reverse order draws the largest key first, so keys 5, 2 and 9 draw as 9, 5, 2.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Each object starts from counter-clockwise culling, whatever the previous one left
        // behind.
        writeState(RenderState::CullMode, gfx::CullCounterClockwise);
        if (stack) stack->load(it->second.world);
        scene::RenderContext context;
        context.pass = scene::RenderContext::PASS_QUEUED;
        context.scene = it->second.scene;
        // The node's effective alpha (its own times its opacity).
        setGlobalAlpha(it->second.object->alpha);
        it->second.object->render(context);
    }
    if (stack) {
        stack->pop();
        stack->mode = mode;
    }
    flushing = false;
    // Global alpha is switched off once every entry has been drawn.
    setGlobalAlpha(255);
    // The draws above wrote the cull mode directly; bring the device back to
    // what the cached cull state says.
    applyCullMode();
}

void Renderer::renderBackground() {
    // The background is drawn without depth testing or writing, translated to the active camera's
    // position so it moves with the viewer.
    if (!backgroundInstance) return;
    writeState(RenderState::ZEnable, 0);
    writeState(RenderState::ZWriteEnable, 0);
    MatrixStack* stack = MatrixStack::getInstance();
    if (stack) {
        stack->push();
        const math::Vector3 p = activeCamera ? activeCamera->getPosition() : math::Vector3();
        stack->multiply(math::createTranslation(p.x, p.y, p.z));
    }
    backgroundInstance->render();
    if (stack) stack->pop();
    // Anything the background queued is drawn right away, before the viewport's own draws.
    flushTransparentQueue();
    // Depth is restored only when enabled, so a disabled depth buffer stays off.
    if (depthBufferEnabled) {
        writeState(RenderState::ZEnable, 1);
        writeState(RenderState::ZWriteEnable, 1);
    }
}

} // namespace qx::engine::renderer
