// The program as the player starts it: the application frame, the game's
// application object and game flow, started with the command line of
// script/play into the sample test level of the built data folder, headless
// (null video, sound and pad back ends) on a test clock.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/main/AppMain.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/main/GameMain.h"
#include "pibwren/progress/Profiles.h"
#include "platform/audio/Device.h"
#include "platform/host/Host.h"
#include "platform/host/Messages.h"
#include "platform/input/Gamepad.h"
#include "qx/app/WinApp.h"
#include "qx/engine/particles/ParticleManager.h"

using namespace pibwren::main;
namespace host = platform::host;

namespace {

s64 fakeUs = 0;
s64 clockUs() { return fakeUs; }
s64 clockMs() { return fakeUs / 1000; }
void fakeSleep(u32 ms) { fakeUs += 1000 * s64(ms == 0 ? 1 : ms); }

// One pad, at rest, that records the motor speeds it is sent. The frame
// polls it once a frame, so it also serves as the frame counter at which a
// click (pressed and released between two frames, like a touchpad tap)
// arrives in the window.
struct RecordingPad : platform::input::PadBackend {
    u32 getState(u32 index, platform::input::PadState& state) override {
        if (index != 0)
            return platform::input::PAD_NOT_CONNECTED;
        state = platform::input::PadState{};
        const qx::app::Application* app = qx::app::Application::getInstance();
        fullscreen = app && app->isFullscreen();
        if (++polls % tapEvery == 0) {
            host::postMessage(platform::host::WM_LBUTTONDOWN, 0, platform::host::makePointParam(440, 330));
            host::postMessage(platform::host::WM_LBUTTONUP, 0, platform::host::makePointParam(440, 330));
        }
        return platform::input::PAD_OK;
    }
    u32 setVibration(u32 index, u16 left, u16 right) override {
        if (index != 0)
            return platform::input::PAD_NOT_CONNECTED;
        if (left != 0 || right != 0)
            ++nonZero;
        return platform::input::PAD_OK;
    }
    s32 nonZero = 0;
    s32 polls = 0;
    s32 tapEvery = 1;
    bool fullscreen = false; // at the last poll
};

// What the player would see and hear after the frames ran.
struct Seen {
    s32 flowState = -1;
    s32 worldState = -1;
    s32 liveParticles = 0;
    s32 motorsRunning = 0;
    bool rumbleEnabled = true;
    f32 volumes[4] = {};
    bool fullscreen = false;
    u32 iconWidth = 0, iconHeight = 0; // the window's icon
};

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = std::filesystem::path(QX_BINARY_DIR) / "data";
        if (!std::filesystem::exists(data / "testlevels" / "testlab_test.piblevel"))
            GTEST_SKIP() << "no sample test level in " << data << " (build the data target)";
        char pattern[] = "/tmp/pibwren-start-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        startDir = std::filesystem::current_path();
        std::filesystem::current_path(data);
        host::HostOptions options;
        options.headless = true;
        options.clockMicroseconds = &clockUs;
        options.sleep = &fakeSleep;
        host::configure(options);
        qx::app::WinApp::setFrameClock(&clockMs);
        platform::input::setPadBackend(&pad);
        previousAudio = platform::audio::getBackend();
        platform::audio::setBackend(platform::audio::Backend::Null);
    }
    void TearDown() override {
        if (scratch.empty())
            return;
        platform::audio::setBackend(previousAudio);
        platform::input::setPadBackend(nullptr);
        qx::app::WinApp::setFrameClock(nullptr);
        host::configure(host::HostOptions{});
        std::filesystem::current_path(startDir);
        std::filesystem::remove_all(scratch);
    }

    // Starts the program as gameMain does with these options, runs frames,
    // lets change alter the profile before the program ends and saves it.
    template <typename Change>
    Seen run(const std::vector<std::string>& args, s32 frames, Change change) {
        std::vector<std::string> line = {"pibwren"};
        line.insert(line.end(), args.begin(), args.end());
        const GameOptions options = readGameOptions(qx::app::CommandLine::parseList(line, "--"));
        host::HostOptions hostOptions = host::getOptions();
        hostOptions.frameLimit = frames;
        host::configure(hostOptions);
        host::record() = host::HostRecord{};
        fakeUs = 1000000;
        pad.nonZero = 0;
        pad.polls = 0;
        pad.tapEvery = 50; // the READY panel waits for a tap
        Seen seen;
        auto* app = new AppMain(true, options.swapMouseButtons, options.invertScroll, options.visualEffectsLevel,
                                options.testLevel);
        {
            qx::app::WinApp frame(app, gameSettings());
            frame.run();
            seen.fullscreen = pad.fullscreen;
            seen.iconWidth = host::record().iconWidth;
            seen.iconHeight = host::record().iconHeight;
            GameFlow* flow = app->getGameFlow();
            seen.flowState = flow->getState();
            seen.worldState = flow->gameWorld->state;
            if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
                for (const auto* trigger : particles->getTriggers())
                    for (const auto* emitter : trigger->getEmitters())
                        seen.liveParticles += emitter->getParticleCount();
            seen.motorsRunning = pad.nonZero;
            if (auto* rumble = pibwren::input::RumbleManager::getInstance())
                seen.rumbleEnabled = rumble->enabled;
            if (auto* audio = pibwren::audio::AudioManager::getInstance())
                for (s32 c = 0; c < 4; ++c)
                    seen.volumes[c] = audio->getVolume(c);
            change(*pibwren::progress::getProgressStore());
        } // the frame deletes the application object, which saves the progress
        return seen;
    }

    std::filesystem::path data, scratch, startDir;
    RecordingPad pad;
    platform::audio::Backend previousAudio = platform::audio::Backend::Sdl;
};

} // namespace

TEST_F(ProgramStartTest, TheSampleTestLevelPlaysWithTheProfilesSettings) {
    using pibwren::audio::Ambient;
    using pibwren::audio::Effects;
    using pibwren::audio::Jingles;
    using pibwren::audio::Music;
    const std::vector<std::string> args = {"--testlevel", "testlevels/testlab_test", "--testworld", "5"};

    // A first start: a new profile, rumble on; the player then turns rumble
    // off and the sound down, and the program saves it on the way out.
    const Seen first = run(args, 180, [](pibwren::progress::ProgressStore& store) {
        store.rumble = false;
        store.sfxVolume = 25;
        store.musicVolume = 50;
    });
    EXPECT_EQ(first.flowState, GameFlow::STATE_IN_GAME);
    EXPECT_EQ(first.worldState, pibwren::game::GameWorld::STATE_PLAY) << "the tap starts play";
    EXPECT_TRUE(first.rumbleEnabled);
    EXPECT_GT(first.motorsRunning, 0) << "Pib's appearance rumbles the pad";
    EXPECT_EQ(first.iconWidth, 128u) << "the window's icon from the data folder";
    EXPECT_EQ(first.iconHeight, 128u);

    // The next start reads that profile.
    const Seen second = run(args, 180, [](pibwren::progress::ProgressStore&) {});
    EXPECT_EQ(second.flowState, GameFlow::STATE_IN_GAME);
    EXPECT_EQ(second.worldState, pibwren::game::GameWorld::STATE_PLAY);
    EXPECT_GT(second.liveParticles, 0) << "the level's effects run";
    EXPECT_FALSE(second.rumbleEnabled);
    EXPECT_EQ(second.motorsRunning, 0);
    EXPECT_FLOAT_EQ(second.volumes[Effects], 0.25f);
    EXPECT_FLOAT_EQ(second.volumes[Ambient], 0.25f);
    EXPECT_FLOAT_EQ(second.volumes[Jingles], 0.5f);
    // The level's music fades in from silence up to the profile's volume.
    EXPECT_GT(second.volumes[Music], 0.0f);
    EXPECT_LE(second.volumes[Music], 0.5f);
    EXPECT_TRUE(second.fullscreen) << "the saved full-screen setting";
}
