// The executable: the platform layer starts, then the player's own entry point runs.
#include "core/startup.h"
#include "platform/process.h"
#include "platform/types.h"

int main(int argc, char** argv) {
  kirto::platform::InitPlatform(argc, argv);
  return kirto::WinMain(nullptr, nullptr, "", kirto::platform::SW_SHOWNORMAL);
}
