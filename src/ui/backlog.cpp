/*
 * Keeps message lines as heap-allocated entries in a deque and hands them to the backlog screen,
 * the sound side and slot files. A line enters through AddBacklogEntry, may be extended by
 * AppendLatestBacklogEntry, and can be saved once CommitLatestBacklogEntry has run. Lookups by
 * serial rely on NumberBacklogEntries having run since the list last changed, as a new entry
 * starts with -1. LoadBacklog reads the records SaveBacklog writes, and CheckBacklogBlock walks
 * the same records without touching the list.
 */
#include "ui/backlog.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "common/byte_io.h"
#include "sound/sound_thread.h"
#include "ui/backlog_screen.h"

namespace kirto {
namespace {

// Heights come back from slot files; a larger one is no line the screen could show, and
// holding it there keeps the screen's sums of heights far from overflowing.
constexpr int32_t kMaxLineHeight = 1 << 16;

// Oldest first, newest last.
std::deque<std::unique_ptr<BacklogEntry>> entries;
BacklogVoiceList pending;
// Compared with entry addresses but not dereferenced; GetBacklogCursor finds the entry that can be
// changed by looking for this address in the list.
const BacklogEntry* cursor = nullptr;
BacklogHooks hooks;

// Must run before an entry is destroyed or reused. NewEntry recycles the oldest object, so a
// cursor left on it would turn up on the newest line.
void Forget(const BacklogEntry* e) {
  if (cursor == e) cursor = nullptr;
}

// The oldest entry is reused once the list is full.
BacklogEntry* NewEntry() {
  std::unique_ptr<BacklogEntry> e;
  if (entries.size() >= static_cast<size_t>(kBacklogCapacity)) {
    // The 257th line takes over the oldest line's object; pop_front then removes the null pointer
    // left behind by the move.
    e = std::move(entries.front());
    entries.pop_front();
    Forget(e.get());
    *e = BacklogEntry{};
  } else {
    e = std::make_unique<BacklogEntry>();
  }
  entries.push_back(std::move(e));
  return entries.back().get();
}

BacklogEntry* Newest() { return entries.empty() ? nullptr : entries.back().get(); }

// The box numbers decide whether a part counts, so nameBox and messageBox must be set before this
// runs. The height follows the screen's settings at this moment and is stored, so a later change
// to them leaves it as it is.
void Measure(BacklogEntry* e) {
  TextSnapshotView name, text;
  const bool has_name = e->nameBox != -1 && ReadTextSnapshot(e->name.data(), e->name.size(), &name);
  const bool has_text = e->messageBox != -1 && ReadTextSnapshot(e->message.data(), e->message.size(), &text);
  e->height = MeasureBacklogHeight(has_name ? &name : nullptr, has_text ? &text : nullptr);
}

void Refs(const BacklogVoiceList& list, VoiceNameList* out) {
  *out = VoiceNameList{};
  out->count = std::clamp(list.count, 0, kBacklogVoiceCount);
  for (int32_t i = 0; i < out->count; ++i) out->names[i] = list.names[i];
}

}  // namespace

void SetBacklogHooks(const BacklogHooks& h) { hooks = h; }
const BacklogHooks& GetBacklogHooks() { return hooks; }

void InitBacklog() {
  ResetBacklog();
  ResetBacklogScreenSettings();
}

int ResetBacklog() {
  entries.clear();
  pending = BacklogVoiceList{};
  cursor = nullptr;
  return 1;
}

void FreeBacklog() {
  std::deque<std::unique_ptr<BacklogEntry>>().swap(entries);
  pending = BacklogVoiceList{};
  cursor = nullptr;
}

void AddVoiceName(BacklogVoiceList* list, const char* voice) {
  if (voice == nullptr || list->count >= kBacklogVoiceCount || list->count < 0) return;
  char* slot = list->names[list->count];
  // Zeroing first provides the closing zero, since strncpy adds none when the name fills its 63
  // bytes: a 70-byte name is cut to 63.
  std::memset(slot, 0, kBacklogVoiceNameSize);
  std::strncpy(slot, voice, kBacklogVoiceNameSize - 1);
  ++list->count;
}

int AddBacklogEntry(int32_t name_box, int32_t value, int32_t text_box, const char* voice, int32_t mode) {
  if (text_box == -1) return 0;
  BacklogEntry* e = NewEntry();
  const int from_mark = mode == 1 ? 1 : 0;
  bool named = false;
  if (name_box != -1) named = SnapshotTextBox(name_box, &e->name, from_mark);
  SnapshotTextBox(text_box, &e->message, from_mark);
  // While the hook runs the new entry is already in the list but still kBacklogEmpty, so
  // SaveBacklog would pass over it.
  if (hooks.copySaveImage != nullptr) e->extra = hooks.copySaveImage();
  e->state = kBacklogPending;
  e->nameBox = name_box;
  e->messageBox = text_box;
  // A name box that gave no snapshot leaves the value at 0, and the screen then adds no name
  // graphic.
  if (named) e->value = value;
  AddVoiceName(&e->voices, voice);
  ResetPendingVoices(voice);
  Measure(e);
  return 1;
}

int AppendLatestBacklogEntry(int32_t name_box, int32_t text_box, const char* voice, int32_t mode) {
  BacklogEntry* e = Newest();
  if (text_box == -1 || e == nullptr || e->state == kBacklogEmpty) return 0;
  if (name_box != -1) e->nameBox = name_box;
  TextSnapshot text;
  // The fresh snapshot replaces the old message instead of being joined to it. If it fails, the
  // earlier text and messageBox stay. The name snapshot is not retaken.
  if (SnapshotTextBox(text_box, &text, mode == 1 ? 1 : 0)) {
    e->message.swap(text);
    e->messageBox = text_box;
  }
  AddVoiceName(&e->voices, voice);
  AddPendingVoice(voice);
  Measure(e);
  return 1;
}

int CommitLatestBacklogEntry() {
  BacklogEntry* e = Newest();
  if (e == nullptr || e->state != kBacklogPending) return 0;
  e->state = kBacklogCommitted;
  return 1;
}

int TruncateBacklogFrom(int32_t serial) {
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i]->serial != serial) continue;
    // Drops from the newest end until index i is gone. In a freshly numbered list serial 3 removes
    // three entries; the rest keep their numbers, from 4 up, until the list is numbered again.
    while (entries.size() > i) {
      Forget(entries.back().get());
      entries.pop_back();
    }
    return 1;
  }
  return 0;
}

int32_t GetBacklogEntryCount() { return static_cast<int32_t>(entries.size()); }

int32_t CountBacklogEntries() {
  return static_cast<int32_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
    return e->state == kBacklogCommitted;
  }));
}

int32_t NumberBacklogEntries() {
  int32_t serial = 0;
  for (size_t i = entries.size(); i-- > 0;) entries[i]->serial = ++serial;
  return serial;
}

BacklogEntry* FindBacklogEntryBySerial(int32_t serial) {
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i]->serial == serial) return entries[i].get();
  return nullptr;
}

BacklogEntry* GetBacklogEntryByAge(int32_t age) {
  if (age < 0 || static_cast<size_t>(age) >= entries.size()) return nullptr;
  return entries[entries.size() - 1 - static_cast<size_t>(age)].get();
}

void SetBacklogCursor(const BacklogEntry* entry) { cursor = entry; }

BacklogEntry* GetBacklogCursor() {
  for (auto& e : entries)
    if (e.get() == cursor) return e.get();
  return nullptr;
}

// ---- The slot file's block ------------------------------------------------------------------

size_t SaveBacklog(uint8_t* out) {
  // The newest run of committed entries, at most ten; a pending line ends the run.
  std::vector<const BacklogEntry*> run;
  // With the states committed, pending, committed, pending from oldest to newest, the fourth is
  // passed over, the third is taken and the second ends the run: one record.
  for (size_t i = entries.size(); i-- > 0 && run.size() < static_cast<size_t>(kBacklogBlockMaxRecords);) {
    if (entries[i]->state != kBacklogCommitted) {
      if (run.empty()) continue;  // lines newer than the newest committed one
      break;
    }
    run.push_back(entries[i].get());
  }
  size_t size = 4;
  // The fixed 1080 bytes are 48 up to and including the voice count, 1024 of voice names and two
  // more words. The bytes of extra are not written, so they are not counted.
  for (const BacklogEntry* e : run) size += kBacklogRecordHeaderSize + e->name.size() + e->message.size();
  if (out == nullptr) return size;

  ByteWriter w(out, size);
  w.U32(static_cast<uint32_t>(run.size()));
  // The run is newest first; writing it backwards puts the oldest record first, the order in which
  // LoadBacklog appends.
  for (size_t k = run.size(); k-- > 0;) {
    const BacklogEntry& e = *run[k];
    w.U32(static_cast<uint32_t>(e.message.size()));
    w.U32(static_cast<uint32_t>(e.name.size()));
    w.U32(static_cast<uint32_t>(e.extra.size()));
    w.Zeros(8);
    w.I32(e.value);
    w.I32(e.nameBox);
    w.I32(e.messageBox);
    w.Zeros(12);
    w.I32(e.voices.count);
    for (const auto& name : e.voices.names) w.Bytes(name, kBacklogVoiceNameSize);
    w.U32(0);
    w.I32(e.height);
    w.Bytes(e.name.data(), e.name.size());
    w.Bytes(e.message.data(), e.message.size());
  }
  return w.ok() ? size : 0;
}

namespace {

struct BlockRecord {
  uint32_t messageSize = 0, nameSize = 0;
  int32_t value = 0, nameBox = -1, messageBox = -1, height = 0;
  const uint8_t* name = nullptr;
  const uint8_t* message = nullptr;
};

// One record's header and bytes; false when it runs past the data.
bool ReadRecord(ByteReader& r, BlockRecord* rec) {
  rec->messageSize = r.U32();
  rec->nameSize = r.U32();
  r.Skip(12);  // the extra data size (its bytes are not stored) and two zero words
  rec->value = r.I32();
  rec->nameBox = r.I32();
  rec->messageBox = r.I32();
  r.Skip(12 + 4 + kBacklogVoiceCount * kBacklogVoiceNameSize + 4);
  rec->height = r.I32();
  // Each size is compared with what remains before its pointer is taken. The name's bytes come
  // first, although the message's size does.
  if (!r.ok() || rec->nameSize > r.remaining()) return false;
  rec->name = r.current();
  r.Skip(rec->nameSize);
  if (rec->messageSize > r.remaining()) return false;
  rec->message = r.current();
  r.Skip(rec->messageSize);
  return r.ok();
}

}  // namespace

// LoadBacklog empties the list before it reads its first record, so a damaged block has to be
// refused here if the current lines are to survive. Snapshots of size 0 pass.
bool CheckBacklogBlock(const uint8_t* block, size_t size) {
  ByteReader r(block, size);
  const uint32_t count = r.U32();
  if (!r.ok() || count > static_cast<uint32_t>(kBacklogBlockMaxRecords)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    BlockRecord rec;
    if (!ReadRecord(r, &rec) || rec.height < 0) return false;
    TextSnapshotView view;
    if (rec.messageSize != 0 && !ReadTextSnapshot(rec.message, rec.messageSize, &view)) return false;
    if (rec.nameSize != 0 && !ReadTextSnapshot(rec.name, rec.nameSize, &view)) return false;
  }
  return true;
}

size_t LoadBacklog(const uint8_t* block, size_t size) {
  ByteReader r(block, size);
  const uint32_t count = r.U32();
  if (!r.ok()) return 0;
  if (count == 0) return r.position();
  ResetBacklog();
  for (uint32_t i = 0; i < count; ++i) {
    BlockRecord rec;
    if (!ReadRecord(r, &rec)) break;
    if (rec.messageSize == 0) continue;
    BacklogEntry* e = NewEntry();
    e->name.assign(rec.name, rec.name + rec.nameSize);
    e->message.assign(rec.message, rec.message + rec.messageSize);
    e->messageBox = rec.messageBox;
    e->nameBox = rec.nameBox;
    e->value = rec.value;
    // The saved height is taken over, not measured again, so it still reflects the layout in force
    // when the line was added.
    e->height = std::clamp(rec.height, 0, kMaxLineHeight);
    e->state = kBacklogCommitted;
  }
  return r.position();
}

// ---- Voices ----------------------------------------------------------------------------------

void ResetPendingVoices(const char* voice) {
  pending = BacklogVoiceList{};
  // A null voice adds nothing, which leaves the pending list empty.
  AddVoiceName(&pending, voice);
}

void AddPendingVoice(const char* voice) { AddVoiceName(&pending, voice); }

int GetPendingVoices(VoiceNameList* out) {
  Refs(pending, out);
  return 1;
}

int GetCursorBacklogVoices(VoiceNameList* out) {
  const BacklogEntry* e = GetBacklogCursor();
  if (e == nullptr) return 0;
  Refs(e->voices, out);
  return 1;
}

int GetBacklogVoicesBySerial(int32_t serial, VoiceNameList* out) {
  const BacklogEntry* e = FindBacklogEntryBySerial(serial);
  if (e == nullptr) return 0;
  Refs(e->voices, out);
  return 1;
}

}  // namespace kirto
