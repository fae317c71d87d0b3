// The backlog: the last 256 message lines, kept to be read, heard and jumped back to. Each
// entry holds snapshots of the line's name box and text box, a copy of the save image taken
// at the line and the line's voices. Entries are pending until the line's wait ends, when
// they are committed; only committed entries are shown and saved. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/text_snapshot.h"

namespace kirto {

struct VoiceNameList;  // the sound side's list of name pointers (sound/sound_thread.h)

constexpr int32_t kBacklogCapacity = 256;
constexpr int32_t kBacklogVoiceCount = 16;
constexpr size_t kBacklogVoiceNameSize = 64;
constexpr int32_t kBacklogBlockMaxRecords = 10;
constexpr size_t kBacklogRecordHeaderSize = 1080;

enum BacklogEntryState : int32_t { kBacklogEmpty = 0, kBacklogPending = 1, kBacklogCommitted = 2 };

// The voice files of one line, each at most 63 bytes and a zero.
struct BacklogVoiceList {
  int32_t count = 0;
  char names[kBacklogVoiceCount][kBacklogVoiceNameSize] = {};
};

struct BacklogEntry {
  TextSnapshot message;
  TextSnapshot name;
  std::vector<uint8_t> extra;  // the save image at the line, with an empty backlog block
  BacklogVoiceList voices;
  int32_t messageBox = -1;
  int32_t value = 0;  // the file index of the speaker's name graphic, 0 without a name
  int32_t nameBox = -1;
  int32_t height = 0;
  int32_t serial = -1;  // 1 for the newest once numbered
  int32_t state = kBacklogEmpty;
};

// What the backlog needs of the script floor above it, installed at start-up.
struct BacklogHooks {
  std::vector<uint8_t> (*copySaveImage)() = nullptr;
  const char* (*fileName)(int32_t index) = nullptr;  // a 1-based file index's name, null none
};
void SetBacklogHooks(const BacklogHooks& hooks);
const BacklogHooks& GetBacklogHooks();

// A new empty list and pending list; the screen settings take their defaults.
void InitBacklog();
// The list and the pending voices emptied; 1.
int ResetBacklog();
void FreeBacklog();

// A new pending entry for a message line: its name box and text box (-1 none), the value
// of its speaker's named list, its voice (null none) and the snapshot mode (1: the text
// box's text from its start mark). 0 when the text box is -1.
int AddBacklogEntry(int32_t name_box, int32_t value, int32_t text_box, const char* voice, int32_t mode);
// Text added to the newest entry, as AddBacklogEntry takes it; 0 without a text box or
// without an entry.
int AppendLatestBacklogEntry(int32_t name_box, int32_t text_box, const char* voice, int32_t mode);
// 1 when the newest entry went from pending to committed, else 0.
int CommitLatestBacklogEntry();
// The entry with that serial and every newer one are dropped; 0 when there is none.
int TruncateBacklogFrom(int32_t serial);
// How many entries the backlog holds, whatever their state.
int32_t GetBacklogEntryCount();
int32_t CountBacklogEntries();  // committed ones
// Numbers every entry (1 = newest); the count.
int32_t NumberBacklogEntries();
BacklogEntry* FindBacklogEntryBySerial(int32_t serial);
// The entry at an age: 0 the newest; null past the oldest.
BacklogEntry* GetBacklogEntryByAge(int32_t age);

// The cursor the backlog screen leaves on the topmost line it laid out; null for none.
void SetBacklogCursor(const BacklogEntry* entry);
BacklogEntry* GetBacklogCursor();

// The block of a slot file: its size, written into out (of that size) when out is given.
size_t SaveBacklog(uint8_t* out);
// The block is whole: a count of 0 to 10 and records that lie within size with sizes that
// are not negative and snapshots that read back. A slot file comes from outside.
bool CheckBacklogBlock(const uint8_t* block, size_t size);
// Reads a block: a count of 0 keeps the backlog; otherwise it is replaced by the block's
// entries, committed, without voices or save copies. Reading ends at a record that runs
// past size. The position after what was read.
size_t LoadBacklog(const uint8_t* block, size_t size);

// The voices of the line being shown.
void ResetPendingVoices(const char* voice);
void AddPendingVoice(const char* voice);
// The lists as the sound side plays them, pointing into the backlog's own names (valid
// until the backlog next changes); 0 when there is no such list.
int GetPendingVoices(VoiceNameList* out);
int GetCursorBacklogVoices(VoiceNameList* out);
int GetBacklogVoicesBySerial(int32_t serial, VoiceNameList* out);
// Adds to a list; nothing when it holds 16 or for a null name.
void AddVoiceName(BacklogVoiceList* list, const char* voice);

}  // namespace kirto
