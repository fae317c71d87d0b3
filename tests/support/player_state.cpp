#include "support/player_state.h"

#include <cstring>

#include "core/startup.h"
#include "core/window_proc.h"
#include "files/data_file.h"
#include "platform/fs.h"
#include "script/call_stack.h"
#include "script/interpreter.h"
#include "script/operands.h"

namespace kirto::support {

void ResetPlayerState() {
  // Start-up, before the system file fills the system variables.
  ClearVariables();
  // Window creation: the input state first, then what InitGameOnCreate clears once the
  // call stack is set up, then the interpreter.
  ResetInputState();
  InitCallStack();
  ClearRunTimeState();
  ResetInterpreter();
}

void ResetInterpreterState() {
  ClearVariables();
  InitCallStack();
  ClearRunTimeState();
  ResetRunState();
}

void ResetGameFolderState(const char* save_folder) {
  std::memset(ExeFolder, 0, sizeof(ExeFolder));
  std::strcpy(ExeFolder, ".\\");
  std::memset(SaveFolder, 0, sizeof(SaveFolder));
  std::strncpy(SaveFolder, save_folder, sizeof(SaveFolder) - 1);
  FreeDataFileIndexes();
  // Start-up forgets listings only when it builds the loose-file index; a test may scan
  // folders without one.
  platform::ForgetFolderListings();
}

}  // namespace kirto::support
