// The state of the control-flow and system commands: the per-level wait records, the
// click deadline, the string buffer and the user words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kirto {

// The user-interface level that hooks, hit regions and button sets belong to: a level
// call raises it by one and the return from that call restores it.
extern int32_t UiLevel;
// Set by the waits that a click or Enter may cut short (motion, transition, message
// window, overlay).
extern int ClickSkipsWait;

// Levels 0 to 4 have their own wait and time-stamp records.
constexpr int32_t kLevelCount = 5;

// A value per UiLevel. A level outside 0-4 reads 0 and writes nothing, so a scenario that
// nests deeper can never reach outside the table.
template <typename T>
class PerLevelRecord {
 public:
  T Get(int32_t level) const { return InRange(level) ? values_[static_cast<size_t>(level)] : T{}; }
  void Set(int32_t level, T value) {
    if (InRange(level)) values_[static_cast<size_t>(level)] = value;
  }
  void Clear() { values_.fill(T{}); }

 private:
  static bool InRange(int32_t level) { return level >= 0 && level < kLevelCount; }
  std::array<T, kLevelCount> values_{};
};

// The logical frame time at which a timed or click wait began, and its length in ms
// (0 and 0xFFFFFFFF mean no time limit).
extern PerLevelRecord<int32_t> LevelWaitStart;
extern PerLevelRecord<uint32_t> LevelWaitLength;
// A real-clock stamp in ms since the frame clock's base.
extern PerLevelRecord<int32_t> LevelTimeStamp;
// A logical frame time after which the scenario's own click may be posted.
extern int32_t ClickDeadline;

constexpr size_t kStringBufferSize = 256;
// A zero-terminated Shift-JIS text, kept in saves as their title.
extern char StringBuffer[kStringBufferSize];
constexpr size_t kUserWordCount = 7;
// User words 1 to 7 at indexes 0 to 6, kept in saves.
extern int32_t UserWords[kUserWordCount];

// The per-level records and the click deadline cleared, as window creation does.
void ClearLevelRecords();
// The string buffer and the user words cleared.
void ClearScriptWords();

}  // namespace kirto
