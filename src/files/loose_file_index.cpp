#include "files/loose_file_index.h"

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/game_folder.h"
#include "files/archive_index.h"
#include "files/data_file.h"
#include "platform/fs.h"

namespace kirto {

namespace {

struct LooseFileIndex {
  std::set<std::string> folders;
  std::unordered_map<std::string, std::string> names;
};

std::unique_ptr<LooseFileIndex> loose_index;

constexpr size_t kMaxPath = 259;
// Linked folders are never followed, so the tree is finite; this only bounds the stack.
constexpr int kMaxDepth = 64;

// Depth first, in sorted order: a sub-folder is scanned where it stands among the names.
void ScanLooseFolder(const std::string& path, int depth) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ScanFolder(MakeFilePath(path.c_str()), &entries)) return;
  for (const platform::FolderEntry& e : entries) {
    std::string full = path + e.name;
    if (e.isFolder) {
      if (depth < kMaxDepth && full.size() + 1 <= kMaxPath) ScanLooseFolder(full + "\\", depth + 1);
      continue;
    }
    if (full.size() > kMaxPath) continue;
    loose_index->names.emplace(MakeUpperKey(e.name.c_str()), full);
  }
}

}  // namespace

void CreateLooseFileIndex() {
  // Start-up is where the data folders are first looked at; nothing seen before counts.
  platform::ForgetFolderListings();
  loose_index = std::make_unique<LooseFileIndex>();
}

int AddLooseFolder(const char* name) {
  if (name == nullptr || *name == '\0' || !loose_index) return 0;
  std::string key = MakeUpperKey(name);
  if (!loose_index->folders.insert(key).second) return 1;
  ScanLooseFolder(std::string(ExeFolder) + name + "\\", 0);
  return 1;
}

int FindLooseFile(const char* name, std::string* out_path) {
  if (name == nullptr || out_path == nullptr || !loose_index) return 0;
  auto it = loose_index->names.find(MakeUpperKey(BareFileName(name)));
  if (it == loose_index->names.end()) return 0;
  *out_path = it->second;
  return 1;
}

void FreeLooseFileIndex() { loose_index.reset(); }

}  // namespace kirto
