#include "save/system_settings.h"

namespace kirto {
namespace {
SystemSettings settings;
}

SystemSettings& GetSystemSettings() { return settings; }

void ApplyDefaultSettings(int32_t desktop_width, int32_t desktop_height) {
  settings = SystemSettings{};
  int32_t x = (desktop_width - 1024) / 2;
  int32_t y = (desktop_height - 640) / 2;
  settings.windowPosition = static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (static_cast<uint32_t>(y) & 0xFFFF));
  settings.secondWindowWord =
      static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (static_cast<uint32_t>((desktop_height + 640) / 2) & 0xFFFF));
}

}  // namespace kirto
