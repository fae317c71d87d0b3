/*
 * Runs a plug-in library as a full-screen transition, from loading it to its last frame.
 * Registration checks the version, reads the caps and settles one source, second and work type by
 * trial; these stay in the slot, so a library freed in between can be loaded again at the start.
 * Starting repeats the agreed mode, answers the plug-in's wishes, renders and copies the two
 * scenes and calls Start; each frame step then has the plug-in draw and shows the result. The
 * slots and the index of the running one are shared by all these steps, and one plug-in runs at a
 * time.
 */
#include "graphics/effects/effect_plugins.h"

#include <array>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

#include "common/frame_clock.h"
#include "common/game_folder.h"
#include "files/config_files.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/textures.h"
#include "graphics/scene/effect_frame_hooks.h"
#include "graphics/scene/screen_tiles.h"
#include "graphics/scene/transition.h"
#include "platform/dialog.h"
#include "save/system_file_io.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DSurface9;
using platform::IDirect3DTexture9;

namespace {

// Pixels of one scene, 1024 x 640 = 655360; a memory surface is an array of this many 32-bit
// values.
constexpr size_t kScreenPixels = static_cast<size_t>(kPluginScreenWidth) * kPluginScreenHeight;
constexpr int32_t kScreenStride = kPluginScreenWidth * 4;
// A list handed over by a plug-in longer than this is refused: no screen needs more tiles.
constexpr int32_t kMaxPluginTextureEntries = 4096;

// An empty name marks a free slot, which is what starting tests, so zeroing a slot empties it.
EffectPlugin slots[kEffectPluginSlots];
// Set before the information exchange and Start, so that a plug-in calling
// PluginReplaceTextureList from inside them reaches its own slot.
int current = -1;
int32_t* first_variables = nullptr;
// Outlives the AdvInfo call that hands out its address, and is filled again at each exchange.
PluginScreenInfo screen_info;

// The storage behind a type bit, whichever role it has: the memory bits 1, 256 and 0x10000 all
// give kMemory. Making, copying and freeing choose their way by it.
enum class SurfaceKind { kNone, kMemory, kSurface, kList, kBackBuffer, kDevice };

// Expects a single bit: a mask such as 3 matches no case and gives kNone, as does the 0 of a slot
// without an agreed mode.
SurfaceKind KindOf(uint32_t type) {
  switch (type) {
    case kPluginSourceMemory:
    case kPluginSecondMemory:
    case kPluginWorkMemory: return SurfaceKind::kMemory;
    case kPluginSourceSurface:
    case kPluginSecondSurface:
    case kPluginWorkSurface: return SurfaceKind::kSurface;
    case kPluginSourceTextureList:
    case kPluginSecondTextureList:
    case kPluginWorkTextureList: return SurfaceKind::kList;
    case kPluginSourceBackBuffer: return SurfaceKind::kBackBuffer;
    case kPluginWorkDevice: return SurfaceKind::kDevice;
    default: return SurfaceKind::kNone;
  }
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kEffectPluginSlots; }

// Looked up anew for each use, so no function pointer outlasts an unload. The module has to be
// loaded, and Fn must match the export's real signature, since the cast checks nothing.
template <typename Fn>
Fn Export(const EffectPlugin& p, const char* name) {
  return reinterpret_cast<Fn>(platform::GetProcAddress(p.module, name));
}

// Does nothing when the library is already loaded, so it can stand before each use; the name must
// be in the slot by then.
bool LoadModule(EffectPlugin& p) {
  if (p.module != nullptr) return true;
  p.module = platform::LoadGameLibrary(ExeFolder, p.name);
  return p.module != nullptr;
}

void FreeModule(EffectPlugin& p) {
  if (p.module != nullptr) platform::FreeLibrary(p.module);
  p.module = nullptr;
}

// A plug-in may draw on the device itself: whatever the host believes is bound is stale.
void ForgetDeviceState() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  SetBlendState(kBlendKeyReset);
  // Cleared on the device directly as well, so the result does not depend on what SetD3DTexture
  // believes is bound.
  d->SetTexture(0, nullptr);
  SetD3DTexture(nullptr);
}

// Keeps the entries and their rectangles, so CreatePluginTextureList can fill the same list again
// after a device reset.
void ReleaseTextures(PluginTextureList* list) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].texture != nullptr) list->entries[i].texture->Release();
    list->entries[i].texture = nullptr;
  }
}

// The type must be the one the surface was made with, because it decides between delete[], Release
// and freeing a list. The pointer is nulled, so a second call does nothing and MakeSurface sees an
// empty place.
void FreeSurface(uint32_t type, void*& surface) {
  if (surface == nullptr) return;
  switch (KindOf(type)) {
    case SurfaceKind::kMemory: delete[] static_cast<uint32_t*>(surface); break;
    case SurfaceKind::kSurface:
    // GetBackBuffer adds a reference, so the back buffer needs its Release just like a surface the
    // host created.
    case SurfaceKind::kBackBuffer: static_cast<IDirect3DSurface9*>(surface)->Release(); break;
    case SurfaceKind::kList: FreePluginTextureList(static_cast<PluginTextureList*>(surface)); break;
    default: break;  // the device is only lent
  }
  surface = nullptr;
}

// Makes the surface of the type unless one is there (a list set by the plug-in gets the
// textures it lacks).
bool MakeSurface(uint32_t type, void*& surface) {
  IDirect3DDevice9* d = GetD3DDevice();
  switch (KindOf(type)) {
    case SurfaceKind::kMemory:
      // nothrow turns a failed allocation into a null the return value reports; the trailing
      // parentheses zero the pixels.
      if (surface == nullptr) surface = new (std::nothrow) uint32_t[kScreenPixels]();
      return surface != nullptr;
    case SurfaceKind::kSurface:
      if (surface == nullptr) surface = CreateCaptureSurface(kPluginScreenWidth, kPluginScreenHeight, 0);
      return surface != nullptr;
    case SurfaceKind::kList:
      // The copy receives the textures made in the next step, so the shared default list keeps its
      // null ones.
      if (surface == nullptr) surface = CopyPluginTextureList(&DefaultPluginTextureList());
      return surface != nullptr && CreatePluginTextureList(static_cast<PluginTextureList*>(surface));
    case SurfaceKind::kBackBuffer: {
      if (surface != nullptr) return true;
      IDirect3DSurface9* back = nullptr;
      if (d == nullptr || platform::FAILED(d->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back))) return false;
      surface = back;
      return true;
    }
    case SurfaceKind::kDevice:
      surface = d;
      return surface != nullptr;
    default: return false;
  }
}

// Takes the scene in two steps, back buffer to capture and capture to memory; pixels must have
// room for kScreenPixels values.
bool CopyIntoMemory(uint32_t* pixels) {
  CaptureBackBuffer();
  return ReadCapturePixels(pixels, 0, 0, kPluginScreenWidth, kPluginScreenHeight, kScreenStride);
}

// Goes through a 32-bit copy in memory, because the surface has a format and a pitch of its own:
// the conversion reads rows of 4096 bytes and writes rows of locked.Pitch bytes.
bool CopyIntoSurface(IDirect3DSurface9* surface) {
  std::vector<uint32_t> pixels(kScreenPixels);
  if (!CopyIntoMemory(pixels.data())) return false;
  platform::D3DSURFACE_DESC desc;
  platform::D3DLOCKED_RECT locked;
  if (platform::FAILED(surface->GetDesc(&desc)) || platform::FAILED(surface->LockRect(&locked, nullptr, 0))) return false;
  ConvertPixelsToFormat(pixels.data(), locked.pBits, Rect{0, 0, kPluginScreenWidth, kPluginScreenHeight},
                        platform::POINT{0, 0}, kScreenStride, locked.Pitch, desc.Format, false);
  surface->UnlockRect();
  return true;
}

// Copies tile by tile on the device, from each entry's screen rectangle to its texture rectangle.
// Entries without a texture are passed over, and the result tells only whether the back buffer
// could be had.
bool CopyIntoList(PluginTextureList* list) {
  IDirect3DDevice9* d = GetD3DDevice();
  IDirect3DSurface9* back = nullptr;
  if (d == nullptr || platform::FAILED(d->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back))) return false;
  for (int32_t i = 0; i < list->count; ++i) {
    const PluginTextureEntry& e = list->entries[i];
    IDirect3DSurface9* level = nullptr;
    if (e.texture == nullptr || platform::FAILED(e.texture->GetSurfaceLevel(0, &level))) continue;
    const platform::RECT from{e.screenLeft, e.screenTop, e.screenRight, e.screenBottom};
    const platform::RECT to{e.textureLeft, e.textureTop, e.textureRight, e.textureBottom};
    d->StretchRect(back, &from, level, &to, platform::D3DTEXF_NONE);
    level->Release();
  }
  back->Release();
  return true;
}

// The back buffer as it stands into a source or second surface.
bool CopyScene(uint32_t type, void* surface) {
  switch (KindOf(type)) {
    case SurfaceKind::kMemory: return CopyIntoMemory(static_cast<uint32_t*>(surface));
    case SurfaceKind::kSurface: return CopyIntoSurface(static_cast<IDirect3DSurface9*>(surface));
    case SurfaceKind::kList: return CopyIntoList(static_cast<PluginTextureList*>(surface));
    // Nothing to copy: the scene just rendered is already there.
    case SurfaceKind::kBackBuffer: return true;
    default: return false;
  }
}

// Delivers one item per round, lowest code first, and each answer may add wishes. If the first
// answer is 5, code 1 is served; if that call answers 8, the mask becomes 4 | 8 = 12, so codes 4
// and 8 follow. A plug-in without AdvInfo gets nothing and still starts.
void ExchangeInformation(EffectPlugin& p) {
  auto adv = Export<KirtoAdvInfoFn>(p, "AdvInfo");
  if (adv == nullptr) return;
  // Only the four known wishes count, each met once: a plug-in that keeps asking, or asks
  // for something the host does not have, cannot hold the start up.
  uint32_t delivered = 0;
  uint32_t mask = adv(kAdvInfoAsk, nullptr) & 0xFu;
  screen_info = PluginScreenInfo{DisplayGeometry.width, DisplayGeometry.height, kPluginScreenWidth, kPluginScreenHeight,
                                 static_cast<int32_t>(DisplayGeometry.offsetX), static_cast<int32_t>(DisplayGeometry.offsetY)};
  while (mask != 0) {
    // Isolates the lowest set bit: 12 (binary 1100) gives 4 (0100).
    const uint32_t bit = mask & (~mask + 1);
    void* data = nullptr;
    switch (bit) {
      case kAdvInfoVariables: data = first_variables; break;
      case kAdvInfoSystemVariables: data = LiveSystemVariables(); break;
      case kAdvInfoScreen: data = &screen_info; break;
      default: data = reinterpret_cast<void*>(&PluginHostQuery); break;
    }
    delivered |= bit;
    // Delivered bits are taken out last, after the new wishes are added, so the loop ends after
    // four rounds at the latest.
    mask = ((mask & ~bit) | (adv(bit, data) & 0xFu)) & ~delivered;
  }
}

// Needs a frame already begun. Screen rectangles go through MapPixelX and MapPixelY, while the
// texture coordinates are used just as the entry holds them.
void DrawListEntries(const PluginTextureList* list) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    const PluginTextureEntry& e = list->entries[i];
    if (e.texture == nullptr) continue;
    QuadVertex q[4];
    SetQuadRect(q, MapPixelX(e.screenLeft), MapPixelY(e.screenTop), MapPixelX(e.screenRight),
                MapPixelY(e.screenBottom), e.leftU, e.topV, e.rightU, e.bottomV, 0xFFFFFFFFu);
    SetD3DTexture(e.texture);
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
  }
  SetD3DTexture(nullptr);
}

// The plug-in's work surface onto the back buffer at (0, 0). A system-memory surface
// cannot be stretched by the device, so it goes through a default-pool one.
void ShowWorkSurface(IDirect3DSurface9* work) {
  IDirect3DDevice9* d = GetD3DDevice();
  IDirect3DSurface9* staging = CreateCaptureSurface(kPluginScreenWidth, kPluginScreenHeight, 1);
  IDirect3DSurface9* back = nullptr;
  if (staging != nullptr && platform::SUCCEEDED(d->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back))) {
    platform::D3DLOCKED_RECT from, to;
    platform::D3DSURFACE_DESC desc;
    work->GetDesc(&desc);
    // Bytes of picture in a row, 4096 for a four-byte format. Either pitch may be larger, so only
    // this much is copied and each side steps by its own pitch.
    const int32_t row_bytes = ConvertedPixelBytes(desc.Format) * kPluginScreenWidth;
    if (platform::SUCCEEDED(work->LockRect(&from, nullptr, platform::D3DLOCK_READONLY))) {
      if (platform::SUCCEEDED(staging->LockRect(&to, nullptr, 0))) {
        for (int32_t y = 0; y < kPluginScreenHeight; ++y) {
          std::memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<ptrdiff_t>(y) * to.Pitch,
                      static_cast<const uint8_t*>(from.pBits) + static_cast<ptrdiff_t>(y) * from.Pitch,
                      static_cast<size_t>(row_bytes));
        }
        staging->UnlockRect();
      }
      work->UnlockRect();
    }
    const platform::RECT r{0, 0, kPluginScreenWidth, kPluginScreenHeight};
    d->StretchRect(staging, &r, back, &r, platform::D3DTEXF_NONE);
  }
  if (back != nullptr) back->Release();
  if (staging != nullptr) staging->Release();
}

const EffectFrameHooks& Frame() { return GetEffectFrameHooks(); }

// The transition code reaches this host through these pointers. They are set from
// ClearEffectPlugins, which therefore has to run before a transition can use a plug-in.
void InstallHooks() {
  EffectPluginHooks h;
  h.drawFrame = DrawEffectPluginFrame;
  h.end = EndEffectPlugin;
  h.releaseDeviceSurfaces = ReleaseEffectPluginDeviceSurfaces;
  h.restore = RestoreEffectPlugin;
  h.unloadAll = UnloadAllEffectPlugins;
  h.clear = ClearEffectPlugins;
  SetEffectPluginHooks(h);
}

}  // namespace

// A slot out of range gives slot 0, so the reference is valid but may show another plug-in than
// the one asked for.
EffectPlugin& GetEffectPluginSlot(int slot) { return slots[ValidSlot(slot) ? slot : 0]; }
int CurrentEffectPlugin() { return current; }
void SetEffectPluginVariables(int32_t* table) { first_variables = table; }

void ClearEffectPlugins() {
  // Frees nothing: modules and surfaces still held have to be let go through
  // UnloadAllEffectPlugins beforehand.
  std::memset(slots, 0, sizeof(slots));
  current = -1;
  InstallHooks();
}

void RegisterGameIniEffectPlugins() {
  for (const auto& name : GameIni.modules) {
    // Registering empties the slot first, so if the last name fails to load, the one before it
    // does not come back.
    if (name[0] != '\0') RegisterEffectPlugin(0, name);
  }
}

// Loads the library to question it and frees it again unless its caps hold kPluginStayLoaded. A
// failure at the load, the version or the mode leaves the slot zeroed.
bool RegisterEffectPlugin(int slot, const char* library_name) {
  if (!ValidSlot(slot) || library_name == nullptr) return false;
  UnloadEffectPluginSlot(slot);
  EffectPlugin& p = slots[slot];
  // The unload has zeroed the slot, so copying at most 63 characters leaves a terminating zero; a
  // longer name is cut.
  std::strncpy(p.name, library_name, sizeof(p.name) - 1);
  if (!LoadModule(p)) {
    std::memset(&p, 0, sizeof(p));
    return false;
  }
  auto version = Export<KirtoGetDllVersionFn>(p, "GetDllVersion");
  if (version == nullptr || version() != kEffectPluginVersion) {
    UnloadEffectPluginSlot(slot);
    return false;
  }
  auto caps = Export<KirtoGetCapsFn>(p, "GetCaps");
  if (caps != nullptr) {
    p.caps = caps();
  } else {
    // The caps stay 0 here, so the negotiation below finds no type to offer and registration
    // fails.
    platform::MessageBox(nullptr, platform::GetLastLibraryError(), "error message", platform::MB_OK | platform::MB_ICONERROR);
  }
  if (!NegotiateEffectPluginMode(slot)) {
    UnloadEffectPluginSlot(slot);
    return false;
  }
  if (!(p.caps & kPluginStayLoaded)) FreeModule(p);
  return true;
}

// Offers the types in the caps in a fixed order, device work first and memory last, until SetMode
// answers 0. With caps 1 | 2 | 256 | 0x10000 the offers are (2, 256, 0x10000), then (1, 256,
// 0x10000). If none is accepted, the slot is unloaded and zeroed.
bool NegotiateEffectPluginMode(int slot) {
  if (!ValidSlot(slot)) return false;
  EffectPlugin& p = slots[slot];
  if (!LoadModule(p)) return false;
  auto set_mode = Export<KirtoSetModeFn>(p, "SetMode");
  if (set_mode == nullptr) return false;
  for (uint32_t work : {kPluginWorkDevice, kPluginWorkTextureList, kPluginWorkSurface, kPluginWorkMemory}) {
    if (!(p.caps & work)) continue;
    bool next_work = false;
    for (uint32_t source : {kPluginSourceBackBuffer, kPluginSourceTextureList, kPluginSourceSurface, kPluginSourceMemory}) {
      if (!(p.caps & source)) continue;
      for (uint32_t second : {kPluginSecondTextureList, kPluginSecondSurface, kPluginSecondMemory}) {
        if (!(p.caps & second)) continue;
        const uint32_t r = set_mode(source, second, work);
        if (r == 0) {
          p.sourceType = source;
          p.secondType = second;
          p.workType = work;
          return true;
        }
        // A refused work type rules out the rest of this work type; a refused source type,
        // the rest of this source.
        if (r == work) {
          next_work = true;
          break;
        }
        if (r == source) break;
      }
      if (next_work) break;
    }
  }
  UnloadEffectPluginSlot(slot);
  return false;
}

// Stops at the first failure and leaves what was made in the slot, where FreeEffectPluginSurfaces
// finds it.
bool CreateEffectPluginSurfaces(int slot) {
  if (!ValidSlot(slot)) return false;
  EffectPlugin& p = slots[slot];
  return MakeSurface(p.sourceType, p.source) && MakeSurface(p.secondType, p.second) && MakeSurface(p.workType, p.work);
}

// Needs the agreed types to choose the way of freeing, so it has to run before the slot is zeroed.
void FreeEffectPluginSurfaces(int slot) {
  if (!ValidSlot(slot)) return;
  EffectPlugin& p = slots[slot];
  FreeSurface(p.sourceType, p.source);
  FreeSurface(p.secondType, p.second);
  FreeSurface(p.workType, p.work);
}

int32_t StartEffectPlugin(int slot, int32_t duration, int32_t flags) {
  if (!ValidSlot(slot) || slots[slot].name[0] == '\0' || GetD3DDevice() == nullptr) return 0;
  // Comes before the load, since the running plug-in may be in this same slot and ending it may
  // free the module.
  if (current >= 0) EndEffectPlugin();
  EffectPlugin& p = slots[slot];
  if (!LoadModule(p)) return 0;
  auto set_mode = Export<KirtoSetModeFn>(p, "SetMode");
  if (set_mode == nullptr) {
    if (!(p.caps & kPluginStayLoaded)) FreeModule(p);
    return 0;
  }
  // A library freed after registration has forgotten the mode, so it is told again; these three
  // types were accepted then, and the answer is not looked at.
  set_mode(p.sourceType, p.secondType, p.workType);
  current = slot;
  ExchangeInformation(p);
  // Follows the exchange, so a list the plug-in has set through PluginReplaceTextureList is kept
  // and only gets the textures it lacks.
  bool ok = CreateEffectPluginSurfaces(slot);
  if (ok) {
    // The second scene is rendered first and the source scene last, because a back-buffer source
    // is not copied: Start finds there whatever was rendered last.
    if (Frame().renderFrame) Frame().renderFrame(0, 1, 0);
    ok = CopyScene(p.secondType, p.second);
  }
  if (ok) {
    if (Frame().renderFrame) Frame().renderFrame(0, 0, 0);
    ok = CopyScene(p.sourceType, p.source);
  }
  auto start = ok ? Export<KirtoStartFn>(p, "Start") : nullptr;
  // End is called even when Start is missing or has refused, so a plug-in has to accept End
  // without a successful Start.
  if (start == nullptr || start(p.source, p.second, duration) != 0) {
    ForgetDeviceState();
    EndEffectPlugin();
    return 0;
  }
  ForgetDeviceState();
  GetTransitionState().kind = kTransitionPlugin;
  GetTransitionState().duration = duration;
  // Kept for RestoreEffectPlugin, which calls Start again with the same duration.
  p.startParameter = duration;
  // Before the clock is read, so the start time returned is that of the resynchronised clock.
  if (flags & 2) ResyncFrameClock();
  return GetFrameTime();
}

int DrawEffectPluginFrame(int32_t start, int32_t now) {
  if (current < 0) return 1;
  EffectPlugin& p = slots[current];
  auto draw = Export<KirtoDrawFrameFn>(p, "DrawFrame");
  IDirect3DDevice9* d = GetD3DDevice();
  if (draw == nullptr || d == nullptr) return 1;
  // With start 5000 and now 5250 the plug-in is given 250. It decides itself when the effect is
  // over; the duration is not compared here.
  const int32_t elapsed = now - start;
  // Memory is drawn before a frame is begun, so an effect that is over leaves no frame to close.
  // The pixels replace what the new tile set held and are shown through it.
  if (p.workType == kPluginWorkMemory) {
    const uint32_t r = draw(p.work, elapsed);
    ForgetDeviceState();
    if (r != 0) return 1;
    WriteTileSetPixels(kTileSetNew, static_cast<const uint32_t*>(p.work));
    if (Frame().beginFrame) Frame().beginFrame();
    SetBlendState(kBlendKeyTransition);
    DrawTileSet(kTileSetNew);
    if (Frame().endFrame) Frame().endFrame(1);
    return 0;
  }
  // Without a work surface, as between a device's loss and its restoring, the frame is left out
  // and the effect goes on.
  if (KindOf(p.workType) == SurfaceKind::kNone || p.work == nullptr) return 0;
  // Begun before the plug-in draws, since with kPluginWorkDevice it draws straight into this
  // frame.
  if (Frame().beginFrame) Frame().beginFrame();
  SetBlendState(kBlendKeySprite);
  SetD3DTexture(nullptr);
  const uint32_t r = draw(p.work, elapsed);
  ForgetDeviceState();
  if (r != 0) {
    // The effect is over: the frame begun for it closes without a picture; the transition's
    // end draws the live scene.
    d->EndScene();
    return 1;
  }
  // For kPluginWorkDevice neither step applies: the picture is already in the frame.
  if (p.workType == kPluginWorkSurface) ShowWorkSurface(static_cast<IDirect3DSurface9*>(p.work));
  if (p.workType == kPluginWorkTextureList) DrawListEntries(static_cast<const PluginTextureList*>(p.work));
  if (Frame().endFrame) Frame().endFrame(1);
  return 0;
}

// End runs while the surfaces it was given still exist, and the library goes after them. The index
// is reset last, because the steps before it use it.
void EndEffectPlugin() {
  if (current < 0) return;
  EffectPlugin& p = slots[current];
  if (p.module != nullptr) {
    if (auto end = Export<KirtoEndFn>(p, "End")) end();
    ForgetDeviceState();
  }
  FreeEffectPluginSurfaces(current);
  if (!(p.caps & kPluginStayLoaded)) FreeModule(p);
  current = -1;
}

// Gives up what belongs to the device but keeps the running index, the types and the memory
// surfaces, so RestoreEffectPlugin can carry on. Lists keep their entries and lose their textures.
void ReleaseEffectPluginDeviceSurfaces() {
  if (current < 0 || slots[current].module == nullptr) return;
  EffectPlugin& p = slots[current];
  if (auto end = Export<KirtoEndFn>(p, "End")) end();
  auto release = [](uint32_t type, void*& surface) {
    const SurfaceKind kind = KindOf(type);
    if (kind == SurfaceKind::kSurface || kind == SurfaceKind::kBackBuffer) FreeSurface(type, surface);
    if (kind == SurfaceKind::kList) ReleaseTextures(static_cast<PluginTextureList*>(surface));
    if (kind == SurfaceKind::kDevice) surface = nullptr;
  };
  release(p.sourceType, p.source);
  release(p.secondType, p.second);
  release(p.workType, p.work);
}

// Makes the surfaces that are missing and calls Start again. The transition's start time is not
// changed, so elapsed time runs on across the reset.
void RestoreEffectPlugin() {
  if (current < 0 || slots[current].module == nullptr) return;
  EffectPlugin& p = slots[current];
  if (!CreateEffectPluginSurfaces(current)) {
    EndEffectPlugin();
    return;
  }
  auto start = Export<KirtoStartFn>(p, "Start");
  const bool refused = start == nullptr || start(p.source, p.second, p.startParameter) != 0;
  ForgetDeviceState();
  if (refused) EndEffectPlugin();
}

void UnloadEffectPluginSlot(int slot) {
  if (!ValidSlot(slot)) return;
  FreeEffectPluginSurfaces(slot);
  FreeModule(slots[slot]);
  std::memset(&slots[slot], 0, sizeof(slots[slot]));
  if (current == slot) current = -1;
}

void UnloadAllEffectPlugins() {
  for (int i = 0; i < kEffectPluginSlots; ++i) UnloadEffectPluginSlot(i);
  current = -1;
}

// A count below 0 or above 4096, or entries missing for a positive count, gives null; an empty
// list is copied. Texture pointers are copied without a new reference, so the copy takes over the
// caller's.
PluginTextureList* CopyPluginTextureList(const PluginTextureList* list) {
  if (list == nullptr || list->count < 0 || list->count > kMaxPluginTextureEntries ||
      (list->count > 0 && list->entries == nullptr)) {
    return nullptr;
  }
  // Head and entries share one block, so one free covers both: twelve entries take 16 + 12 x 56 =
  // 688 bytes.
  const size_t bytes = sizeof(PluginTextureList) + sizeof(PluginTextureEntry) * static_cast<size_t>(list->count);
  auto* copy = static_cast<PluginTextureList*>(std::calloc(1, bytes));
  if (copy == nullptr) return nullptr;
  copy->count = list->count;
  copy->textureSize = list->textureSize;
  // Points just behind the copy's own head; the source's pointer would lead back into the
  // plug-in's array.
  copy->entries = reinterpret_cast<PluginTextureEntry*>(copy + 1);
  if (list->count > 0) std::memcpy(copy->entries, list->entries, sizeof(PluginTextureEntry) * static_cast<size_t>(list->count));
  return copy;
}

// Textures made before a failure stay in the list and are released with it.
bool CreatePluginTextureList(PluginTextureList* list) {
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].texture != nullptr) continue;
    list->entries[i].texture = CreateSquareTexture(list->textureSize, 1);
    if (list->entries[i].texture == nullptr) return false;
  }
  return true;
}

// Only for lists from CopyPluginTextureList: the default list is static and must not come here.
void FreePluginTextureList(PluginTextureList* list) {
  ReleaseTextures(list);
  std::free(list);
}

const PluginTextureList& DefaultPluginTextureList() {
  // The last row reaches the screen's bottom: 128 texels of which the screen shows all.
  static const auto entries = [] {
    std::array<PluginTextureEntry, 12> e{};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) {
        PluginTextureEntry& x = e[static_cast<size_t>(row * 4 + column)];
        // Two rows of 256 cover 512 lines, which leaves 640 - 512 = 128 for the third. The last
        // tile spans (768, 512) to (1024, 640), and its bottomV is 128 / 256 = 0.5.
        const int32_t height = row < 2 ? 256 : 128;
        x.screenLeft = column * 256;
        x.screenTop = row * 256;
        x.screenRight = x.screenLeft + 256;
        x.screenBottom = x.screenTop + height;
        x.textureRight = 256;
        x.textureBottom = height;
        x.rightU = 1.0f;
        x.bottomV = static_cast<float>(height) / 256.0f;
      }
    }
    return e;
  }();
  // The cast only satisfies the member's type: the array is constant, so nothing may be written
  // through this pointer.
  static const PluginTextureList list{12, 256, const_cast<PluginTextureEntry*>(entries.data())};
  return list;
}

// Except for code 4, out receives one pointer, which may be null, for instance without a device;
// the result is still 0 then.
int32_t PluginHostQuery(uint32_t code, void* out) {
  if (out == nullptr) return -1;
  void* value = nullptr;
  switch (code) {
    case kHostQueryDevice: value = GetD3DDevice(); break;
    case kHostQueryVariables: value = first_variables; break;
    case kHostQuerySystemVariables: value = LiveSystemVariables(); break;
    case kHostQueryScreen: {
      const PluginScreenInfo info{DisplayGeometry.width, DisplayGeometry.height, kPluginScreenWidth, kPluginScreenHeight,
                                  static_cast<int32_t>(DisplayGeometry.offsetX), static_cast<int32_t>(DisplayGeometry.offsetY)};
      std::memcpy(out, &info, sizeof(info));
      return 0;
    }
    case kHostQueryMapPixelX: value = reinterpret_cast<void*>(static_cast<PluginMapPixelFn>(&MapPixelX)); break;
    case kHostQueryMapPixelY: value = reinterpret_cast<void*>(static_cast<PluginMapPixelFn>(&MapPixelY)); break;
    case kHostQueryReplaceTextureList:
      value = reinterpret_cast<void*>(static_cast<PluginReplaceTextureListFn>(&PluginReplaceTextureList));
      break;
    default: return -1;
  }
  std::memcpy(out, &value, sizeof(value));
  return 0;
}

// Works only where the role's agreed type is a texture list, because the type later decides how
// the surface is drawn and freed.
int32_t PluginReplaceTextureList(int32_t which, const PluginTextureList* list) {
  if (current < 0) return 0;
  EffectPlugin& p = slots[current];
  uint32_t* type = nullptr;
  void** surface = nullptr;
  if (which == kPluginListSource && p.sourceType == kPluginSourceTextureList) type = &p.sourceType, surface = &p.source;
  if (which == kPluginListSecond && p.secondType == kPluginSecondTextureList) type = &p.secondType, surface = &p.second;
  if (which == kPluginListWork && p.workType == kPluginWorkTextureList) type = &p.workType, surface = &p.work;
  if (surface == nullptr) return 0;
  // Copied before the old list is freed, so a refused list leaves the running one as it was.
  PluginTextureList* copy = CopyPluginTextureList(list);
  if (copy == nullptr) return 0;
  FreeSurface(*type, *surface);
  *surface = copy;
  return 1;
}

}  // namespace kirto
