// The scenario image and its companion files (the file-name table and the text pool), and
// the one code space the interpreter runs in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_io.h"
#include "save/system_file.h"

namespace kirto {

// The code space: the scenario image with the 4 zero bytes behind it (padded to a whole
// word), then the built-in idle stream. Program counters, jump targets and return
// offsets are byte offsets into it; 0 means the scenario has ended.
struct CodeSpace {
  const uint8_t* bytes = nullptr;
  uint32_t streamEnd = 0;  // end of the file's words: the zero word that ends the stream is here
  uint32_t idleStart = 0;  // the idle stream, after that zero word
  uint32_t size = 0;       // end of the idle stream
};
namespace detail {
extern CodeSpace code_space;
}
inline const CodeSpace& GetCodeSpace() { return detail::code_space; }

inline uint32_t LoadCodeWord(const uint8_t* p) { return LoadLe32(p); }

// Loads "scenario.dat", "filename.dat" and "textdata.bin" through the data-file layer,
// then the system file sized by their counts. 1 on success, 0 when any of the three cannot
// be loaded or is malformed (the system file is then not loaded).
int LoadScenario();
// The part of LoadScenario after reading: takes copies of the three files as they are
// stored (the pool still scrambled), checks their headers and builds the code space and
// the system-file dimensions. Replaces any scenario loaded before. 1, or 0 on bad input or
// a failed allocation (nothing is installed then).
int InstallScenario(const uint8_t* scenario, size_t scenario_size, const uint8_t* names, size_t names_size,
                    const uint8_t* pool, size_t pool_size);
// Frees the text pool, the file-name table and the scenario image.
void FreeScenario();
bool IsScenarioLoaded();

// The counts that dimension the system file, as the last successful install built them.
const SystemFileDimensions& GetSystemFileDimensions();

// The offset of the first instruction (32 when a scenario is loaded, else 0).
uint32_t GetScriptStart();
// The offset of the idle stream.
uint32_t GetIdleStreamStart();
// offset when it names a word-aligned instruction position inside the scenario image, else
// 0. Every target the scenario, a hook or a save names goes through here, so that a bad one
// ends the scenario instead of running outside it. The idle stream is never such a target:
// only the backlog screen enters it, and a jump into it would spin there with no wait.
uint32_t CheckedCodeTarget(int64_t offset);
// offset when it names a word-aligned instruction position anywhere in the code space, the
// idle stream included, else 0: for the returns of frames pushed while the idle stream ran.
uint32_t CheckedReturnTarget(int64_t offset);
// For the idle stream's own jump back: offset when it lies inside the idle stream, else 0.
uint32_t CheckedIdleTarget(int64_t offset);
// The word at a byte offset of the code space; 0 outside it.
uint32_t ReadCodeWord(uint32_t offset);

// The name record's text for a 1-based index; null for an index of 0 or less or beyond the
// table.
const char* GetFileNameEntry(int32_t index);
int32_t GetFileNameCount();
// The text at a byte offset of the pool; null for 0 or an offset outside the pool. Every
// text is zero-terminated, the last one too.
const char* GetPoolText(int32_t offset);
uint32_t GetTextPoolSize();

// The offset of the first save-point command whose first operand, or message command whose
// fourth operand, equals the id; 0 when none.
uint32_t FindInstructionById(int32_t id);
// 1 when the scenario holds the data-only marker of version 990.
int HasVersionMarker();
// 1 and the raw operand word `index` (0-based) of the first instruction with exactly that
// opcode word; 0 when there is none or it has no such operand.
int FindFirstOperand(uint32_t opcode, int32_t index, uint32_t* value);
// The largest raw operand word `index` among the instructions with that opcode word,
// counting only plain non-negative numbers (immediates without the sign bit); 0 when none.
uint32_t MaxImmediateOperand(uint32_t opcode, int32_t index);

// The scenario's version: the operand of its version declaration; else 990 when it holds
// the version-990 marker; else 1000.
int32_t ComputeScenarioVersion();

// Scrambles or unscrambles in place (the same operation both ways).
void UnscrambleTextPool(uint8_t* buffer, size_t length, uint8_t seed);

}  // namespace kirto
