// The entry point and the two ends of the main window's life.
#pragma once

#include <cstdint>

#include "common/game_folder.h"
#include "common/main_window.h"
#include "platform/types.h"

namespace kirto {

extern int NewerSystemFlag;
extern void* ProgramInstance;
extern platform::HANDLE InstanceMutex;
extern int32_t ScenarioVersion;

constexpr platform::DWORD kMainWindowStyle = 0x90CB0000;
constexpr platform::DWORD kFullScreenStyle = 0x90000000;

// The process exit code: 0 on every start-up failure and for a second instance, else the
// WM_QUIT code.
int WinMain(void* instance, void* previous, const char* command_line, int show_command);
// Runs while the window is created (WM_CREATE); 1 on success, 0 on failure.
int InitGameOnCreate(platform::HWND window);
// The run-time state that saves carry (event hooks, per-level wait records, script words,
// UiLevel, auto advance, script lists, auto-release entries), cleared as window creation
// does once the call stack is set up.
void ClearRunTimeState();
// The frame clock restarted and the interpreter at the scenario's first instruction.
void ResetInterpreter();
// Runs when the window is destroyed (WM_DESTROY).
void ShutdownGame();

// Start-up steps 1-3: 1 to go on; 0 when another instance runs (its window was brought to
// the front, or the other-user message was shown).
int AcquireSingleInstance();
// 1 for Windows 6.1 and later minor versions, as the quit rules of full screen expect.
int ComputeNewerSystemFlag(platform::DWORD major, platform::DWORD minor);
// The stored position (x << 16 | y, signed halves) or, when it lies off the desktop, the
// default place; the result is the position to create the window at and to store.
int32_t PlaceMainWindow(int32_t stored, const platform::RECT& desktop);

}  // namespace kirto
