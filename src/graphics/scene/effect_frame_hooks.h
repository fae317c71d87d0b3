// What the full-screen effects of the scene floor (transitions, screen tiles) need from the
// floors above them: the frame composition draws and captures whole scenes, the cursor and
// hit regions belong to the interface, and the effect plug-in host runs plug-ins. The frame
// composition and the plug-in host fill these in at their start; every member may be null,
// and a null member does nothing (or reports the effect over).
#pragma once

#include <cstdint>

namespace kirto {

struct GraphicObject;

struct EffectFrameHooks {
  int (*renderFrame)(uint8_t update, uint8_t live, uint8_t map) = nullptr;
  void (*beginFrame)() = nullptr;
  void (*endFrame)(uint8_t extras) = nullptr;
  int (*composeScene)(int live, int map) = nullptr;
  // Fills the screen-tile sets with the old and the new scene as the transition type asks.
  void (*captureScreenTiles)(int32_t type) = nullptr;
  void (*drawObject)(GraphicObject* object) = nullptr;
  // The cursor advanced and drawn when its controller exists.
  void (*updateCursor)() = nullptr;
  // The full-screen region that takes the pointer while a transition runs.
  void (*addBlockRegion)(int32_t level) = nullptr;
};

struct EffectPluginHooks {
  int (*drawFrame)(int32_t start, int32_t now) = nullptr;  // 1 when over
  void (*end)() = nullptr;
  void (*releaseDeviceSurfaces)() = nullptr;
  void (*restore)() = nullptr;
  void (*unloadAll)() = nullptr;
  void (*clear)() = nullptr;
};

void SetEffectFrameHooks(const EffectFrameHooks& hooks);
const EffectFrameHooks& GetEffectFrameHooks();
void SetEffectPluginHooks(const EffectPluginHooks& hooks);
const EffectPluginHooks& GetEffectPluginHooks();

}  // namespace kirto
