// The command dispatcher: one instruction per call, found by its exact opcode word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto {

// The most operand words any command reads.
constexpr int kMaxCommandOperands = 24;
constexpr int kCommandCount = 536;

// One instruction as its command body sees it. Operand words marked for decoding in the
// command index arrive decoded in args; the others arrive as the raw words.
struct Command {
  uint32_t pc = 0;       // the instruction's own offset
  uint32_t opcode = 0;
  uint32_t next = 0;     // the offset after the last word the dispatcher read for it
  // Only the first operandCount entries are set: filling all of them would cost the
  // dispatcher more than most commands take.
  int32_t args[kMaxCommandOperands];
  uint32_t Raw(int i) const { return static_cast<uint32_t>(args[i]); }
};

// A command body returns the next program counter, or 0 to end the scenario (a failed
// operation).
using CommandHandler = uint32_t (*)(Command&);

struct CommandInfo {
  uint32_t word;
  uint8_t operandCount;   // words read after the opcode word
  uint32_t decodeMask;    // bit i: operand i is decoded
  CommandHandler handler;
  const char* kinds;
  const char* mnemonic;
};

// Executes the instruction at pc and returns where execution goes on, or 0 when the
// scenario ends there: an unknown word with length byte 0, a failed operand decode, a
// failed command, an instruction that runs past the end of its stream or a position
// outside the code space.
uint32_t ExecuteCommand(uint32_t pc);

// ExecuteCommand again and again while the program counter is not 0 and no wait is set,
// for at most `budget` instructions: the run loop. ProgramCounter names the instruction
// being executed while it runs and takes each result; commands set WaitState themselves.
// 1 when the program counter became 0 (the scenario ended), 0 once a wait is set or the
// budget is spent (the program counter then names the next instruction to run).
int RunCommands(uint32_t budget);

// The command of exactly that opcode word; null when it is unknown.
const CommandInfo* FindCommand(uint32_t word);
// All known commands, in the order of the command index.
const CommandInfo* GetCommandTable();
// How many words an instruction with this opcode word takes in the stream: for a known
// command the words the dispatcher reads for it, else the length byte (0 ends the stream).
uint32_t InstructionStep(uint32_t word);

}  // namespace kirto
