// Any bytes as a graphic definition and a run of object commands on the software device:
// the text up to the first zero byte defines the graphic "d" (file index 1), and each
// following group of bytes is one command of the object families, its object ids kept
// small so that commands meet the objects made, its other operands numbers of any size
// or variables holding the extremes of 32 bits. Every run ends with a drawn frame, which
// builds the objects' geometry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/object_delete.h"
#include "platform/window.h"
#include "script/dispatcher.h"
#include "script/interpreter.h"
#include "script/operands.h"
#include "script/scenario.h"

namespace {

using namespace kirto;

constexpr int kMaxCommands = 64;

platform::LRESULT Proc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

bool Start() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::WNDCLASSEX wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "KIRTOFUZZ";
  if (!platform::RegisterClassEx(wc)) return false;
  platform::HWND window =
      platform::CreateWindowEx(0, "KIRTOFUZZ", "fuzz", 0x90CB0000, 0, 0, 1024, 640, nullptr, nullptr, nullptr, nullptr);
  return window != nullptr && StartupGraphics(window, "fuzz", kRenderModeWindowed) == 1;
}

std::vector<uint32_t> ObjectCommands() {
  std::vector<uint32_t> words;
  const CommandInfo* table = GetCommandTable();
  for (int i = 0; i < kCommandCount; ++i) {
    uint32_t family = table[i].word >> 16;
    if (family == 0x0400 || family == 0x0405) words.push_back(table[i].word);
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  static const std::vector<uint32_t> commands = ObjectCommands();
  if (!started || commands.empty()) return 0;

  const uint8_t* end = data + size;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  std::string text(reinterpret_cast<const char*>(data), zero != nullptr ? static_cast<size_t>(zero - data) : size);
  const uint8_t* p = zero != nullptr ? zero + 1 : end;
  FreeGraphicDefinitions();
  InitGraphicDefinitions();
  AddGraphicDefinition("d", text.c_str());

  // The scenario: a header, then the commands, each its opcode and operand words.
  std::vector<uint8_t> scenario(32, 0);
  auto put = [&](uint32_t word) {
    size_t at = scenario.size();
    scenario.resize(at + 4);
    StoreLe32(scenario.data() + at, word);
  };
  for (int n = 0; n < kMaxCommands && p < end; ++n) {
    const CommandInfo& info = *FindCommand(commands[*p++ % commands.size()]);
    put(info.word);
    for (int i = 0; i < info.operandCount; ++i) {
      uint32_t raw = 0;
      for (int b = 0; b < 4 && p < end; ++b) raw |= static_cast<uint32_t>(*p++) << (8 * b);
      if (i == 0) {
        raw &= 3;  // the object id, or the first operand
      } else if (info.kinds[i] == 'f') {
        raw = 1;
      } else if ((info.decodeMask >> i & 1u) && (raw & 0x80000000u)) {
        raw = 0x10000000u | (raw & 0xF);  // a variable of table 1
      } else if (info.decodeMask >> i & 1u) {
        raw &= 0x0FFFFFFFu;  // a number of 28 bits
      }
      put(raw);
    }
  }
  put(0x01000001);  // quit
  std::vector<uint8_t> names(16 + 32, 0);
  StoreLe32(names.data() + 12, 1);
  names[16] = 'd';
  if (InstallScenario(scenario.data(), scenario.size(), names.data(), names.size(), nullptr, 0) != 1) return 0;

  static const int32_t kExtremes[16] = {std::numeric_limits<int32_t>::max(),
                                        std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max() - 1,
                                        std::numeric_limits<int32_t>::min() + 1,
                                        1 << 30,
                                        -(1 << 30),
                                        0,
                                        1,
                                        -1,
                                        255,
                                        256,
                                        1024,
                                        65536,
                                        0x7FFF0000,
                                        -0x7FFF0000,
                                        100};
  for (int i = 0; i < 16; ++i) (*GetVariableTable(1))[static_cast<size_t>(i)] = kExtremes[i];
  ProgramCounter = GetScriptStart();
  WaitState = kWaitNone;
  EffectFlags = 0;
  RunCommands(4 * kMaxCommands);
  RenderFrame(1, 1, 1);
  // Every object freed at once, so that the next input starts from an empty scene.
  DestroyAllObjects();
  return 0;
}
