// The name-entry command (0x03010202). A modal window cannot stand over a full-screen game,
// so the display goes to the window for the dialog and back afterwards.
#include "common/main_window.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "ui/name_entry.h"

namespace kirto {
namespace {

bool InFullScreen() { return (GetSystemSettings().configFlags & kConfigFullScreen) != 0; }

}  // namespace

uint32_t NameEntryCommand(Command& c) {
  const bool full_screen = InFullScreen();
  if (full_screen) platform::SendMessage(MainWindow, kWindowMessageToggleFullScreen, 0, 0);
  ResultRegister = ShowNameEntryDialog(nullptr, MainWindow, c.args[0]);
  if (full_screen && !InFullScreen()) platform::SendMessage(MainWindow, kWindowMessageToggleFullScreen, 0, 0);
  return c.next;
}

}  // namespace kirto
