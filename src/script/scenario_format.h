// The layout of the three scenario files, shared by the loader and the scenario assembler
// so that both always agree on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/command_list.h"

namespace kirto {

inline constexpr char kScenarioFileName[] = "scenario.dat";
inline constexpr char kFileNameTableFileName[] = "filename.dat";
inline constexpr char kTextPoolFileName[] = "textdata.bin";
inline constexpr char kScenarioPackName[] = "archive.dat";

// "scenario.dat": a 32-byte header, then the instruction stream.
constexpr size_t kScenarioHeaderSize = 32;
constexpr size_t kScenarioTextIdCountOffset = 12;

// "filename.dat": a 16-byte header, then 32-byte name records (1-based).
constexpr size_t kFileNameHeaderSize = 16;
constexpr size_t kFileNameCountOffset = 12;
constexpr size_t kFileNameRecordSize = 32;

// The text pool is stored scrambled: each byte is exclusive-or'ed with a key that starts at
// the seed and grows by the step after every byte (modulo 256).
constexpr uint8_t kTextPoolSeed = 0xA7;
constexpr uint8_t kTextPoolStep = 0x1D;

// Data-only declarations the loader reads; the interpreter skips them as unknown words.
constexpr uint32_t kDeclareVersion = 0xFFFF0102;       // [version]
constexpr uint32_t kDeclareVersion990 = 0xFFFF0001;    // no operand
constexpr uint32_t kDeclareChoiceFlags = 0x01010902;   // [highest choice flag]
// The loader also reads the choice flags of kOpAddChoiceItemWithFlag (operand 2) and
// searches the text ids of kOpSavePoint (operand 0) and kOpMessage (operand 3).

constexpr int32_t kSystemVariableTableSize = 2000;
// Without a choice-flag declaration the chosen-choice bitmap has at least this many bits.
constexpr int32_t kMinimumChoiceBits = 1024;

// The built-in idle program run while the backlog screen is open: a transition wait, then
// a relative jump back to it.
constexpr uint32_t kIdleStreamWords[] = {kOpTransition, 0, 0, 0, kOpRelativeJump, 0xFFFFFFFA};
constexpr size_t kIdleStreamSize = sizeof(kIdleStreamWords);

}  // namespace kirto
