// One frame of motion and animation work: a controller of 64 channels x 20 items spread
// over 200 objects (every kind that moves, turns, scales, fades or tints), and 50 ANM
// players whose tracks loop over moves, turns and fades. The frame must stay within
// 0.2 ms on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "fixture/anm_files.h"
#include "graphics/render/device.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace {

constexpr int kObjects = 200;
constexpr int kPlayers = 50;

void BM_MotionsAndAnimationsFrame(benchmark::State& state) {
  using namespace kirto;
  InitGraphicManager();
  InitObjectList();
  const int32_t wasInit = GraphicsInitFlag;
  GraphicsInitFlag = 1;  // the setters act only once the graphics have started
  const ObjectHooks before = GetObjectHooks();
  ObjectHooks hooks = before;
  InstallMotionObjectHooks(hooks);
  InstallAnmObjectHooks(hooks);
  SetObjectHooks(hooks);
  std::vector<GraphicObject*> objects;
  for (int i = 0; i < kObjects; i++) {
    objects.push_back(FindObjectById(AddColorObject(0, 0xFF204060u, 5, 2000 + static_cast<uint32_t>(i))));
  }
  MotionController* c = NewMotionController(1);
  for (uint32_t ch = 0; ch < kMotionChannels; ch++) {
    for (int s = 0; s < kMotionSlots; s++) {
      GraphicObject* o = objects[(ch * kMotionSlots + static_cast<uint32_t>(s)) % kObjects];
      switch (s % 5) {
        case 0: AddMotionMove(c, ch, o, 10, 5, 0, 50, 1); break;
        case 1: AddMotionRotation(c, ch, o, 30, 0, 50, 1); break;
        case 2: AddMotionScale(c, ch, o, 10, 50, 1); break;
        case 3: AddMotionAlpha(c, ch, o, -20, 50, 1); break;
        default: AddMotionCubicBezier(c, ch, o, 10, 10, 3, 4, 5, 6, 0, 50, 1); break;
      }
    }
  }
  fixture::AnmStream loop = {{7, {10, 0, 170}}, {9, {45, 85}}, {12, {-50, 51}}, {7, {-10, 0, 170}}, {3, {}}};
  const std::vector<uint8_t> file = fixture::WriteAnm(fixture::AnmFile{1, {}, {loop}});
  for (int i = 0; i < kPlayers; i++) {
    auto* p = new AnmPlayer;
    LoadAnmPlayerFromBytes(p, objects[static_cast<size_t>(i)], file, 0, nullptr);
    objects[static_cast<size_t>(i)]->players[0] = p;
    StartAnim(p, 0);
  }
  int32_t now = 0;
  StartMotion(c, 0, 1000000);
  for (auto _ : state) {
    now += 17;
    // The items of a channel take 1000 ms in all: start over once they are through.
    if (now % 1000 < 17) StartMotion(c, now, now + 1000000);
    UpdateMotion(c, now);
    AdvanceAnimations();
  }
  state.counters["items"] = kMotionChannels * kMotionSlots;
  state.counters["tracks"] = CountRunningAnmTracks();
  FreeMotionController(c);
  ShutdownObjectList();
  FreeAnimationRunList();
  ShutdownGraphicManager();
  SetObjectHooks(before);
  GraphicsInitFlag = wasInit;
}
BENCHMARK(BM_MotionsAndAnimationsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
