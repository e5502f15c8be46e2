// Square roots and random draws: the per-particle and per-frame numeric helpers.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "qx/math/MathUtils.h"
#include "qx/math/Random.h"

namespace {

// 1024 values from 0.5 up in steps of 3.25 (the last is 0.5 + 1023 × 3.25 = 3325.25), the same for
// both square roots so their times compare.
std::vector<float> inputs() {
    std::vector<float> v(1024);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f + static_cast<float>(i) * 3.25f;
    return v;
}

void BM_FastSqrtFloat(benchmark::State& state) {
    const auto v = inputs();
    for (auto _ : state)
        for (float x : v)
            benchmark::DoNotOptimize(qx::math::fastSqrt(x));
    // Each iteration counts 1024 items, so the rate is per root.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_FastSqrtFloat);

void BM_StdSqrtFloat(benchmark::State& state) {
    const auto v = inputs();
    for (auto _ : state)
        for (float x : v)
            benchmark::DoNotOptimize(std::sqrt(x));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_StdSqrtFloat);

void BM_RandomGetNext(benchmark::State& state) {
    // A fixed seed, so every run draws the same sequence.
    qx::math::Random r(1337);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.getNext(100));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGetNext);

} // namespace
