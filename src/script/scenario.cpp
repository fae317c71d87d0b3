#include "script/scenario.h"

namespace kirto {

// The loader is not built yet: start-up reports the scenario files as unreadable.
int LoadScenario() { return 0; }
void FreeScenario() {}
uint32_t GetScriptStart() { return 0; }
bool FindFirstOperand(uint32_t, int32_t&) { return false; }
bool HasVersionMarker(uint32_t) { return false; }

}  // namespace kirto
