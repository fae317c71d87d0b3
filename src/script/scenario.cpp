#include "script/scenario.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "common/game_folder.h"
#include "files/data_file.h"
#include "save/system_file_io.h"
#include "script/dispatcher.h"
#include "script/operands.h"
#include "script/scenario_format.h"

namespace kirto {

namespace detail {
CodeSpace code_space;
}

namespace {

constexpr size_t kNameCopySize = kFileNameRecordSize + 1;

struct ScenarioImages {
  std::unique_ptr<uint8_t[]> code;
  // Each name record copied with a terminator of its own, so that a record that fills its
  // whole field still ends inside it.
  std::unique_ptr<char[]> names;
  int32_t nameCount = 0;
  // The plain pool with one zero byte behind it, so that the last text always ends.
  std::unique_ptr<uint8_t[]> pool;
  uint32_t poolSize = 0;
};

ScenarioImages images;
SystemFileDimensions dimensions;

std::unique_ptr<uint8_t[]> AllocateZeroed(size_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n == 0 ? 1 : n]());
}

// The layout of the code space for a scenario file of `file_size` bytes: the file's words
// (the last one padded with zeros), the zero word, the idle stream.
CodeSpace CodeLayout(size_t file_size) {
  CodeSpace layout;
  layout.streamEnd = static_cast<uint32_t>((file_size + 3) & ~static_cast<size_t>(3));
  layout.idleStart = layout.streamEnd + 4;
  layout.size = layout.idleStart + static_cast<uint32_t>(kIdleStreamSize);
  return layout;
}

void WriteIdleStream(uint8_t* code, uint32_t idle_start) {
  uint8_t* p = code + idle_start;
  for (uint32_t word : kIdleStreamWords) {
    StoreLe32(p, word);
    p += 4;
  }
}

// Walks the instruction stream from the first instruction: each instruction is offered to
// visit (which returns true to stop) and then stepped over by the same rule the dispatcher
// uses, so a scan never lands inside an instruction. Stops at a zero word, a length byte
// of 0 or the end of the image.
template <typename Visit>
void ScanInstructions(Visit visit) {
  const CodeSpace& code = GetCodeSpace();
  if (code.bytes == nullptr) return;
  uint64_t p = kScenarioHeaderSize;
  while (p + 4 <= code.idleStart) {
    uint32_t word = LoadLe32(code.bytes + p);
    if (word == 0) return;
    uint32_t step = InstructionStep(word);
    if (visit(static_cast<uint32_t>(p), word, step)) return;
    if (step == 0) return;
    p += 4ull * step;
  }
}

// Raw operand i of the instruction at p that takes `step` words; false when it has none.
bool OperandOf(uint32_t p, uint32_t step, int32_t i, uint32_t& out) {
  if (i < 0 || static_cast<uint32_t>(i) + 1 >= step) return false;
  const CodeSpace& code = GetCodeSpace();
  uint64_t at = static_cast<uint64_t>(p) + 4 + 4ull * static_cast<uint32_t>(i);
  if (at + 4 > code.streamEnd) return false;
  out = LoadLe32(code.bytes + at);
  return true;
}

// Builds the dimensions from the installed images; false when a count is negative or asks
// for a bitmap beyond kMaxFlagBits (a scenario that declares billions of texts would
// otherwise make a system file too large to be read back, losing the saved settings).
bool BuildDimensions(int32_t text_id_count, SystemFileDimensions& out) {
  constexpr int32_t kMaxCount = kMaxFlagBits - 1;
  if (text_id_count < 0 || text_id_count > kMaxCount) return false;
  if (images.nameCount > kMaxCount) return false;
  out.variableCount = kSystemVariableTableSize;
  out.readTextBits = text_id_count + 1;
  out.filesUsedBits = images.nameCount + 1;
  uint32_t declared = 0;
  if (FindFirstOperand(kDeclareChoiceFlags, 0, &declared)) {
    int32_t n = static_cast<int32_t>(declared);
    if (n < 0 || n > kMaxCount) return false;
    out.choiceBits = n + 1;
  } else {
    // Only plain numbers count, so the largest is below 2^28 and the sum cannot overflow.
    uint32_t m = MaxImmediateOperand(kOpAddChoiceItemWithFlag, 2);
    if (m > static_cast<uint32_t>(kMaxCount)) return false;
    out.choiceBits = m >= static_cast<uint32_t>(kMinimumChoiceBits) ? static_cast<int32_t>(m + 1) : kMinimumChoiceBits;
  }
  return true;
}

// Takes the three buffers: code holds the scenario file at its start and room for the
// code space behind it; pool is still scrambled and has a zero byte at pool_size.
int Install(std::unique_ptr<uint8_t[]> code, size_t scenario_size, const uint8_t* names, size_t names_size,
            std::unique_ptr<uint8_t[]> pool, size_t pool_size) {
  // The system file reads and writes the interpreter's system variables in place.
  static_assert(kVariableCount == kSystemVariableCount, "the system file keeps the whole table 2");
  AttachSystemVariables(GetVariableTable(2)->data());
  if (scenario_size < kScenarioHeaderSize) return 0;
  if (names_size < kFileNameHeaderSize) return 0;
  int32_t count = static_cast<int32_t>(LoadLe32(names + kFileNameCountOffset));
  if (count < 0 || static_cast<uint64_t>(count) > (names_size - kFileNameHeaderSize) / kFileNameRecordSize) return 0;
  if (pool_size > std::numeric_limits<uint32_t>::max() - 1) return 0;

  std::unique_ptr<char[]> copies(new (std::nothrow) char[static_cast<size_t>(count) * kNameCopySize + 1]());
  if (!copies) return 0;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(copies.get() + static_cast<size_t>(i) * kNameCopySize,
                names + kFileNameHeaderSize + static_cast<size_t>(i) * kFileNameRecordSize, kFileNameRecordSize);
  }
  UnscrambleTextPool(pool.get(), pool_size, kTextPoolSeed);

  CodeSpace layout = CodeLayout(scenario_size);
  WriteIdleStream(code.get(), layout.idleStart);
  int32_t text_id_count = static_cast<int32_t>(LoadLe32(code.get() + kScenarioTextIdCountOffset));

  ScenarioImages previous = std::move(images);
  CodeSpace previous_code = detail::code_space;
  images.code = std::move(code);
  images.names = std::move(copies);
  images.nameCount = count;
  images.pool = std::move(pool);
  images.poolSize = static_cast<uint32_t>(pool_size);
  layout.bytes = images.code.get();
  detail::code_space = layout;

  SystemFileDimensions built;
  if (!BuildDimensions(text_id_count, built)) {
    images = std::move(previous);
    detail::code_space = previous_code;
    return 0;
  }
  dimensions = built;
  return 1;
}

// A buffer for the code space of a scenario file of `file_size` bytes, zero-filled.
std::unique_ptr<uint8_t[]> AllocateCode(size_t file_size) {
  if (file_size > std::numeric_limits<uint32_t>::max() - 64) return nullptr;
  return AllocateZeroed(CodeLayout(file_size).size);
}

// The pool with the zero byte behind it that ends its last text.
std::unique_ptr<uint8_t[]> AllocatePool(size_t pool_size) { return AllocateZeroed(pool_size + 1); }

// Opens a file of the game folder (a loose file first, else the pack's entry) and reads
// it whole into a zero-filled buffer that `allocate` makes for its size. False on any
// failure.
bool ReadGameFile(const char* name, std::unique_ptr<uint8_t[]> (*allocate)(size_t), std::unique_ptr<uint8_t[]>& out,
                  size_t& size) {
  std::string path = std::string(ExeFolder) + name;
  OpenFileRecord* record = OpenDataFile(path.c_str(), kScenarioPackName);
  if (record == nullptr) return false;
  int32_t length = GetDataFileSize(record);
  if (length < 0) {
    CloseDataFile(record);
    return false;
  }
  size = static_cast<size_t>(length);
  out = allocate(size);
  bool ok = out != nullptr && (size == 0 || ReadDataFile(record, out.get()) == 1);
  CloseDataFile(record);
  if (!ok) out.reset();
  return ok;
}

}  // namespace

int LoadScenario() {
  std::unique_ptr<uint8_t[]> code, names, pool;
  size_t scenario_size = 0, names_size = 0, pool_size = 0;
  if (!ReadGameFile(kScenarioFileName, AllocateCode, code, scenario_size)) return 0;
  if (!ReadGameFile(kFileNameTableFileName, AllocateZeroed, names, names_size)) return 0;
  if (!ReadGameFile(kTextPoolFileName, AllocatePool, pool, pool_size)) return 0;
  if (!Install(std::move(code), scenario_size, names.get(), names_size, std::move(pool), pool_size)) return 0;
  LoadSystemFile(dimensions);
  return 1;
}

int InstallScenario(const uint8_t* scenario, size_t scenario_size, const uint8_t* names, size_t names_size,
                    const uint8_t* pool, size_t pool_size) {
  if ((scenario == nullptr && scenario_size != 0) || (names == nullptr && names_size != 0) ||
      (pool == nullptr && pool_size != 0)) {
    return 0;
  }
  std::unique_ptr<uint8_t[]> code = AllocateCode(scenario_size);
  std::unique_ptr<uint8_t[]> pool_copy = AllocatePool(pool_size);
  if (!code || !pool_copy) return 0;
  if (scenario_size) std::memcpy(code.get(), scenario, scenario_size);
  if (pool_size) std::memcpy(pool_copy.get(), pool, pool_size);
  static const uint8_t kNoNames[1] = {0};
  return Install(std::move(code), scenario_size, names != nullptr ? names : kNoNames, names_size, std::move(pool_copy),
                 pool_size);
}

void FreeScenario() {
  images = ScenarioImages{};
  detail::code_space = CodeSpace{};
  dimensions = SystemFileDimensions{};
}

bool IsScenarioLoaded() { return detail::code_space.bytes != nullptr; }

const SystemFileDimensions& GetSystemFileDimensions() { return dimensions; }

uint32_t GetScriptStart() { return IsScenarioLoaded() ? static_cast<uint32_t>(kScenarioHeaderSize) : 0; }

uint32_t GetIdleStreamStart() { return IsScenarioLoaded() ? detail::code_space.idleStart : 0; }

namespace {
uint32_t TargetWithin(int64_t offset, int64_t low, int64_t end) {
  if (offset < low || (offset & 3) != 0 || offset + 4 > end) return 0;
  return static_cast<uint32_t>(offset);
}
}  // namespace

uint32_t CheckedCodeTarget(int64_t offset) {
  // The zero word behind the file is still a target: reaching it ends the scenario, as
  // running into it does.
  return TargetWithin(offset, kScenarioHeaderSize, GetCodeSpace().streamEnd + int64_t{4});
}

uint32_t CheckedReturnTarget(int64_t offset) { return TargetWithin(offset, kScenarioHeaderSize, GetCodeSpace().size); }

uint32_t CheckedIdleTarget(int64_t offset) {
  const CodeSpace& code = GetCodeSpace();
  if (code.bytes == nullptr) return 0;
  return TargetWithin(offset, code.idleStart, code.size);
}

uint32_t ReadCodeWord(uint32_t offset) {
  const CodeSpace& code = GetCodeSpace();
  if (static_cast<uint64_t>(offset) + 4 > code.size) return 0;
  return LoadLe32(code.bytes + offset);
}

const char* GetFileNameEntry(int32_t index) {
  if (index <= 0 || index > images.nameCount) return nullptr;
  return images.names.get() + static_cast<size_t>(index - 1) * kNameCopySize;
}

int32_t GetFileNameCount() { return images.nameCount; }

const char* GetPoolText(int32_t offset) {
  if (offset <= 0 || static_cast<uint32_t>(offset) >= images.poolSize) return nullptr;
  return reinterpret_cast<const char*>(images.pool.get() + offset);
}

uint32_t GetTextPoolSize() { return images.poolSize; }

uint32_t FindInstructionById(int32_t id) {
  uint32_t found = 0;
  ScanInstructions([&](uint32_t p, uint32_t word, uint32_t step) {
    uint32_t operand = 0;
    if ((word == kOpSavePoint && OperandOf(p, step, 0, operand)) ||
        (word == kOpMessage && OperandOf(p, step, 3, operand))) {
      if (static_cast<int32_t>(operand) == id) {
        found = p;
        return true;
      }
    }
    return false;
  });
  return found;
}

int HasVersionMarker() {
  int found = 0;
  ScanInstructions([&](uint32_t, uint32_t word, uint32_t) {
    if (word == kDeclareVersion990) found = 1;
    return found == 1;
  });
  return found;
}

int FindFirstOperand(uint32_t opcode, int32_t index, uint32_t* value) {
  int found = 0;
  ScanInstructions([&](uint32_t p, uint32_t word, uint32_t step) {
    if (word != opcode) return false;
    uint32_t operand = 0;
    if (!OperandOf(p, step, index, operand)) return false;
    if (value != nullptr) *value = operand;
    found = 1;
    return true;
  });
  return found;
}

uint32_t MaxImmediateOperand(uint32_t opcode, int32_t index) {
  uint32_t best = 0;
  ScanInstructions([&](uint32_t p, uint32_t word, uint32_t step) {
    uint32_t operand = 0;
    // Plain non-negative numbers only: a negative immediate, compared as a raw word, would
    // size the choice bitmap at 2^28 bits.
    if (word == opcode && OperandOf(p, step, index, operand) && (operand >> 27) == 0 && operand > best) {
      best = operand;
    }
    return false;
  });
  return best;
}

int32_t ComputeScenarioVersion() {
  uint32_t version = 0;
  if (FindFirstOperand(kDeclareVersion, 0, &version)) return static_cast<int32_t>(version);
  return HasVersionMarker() ? 990 : 1000;
}

void UnscrambleTextPool(uint8_t* buffer, size_t length, uint8_t seed) {
  uint8_t key = seed;
  for (size_t i = 0; i < length; ++i) {
    buffer[i] ^= key;
    key = static_cast<uint8_t>(key + kTextPoolStep);
  }
}

}  // namespace kirto
