#pragma once
// The one renderer: a cache of device render states, the cameras and
// viewports the frame draws with, the logical screen size of all 2D layout,
// the transparent 3D queue and the frame, viewport and HUD brackets.
//
// The application frame creates it before the device, hands it the device
// events (before the D3DResourceRegistry broadcast of the same event) and
// drives each frame: beginFrame; per viewport beginViewport, the game's
// draw (beginHud/endHud in the last one), endViewport; endFrame; present.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/HardwareLight.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"

#include <map>
#include <memory>

namespace qx::engine::scene {
class SceneObject;
class Fog;
class Scene;
}

namespace qx::engine::renderer {

namespace pp {
class PostProcessor;
}
class UpScaler;
class Texture;
struct TextureStage;
class TextureStageArray;
using TexturePtr = std::shared_ptr<Texture>;
using FogPtr = std::shared_ptr<scene::Fog>;

// The 3D instance drawn behind every viewport. The scene module's instances
// implement it.
class BackgroundInstance {
public:
    virtual ~BackgroundInstance() = default;
    virtual void update() = 0;
    virtual void render() = 0;
};

// Blend modes of setBlendMode.
enum BlendMode : s32 { BLEND_ALPHA = 0, BLEND_ADDITIVE = 1, BLEND_MODULATE = 2, BLEND_PREMULTIPLIED = 3 };

// Blend factors are the device values less one: 0 zero, 1 one, 2 source
// colour, 3 inverse source colour, 4 source alpha, 5 inverse source alpha,
// 6 destination alpha, 7 inverse destination alpha, 8 destination colour,
// 9 inverse destination colour, 10 source alpha saturated. Compare
// functions likewise: 0 never .. 7 always.

class Renderer {
public:
    static bool createInstance(bool emulateSmallScreen, bool ios2xMode);
    static void destroyInstance();
    static Renderer* getInstance();

    // ---- device events
    void onDeviceCreated();
    bool onDeviceReset();
    void attachDevice(bool withoutDepth);
    void onDeviceLost();
    void onDeviceDestroyed();

    // ---- frame
    void update(f32 elapsedSeconds);
    bool beginFrame();
    bool endFrame();
    bool present();
    void beginViewport(Viewport& viewport, bool isLast);
    void endViewport(Viewport& viewport);
    void beginHud();
    void endHud(bool restoreMainCamera);

    // ---- screen and cameras
    // 256 x 192 when emulating the small screen, else the back buffer (halved in ios2x mode).
    s32 getScreenWidth() const;
    s32 getScreenHeight() const;
    bool isTopScreen() const;
    void setViewportLayout(s32 layout);
    CameraPtr setMainCamera(const CameraPtr& camera, bool updateNow, s32 viewportIndex);
    CameraPtr setSecondaryCamera(const CameraPtr& camera, bool updateNow);
    CameraPtr getActiveCamera() const { return activeCamera; }
    CameraPtr getMainCamera() const { return mainCamera; }
    CameraPtr getHudCamera() const { return hudCamera; }
    CameraPtr getViewportCamera(s32 index) const;
    const math::Vector2& getUpScaleFactor() const;

    // ---- render states
    void setClearColor(const ColorRGBA& color);
    const ColorRGBA& getClearColor() const { return clearColor; }
    u32 getClearColorArgb() const { return clearColorArgb; }
    void setBlendMode(s32 mode);
    void setBlendFactors(s32 source, s32 destination);
    void setAlphaTestEnabled(bool enabled);
    void setAlphaFunction(u32 function);
    void setAlphaReference(u8 reference);
    void setAlphaTest(s32 function, u8 reference);
    void setColorWriteMask(bool red, bool green, bool blue, bool alpha);
    void setDepthBufferEnabled(bool enabled);
    void setLightingEnabled(bool enabled);
    void setCullingEnabled(bool enabled);
    s32 setCullWinding(s32 flipped);
    s32 setCullSide(s32 side);
    void applyCullMode();
    // Stores the switch and the count; an enabled count the device does not
    // offer is lowered to one it does. Returns the count (0: none). The back
    // buffer or the post-processor's target takes it at the next device
    // change or reset.
    s32 setMultisampleAntialiasing(bool enabled, s32 samples);
    bool isMultisampleEnabled() const { return multisampleEnabled; }
    s32 getMultisampleCount() const { return multisampleCount; }
    void setScissorRect(const math::PointRect& rect);
    void disableScissorTest();
    void setDeviceViewport(s32 x, s32 y, s32 width, s32 height, f32 minZ, f32 maxZ);
    void setTexture(const TexturePtr& texture);
    // Bit 0 normal, bit 1 diffuse colour, bits 2 to 5 one texture set each.
    void setVertexFormat(u8 flags);
    void setGlobalAlpha(u8 alpha);
    // Linear fog from the fog's curves at a time (time units); an empty
    // pointer switches fog off.
    void setFog(const FogPtr& fog, f32 time = 0.0f);
    void applyDefaultRenderStates();

    // ---- texture stages
    bool applyTextureStage(u8 stage, const TextureStage& textureStage, bool skipTexture);
    void applyTextureStages(const TextureStageArray& stages);
    void resetTextureStages(u8 first, u8 count);
    void resetAppliedTextureStages();

    // ---- 3D support
    // The scene, when given, picks the fogs of the object's materials when it draws.
    void queueTransparent(f32 sortKey, scene::SceneObject* object, const math::Matrix44& world,
                          scene::Scene* scene = nullptr);
    void flushTransparentQueue();
    void renderBackground();
    void setBackgroundInstance(const std::shared_ptr<BackgroundInstance>& instance) { backgroundInstance = instance; }

    // ---- queries
    bool isInFrame() const { return inFrame; }
    bool isInHud() const { return inHud; }
    bool isLightingEnabled() const { return lightingEnabled; }
    bool isDepthBufferEnabled() const { return depthBufferEnabled; }
    f32 getFrameTime() const { return frameTime; }
    f32 getRunningTime() const { return runningTime; }
    s32 getBackBufferWidth() const { return backBufferWidth; }
    s32 getBackBufferHeight() const { return backBufferHeight; }
    s32 getLayout() const { return layout; }
    s32 getViewportsRendered() const { return viewportsRendered; }
    bool isLastViewport() const { return lastViewport; }
    u32 getAlphaFunction() const { return alphaFunction; }
    bool isAlphaTestEnabled() const { return alphaTestEnabled; }
    s32 getCullWinding() const { return cullWindingFlipped; }
    s32 getCullSide() const { return cullSide; }
    bool isCullingEnabled() const { return cullingEnabled; }
    bool isGlobalAlphaOn() const;
    f32 getGlobalAlphaFactor() const;
    u8 getAppliedStageCount() const { return appliedStageCount; }
    size_t getTransparentQueueSize() const { return transparentQueue.size(); }
    LightTable& getLights() { return lights; }
    bool isSmallScreenEmulated() const { return emulateSmallScreen; }
    bool isIos2xMode() const { return ios2xMode; }
    // Whether the device takes textures of any size.
    bool supportsNonPow2Textures() const { return nonPow2Supported; }
    // Set when emulating the small screen: every texture size a power of two.
    bool forcesPow2Textures() const { return forcePow2Textures; }
    bool hasEffectPool() const { return effectPool; }
    pp::PostProcessor* getPostProcessor() const { return postProcessor.get(); }
    UpScaler* getUpScaler() const { return upScaler.get(); }

    // Written by the game's visual-effects setting, read by the frame.
    bool halfRate = false;
    std::shared_ptr<pp::PostProcessor> postProcessor;

private:
    Renderer(bool emulateSmallScreen, bool ios2xMode);
    ~Renderer();
    void createCameras();
    void updateViewportSizes();
    void writeCullMode();
    void applyCamera(const CameraPtr& camera);

    struct QueueEntry {
        scene::SceneObject* object;
        math::Matrix44 world;
        scene::Scene* scene;
    };

    bool inFrame = false;
    bool inHud = false;
    bool multisampleEnabled = false;
    s32 multisampleCount = 0;
    bool lightingEnabled = false;
    bool depthBufferEnabled = true;
    f32 frameTime = 0.0f;
    f32 runningTime = 0.0f;
    s32 blendSource = 4;
    s32 blendDestination = 5;
    bool alphaTestEnabled = false;
    u32 alphaFunction = 0;
    u8 alphaReference = 0;
    s32 cullWindingFlipped = 0;
    s32 cullSide = 1;
    bool cullingEnabled = true;
    CameraPtr mainCamera, secondaryCamera, activeCamera, hudCamera;
    std::shared_ptr<BackgroundInstance> backgroundInstance;
    bool lastViewport = false;
    s32 layout = 0;
    s32 viewportsRendered = 0;
    LightTable lights;
    ColorRGBA clearColor;
    u32 clearColorArgb = 0xFFFFFFFFu;
    std::multimap<f32, QueueEntry> transparentQueue;
    bool flushing = false;
    s32 backBufferWidth = 0;
    s32 backBufferHeight = 0;
    std::shared_ptr<UpScaler> upScaler;
    platform::gfx::Device* device = nullptr;
    bool effectPool = false;
    bool emulateSmallScreen = false;
    bool topScreen = false;
    Viewport fullViewport;
    u8 appliedStageCount = 0;
    bool ios2xMode = false;
    bool nonPow2Supported = false;
    bool forcePow2Textures = false;
};

} // namespace qx::engine::renderer
