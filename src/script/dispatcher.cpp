#include "script/dispatcher.h"

#include <array>
#include <utility>

#include "script/command_list.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"

namespace kirto {
namespace {

constexpr bool IsDecodedKind(char kind) { return kind == 'v' || kind == 'L' || kind == 'T' || kind == 'F'; }

constexpr uint8_t OperandCountOf(const char* kinds) {
  uint8_t n = 0;
  while (kinds[n] != '\0') ++n;
  return n;
}

constexpr uint32_t DecodeMaskOf(const char* kinds) {
  uint32_t mask = 0;
  for (int i = 0; kinds[i] != '\0'; ++i) {
    if (IsDecodedKind(kinds[i])) mask |= 1u << i;
  }
  return mask;
}

#define KIRTO_COMMAND_INFO(word, name, kinds, handler, mnemonic) \
  CommandInfo{word, OperandCountOf(kinds), DecodeMaskOf(kinds), &handler, kinds, mnemonic},
constexpr CommandInfo kCommands[] = {KIRTO_COMMAND_LIST(KIRTO_COMMAND_INFO)};
#undef KIRTO_COMMAND_INFO

static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == kCommandCount);

// One instance per command, generated from the index: it checks that the instruction
// ends inside its stream, decodes the marked operands (unrolled, since their number and
// kinds are known here) and runs the body, which the compiler can inline. Every command
// stops at an operand it cannot decode, before it has done anything.
using CommandRunner = uint32_t (*)(const uint8_t* p, uint32_t pc, uint64_t limit);

template <bool decoded>
[[gnu::always_inline]] inline bool ReadOperand(const uint8_t* p, int32_t& out) {
  uint32_t raw = LoadCodeWord(p);
  if constexpr (decoded) {
    return DecodeOperand(raw, out) != 0;
  } else {
    out = static_cast<int32_t>(raw);
    return true;
  }
}

template <uint32_t mask, size_t... i>
[[gnu::always_inline]] inline bool ReadOperands(const uint8_t* p, int32_t* args, std::index_sequence<i...>) {
  return (ReadOperand<((mask >> i) & 1u) != 0>(p + 4 * i, args[i]) && ...);
}

template <size_t index>
uint32_t RunCommand(const uint8_t* p, uint32_t pc, uint64_t limit) {
  constexpr CommandInfo info = kCommands[index];
  uint64_t next = static_cast<uint64_t>(pc) + 4u * (1u + info.operandCount);
  if (next > limit) return 0;
  Command c;
  c.pc = pc;
  c.opcode = info.word;
  c.next = static_cast<uint32_t>(next);
  if (!ReadOperands<info.decodeMask>(p + 4, c.args, std::make_index_sequence<info.operandCount>{})) return 0;
  return info.handler(c);
}

template <size_t... i>
constexpr std::array<CommandRunner, kCommandCount> MakeRunners(std::index_sequence<i...>) {
  return {&RunCommand<i>...};
}
constexpr std::array<CommandRunner, kCommandCount> kRunners = MakeRunners(std::make_index_sequence<kCommandCount>{});

// An open-addressing table of the opcode words, built at compile time: the lookup is a
// multiply, a shift and on average little more than one comparison, with no allocation.
constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kSlotCount = 1u << kSlotBits;
constexpr uint32_t SlotOf(uint32_t word) { return (word * 0x9E3779B1u) >> (32 - kSlotBits); }

struct Slot {
  uint32_t word = 0;  // 0 is never a command word, so it marks an empty slot
  uint16_t index = 0;
  CommandRunner run = nullptr;
};

constexpr std::array<Slot, kSlotCount> BuildSlots() {
  std::array<Slot, kSlotCount> slots{};
  for (uint16_t i = 0; i < kCommandCount; ++i) {
    uint32_t s = SlotOf(kCommands[i].word);
    while (slots[s].word != 0) s = (s + 1) & (kSlotCount - 1);
    slots[s] = Slot{kCommands[i].word, i, kRunners[i]};
  }
  return slots;
}
constexpr std::array<Slot, kSlotCount> kSlots = BuildSlots();

constexpr bool EveryWordOnce() {
  for (int i = 0; i < kCommandCount; ++i) {
    if (kCommands[i].word == 0 || kCommands[i].operandCount >= kMaxCommandOperands) return false;
    for (int j = i + 1; j < kCommandCount; ++j) {
      if (kCommands[i].word == kCommands[j].word) return false;
    }
  }
  return true;
}
static_assert(EveryWordOnce(), "the command index holds every opcode word once");

inline const Slot* Lookup(uint32_t word) {
  for (uint32_t s = SlotOf(word);; s = (s + 1) & (kSlotCount - 1)) {
    const Slot& slot = kSlots[s];
    if (slot.word == word) return &slot;
    if (slot.word == 0) return nullptr;
  }
}

}  // namespace

const CommandInfo* FindCommand(uint32_t word) {
  const Slot* slot = word == 0 ? nullptr : Lookup(word);
  return slot != nullptr ? &kCommands[slot->index] : nullptr;
}

const CommandInfo* GetCommandTable() { return kCommands; }

uint32_t InstructionStep(uint32_t word) {
  const CommandInfo* info = FindCommand(word);
  return info != nullptr ? 1u + info->operandCount : (word & 0xFFu);
}

namespace {

[[gnu::always_inline]] inline uint32_t Execute(uint32_t pc) {
  const CodeSpace& code = GetCodeSpace();
  if ((pc & 3u) != 0 || static_cast<uint64_t>(pc) + 4 > code.size) return 0;
  const uint8_t* p = code.bytes + pc;
  uint32_t word = LoadCodeWord(p);
  // An instruction must end inside its own stream: a scenario instruction inside the
  // file's words (it may end right at the zero word), the idle stream's inside the code
  // space. So neither the zero word nor the idle stream is ever read as an operand, and no
  // skip runs from the scenario into the idle stream.
  uint64_t limit = pc < code.idleStart ? code.streamEnd : code.size;
  const Slot* slot = word == 0 ? nullptr : Lookup(word);
  if (slot == nullptr) {
    uint64_t next = static_cast<uint64_t>(pc) + 4u * (word & 0xFFu);
    if (next == pc || next > limit) return 0;
    return static_cast<uint32_t>(next);
  }
  return slot->run(p, pc, limit);
}

}  // namespace

uint32_t ExecuteCommand(uint32_t pc) { return Execute(pc); }

int RunCommands(uint32_t budget) {
  for (; WaitState == kWaitNone && budget > 0; --budget) {
    uint32_t next = Execute(ProgramCounter);
    ProgramCounter = next;
    if (next == 0) return 1;
  }
  return 0;
}

}  // namespace kirto
