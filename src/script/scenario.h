// The scenario image and its companion files (the file-name table and the text pool).
#pragma once

#include <cstdint>

namespace kirto {

// Loads "scenario.dat", "filename.dat" and "textdata.bin", then the system file sized by
// their counts. 1 on success, 0 when any of the three cannot be loaded.
int LoadScenario();
// Frees the text pool, the file-name table and the scenario image.
void FreeScenario();
// The offset of the first instruction.
uint32_t GetScriptStart();
// The first operand of the first data-only instruction of that opcode; false when none.
bool FindFirstOperand(uint32_t opcode, int32_t& operand);
// Whether the scenario holds a data-only instruction of that opcode.
bool HasVersionMarker(uint32_t opcode);

}  // namespace kirto
