/*
 * Keeps script data in two growing vectors and one fixed table, all of them state shared across
 * this file. Additions go to the back and searches run backwards, so a later duplicate hides an
 * earlier one until it is removed. The auto-release table works apart from the vectors: entries
 * wait under a key until a release with that key empties them, and initialising or freeing the
 * lists leaves the table alone.
 */
#include "script/script_lists.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace kirto {
namespace {

struct KeyValueNode {
  int32_t key = 0;
  int32_t value = 0;
};

struct NamedNode {
  int32_t a = 0, b = 0, c = 0, d = 0;
  char name[kScriptListNameMax + 1] = {};
};

struct AutoReleaseEntry {
  uint8_t used = 0;
  int32_t objectId = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t key = 0;
};

// The newest element is at the back; lookups walk from there.
std::vector<KeyValueNode> key_values;
std::vector<NamedNode> named_entries;
std::array<AutoReleaseEntry, kAutoReleaseEntries> auto_release;
AutoReleaseObjectDeleter object_deleter = nullptr;

bool NameEquals(const NamedNode& node, const char* name) { return std::strcmp(node.name, name) == 0; }

}  // namespace

void InitScriptLists() {
  key_values.clear();
  named_entries.clear();
}

void FreeScriptLists() {
  // Swapping with an empty temporary gives the storage back as well, whereas clear() in
  // InitScriptLists keeps the capacity for reuse.
  std::vector<KeyValueNode>().swap(key_values);
  std::vector<NamedNode>().swap(named_entries);
}

int AddKeyValue(int32_t key, int32_t value) {
  try {
    key_values.push_back(KeyValueNode{key, value});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t LookupKeyValue(int32_t key) {
  for (auto it = key_values.rbegin(); it != key_values.rend(); ++it) {
    if (it->key == key) return it->value;
  }
  return 0;
}

int AddNamedEntry(const char* name, int32_t a, int32_t b) { return AddNamedEntry4(name, a, b, 0, 0); }

int AddNamedEntry4(const char* name, int32_t a, int32_t b, int32_t c, int32_t d) {
  NamedNode node;
  node.a = a;
  node.b = b;
  node.c = c;
  node.d = d;
  if (name != nullptr) {
    size_t n = std::strlen(name);
    // The node's name starts zero-filled and has one byte more than the limit, so the terminator
    // is already there: of a 200-byte name 127 bytes are copied and name[127] stays 0.
    std::memcpy(node.name, name, n > kScriptListNameMax ? kScriptListNameMax : n);
  }
  try {
    named_entries.push_back(node);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t LookupNamedValue(const char* name) {
  if (name == nullptr) name = "";
  for (auto it = named_entries.rbegin(); it != named_entries.rend(); ++it) {
    if (NameEquals(*it, name)) return it->b;
  }
  return 0;
}

int RemoveNamedEntry(const char* name) {
  if (name == nullptr) {
    named_entries.clear();
    return 1;
  }
  for (auto it = named_entries.rbegin(); it != named_entries.rend(); ++it) {
    if (NameEquals(*it, name)) {
      // erase needs a forward iterator, and base() points one past the element, hence the step
      // first: for a match at index 2 of 3, it.base() is the end and next(it).base() is index 2.
      named_entries.erase(std::next(it).base());
      return 1;
    }
  }
  return 0;
}

size_t CountKeyValues() { return key_values.size(); }
size_t CountNamedEntries() { return named_entries.size(); }

// Drops the entries without deleting their objects; the installed deleter stays.
void ClearAutoRelease() { auto_release.fill(AutoReleaseEntry{}); }

int AddAutoRelease(int32_t object_id, int32_t a, int32_t b, int32_t key) {
  for (AutoReleaseEntry& e : auto_release) {
    if (e.used) continue;
    e = AutoReleaseEntry{1, object_id, a, b, key};
    return 1;
  }
  return 0;
}

void ReleaseAutoEntries(int32_t key) {
  for (AutoReleaseEntry& e : auto_release) {
    if (!e.used || e.key != key) continue;
    if (e.a == 1 && e.b == 1) {
      if (object_deleter != nullptr) {
        object_deleter(e.objectId);
      } else {
        DeleteObject(FindObjectById(static_cast<uint32_t>(e.objectId)));
      }
    }
    // Emptied only after the deletion, so an entry added by the deleter cannot land in this slot
    // and be wiped here.
    e = AutoReleaseEntry{};
  }
}

int CountAutoReleaseEntries() {
  int n = 0;
  // Works as a count because used is only ever 0 or 1.
  for (const AutoReleaseEntry& e : auto_release) n += e.used;
  return n;
}

void SetAutoReleaseObjectDeleter(AutoReleaseObjectDeleter deleter) { object_deleter = deleter; }

}  // namespace kirto
