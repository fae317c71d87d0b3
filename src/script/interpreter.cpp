#include "script/interpreter.h"

namespace kirto {

uint32_t AdvanceModeFlags = 0;

// Until the dispatcher and the waits exist, every pass is a due frame with nothing to run.
int StepFrame(int32_t, int32_t) { return 1; }
int RunInterpreter() { return 0; }

}  // namespace kirto
