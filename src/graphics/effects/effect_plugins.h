// The effect plug-in host: up to 16 plug-ins registered at window creation from the module
// names of "GAME.ini", each run as a full-screen transition by its slot number. The host
// hands a plug-in the old and the new scene in the surfaces they agreed on, asks it for a
// frame into the work surface each frame step and shows the result. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/effects/effect_plugin_api.h"
#include "platform/library.h"

namespace kirto {

constexpr int kEffectPluginSlots = 16;
constexpr int kEffectPluginNameSize = 64;

struct EffectPlugin {
  char name[kEffectPluginNameSize];
  platform::HMODULE module;
  uint32_t caps;
  uint32_t sourceType;
  void* source;
  uint32_t secondType;
  void* second;
  uint32_t workType;
  void* work;
  int32_t startParameter;
};

EffectPlugin& GetEffectPluginSlot(int slot);  // slot 0-15
// The running plug-in's slot, or -1.
int CurrentEffectPlugin();

// The slots zeroed, nothing current; the transitions' plug-in hooks pointed at this host.
void ClearEffectPlugins();
// Every non-empty module name of the GAME.ini record into slot 0, each replacing the one
// before it.
void RegisterGameIniEffectPlugins();
bool RegisterEffectPlugin(int slot, const char* library_name);
bool NegotiateEffectPluginMode(int slot);
// The start time, 0 when nothing started.
int32_t StartEffectPlugin(int slot, int32_t duration, int32_t flags);
// 1 when the effect is over.
int DrawEffectPluginFrame(int32_t start, int32_t now);
void EndEffectPlugin();
void ReleaseEffectPluginDeviceSurfaces();
void RestoreEffectPlugin();
void UnloadEffectPluginSlot(int slot);
void UnloadAllEffectPlugins();
// The first variable table, which plug-ins may ask for (the interpreter owns it).
void SetEffectPluginVariables(int32_t* table);

bool CreateEffectPluginSurfaces(int slot);
void FreeEffectPluginSurfaces(int slot);
// One zero-filled block: the head, then the entries (null for a null list).
PluginTextureList* CopyPluginTextureList(const PluginTextureList* list);
// A texture of the list's size for every entry that has none; false on the first failure.
bool CreatePluginTextureList(PluginTextureList* list);
void FreePluginTextureList(PluginTextureList* list);
// The twelve-entry list of 256 x 256 textures that covers the 1024 x 640 screen.
const PluginTextureList& DefaultPluginTextureList();
int32_t PluginHostQuery(uint32_t code, void* out);
int32_t PluginReplaceTextureList(int32_t which, const PluginTextureList* list);

}  // namespace kirto
