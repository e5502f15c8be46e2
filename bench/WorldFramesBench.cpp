// Frames of play as a player without a graphics card gets them: one shipped
// level of each world on OpenGL (offscreen; Mesa's llvmpipe), Pib standing
// and the camera at rest, at the visual effects High and Medium, in the
// game's window (880 x 660) and full screen on a 1920 x 1080 display; each
// started from the menus (BM_WorldFrame) and as a test level from the
// command line (BM_WorldFrameTestLevel, the test levels' scenery). The time
// of a frame runs from its update to the driver's end of its present; per
// frame: "fps", and "fragments_per_frame", the fragment-shader runs the
// driver counts over the frame and its present (when the driver counts them).
//
// Two cores, as measured:
//   LP_NUM_THREADS=2 taskset -c 0,1 build/bin/qx_bench --benchmark_filter=BM_WorldFrame
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/support/LevelOnScreen.h"

namespace {

constexpr s32 WORLD_FRAMES = 120; // two seconds of play

void worldFrames(benchmark::State& state, const qx::test::ShownLevel& shown, s32 effectsLevel, bool fullscreen,
                 qx::test::LevelOnScreen::Kind kind) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const qx::app::Size size = qx::test::gameBackBuffer(fullscreen);
    qx::test::LevelOnScreen level(QX_BINARY_DIR "/data", shown, size.width, size.height, effectsLevel, kind);
    if (!level.error.empty()) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    double seconds = 0.0, fragments = 0.0;
    s64 frames = 0;
    for (auto _ : state) {
        if (!level.frame()) {
            state.SkipWithError("a frame was not drawn");
            return;
        }
        state.SetIterationTime(level.lastSeconds);
        seconds += level.lastSeconds;
        fragments += double(level.lastFragments);
        ++frames;
    }
    if (!level.inPlay()) {
        state.SkipWithError("the level left play");
        return;
    }
    state.counters["fps"] = seconds > 0.0 ? double(frames) / seconds : 0.0;
    if (level.countsFragments())
        state.counters["fragments_per_frame"] = frames > 0 ? fragments / double(frames) : 0.0;
}

// BM_WorldFrame[TestLevel]/<level>/<High|Medium>/<window|fullscreen>_<back buffer size>
std::string worldFrameName(qx::test::LevelOnScreen::Kind kind, const qx::test::ShownLevel& shown, s32 effects,
                           bool fullscreen) {
    const qx::app::Size size = qx::test::gameBackBuffer(fullscreen);
    return std::string(kind == qx::test::LevelOnScreen::TEST ? "BM_WorldFrameTestLevel/" : "BM_WorldFrame/") +
           shown.name + (effects == qx::test::EFFECTS_HIGH ? "/High/" : "/Medium/") +
           (fullscreen ? "fullscreen_" : "window_") + std::to_string(size.width) + "x" + std::to_string(size.height);
}

const bool worldFramesRegistered = [] {
    using Kind = qx::test::LevelOnScreen::Kind;
    for (const Kind kind : {Kind::STANDARD, Kind::TEST})
        for (const qx::test::ShownLevel& shown : qx::test::SHOWN_LEVELS)
            for (const s32 effects : {qx::test::EFFECTS_HIGH, qx::test::EFFECTS_MEDIUM})
                for (const bool fullscreen : {false, true})
                    benchmark::RegisterBenchmark(worldFrameName(kind, shown, effects, fullscreen).c_str(),
                                                 [&shown, effects, fullscreen, kind](benchmark::State& state) {
                                                     worldFrames(state, shown, effects, fullscreen, kind);
                                                 })
                        ->Iterations(WORLD_FRAMES)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
