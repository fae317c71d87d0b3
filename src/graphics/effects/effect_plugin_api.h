// The interface between the player and its effect plug-ins: shared objects in the game
// folder that draw full-screen transitions. A plug-in exports the C functions below (C
// linkage, these exact names); it is handed the old and the new scene in the surfaces the two
// sides agree on by SetMode, and draws each frame into the work surface, which the player
// then shows. Plug-ins include this header and nothing else of the player: the device they
// may be handed is the abstract device of platform/gfx/d3d9.h, called through its virtual
// functions. Everything is called on the player's main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/d3d9.h"

namespace kirto {

// GetDllVersion's answer; any other is refused.
constexpr uint32_t kEffectPluginVersion = 0x10001;

// Surface types, one bit each; the same bits make up the caps word.
constexpr uint32_t kPluginSourceMemory = 1;         // 1024 x 640 x 4 bytes, rows of 4096 bytes
constexpr uint32_t kPluginSourceSurface = 2;        // a 1024 x 640 system-memory plain surface
constexpr uint32_t kPluginSourceTextureList = 4;    // a PluginTextureList
constexpr uint32_t kPluginSourceBackBuffer = 8;     // the device's back buffer
constexpr uint32_t kPluginSecondMemory = 256;
constexpr uint32_t kPluginSecondSurface = 512;
constexpr uint32_t kPluginSecondTextureList = 1024;
constexpr uint32_t kPluginWorkMemory = 0x10000;
constexpr uint32_t kPluginWorkSurface = 0x20000;
constexpr uint32_t kPluginWorkTextureList = 0x40000;
constexpr uint32_t kPluginWorkDevice = 0x80000;     // the plug-in draws into the frame itself
constexpr uint32_t kPluginStayLoaded = 0x80000000u; // caps: keep the library between runs

constexpr int32_t kPluginScreenWidth = 1024;
constexpr int32_t kPluginScreenHeight = 640;

// AdvInfo codes: 0 asks what the plug-in wants (a mask of the others); each answer is a mask
// of further wishes.
constexpr uint32_t kAdvInfoAsk = 0;
constexpr uint32_t kAdvInfoVariables = 1;        // data: the first variable table (2000 int32)
constexpr uint32_t kAdvInfoSystemVariables = 2;  // data: the system variables
constexpr uint32_t kAdvInfoScreen = 4;           // data: PluginScreenInfo
constexpr uint32_t kAdvInfoHostQuery = 8;        // data: the PluginHostQueryFn

// PluginHostQuery codes.
constexpr uint32_t kHostQueryDevice = 1;
constexpr uint32_t kHostQueryVariables = 2;
constexpr uint32_t kHostQuerySystemVariables = 3;
constexpr uint32_t kHostQueryScreen = 4;           // writes a PluginScreenInfo at out
constexpr uint32_t kHostQueryMapPixelX = 5;
constexpr uint32_t kHostQueryMapPixelY = 6;
constexpr uint32_t kHostQueryReplaceTextureList = 7;

// PluginReplaceTextureList's list selectors.
constexpr int32_t kPluginListSource = 0;
constexpr int32_t kPluginListSecond = 1;
constexpr int32_t kPluginListWork = 2;

struct PluginScreenInfo {
  int32_t backBufferWidth, backBufferHeight;
  int32_t width, height;  // 1024, 640
  int32_t offsetX, offsetY;  // of the picture in the back buffer, truncated
};
static_assert(sizeof(PluginScreenInfo) == 24);

struct PluginTextureEntry {
  platform::IDirect3DTexture9* texture;
  int32_t screenLeft, screenTop, screenRight, screenBottom;
  int32_t textureLeft, textureTop, textureRight, textureBottom;
  float leftU, rightU, topV, bottomV;
};

// A list the player makes is one block: this head, then `count` entries right after it.
struct PluginTextureList {
  int32_t count;
  int32_t textureSize;  // the side of the square textures
  PluginTextureEntry* entries;
};

// The 64-bit layout plug-ins are built against.
static_assert(sizeof(PluginTextureEntry) == 56 && offsetof(PluginTextureEntry, screenLeft) == 8 &&
              offsetof(PluginTextureEntry, leftU) == 40);
static_assert(sizeof(PluginTextureList) == 16 && offsetof(PluginTextureList, entries) == 8);

// PluginHostQuery (code, out): 1 the device, 2 and 3 the variable tables, 5 and 6 MapPixelX
// and MapPixelY (as PluginMapPixelFn), 7 PluginReplaceTextureList, each as a pointer written
// at out; 4 the screen information written at out. 0, or -1 for another code.
using PluginHostQueryFn = int32_t (*)(uint32_t code, void* out);
using PluginMapPixelFn = float (*)(int32_t);
// (which list, list) -> 1 when the running plug-in's list was replaced by a copy of it; the
// textures of its entries pass to the player, which releases them with the list.
using PluginReplaceTextureListFn = int32_t (*)(int32_t which, const PluginTextureList* list);

}  // namespace kirto

// The exports, as a plug-in declares them.
extern "C" {
using KirtoGetDllVersionFn = uint32_t (*)();
using KirtoGetCapsFn = uint32_t (*)();
using KirtoSetModeFn = uint32_t (*)(uint32_t source_type, uint32_t second_type, uint32_t work_type);
using KirtoAdvInfoFn = uint32_t (*)(uint32_t code, void* data);
// The surfaces are by type: memory (uint32_t*), IDirect3DSurface9*, PluginTextureList*.
using KirtoStartFn = uint32_t (*)(void* source, void* second, int32_t duration);
// 0: a frame was drawn; non-zero: the effect is over.
using KirtoDrawFrameFn = uint32_t (*)(void* work, int32_t elapsed_ms);
using KirtoEndFn = void (*)();
using KirtoErrorFn = void (*)(uint32_t);
}
