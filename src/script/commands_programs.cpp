// The commands that start other programs (family 0x0100): the program registered for the
// launcher, the file browser and the volume mixer.
#include "common/external_programs.h"
#include "common/main_window.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/scenario.h"

namespace kirto {
namespace {

// Another program's window cannot come up over a full-screen game: the game goes to its
// window first and stays there.
void LeaveFullScreen() {
  if ((GetSystemSettings().configFlags & kConfigFullScreen) == 0) return;
  platform::SendMessage(MainWindow, kWindowMessageToggleFullScreen, 0, 0);
}

}  // namespace

uint32_t LaunchProgramCommand(Command& c) {
  const char* name = GetFileNameEntry(c.args[0]);
  if (c.args[2] != 0) {
    // At once, always with flag 0, and nothing is left registered for the exit.
    RegisterProgramAtExit(name, 0);
    RunRegisteredProgramAtExit();
    ClearProgramAtExit();
  } else {
    RegisterProgramAtExit(name, c.args[1] != 0 ? 1 : 0);
  }
  return c.next;
}

uint32_t ClearLaunchCommand(Command& c) {
  ClearProgramAtExit();
  return c.next;
}

uint32_t OpenFolderCommand(Command& c) {
  LeaveFullScreen();
  const char* name = GetFileNameEntry(c.args[0]);
  // Offset 0 (or one outside the pool) leaves the game folder as the folder.
  OpenFolderInExplorer(name != nullptr ? name : "", GetPoolText(c.args[1]));
  return c.next;
}

uint32_t OpenMixerCommand(Command& c) {
  LeaveFullScreen();
  OpenVolumeMixer();
  return c.next;
}

}  // namespace kirto
