// One script step that makes, finds and deletes 500 graphic objects, with the two frame
// ends that purge them: a frame's worth of object churn must stay well under 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/startup.h"
#include "fixture/game_folder.h"
#include "fixture/graphic_defs.h"
#include "fixture/image_files.h"
#include "graphics/frame/frame_end.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace {

constexpr int kObjects = 500;

// Ids as a scenario gives them, spread over the scene layers.
bool Churn(uint32_t (*add)(uint32_t id, int32_t layer)) {
  for (int i = 0; i < kObjects; i++) {
    if (!add(1000 + static_cast<uint32_t>(i), 1 + i % 39)) return false;
  }
  for (int i = 0; i < kObjects; i++) {
    kirto::GraphicObject* o = kirto::FindObjectById(1000 + static_cast<uint32_t>(i));
    if (!o) return false;
    benchmark::DoNotOptimize(o);
    kirto::DeleteObject(o);
  }
  // The frame that still draws them from the frame copy, and the one after it that
  // frees them.
  kirto::AdvanceAnimsAndRedraw(0);
  kirto::AdvanceAnimsAndRedraw(0);
  return kirto::LiveObjectList().count == 0;
}

void Report(benchmark::State& state) {
  state.counters["objects"] = kObjects;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ColourObjectChurn(benchmark::State& state) {
  kirto::InitObjectList();
  for (auto _ : state) {
    if (!Churn([](uint32_t id, int32_t layer) { return kirto::AddColorObject(0, 0xFF204060, layer, id); })) {
      state.SkipWithError("the objects did not come and go");
      break;
    }
  }
  kirto::ShutdownObjectList();
  Report(state);
}
BENCHMARK(BM_ColourObjectChurn)->Unit(benchmark::kMillisecond);

// Pictures by name: the definition from "graphic.bin" and one shared graphic.
void BM_PictureObjectChurn(benchmark::State& state) {
  kirto::fixture::GameFolder folder;
  std::vector<uint8_t> image;
  kirto::fixture::EncodeEp(kirto::fixture::PatternImage(64, 64, 3), {}, &image);
  folder.Write("graph/pic.epa", image);
  folder.Write("graphic.bin", kirto::fixture::WriteGraphicBin({kirto::fixture::NamedDefinition("pic", "pic.epa")}));
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  std::strcpy(kirto::ExeFolder, ".\\");
  kirto::InitGraphicManager();
  kirto::InitObjectList();
  for (auto _ : state) {
    if (!Churn([](uint32_t id, int32_t layer) { return kirto::AddObject("pic", 3, id, layer); })) {
      state.SkipWithError("the objects did not come and go");
      break;
    }
  }
  kirto::ShutdownObjectList();
  kirto::ShutdownGraphicManager();
  std::filesystem::current_path(previous);
  Report(state);
}
BENCHMARK(BM_PictureObjectChurn)->Unit(benchmark::kMillisecond);

}  // namespace
