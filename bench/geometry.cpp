// The tiling plan runs for every graphic the cache loads.
#include <benchmark/benchmark.h>

#include "common/geometry.h"
#include "graphics/scene/graphic_cache.h"

static void BM_PlanTextureTiles(benchmark::State& state) {
  int32_t w = 1, h = 1;
  for (auto _ : state) {
    int32_t cx, cy;
    benchmark::DoNotOptimize(kirto::PlanTextureTiles(0, w, h, &cx, &cy));
    w = (w * 7 + 13) % 2048;
    h = (h * 5 + 11) % 1024;
  }
}
BENCHMARK(BM_PlanTextureTiles);
