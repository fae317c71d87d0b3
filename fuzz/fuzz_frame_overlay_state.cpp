// Any bytes as the window-frame overlay's block of a save image, against a scenario whose
// file-name table names three graphics in a game folder of its own: the indexes the block
// names must be checked against the table, and a block read back must write the same
// indexes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "fixture/scenario_assembler.h"
#include "graphics/render/device.h"
#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "script/frame_overlay_save.h"
#include "script/scenario.h"

namespace {

// Removed again when the fuzzer exits.
kirto::fixture::GameFolder& Game() {
  static kirto::fixture::GameFolder game;
  return game;
}

bool SetUpOnce() {
  using namespace kirto;
  fixture::GameFolder& game = Game();
  const char* names[3] = {"top.epa", "bottom.epa", "side.epa"};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> f;
    if (!fixture::EncodeEp(fixture::PatternImage(16, 8 + 4 * i, static_cast<uint32_t>(i + 1)), {}, &f)) return false;
    game.Write(std::string("graph/") + names[i], f);
  }
  fixture::ScenarioAssembler a;
  fixture::ScenarioFiles files;
  if (!a.Assemble("0x80050005 \"top\" \"bottom\" \"side\" 0\nhalt\n") || !a.Build(&files)) return false;
  if (InstallScenario(files.scenario.data(), files.scenario.size(), files.fileNames.data(), files.fileNames.size(),
                      files.textData.data(), files.textData.size()) != 1)
    return false;
  std::strcpy(ExeFolder, ".\\");
  InitGraphicManager();
  InitObjectList();
  ObjectHooks h = GetObjectHooks();
  InstallMotionObjectHooks(h);
  SetObjectHooks(h);
  GraphicsInitFlag = 1;
  return true;
}

}  // namespace

namespace {
int TestOne(const uint8_t* data, size_t size);
}  // namespace

// The player reads its graphics relative to the game folder; the fuzzer's own corpus paths
// are relative to where it was started, so the folder is entered for each input only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(Game().path());
  static const bool ready = SetUpOnce();
  if (!ready) __builtin_trap();
  int r = TestOne(data, size);
  std::filesystem::current_path(start);
  return r;
}

namespace {

int TestOne(const uint8_t* data, size_t size) {
  using namespace kirto;
  int32_t read = RestoreFrameOverlayState(data, size);
  if (size < static_cast<size_t>(kFrameOverlayStateSize)) {
    if (read != 0 || IsFrameOverlayActive()) __builtin_trap();
    return 0;
  }
  if (read != kFrameOverlayStateSize) __builtin_trap();
  uint8_t again[kFrameOverlayStateSize];
  if (SaveFrameOverlayState(again, sizeof again) != kFrameOverlayStateSize) __builtin_trap();
  if (IsFrameOverlayActive()) {
    for (int i = 0; i < kFrameOverlayObjects; ++i) {
      int32_t index = static_cast<int32_t>(LoadLe32(again + 32 + 4 * i));
      if (index < 0 || index > GetFileNameCount()) __builtin_trap();
      if (index != 0 && index != static_cast<int32_t>(LoadLe32(data + 32 + 4 * i))) __builtin_trap();
    }
    for (size_t offset : {4, 8, 12, 16, 48})
      if (LoadLe32(again + offset) != 0) __builtin_trap();
  } else if (LoadLe32(data + 32) - 1u < 3u) {
    __builtin_trap();  // index 0 names a graphic of the table: the overlay must be made
  }
  ClearFrameOverlay();
  return 0;
}

}  // namespace
