// The scenario's two run-time lists (key to value, and named records) and the table of
// auto-release entries: graphic objects deleted when the player ends a message wait at
// the base interface level. The lists live from window creation to shutdown; neither a
// reset nor a load touches them, and no save keeps them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto {

// A stored name holds at most this many bytes; longer ones are cut.
constexpr size_t kScriptListNameMax = 127;
constexpr int kAutoReleaseEntries = 16;

void InitScriptLists();
void FreeScriptLists();

// 1, or 0 when memory runs out. Lookups find the newest matching element first, and
// duplicates are kept.
int AddKeyValue(int32_t key, int32_t value);
// The value of the newest element with that key, 0 when none.
int32_t LookupKeyValue(int32_t key);

// A null name is the empty name. c and d are 0 for AddNamedEntry.
int AddNamedEntry(const char* name, int32_t a, int32_t b);
int AddNamedEntry4(const char* name, int32_t a, int32_t b, int32_t c, int32_t d);
// b of the newest element whose name equals it exactly (bytes, case-sensitive), 0 when none.
int32_t LookupNamedValue(const char* name);
// Null: the whole named list is emptied, 1. A name: the newest element with it is removed,
// 1; 0 when there is none.
int RemoveNamedEntry(const char* name);
size_t CountKeyValues();
size_t CountNamedEntries();

void ClearAutoRelease();
// Fills the first unused entry: 1; 0 when all 16 are used.
int AddAutoRelease(int32_t object_id, int32_t a, int32_t b, int32_t key);
// Clears every used entry of that key; an entry whose a and b are both 1 has its object
// deleted first.
void ReleaseAutoEntries(int32_t key);
int CountAutoReleaseEntries();

// Replaces how a released entry's object is deleted (tests watch it); null restores the
// deletion of the listed object with that id.
using AutoReleaseObjectDeleter = void (*)(int32_t object_id);
void SetAutoReleaseObjectDeleter(AutoReleaseObjectDeleter deleter);

}  // namespace kirto
