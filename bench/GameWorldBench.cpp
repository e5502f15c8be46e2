// One frame of the game world: update and render of the largest sample level
// in play on the null device (and on OpenGL offscreen), with the game's own
// services, its tile sets, scenery and
// settings from the built data folder (held in memory, so the disk does not
// count) and the camera kept scrolling.
#include "bench/SampleLevelPlay.h"

namespace {

void frames(benchmark::State& state, bool opengl, bool straightToWindow = true) {
    playLargestSampleLevel(
        state,
        [&](pibwren::game::HeadlessDriver& driver) {
            if (platform::gfx::Device* device = platform::gfx::currentDevice())
                device->setDrawStraightToWindow(straightToWindow);
            driver.step(10); // textures made and uploaded before the timing
            s32 frame = 0;
            for (auto _ : state) {
                // The camera scrolls right and left by turns, so the view keeps changing.
                const bool right = (frame++ / 120) % 2 == 0;
                driver.held.scrollRight = right;
                driver.held.scrollLeft = !right;
                driver.step(1);
            }
            if (!driver.usesOpenGL())
                state.counters["draws"] = double(driver.device().draws().size());
        },
        opengl);
}

void BM_GameWorldFrame(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_GameWorldFrame)->Unit(benchmark::kMicrosecond);

void BM_GameWorldFrameOpenGL(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_GameWorldFrameOpenGL)->Unit(benchmark::kMicrosecond);

// The same with every frame drawn off screen and copied into the window.
void BM_GameWorldFrameOpenGLCopied(benchmark::State& state) { frames(state, true, false); }
BENCHMARK(BM_GameWorldFrameOpenGLCopied)->Unit(benchmark::kMicrosecond);

} // namespace
