/*
 * Opens, reads and writes files through one record type that hides whether the bytes are a loose
 * file or a slice of a pack. An open tries the archive index, then the path with the given pack,
 * then the loose-file index. For a pack entry the record holds the pack's own handle and a base
 * offset, and reads add the entry-relative position to that offset. Whole-file writers share one
 * routine that builds a temporary file and renames it over the target. The file lock must be
 * initialised before an open can reach the loose-file search.
 */
#include "files/data_file.h"

#include <cstring>
#include <new>
#include <string>

#include "common/game_folder.h"
#include "files/archive_index.h"
#include "files/loose_file_index.h"
#include "files/pack_file.h"
#include "platform/encoding.h"
#include "platform/sjis.h"
#include "platform/thread.h"

namespace kirto {


namespace {

platform::CRITICAL_SECTION file_lock;

bool HasPrefix(const char* path, const char* prefix, size_t* length) {
  size_t n = std::strlen(prefix);
  // An empty prefix is refused because strncmp over 0 bytes would match any path, so a folder that
  // is not set yet claims nothing.
  if (n == 0 || std::strncmp(path, prefix, n) != 0) return false;
  *length = n;
  return true;
}

OpenFileRecord* NewRecord() { return new (std::nothrow) OpenFileRecord(); }

// Replaces the file whole: the parts go to a temporary file beside it, which is flushed to
// the disk and then renamed over the old file. Any failure leaves the old file as it was.
int ReplaceFile(const char* path, const void* const* parts, const int32_t* lengths, int count) {
  if (path == nullptr || *path == '\0') return 0;
  // The parts are checked before the temporary file is created, so bad arguments leave nothing on
  // disk.
  for (int i = 0; i < count; ++i) {
    if (lengths[i] < 0 || (lengths[i] > 0 && parts[i] == nullptr)) return 0;
  }
  std::string temp = std::string(path) + ".tmp";
  platform::FilePath temp_path = MakeFilePath(temp.c_str());
  platform::FilePath target = MakeFilePath(path);
  platform::FileHandle file = platform::CreateFileForWriting(temp_path, false);
  if (file == nullptr) return 0;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) ok = platform::WriteFileAll(file, parts[i], static_cast<size_t>(lengths[i]));
  // The flush comes before the rename; otherwise a power loss could leave the target's name on
  // data that never reached the disk.
  ok = ok && platform::FlushFileToDisk(file);
  // CloseFile stands first in the condition so that the handle is closed even after a failed
  // write, and a failed close also stops the rename.
  ok = platform::CloseFile(file) && ok;
  if (ok && platform::MoveFileReplacing(temp_path, target)) return 1;
  platform::DeleteFile(temp_path);
  return 0;
}

}  // namespace

platform::FilePath MakeFilePath(const char* path) {
  platform::FilePath result;
  result.path = path;
  result.cacheable = true;
  if (path == nullptr) return result;
  size_t n = 0;
  // SaveFolder is tested first because by default it lies inside ExeFolder. With "C:\Game\" and
  // "C:\Game\save\", a save path gets a trusted length of 13 and no caching; the other order would
  // give 8 and leave it cacheable.
  if (HasPrefix(path, SaveFolder, &n)) {
    result.trustedLength = n;
    result.cacheable = false;
  } else if (HasPrefix(path, ExeFolder, &n)) {
    result.trustedLength = n;
  }
  return result;
}

const char* BareFileName(const char* path) {
  if (path == nullptr) return nullptr;
  const char* bare = path;
  for (const char* p = path; *p != '\0'; ++p) {
    size_t n = SjisCharLength(p);
    if (n == 0) break;
    // Both bytes of a double-byte character are skipped, one here and one by the loop. In the pair
    // 0x83 0x5C the second byte equals a backslash and would otherwise cut the name in the middle
    // of a character.
    if (n == 2) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/') bare = p + 1;
  }
  return bare;
}

OpenFileRecord* OpenDataFile(const char* path, const char* pack_name) {
  if (path == nullptr) return nullptr;
  std::string listed;
  // A listed name ends the search here even when the result is null; pack_name and the loose-file
  // index are then not tried.
  if (FindArchiveForFile(path, &listed)) return OpenDataFileInPack(path, listed.c_str());

  OpenFileRecord* record = nullptr;
  if (pack_name != nullptr) {
    std::string pack = std::string(ExeFolder) + pack_name;
    record = OpenDataFileInPack(path, pack.c_str());
  } else {
    record = OpenDataFileInPack(path, nullptr);
  }
  if (record != nullptr) return record;

  platform::EnterCriticalSection(&file_lock);
  std::string found;
  if (FindLooseFile(path, &found)) record = OpenDataFileInPack(found.c_str(), nullptr);
  platform::LeaveCriticalSection(&file_lock);
  return record;
}

OpenFileRecord* OpenDataFileInPack(const char* path, const char* pack_path) {
  if (path == nullptr) return nullptr;
  OpenFileRecord* record = NewRecord();
  if (record == nullptr) return nullptr;

  // The path itself comes before the pack, so a loose file overrides the entry of the same name.
  record->file = platform::OpenFileForReading(MakeFilePath(path));
  if (record->file != nullptr) {
    int64_t size = platform::GetFileSize64(record->file);
    // Sizes are 32-bit signed for every loader: a larger file is refused, not wrapped.
    if (size < 0 || size > INT32_MAX) {
      CloseDataFile(record);
      return nullptr;
    }
    // baseOffset and position keep their initial 0, so the read code treats a loose file as an
    // entry that starts at byte 0.
    record->size = static_cast<int32_t>(size);
    return record;
  }
  if (pack_path == nullptr) {
    delete record;
    return nullptr;
  }
  record->file = platform::OpenFileForReading(MakeFilePath(pack_path));
  if (record->file == nullptr) {
    delete record;
    return nullptr;
  }
  record->inPack = 1;
  record->size = FindPackEntry(record, path);
  // Size 0 stands for a missing, damaged or empty entry alike. A loose file of 0 bytes does not
  // come this way and still yields a record.
  if (record->size == 0) {
    CloseDataFile(record);
    return nullptr;
  }
  return record;
}

int32_t FindPackEntry(OpenFileRecord* record, const char* path) {
  if (record == nullptr || record->file == nullptr || path == nullptr) return 0;
  auto table = LoadPackTable(record->file);
  if (!table) return 0;
  PackEntryPlace place;
  if (!FindPackEntryPlace(*table, BareFileName(path), &place)) return 0;
  // Only the place is stored here; the caller must put the returned size into the record, since
  // reads are limited by it.
  record->baseOffset = place.position;
  record->position = 0;
  return place.size;
}

int ReadDataFile(OpenFileRecord* record, void* buffer) {
  if (record == nullptr) return 0;
  // The request is for the full size wherever the position stands, so after a partial read this
  // returns 0 unless the position is first set back to 0.
  return ReadDataFileBytes(record, buffer, record->size);
}

int ReadDataFileBytes(OpenFileRecord* record, void* buffer, int32_t n) {
  if (record == nullptr) return 0;
  // The counts are set before the arguments are checked, so a refused read into a null buffer
  // shows 0 of n bytes and not the result of the read before it.
  record->bytesRequested = n;
  record->bytesRead = 0;
  if (n < 0 || (n > 0 && buffer == nullptr)) return 0;
  // A read stops at the end of the entry, so an entry never hands out its neighbour's bytes.
  int64_t left = static_cast<int64_t>(record->size) - record->position;
  // With a size of 100, a position of 90 and n = 20, left is 10: 10 bytes arrive, the position
  // becomes 100 and the result is 0 because 10 is not 20. A position past the end makes left
  // negative, and nothing is read.
  int64_t want = n < left ? n : (left > 0 ? left : 0);
  int64_t got = want > 0 ? platform::ReadFileAt(record->file, record->baseOffset + record->position, buffer,
                                                static_cast<size_t>(want))
                         : 0;
  if (got < 0) return 0;
  record->position += got;
  record->bytesRead = static_cast<int32_t>(got);
  return got == n ? 1 : 0;
}

int64_t SeekDataFile(OpenFileRecord* record, int32_t offset) {
  if (record == nullptr) return 0;
  if (offset < 0) return -1;
  // There is no upper check: an offset beyond the entry is accepted, and the next read then
  // delivers no bytes.
  record->position = offset;
  return record->baseOffset + offset;
}

int32_t GetDataFileSize(const OpenFileRecord* record) { return record != nullptr ? record->size : 0; }

int WaitDataFileRead(OpenFileRecord* record) {
  if (record == nullptr || record->file == nullptr) return 0;
  // Compares the counts of the last read; a record that has not been read yet has 0 of 0 and gives
  // 1.
  return record->bytesRead >= record->bytesRequested ? 1 : 0;
}

void CloseDataFile(OpenFileRecord* record) {
  if (record == nullptr) return;
  platform::CloseFile(record->file);
  delete record;
}

int WriteWholeFile(const char* path, const void* buffer, int32_t n) {
  const void* parts[1] = {buffer};
  int32_t lengths[1] = {n};
  return ReplaceFile(path, parts, lengths, 1);
}

int AppendToFile(const char* path, const void* buffer, int32_t n) {
  if (path == nullptr || n < 0 || (n > 0 && buffer == nullptr)) return 0;
  // The bytes go straight to the target without a temporary file, so a failed append can leave
  // part of them at its end.
  platform::FileHandle file = platform::CreateFileForWriting(MakeFilePath(path), true);
  if (file == nullptr) return 0;
  bool ok = platform::WriteFileAll(file, buffer, static_cast<size_t>(n));
  ok = platform::CloseFile(file) && ok;
  return ok ? 1 : 0;
}

int WriteFileTwoParts(const char* path, const void* first, int32_t first_length, const void* second,
                      int32_t second_length) {
  // Two separate buffers become one file without being joined in memory first, and both are
  // replaced together or not at all.
  const void* parts[2] = {first, second};
  int32_t lengths[2] = {first_length, second_length};
  return ReplaceFile(path, parts, lengths, 2);
}

int SafeWriteFile(const char* path, const void* buffer, int32_t n) {
  if (!WriteWholeFile(path, buffer, n)) return 0;
  // A backup left by an older run is now stale; the file itself is complete on disk.
  std::string backup = std::string(path) + ".BAK";
  // The backup goes only after the new file is in place, because OpenFileOrBackup falls back to it
  // when the main file does not open. The result is ignored, as there is often no backup to
  // delete.
  platform::DeleteFile(MakeFilePath(backup.c_str()));
  return 1;
}

OpenFileRecord* OpenFileOrBackup(const char* path) {
  if (path == nullptr) return nullptr;
  if (OpenFileRecord* record = OpenDataFileInPack(path, nullptr)) return record;
  std::string backup = std::string(path) + ".BAK";
  return OpenDataFileInPack(backup.c_str(), nullptr);
}

void InitFileLock() { platform::InitializeCriticalSection(&file_lock); }
void DeleteFileLock() { platform::DeleteCriticalSection(&file_lock); }

void FreeDataFileIndexes() {
  DestroyArchiveIndex();
  FreeLooseFileIndex();
  ForgetPackTables();
}

}  // namespace kirto
