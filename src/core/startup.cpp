/*
 * Takes the program from its entry point to a running main window and back down again. WinMain
 * claims the instance mutex, loads the ini files and the scenario, then creates the window.
 * Creating it runs InitGameOnCreate from inside CreateWindowEx, so settings and scenario must be
 * loaded by then. ClearRunTimeState and ResetInterpreter bring script and clock state to a known
 * start, and ShutdownGame releases the subsystems when the window is destroyed. The instance mutex
 * is held until the main loop has ended.
 */
#include "core/startup.h"

#include <cstring>

#include "common/external_programs.h"
#include "common/frame_clock.h"
#include "core/display_mode.h"
#include "core/main_loop.h"
#include "core/messages.h"
#include "core/window_proc.h"
#include "core/window_state.h"
#include "files/archive_index.h"
#include "files/config_files.h"
#include "files/data_file.h"
#include "files/file_names.h"
#include "files/loose_file_index.h"
#include "graphics/effects/effect_plugins.h"
#include "graphics/effects/movie.h"
#include "graphics/effects/weather.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/scene/motion.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/call_stack.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/event_hooks.h"
#include "script/interpreter.h"
#include "script/operands.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/system_menu.h"
#include "script/system_values.h"
#include "sound/sound_thread.h"
#include "text/text_box.h"
#include "ui/controls.h"
#include "ui/message_window.h"
#include "ui/name_entry.h"

namespace kirto {

using namespace platform;

// Set once in WinMain before the window exists. The window procedure reads it in full screen: when
// it is nonzero, Escape does not ask to quit and Alt+F4 closes without asking.
int NewerSystemFlag = 0;
void* ProgramInstance = nullptr;
// Null whenever this process holds no instance lock; each CloseHandle on it is followed by a reset
// to null.
HANDLE InstanceMutex = nullptr;
// Stays 1000 until LoadScenario has succeeded and the real version is computed.
int32_t ScenarioVersion = 1000;

namespace {

// x goes in the high half and y in the low half: (100, 50) gives 100 * 65536 + 50 = 6553650. The
// mask on y matters when y is negative, as its sign bits would otherwise overwrite x.
int32_t PackPosition(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (static_cast<uint32_t>(y) & 0xFFFF));
}

void ShowStartupMessage(const char* text) { MessageBox(nullptr, text, kMessageTitle, MB_OK); }

// Found by window class, not by caption, so the title in the ini file plays no part. False means
// no such window was found.
bool BringOtherInstanceForward() {
  HWND other = FindWindow(kWindowClassName, nullptr);
  if (other == nullptr) return false;
  SetForegroundWindow(other);
  return true;
}

}  // namespace

int AcquireSingleInstance() {
  InstanceMutex = CreateMutex(TRUE, kInstanceMutexName);
  // CreateMutex returns a valid handle even when the mutex already exists; only the last error
  // tells the two cases apart, so it is read before any other call can change it. That extra
  // handle must be closed here.
  if (InstanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    BringOtherInstanceForward();
    CloseHandle(InstanceMutex);
    InstanceMutex = nullptr;
    return 0;
  }
  // No handle at all means the mutex could not be opened. The message appears only when there is
  // no window to bring forward either.
  if (InstanceMutex == nullptr) {
    if (!BringOtherInstanceForward()) ShowStartupMessage(kMessageOtherUser);
    return 0;
  }
  return 1;
}

int ComputeNewerSystemFlag(DWORD major, DWORD minor) { return (major >= 6 && minor >= 1) ? 1 : 0; }

// Splits the stored value into signed halves: 0x00640032 is x 100, y 50, and 0xFFFF0000 is x -1,
// which counts as off the desktop. Only the top left corner is tested, so a window may still hang
// over the right or bottom edge.
int32_t PlaceMainWindow(int32_t stored, const RECT& desktop) {
  int32_t x = static_cast<int16_t>(static_cast<uint32_t>(stored) >> 16);
  int32_t y = static_cast<int16_t>(static_cast<uint32_t>(stored) & 0xFFFF);
  if (x < 0 || y < 0 || x >= desktop.right || y >= desktop.bottom) {
    x = (desktop.right - kScreenWidth) / 2;
    // Puts two fifths of the spare height above the window: with 300 pixels to spare, y is 120. A
    // desktop smaller than the game gives a negative value, which is raised to 0 below.
    y = (2 * desktop.bottom - 2 * kScreenHeight) / 5;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  return PackPosition(x, y);
}

// Any 0 returned here makes the window's creation handler destroy the window, which leads to
// ShutdownGame.
int InitGameOnCreate(HWND window) {
  // COM has no counterpart here.
  bool full_screen = (GetSystemSettings().configFlags & kConfigFullScreen) != 0;
  // The graphics start-up shows its own message when the device cannot show the game.
  if (!StartupGraphics(window, GetWindowCaption(), full_screen ? kRenderModeFullScreen : kRenderModeWindowed))
    return 0;
  InitTextSystem();
  StartSoundThread(window);
  // The stored volumes are applied after the sound thread has started; sound effects have two
  // groups, each with its own volume.
  SetBgmVolume(GetSystemSettings().bgmVolume);
  SetSoundEffectGroupVolume(GetSystemSettings().soundEffectVolume[0], 0);
  SetSoundEffectGroupVolume(GetSystemSettings().soundEffectVolume[1], 1);
  LoadMovieLibrary(window, 1);
  if (!InitCallStack()) {
    FreeCallStack();
    return 0;
  }
  StartControls();
  ClearRunTimeState();
  RegisterGameIniEffectPlugins();
  return 1;
}

void ClearRunTimeState() {
  InitEventHooks();
  ClearLevelRecords();
  ClearScriptWords();
  MessageLineFlags = 0;
  // -1, not 0: 0 is a real box id.
  for (int w = 0; w < 5; ++w) MessageNameBox[w] = MessageTextBox[w] = -1;
  UiLevel = 0;
  ResetAutoAdvance();
  InitScriptLists();
  ClearAutoRelease();
  ClearScriptMotion();
  ResetSaveImageState();
  InstallMessageWindowHooks();
  InstallBacklogHooks();
  // Hands over the function itself as a callback, to be called later; nothing is paused here.
  SetNameEntryPauseHook(PauseForDialog);
  ResetMessageWindow();
  StartMessageWindowFade(0, 0);
}

// The clock is restarted first because the click deadline and the time stamp of level 0 are both
// read from it below. Taken earlier, they would belong to the old time base.
void ResetInterpreter() {
  ResetFrameClock();
  NextFrameDeadline();
  AdvanceFrameClock();
  ResetRunState();
  UpdateSkipMode(0, 1);
  UpdateAutoMode(0, 0);
  ClickDeadline = GetFrameTime();
  LevelTimeStamp.Set(0, GetFrameTime());
  WindowActiveFlag = 1;
  PauseFlag = 0;
  ResetWindowPauseState();
  ResetSystemMenu();
}

// Teardown follows dependencies: whatever holds objects or sprites goes before the text system and
// the graphics, and the system file is written before the system image is freed.
void ShutdownGame() {
  if (IsSystemMenuOpen()) CloseSystemMenu();
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  // The weather sprites are objects: they go before the graphics.
  StopAllWeather();
  FreeScriptLists();
  WriteSystemFile();
  StopSoundThread();
  DestroyScriptMotion();
  // The controls hold objects and glyph sprites: they go before the text and the graphics.
  DestroyControls();
  ShutdownTextSystem();
  ShutdownGraphics();
  UnloadMovieLibrary();
  FreeCallStack();
  FreeSaveImage();
  FreeEventHooks();
  FreeScenario();
  FreeSystemImage();
}

int WinMain(void* instance, void*, const char*, int show_command) {
  if (!AcquireSingleInstance()) return 0;

  DWORD major = 0, minor = 0;
  GetOsVersion(major, minor);
  NewerSystemFlag = ComputeNewerSystemFlag(major, minor);
  ProgramInstance = instance;

  // The game folder becomes the working folder, so every data path after this is
  // relative and stays Shift-JIS.
  std::memset(ExeFolder, 0, sizeof(ExeFolder));
  SetCurrentDirectoryNative(GetExecutableFolder());
  // Correct only because the working folder has just been changed to the game's own.
  std::strcpy(ExeFolder, ".\\");

  InitFileLock();
  CreateLooseFileIndex();
  for (const char* folder : {kFolderGraph, kFolderSe, kFolderVoice, kFolderBgm}) AddLooseFolder(folder);
  LoadArchiveIndex();
  // A missing game ini is reported but does not stop the start, unlike a scenario that fails to
  // load.
  if (!LoadGameIni(&GameIni)) ShowStartupMessage(kMessageGameIniFailed);
  ReadInstallIni();

  // The system file fills the system variables; the other tables start empty.
  ClearVariables();
  if (!LoadScenario()) {
    ShowStartupMessage(kMessageSystemFilesFailed);
    CloseHandle(InstanceMutex);
    InstanceMutex = nullptr;
    return 0;
  }
  ScenarioVersion = ComputeScenarioVersion();
  NoteScenarioVersion(ScenarioVersion);

  WNDCLASSEX wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.lpszClassName = kWindowClassName;
  RegisterClassEx(wc);

  // The rectangle starts as the client area and grows by the frame. With 8-pixel side borders,
  // left becomes -8, so the width must be taken as right minus left.
  RECT outer{0, 0, kScreenWidth, kScreenHeight};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  // After SDL's start, which sets the environment for a moment.
  PrepareFontFaces();

  SystemSettings& settings = GetSystemSettings();
  // The corrected position is written back, so a position that lay off the desktop is replaced in
  // the settings too.
  settings.windowPosition = PlaceMainWindow(settings.windowPosition, desktop);
  int32_t x = static_cast<int16_t>(static_cast<uint32_t>(settings.windowPosition) >> 16);
  int32_t y = static_cast<int16_t>(static_cast<uint32_t>(settings.windowPosition) & 0xFFFF);

  // WM_CREATE is handled before this call returns, so graphics, sound and interpreter are already
  // set up when a valid handle comes back.
  HWND window = CreateWindowEx(0, kWindowClassName, GetWindowCaption(), kMainWindowStyle, x, y,
                               outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    ShowStartupMessage(kMessageWindowFailed);
    CloseHandle(InstanceMutex);
    InstanceMutex = nullptr;
    return 0;
  }
  ShowWindow(window, show_command);
  UpdateWindow(window);
  SetFocus(window);

  int exit_code = RunMainLoop(window);

  UnregisterClass(kWindowClassName);
  CloseHandle(InstanceMutex);
  InstanceMutex = nullptr;
  // Only once the instance lock is free, so that the launcher may start the player again.
  RunRegisteredProgramAtExit();
  return exit_code;
}

}  // namespace kirto
