/*
 * Keeps a volume and a voice id per name in one shared table, with slot 0 as the default for a
 * null or empty name. SetNamedVolume fills the slots from 1 upward, and searches end at the first
 * empty name. Setting and exact reading ignore ASCII case, while the file-name lookup takes stored
 * names as case-sensitive prefixes and falls back to slot 0.
 */
#include "save/named_volume.h"

#include <cstring>
#include <string_view>

#include "platform/sjis.h"

namespace kirto {
namespace {

// The stored name of an entry: a table read from a file may fill all 32 bytes.
std::string_view EntryName(const NamedVolumeEntry& e) {
  return std::string_view(e.name, strnlen(e.name, kNamedVolumeNameBytes));
}

// Cuts a caller's name to the stored width, so names that differ only beyond it share one entry.
std::string_view Bounded(const char* name) { return std::string_view(name, strnlen(name, kNamedVolumeNameBytes)); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal without regard to the case of ASCII letters; the second byte of a two-byte
// character is compared exactly, whatever letter it looks like.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  while (i < a.size()) {
    size_t n = SjisCharLength(a, i);
    if (n == 0) return a.substr(i) == b.substr(i);  // a lead byte cut off at the end
    if (n == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

bool NoName(const char* name) { return name == nullptr || name[0] == '\0'; }

}  // namespace

int SetNamedVolume(const char* name, int32_t volume, int32_t voice_id) {
  NamedVolumeTable& table = GetNamedVolumeTable();
  if (NoName(name)) {
    // The non-zero byte marks the default as set; LookupNamedVolumeByPrefix tests it before using
    // slot 0.
    table[0].name[0] = 1;
    table[0].volume = volume;
    table[0].voiceId = voice_id;
    return 1;
  }
  std::string_view wanted = Bounded(name);
  for (size_t i = 1; i < kNamedVolumeEntries; ++i) {
    NamedVolumeEntry& e = table[i];
    if (e.name[0] == '\0') {
      // Clearing first leaves a shorter name zero-terminated; one of full width has no terminator,
      // which EntryName allows for.
      std::memset(e.name, 0, sizeof(e.name));
      std::memcpy(e.name, wanted.data(), wanted.size());
      e.volume = volume;
      e.voiceId = voice_id;
      return 1;
    }
    if (SameName(EntryName(e), wanted)) {
      e.volume = volume;
      e.voiceId = voice_id;
      return 1;
    }
  }
  // Other names hold every slot, so nothing was stored.
  return 0;
}

int32_t GetNamedVolume(const char* name, int32_t* voice_id) {
  const NamedVolumeTable& table = GetNamedVolumeTable();
  if (NoName(name)) {
    if (voice_id != nullptr) *voice_id = table[0].voiceId;
    return table[0].volume;
  }
  std::string_view wanted = Bounded(name);
  for (size_t i = 1; i < kNamedVolumeEntries && table[i].name[0] != '\0'; ++i) {
    if (SameName(EntryName(table[i]), wanted)) {
      if (voice_id != nullptr) *voice_id = table[i].voiceId;
      return table[i].volume;
    }
  }
  // An unknown name leaves *voice_id untouched.
  return -1;
}

int32_t LookupNamedVolumeByPrefix(const char* file_name, int32_t* voice_id) {
  const NamedVolumeTable& table = GetNamedVolumeTable();
  if (!NoName(file_name)) {
    std::string_view file(file_name);
    for (size_t i = 1; i < kNamedVolumeEntries && table[i].name[0] != '\0'; ++i) {
      std::string_view prefix = EntryName(table[i]);
      // The first match in table order wins, not the longest: with "ab" stored ahead of "abc", the
      // file "abcd" gets the volume of "ab". A file name shorter than the prefix cannot match.
      if (file.substr(0, prefix.size()) == prefix) {
        if (voice_id != nullptr) *voice_id = table[i].voiceId;
        return table[i].volume;
      }
    }
  }
  if (table[0].name[0] != '\0') {
    if (voice_id != nullptr) *voice_id = table[0].voiceId;
    return table[0].volume;
  }
  if (voice_id != nullptr) *voice_id = -1;
  return 10000;
}

}  // namespace kirto
