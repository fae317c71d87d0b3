// The save image of a scene of 100 objects and 10 text boxes of 40 characters: building
// and serialising it at a message line (at most 5 ms), the durable write of a slot timed
// apart (its fsyncs), and validating and restoring it (at most 20 ms). The objects are
// colour objects, which a restore rebuilds by their names without reading files.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_window.h"
#include "common/game_folder.h"
#include "fixture/scenario_assembler.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/encoding.h"
#include "platform/window.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "text/text_box.h"

namespace {

using namespace kirto;
namespace fs = std::filesystem;

bool InstallLines() {
  fixture::ScenarioAssembler a;
  fixture::ScenarioFiles f;
  if (!a.Assemble("0x01030D02 5\nquit\n") || !a.Build(&f)) return false;
  return InstallScenario(f.scenario.data(), f.scenario.size(), f.fileNames.data(), f.fileNames.size(),
                         f.textData.data(), f.textData.size()) == 1;
}

bool BuildScene() {
  for (uint32_t i = 0; i < 100; ++i) {
    uint32_t colour = 0xFF000000u | (i * 2654435761u >> 8);
    uint32_t id = AddColorObject(0x13010005u, colour, static_cast<int32_t>(1 + i % 20), 100 + i);
    if (id == 0) return false;
    GraphicObject* o = FindObjectById(id);
    o->live.x = static_cast<float>(i * 9 % 1000);
    o->live.y = static_cast<float>(i * 7 % 600);
  }
  std::string line;
  platform::Utf8ToCp932("これはせーぶのためのながいぶんしょうです、ここまでにじゅうもじ", line);
  for (int32_t b = 0; b < 10; ++b) {
    TextBoxDefinition d;
    d.id = 20 + b;
    d.x = 20;
    d.y = 20 + 60 * b;
    d.width = 900;
    d.height = 56;
    d.size = d.pitch = 24;
    d.linePitch = 28;
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    if (AddTextBox(d, 0) < 0) return false;
    PutTextBoxString(FindTextBox(d.id), line.c_str(), 0);
  }
  return true;
}

// The graphics, the text system, a save folder and the scene; torn down by the destructor.
struct Scene {
  platform::HWND window = nullptr;
  bool ready = false;
  fs::path folder;
  Scene() {
    window = bench::OpenBenchWindow("KIRTOBENCHSAVE");
    if (window == nullptr || !StartupGraphics(window, "bench", kRenderModeWindowed)) return;
    folder = fs::temp_directory_path() / ("kirto_bench_save_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string save = folder.string() + "/";
    std::memset(SaveFolder, 0, sizeof(SaveFolder));
    std::strncpy(SaveFolder, save.c_str(), sizeof(SaveFolder) - 1);
    InitTextSystem();
    ResetSaveImageState();
    ready = InstallLines() && BuildScene() && BuildSaveImage(5) == 1;
  }
  ~Scene() {
    if (window == nullptr) return;
    FreeSaveImage();
    ShutdownTextSystem();
    FreeScenario();
    ShutdownGraphics();
    platform::DestroyWindow(window);
    if (!folder.empty()) fs::remove_all(folder);
  }
};

void BM_BuildSaveImage(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the scene was not built");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(BuildSaveImage(5));
  state.counters["bytes"] = static_cast<double>(CurrentSaveImage().size());
}
BENCHMARK(BM_BuildSaveImage)->Unit(benchmark::kMillisecond);

// The slot file written through the durable replace: the fsyncs of the file and its folder.
void BM_WriteSlotDurably(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the scene was not built");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(SaveSlot(3));
}
BENCHMARK(BM_WriteSlotDurably)->Unit(benchmark::kMillisecond);

void BM_RestoreSaveImage(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the scene was not built");
    return;
  }
  const std::vector<uint8_t> image = CurrentSaveImage();
  SaveCoreBlock core;
  for (auto _ : state) {
    if (CheckSaveImage(image.data(), image.size(), &core) != 1 || RestoreSaveImage(image.data(), image.size()) != 1) {
      state.SkipWithError("the image did not restore");
      break;
    }
  }
}
BENCHMARK(BM_RestoreSaveImage)->Unit(benchmark::kMillisecond);

}  // namespace
