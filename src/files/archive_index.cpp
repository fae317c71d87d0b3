/*
 * Maps a file name to the pack that serves it, so that an open can go straight to one archive. The
 * build reads the list of packs, gives each path a number by its place in a vector, and enters the
 * names from the pack's table in a hash map under that number. A lookup folds the bare name with
 * the same function and turns the number back into a path. The vector only grows until both
 * containers are cleared together, so a stored number stays a valid position.
 */
#include "files/archive_index.h"

#include <new>
#include <vector>

#include "common/game_folder.h"
#include "files/data_file.h"
#include "files/definition_text.h"
#include "files/file_names.h"
#include "files/pack_file.h"
#include "platform/fs.h"

namespace kirto {

namespace {

CArchiveManager* archive_index = nullptr;

// Names and paths are at most 259 bytes.
constexpr size_t kMaxName = 259;

}  // namespace

std::string MakeUpperKey(const char* name) {
  if (name == nullptr) return {};
  return platform::FoldFileNameCase(name);
}

CArchiveManager::~CArchiveManager() = default;

int CArchiveManager::FindFile(const char* name, std::string* out_path) const {
  if (name == nullptr || out_path == nullptr) return 0;
  out_path->clear();
  auto it = names_.find(MakeUpperKey(BareFileName(name)));
  if (it == names_.end()) return 0;
  *out_path = archives_[static_cast<size_t>(it->second.archive)];
  return 1;
}

int32_t CArchiveManager::AddArchive(const char* path) {
  archives_.emplace_back(path != nullptr ? path : "");
  return static_cast<int32_t>(archives_.size() - 1);
}

bool CArchiveManager::LoadArchive(const char* path) {
  // The number is taken before anything can fail, so a pack that does not open still holds its
  // place.
  int32_t number = AddArchive(path);
  if (path == nullptr) return false;
  platform::FileHandle file = platform::OpenFileForReading(MakeFilePath(path));
  if (file == nullptr) return false;
  auto table = LoadPackTable(file);
  platform::CloseFile(file);
  if (!table) return false;
  for (const std::string& name : table->names) AddName(number, name.c_str());
  return true;
}

bool CArchiveManager::AddName(int32_t archive, const char* name) {
  if (archive < 0 || static_cast<size_t>(archive) >= archives_.size()) return false;
  if (name == nullptr || *name == '\0') return true;
  // emplace leaves an existing key alone: if packs 0 and 2 both hold a name, it stays with pack 0.
  names_.emplace(MakeUpperKey(name), ArchiveEntry{archive});
  return true;
}

void CArchiveManager::Clear() {
  archives_.clear();
  names_.clear();
}

bool LoadArchiveIndex() {
  DestroyArchiveIndex();
  archive_index = new (std::nothrow) CArchiveManager();
  if (archive_index == nullptr) return false;
  archive_index->Clear();

  std::string ini = std::string(ExeFolder) + kFileArchiveIni;
  std::string pack = std::string(ExeFolder) + kPackGraphics;
  OpenFileRecord* record = OpenDataFileInPack(ini.c_str(), pack.c_str());
  if (record == nullptr) return true;
  std::vector<char> text;
  try {
    // The 10 extra zero bytes end the text for the parser: a 20-byte file gets a 30-byte buffer,
    // of which the read fills at most 20.
    text.assign(static_cast<size_t>(GetDataFileSize(record)) + 10, '\0');
  } catch (const std::bad_alloc&) {
    CloseDataFile(record);
    return true;
  }
  ReadDataFile(record, text.data());
  WaitDataFileRead(record);
  CloseDataFile(record);

  std::vector<std::string> packs;
  if (!ParseArchiveIni(text.data(), &packs)) return true;
  for (const std::string& value : packs) {
    std::string path = std::string(ExeFolder) + value;
    // The limit counts the folder too: a 250-byte ExeFolder leaves 9 bytes for the pack's name.
    if (path.size() > kMaxName) {
      archive_index->AddArchive("");  // keeps the numbering of the packs after it
      continue;
    }
    archive_index->LoadArchive(path.c_str());
  }
  return true;
}

void DestroyArchiveIndex() {
  delete archive_index;
  archive_index = nullptr;
}

int FindArchiveForFile(const char* name, std::string* out_path) {
  if (archive_index == nullptr) {
    if (out_path != nullptr) out_path->clear();
    return 0;
  }
  return archive_index->FindFile(name, out_path);
}

}  // namespace kirto
