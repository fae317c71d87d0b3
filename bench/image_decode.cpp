// Decoding a full-screen EP image, the work every background change does. The figure is
// megapixels a second (items_per_second / 1e6); it must stay above 100.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/startup.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "graphics/scene/graphic_cache.h"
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

// The cache's road for an unshared graphic: read the file, decode with a border, and cut
// the tiles (into textures that only count here, since the device is not part of this).
void BM_LoadGraphic(benchmark::State& state) {
  kirto::fixture::GameFolder folder;
  folder.Write("graph/screen.epa", ScreenImage(2));
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  std::strcpy(kirto::ExeFolder, ".\\");
  static int dummy;
  kirto::GraphicTextureHooks hooks;
  hooks.createSquareTexture = [](int32_t) -> kirto::CacheTexture { return &dummy; };
  hooks.uploadPixels = [](const uint32_t*, kirto::CacheTexture, const kirto::Rect&, int32_t) { return 1; };
  hooks.releaseTexture = [](kirto::CacheTexture) {};
  kirto::SetGraphicTextureHooks(hooks);
  kirto::InitGraphicManager();
  for (auto _ : state) {
    int32_t w, h, bits;
    kirto::GraphicCacheEntry* e = kirto::LoadGraphic(kirto::kGraphicTextures, "screen.epa", nullptr, &w, &h, &bits,
                                                     nullptr, nullptr, nullptr, 0, 0, nullptr);
    if (!e) {
      state.SkipWithError("the graphic did not load");
      break;
    }
    kirto::ReleaseGraphic(e);
  }
  kirto::ShutdownGraphicManager();
  kirto::SetGraphicTextureHooks(kirto::GraphicTextureHooks{});
  std::filesystem::current_path(previous);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024 * 640 / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadGraphic)->Unit(benchmark::kMillisecond);

}  // namespace
