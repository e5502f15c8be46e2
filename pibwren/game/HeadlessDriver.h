#pragma once
// Runs the game world without a window, for whole-level tests and
// benchmarks: a renderer on the null device (which records every draw), the
// game's global services as the program makes them, unless a longer set-up
// runs them already (the sound on the null audio device; each frame runs the
// services' part first), a fixed seed for the shared generator and the eggs' generator,
// scripted input and a host that records the game-flow states it is sent.
// The level and configuration come from whatever data file system the
// caller registered (a memory file system in tests).
//
//   HeadlessDriver driver;
//   driver.start(LevelID(5, 0, LEVEL_TEST, "tests/level"));
//   driver.held.click = true; driver.step(1); driver.held.click = false;
//   driver.step(60);
//   EXPECT_EQ(driver.world->state, GameWorld::STATE_PLAY);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pibwren/game/GameWorld.h"
#include "platform/audio/Device.h"
#include "platform/gfx/Device.h"

namespace pibwren::game {

class HeadlessDriver : public GameWorldHost {
public:
    static constexpr u32 SEED = 12345;

    // Buttons held down during the next steps.
    struct Held {
        bool strong = false, drag = false, zoom = false, scrollModifier = false;
        bool scrollLeft = false, scrollRight = false, scrollUp = false, scrollDown = false;
        bool menuOpen = false, menuAction = false, click = false;
        bool left = false, right = false, up = false, down = false;
        bool use = false, confirm = false, cancel = false;
        bool next = false, previous = false, rewindEnter = false;
        bool items[6] = {};
        // While set, the pointer is inside the window at this screen position
        // (otherwise the input's pointer is left as the test put it).
        bool pointerInside = false;
        s32 pointerX = 0, pointerY = 0;
    };
    // Something drawn, in the order of the frame.
    struct DrawEvent {
        enum Kind { DEVICE_DRAW, FULLSCREEN_QUAD } kind;
        const void* texture; // the first stage texture of a device draw (null none)
        u8 alpha;      // the alpha of a full-screen quad
    };

    // The null device, or with opengl a hidden OpenGL device (benchmarks;
    // the null device when none can be made: see usesOpenGL). Only the null
    // device records draws, and only an OpenGL frame is presented.
    explicit HeadlessDriver(u32 screenWidth = 880, u32 screenHeight = 660, u32 seed = SEED, bool opengl = false);
    ~HeadlessDriver() override;

    // startLevel, then beginLevel as the game flow does; false when the level did not start.
    bool start(const levels::LevelID& id);
    // start, then on as the game goes: the start zoom, the READY panel
    // dismissed, until play; false when the level or a step did not come.
    bool startInPlay(const levels::LevelID& id);
    // n frames of 1/60 s while in game: the held buttons become this frame's
    // input, the world updates, and it is drawn when the update answered true.
    void step(s32 frames);
    // Draws the world as it stands, without updating it (as step draws a frame).
    void drawFrame();
    // Steps until the state is reached, at most maxFrames; whether it was.
    bool stepUntilState(s32 state, s32 maxFrames);
    // Presses a button for one frame and releases it the next.
    void tap(bool Held::*button);
    // Points at a level pixel position and clicks there (pressed one frame, released the next).
    void clickAtLevel(s32 x, s32 y);
    // Puts the pointer over a level pixel position for the next steps (the cursor follows it as they run).
    void pointAtLevel(s32 x, s32 y);
    // Into rewind mode as R does: held back to the oldest moment (toOldest)
    // or tapped once, then stepped until the picture has slid there.
    void enterRewind(bool toOldest);

    // GameWorldHost
    // As in the game, a world that sent the flow elsewhere is no longer updated.
    void setFlowState(s32 state) override {
        flowStates.push_back(state);
        inGame = false;
    }
    qx::engine::scene::CameraPtr getCamera() const override { return camera; }
    void onAchievementUnlocked(s32 id) override { achievements.push_back(id); }
    void onSoundCue(s32 cue) override { cues.push_back(cue); }
    void onLevelCompleted(const levels::LevelID& id) override { levelsCompleted.push_back(id); }
    void drawFullscreenQuad(const qx::engine::renderer::ColorRGBA& color) override;
    void playLevelMusic(const levels::LevelID& id) override {
        (void)id;
        ++levelMusicStarts;
    }
    menu::OptionsMenu* getOptionsMenu() const override { return optionsMenu; }
    const menu::LevelTextDatabase* getLevelTexts() const override { return levelTexts; }

    platform::gfx::NullDevice& device() const;
    bool usesOpenGL() const { return opengl_; }
    // The picture of the last frame drawn on OpenGL (A8R8G8B8 words, rows top
    // down); false on the null device.
    bool readFrame(std::vector<u32>& argb) const;
    // The draws of the last rendered frame, in order.
    const std::vector<DrawEvent>& lastFrame() const { return frameEvents; }

    Held held;
    std::unique_ptr<GameWorld> world;
    std::vector<s32> flowStates;
    std::vector<s32> achievements; // unlocked, in order
    std::vector<s32> cues;         // the sound cues played, in order
    // Called after every frame step runs (a test watching the play frame by frame).
    std::function<void()> afterFrame;
    std::vector<levels::LevelID> levelsCompleted; // the completions the world reported, in order
    bool inGame = false; // the world is updated and drawn by step
    bool drawFrames = true; // false: step updates the world without drawing it (searches that only need its state)
    s32 drawInterval = 1;   // with drawFrames, only every n-th frame run is drawn
    s32 framesRun = 0;
    s32 framesDrawn = 0;
    s32 levelMusicStarts = 0;
    // What the main menu would share with the level (not owned; set before the level starts).
    menu::OptionsMenu* optionsMenu = nullptr;
    const menu::LevelTextDatabase* levelTexts = nullptr;

private:
    void collectDeviceDraws();

    std::unique_ptr<platform::gfx::Device> device_;
    bool opengl_ = false;
    platform::audio::Backend previousAudioBackend_ = platform::audio::Backend::Sdl;
    bool previousTextureFiles_ = false;
    bool ownsServices_ = false; // made the services (none were running) and frees them
    std::unique_ptr<platform::gfx::DeviceEventHandler> events_;
    qx::engine::scene::CameraPtr camera;
    std::vector<DrawEvent> frameEvents;
    size_t deviceDrawsSeen = 0;
};

} // namespace pibwren::game
