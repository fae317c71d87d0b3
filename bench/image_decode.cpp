// Decoding a full-screen EP image, the work every background change does. The figure is
// megapixels a second (items_per_second / 1e6); it must stay above 100.
#include <benchmark/benchmark.h>

#include <vector>

#include "fixture/image_files.h"
#include "graphics/scene/image_decode.h"

namespace {

std::vector<uint8_t> ScreenImage(int type) {
  kirto::fixture::TestImage img = kirto::fixture::PatternImage(1024, 640, 11, type == 0 || type == 4 ? 200 : 0);
  kirto::fixture::EpOptions opt;
  opt.type = type;
  std::vector<uint8_t> file;
  kirto::fixture::EncodeEp(img, opt, &file);
  return file;
}

void BM_DecodeEp(benchmark::State& state) {
  std::vector<uint8_t> file = ScreenImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int32_t w, h, bits;
    kirto::PixelImage img = kirto::DecodeImage(kirto::kBorderAdd, file, &w, &h, &bits);
    benchmark::DoNotOptimize(img.get());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 640);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024 * 640 / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeEp)->Arg(2)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
