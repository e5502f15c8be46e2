// One frame of the game world: update and render of the largest sample level
// in play on the null device, without audio, with its tile sets, scenery and
// settings from the built data folder (held in memory, so the disk does not
// count) and the camera kept moving after Pib.
#include "bench/SampleLevelPlay.h"

namespace {

void BM_GameWorldFrame(benchmark::State& state) {
    playLargestSampleLevel(state, [&](pibwren::game::HeadlessDriver& driver) {
        s32 frame = 0;
        for (auto _ : state) {
            driver.world->hero->x = (frame++ % 20) * 32; // keep the camera moving
            driver.step(1);
        }
        state.counters["draws"] = double(driver.device().draws().size());
    });
}
BENCHMARK(BM_GameWorldFrame);

} // namespace
