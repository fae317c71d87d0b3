// The archive index: every name held by the packs that "archive.ini" lists, mapped to the
// pack that serves it. Built once at start-up before the other threads exist; read-only
// (and read without a lock) afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kirto {

// A name's archive: the number of the pack (its position in the archive list).
struct ArchiveEntry {
  int32_t archive = 0;
};

class CArchiveManager {
 public:
  CArchiveManager() = default;
  virtual ~CArchiveManager();

  // 1 and the pack's path when the upper-cased bare name of `name` is listed, else 0
  // (out_path is emptied first).
  int FindFile(const char* name, std::string* out_path) const;
  // Appends a pack path; its number.
  int32_t AddArchive(const char* path);
  // Adds one pack and all its names, in table order. The pack takes a number even when it
  // cannot be opened; false then (and for a damaged pack), with no names added.
  bool LoadArchive(const char* path);
  // Registers the name for the archive unless the name is listed already (the first one
  // keeps it); false only for an archive number out of range.
  bool AddName(int32_t archive, const char* name);
  void Clear();

  size_t ArchiveCount() const { return archives_.size(); }

 private:
  std::vector<std::string> archives_;
  std::unordered_map<std::string, ArchiveEntry> names_;
};

// Builds the global index from ExeFolder + "archive.ini" (the loose file, else its entry in
// "archive.dat"); false only when the index cannot be created. A missing or unparsable
// "archive.ini" leaves an empty index.
bool LoadArchiveIndex();
void DestroyArchiveIndex();
// FindFile on the global index; 0 when there is none.
int FindArchiveForFile(const char* name, std::string* out_path);

// The key of both indexes: the name upper-cased (ASCII letters; double-byte characters
// stay as they are).
std::string MakeUpperKey(const char* name);

}  // namespace kirto
