/*
 * Keeps one process-wide set of test settings and answers the device's questions from it: whether
 * this creation or call should fail, which display modes exist, whether calls are logged. The
 * settings start as defaults with the environment hooks applied on top, on first access and again
 * at ResetKnobs; a test then edits them through Knobs() and the next query sees the change. The
 * frame hooks take another path: ReadFrameHooks returns them in a struct the caller keeps, and
 * NoteShown works from that struct alone. Nothing here takes a lock.
 */
#include "platform/gfx/hooks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/gfx/formats.h"
#include "platform/gfx/resources.h"
#include "platform/test_hooks.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace kirto::platform::gfx {

namespace {

// ApplyDefaults resets the knobs and both counters but leaves recording and log alone, so
// ResetKnobs does not end a recording.
struct State {
  gfxtest::AdapterKnobs knobs;
  int creations = 0;
  int device_calls = 0;
  bool recording = false;
  std::vector<std::string> log;
};

void ApplyDefaults(State& s);

State& GetState() {
  // Made on first use and never deleted, so it outlives other statics. ApplyDefaults gets the
  // state as an argument because calling GetState from inside this initializer would re-enter it.
  static State* state = [] {
    auto* s = new State;
    ApplyDefaults(*s);
    return s;
  }();
  return *state;
}

// Empty items are dropped, so "a,,b," gives a and b. Spaces are kept, and a key with one in front
// matches nothing.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// The whole text must be a decimal number: "12x" and "" fail and leave *out untouched.
bool ParseInt(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  *out = v;
  return true;
}

void Remove(std::vector<D3DFORMAT>& list, long format) {
  list.erase(std::remove(list.begin(), list.end(), static_cast<D3DFORMAT>(format)), list.end());
}

// KIRTO_TEST_GFX_CAPS: "maxtex=<n>,pow2,square,nodisplay=<format>,notexture=<format>".
void ApplyCapsHook(gfxtest::AdapterKnobs& k) {
  auto hook = GetTestHook(kHookGfxCaps);
  if (!hook) return;
  for (const std::string& item : SplitList(*hook)) {
    size_t eq = item.find('=');
    // Without '=', eq is npos and substr takes the whole item, so a bare "pow2" becomes the key.
    std::string key = item.substr(0, eq);
    long value = 0;
    bool has_value = eq != std::string::npos && ParseInt(item.substr(eq + 1), &value);
    if (key == "pow2") {
      k.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    } else if (key == "square") {
      k.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    } else if (key == "maxtex" && has_value && value > 0) {
      k.caps.MaxTextureWidth = k.caps.MaxTextureHeight = static_cast<DWORD>(value);
    } else if (key == "nodisplay" && has_value) {
      Remove(k.display_formats, value);
    } else if (key == "notexture" && has_value) {
      Remove(k.texture_formats, value);
    }
  }
}

// KIRTO_TEST_GFX_FAULTS: "create:<n>,device:<n>,direct3d".
void ApplyFaultsHook(gfxtest::AdapterKnobs& k) {
  auto hook = GetTestHook(kHookGfxFaults);
  if (!hook) return;
  for (const std::string& item : SplitList(*hook)) {
    size_t colon = item.find(':');
    std::string key = item.substr(0, colon);
    long n = 0;
    // Counting starts at 1, so 0 and negative numbers are ignored. Repeated items add up:
    // "create:3,create:5" fails the third and the fifth creation.
    bool has_n = colon != std::string::npos && ParseInt(item.substr(colon + 1), &n) && n > 0;
    if (key == "create" && has_n) k.failing_creations.push_back(static_cast<int>(n));
    if (key == "device" && has_n) k.failing_device_calls.push_back(static_cast<int>(n));
    if (key == "direct3d") k.fail_direct3d = true;
  }
}

void ApplyDefaults(State& s) {
  s.knobs = gfxtest::AdapterKnobs{};
  s.knobs.caps = gfxtest::DefaultCaps();
  s.knobs.display_formats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
  s.knobs.texture_formats = {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8,
                             D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_R8G8B8,   D3DFMT_R5G6B5};
  // The hooks come last because they edit the caps and remove entries from the lists filled above.
  ApplyCapsHook(s.knobs);
  ApplyFaultsHook(s.knobs);
  s.creations = 0;
  s.device_calls = 0;
}

std::vector<int> ParseNumbers(const std::string& text) {
  std::vector<int> out;
  for (const std::string& item : SplitList(text)) {
    long n = 0;
    // The upper bound keeps the cast to int exact; bad items are skipped and the rest still count.
    if (ParseInt(item, &n) && n > 0 && n < (1L << 30)) out.push_back(static_cast<int>(n));
  }
  return out;
}

// "800x600" splits at index 3 into 800 and 600; "800x600x2" fails because "600x2" is not a number.
// *out is written only on success.
bool ParseSize(const std::string& item, gfxtest::DisplaySize* out) {
  size_t x = item.find_first_of("xX");
  long w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(item.substr(0, x), &w) || !ParseInt(item.substr(x + 1), &h)) return false;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  out->width = static_cast<UINT>(w);
  out->height = static_cast<UINT>(h);
  return true;
}

}  // namespace

bool Recording() { return GetState().recording; }

void Record(std::string text) {
  State& s = GetState();
  if (s.recording) s.log.push_back(std::move(text));
}

// Each call advances the counter, whatever the list holds, so ask exactly once per creation. With
// failing_creations {2} the first call returns false, the second true, the third false.
bool NextCreationFails() {
  State& s = GetState();
  int n = ++s.creations;
  return std::find(s.knobs.failing_creations.begin(), s.knobs.failing_creations.end(), n) !=
         s.knobs.failing_creations.end();
}

// Has its own counter, so creations do not shift the numbers of device calls.
bool NextDeviceCallFails() {
  State& s = GetState();
  int n = ++s.device_calls;
  return std::find(s.knobs.failing_device_calls.begin(), s.knobs.failing_device_calls.end(), n) !=
         s.knobs.failing_device_calls.end();
}

std::vector<gfxtest::DisplaySize> DisplayModes() {
  // A copy, so the sorting and merging below leave the knob as the test set it.
  std::vector<gfxtest::DisplaySize> modes = GetState().knobs.display_modes;
  if (modes.empty()) {
    // A hook that is set but holds no valid size still keeps SDL from being asked; the desktop's
    // size is then the only mode.
    if (auto hook = GetTestHook(kHookDisplayModes)) {
      for (const std::string& item : SplitList(*hook)) {
        gfxtest::DisplaySize m;
        if (ParseSize(item, &m)) modes.push_back(m);
      }
    } else if (internal::EnsureSdlVideo()) {
      int count = SDL_GetNumDisplayModes(0);
      for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
          modes.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h)});
      }
    }
  }
  if (modes.empty()) {
    RECT r{};
    GetWindowRect(GetDesktopWindow(), &r);
    // At least 1 each way, since a negative difference would turn into a huge UINT.
    modes.push_back({static_cast<UINT>(std::max<LONG>(1, r.right - r.left)), static_cast<UINT>(std::max<LONG>(1, r.bottom - r.top))});
  }
  std::sort(modes.begin(), modes.end(), [](const gfxtest::DisplaySize& a, const gfxtest::DisplaySize& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  // unique drops only neighbouring repeats, so the sort must come first.
  modes.erase(std::unique(modes.begin(), modes.end(),
                          [](const gfxtest::DisplaySize& a, const gfxtest::DisplaySize& b) {
                            return a.width == b.width && a.height == b.height;
                          }),
              modes.end());
  return modes;
}

FrameHooks ReadFrameHooks() {
  FrameHooks h;
  if (auto loss = GetTestHook(kHookDeviceLoss)) h.loss_frames = ParseNumbers(*loss);
  if (auto dump = GetTestHook(kHookDumpFrames)) {
    // Splits at the last colon, so the folder may contain colons: "a:b:3,7" gives folder "a:b" and
    // frames 3 and 7.
    size_t colon = dump->rfind(':');
    if (colon != std::string::npos && colon > 0) {
      h.dump_folder = dump->substr(0, colon);
      h.dump_frames = ParseNumbers(dump->substr(colon + 1));
    }
  }
  if (auto path = GetTestHook(kHookShowTimes)) h.show_times_path = *path;
  return h;
}

void NoteShown(const FrameHooks& hooks, int presented) {
  if (hooks.show_times_path.empty()) return;
  // The wall clock, not the monotonic one: the script compares it with the moment it started
  // the process.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Opened for appending and closed on each call, so a line has left the process's buffers before
  // the next frame. A file that cannot be opened is skipped silently.
  FILE* file = std::fopen(hooks.show_times_path.c_str(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "%d %lld\n", presented,
               static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec));
  std::fclose(file);
}

}  // namespace kirto::platform::gfx

namespace kirto::platform::gfxtest {

D3DCAPS9 DefaultCaps() {
  D3DCAPS9 c;
  c.DeviceType = D3DDEVTYPE_HAL;
  c.TextureCaps = D3DPTEXTURECAPS_ALPHA;
  c.TextureFilterCaps = 0x03000300;  // point and linear, for minification and magnification
  c.TextureAddressCaps = 0x5;        // wrap and clamp
  c.SrcBlendCaps = 0x3FF;            // ZERO to INVDESTCOLOR
  c.DestBlendCaps = 0x3FF;
  c.MaxTextureWidth = 4096;
  c.MaxTextureHeight = 4096;
  c.MaxTextureBlendStages = 4;
  c.MaxSimultaneousTextures = 4;
  c.PixelShaderVersion = D3DPS_VERSION(1, 1);
  c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  return c;
}

AdapterKnobs& Knobs() { return gfx::GetState().knobs; }

// Assigns in place, so a reference obtained from Knobs() stays valid and shows the defaults.
void ResetKnobs() { gfx::ApplyDefaults(gfx::GetState()); }

void StartRecording() {
  auto& s = gfx::GetState();
  s.log.clear();
  s.recording = true;
}

std::vector<std::string> StopRecording() {
  auto& s = gfx::GetState();
  s.recording = false;
  // The moved-from log is not read again before StartRecording clears it.
  return std::move(s.log);
}

}  // namespace kirto::platform::gfxtest
