/*
 * Defines the shared control-flow state, all zero at start; one clear resets the level records and
 * click deadline, the other the string buffer and user words, and neither touches UiLevel or
 * ClickSkipsWait.
 */
#include "script/control_flow.h"

#include <cstring>

namespace kirto {

int32_t UiLevel = 0;
int ClickSkipsWait = 0;
PerLevelRecord<int32_t> LevelWaitStart;
PerLevelRecord<uint32_t> LevelWaitLength;
PerLevelRecord<int32_t> LevelTimeStamp;
int32_t ClickDeadline = 0;
char StringBuffer[kStringBufferSize] = {};
int32_t UserWords[kUserWordCount] = {};

void ClearLevelRecords() {
  LevelWaitStart.Clear();
  LevelWaitLength.Clear();
  LevelTimeStamp.Clear();
  ClickDeadline = 0;
}

void ClearScriptWords() {
  std::memset(StringBuffer, 0, sizeof(StringBuffer));
  std::memset(UserWords, 0, sizeof(UserWords));
}

}  // namespace kirto
