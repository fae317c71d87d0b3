#include "script/dispatcher.h"

#include <array>

#include "script/command_list.h"
#include "script/commands.h"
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

#define KIRTO_COMMAND_INFO(word, kinds, handler, mnemonic) \
  CommandInfo{word, OperandCountOf(kinds), DecodeMaskOf(kinds), &handler, kinds, mnemonic},
constexpr CommandInfo kCommands[] = {KIRTO_COMMAND_LIST(KIRTO_COMMAND_INFO)};
#undef KIRTO_COMMAND_INFO

static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == kCommandCount);

// An open-addressing table of the opcode words, built at compile time: the lookup is a
// multiply, a shift and on average little more than one comparison, with no allocation.
constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kSlotCount = 1u << kSlotBits;
constexpr uint32_t SlotOf(uint32_t word) { return (word * 0x9E3779B1u) >> (32 - kSlotBits); }

struct Slot {
  uint32_t word = 0;  // 0 is never a command word, so it marks an empty slot
  uint16_t index = 0;
};

constexpr std::array<Slot, kSlotCount> BuildSlots() {
  std::array<Slot, kSlotCount> slots{};
  for (uint16_t i = 0; i < kCommandCount; ++i) {
    uint32_t s = SlotOf(kCommands[i].word);
    while (slots[s].word != 0) s = (s + 1) & (kSlotCount - 1);
    slots[s] = Slot{kCommands[i].word, i};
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

inline const CommandInfo* Lookup(uint32_t word) {
  for (uint32_t s = SlotOf(word);; s = (s + 1) & (kSlotCount - 1)) {
    const Slot& slot = kSlots[s];
    if (slot.word == word) return &kCommands[slot.index];
    if (slot.word == 0) return nullptr;
  }
}

}  // namespace

const CommandInfo* FindCommand(uint32_t word) { return word == 0 ? nullptr : Lookup(word); }

const CommandInfo* GetCommandTable() { return kCommands; }

uint32_t InstructionStep(uint32_t word) {
  const CommandInfo* info = FindCommand(word);
  return info != nullptr ? 1u + info->operandCount : (word & 0xFFu);
}

uint32_t ExecuteCommand(uint32_t pc, int32_t* wait_state, int32_t* effect_flags) {
  const CodeSpace& code = GetCodeSpace();
  if ((pc & 3u) != 0 || static_cast<uint64_t>(pc) + 4 > code.size) return 0;
  const uint8_t* p = code.bytes + pc;
  uint32_t word = LoadCodeWord(p);
  // An instruction must end inside its own stream: a scenario instruction inside the
  // file's words (it may end right at the zero word), the idle stream's inside the code
  // space. So neither the zero word nor the idle stream is ever read as an operand, and no
  // skip runs from the scenario into the idle stream.
  uint64_t limit = pc < code.idleStart ? code.streamEnd : code.size;
  const CommandInfo* info = word == 0 ? nullptr : Lookup(word);
  if (info == nullptr) {
    uint64_t next = static_cast<uint64_t>(pc) + 4u * (word & 0xFFu);
    if (next == pc || next > limit) return 0;
    return static_cast<uint32_t>(next);
  }
  uint64_t next = static_cast<uint64_t>(pc) + 4u + 4u * info->operandCount;
  if (next > limit) return 0;

  Command c;
  c.pc = pc;
  c.opcode = word;
  c.next = static_cast<uint32_t>(next);
  c.waitState = wait_state;
  c.effectFlags = effect_flags;
  const uint8_t* operand = p + 4;
  uint32_t mask = info->decodeMask;
  for (int i = 0; i < info->operandCount; ++i, operand += 4) {
    uint32_t raw = LoadCodeWord(operand);
    if (mask & (1u << i)) {
      // Every command stops at an operand it cannot decode, before it has done anything.
      if (!DecodeOperand(raw, c.args[i])) return 0;
    } else {
      c.args[i] = static_cast<int32_t>(raw);
    }
  }
  return info->handler(c);
}

}  // namespace kirto
