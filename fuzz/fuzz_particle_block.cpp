// Any bytes as the particle block of a save image, in a game folder that holds the picture
// "dot.epa": a block is taken whole or refused with the system kept; a block taken writes a
// block no longer than itself back (ids given twice merge); and the system it restores, with
// whatever floats the block holds, steps and projects with every billboard and its box
// finite, nearest first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "graphics/effects/particle_trails.h"
#include "graphics/effects/particles.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_list.h"

namespace {

kirto::fixture::GameFolder& Game() {
  static kirto::fixture::GameFolder game;
  return game;
}

bool SetUpOnce() {
  using namespace kirto;
  std::vector<uint8_t> f;
  if (!fixture::EncodeEp(fixture::PatternImage(8, 8, 1), {}, &f)) return false;
  Game().Write("graph/dot.epa", f);
  std::strcpy(ExeFolder, ".\\");
  InitGraphicManager();
  InitObjectList();
  GraphicsInitFlag = 1;
  return true;
}

int TestOne(const uint8_t* data, size_t size) {
  using namespace kirto;
  ReleaseParticleSystem();
  uint8_t kept[kEmitterParamsSize] = {};
  std::memcpy(kept, "dot", 3);
  StoreLe32(kept + 128, 4);
  CreateParticleEmitter(-5, kept);
  const size_t read = LoadParticleSystem(data, size);
  if (read == 0) {
    if (GetParticleEmitters().size() != 1 || GetParticleEmitters()[0]->id != -5) __builtin_trap();
  } else {
    if (read > size) __builtin_trap();
    const uint64_t emitters = LoadLe32(data + 40);
    const uint64_t cameras = LoadLe32(data + 44 + 196 * emitters);
    if (read != 48 + 196 * emitters + 60 * cameras) __builtin_trap();
    std::vector<uint8_t> again(SaveParticleSystem(nullptr, 0));
    if (again.size() > read || SaveParticleSystem(again.data(), again.size()) != again.size()) __builtin_trap();
    if (IsParticleSystemRunning() != (LoadLe32(data) == 1)) __builtin_trap();
  }
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  StartParticleSystem();
  StepParticleEmitters(3);
  for (int i = 0; i < 4; ++i) {
    UpdateParticleSystem();
    const int32_t n = GetParticleBillboardCount();
    if (n < 0 || n > kMaxParticleBillboards) __builtin_trap();
    for (int32_t j = 0; j < n; ++j) {
      const ParticleBillboard& b = GetParticleBillboards()[static_cast<size_t>(j)];
      for (float v : {b.x, b.y, b.size, b.left, b.top, b.right, b.bottom})
        if (!std::isfinite(v)) __builtin_trap();
      if (!(b.alpha > 0)) __builtin_trap();
      if (j > 0 && GetParticleBillboards()[static_cast<size_t>(j - 1)].distance > b.distance) __builtin_trap();
    }
    for (const auto& e : GetParticleEmitters())
      if (e->liveCount < 0 || e->liveCount > kMaxEmitterParticles) __builtin_trap();
  }
  ReleaseParticleSystem();
  return 0;
}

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
