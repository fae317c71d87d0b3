#include "graphics/scene/graphic_file.h"

#include "common/game_folder.h"
#include "files/data_file.h"
#include "platform/encoding.h"
#include "platform/sjis.h"

namespace kirto {

bool IsSafeDataName(std::string_view name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  // Walk by characters: the second byte of a two-byte character may be a backslash.
  size_t start = 0, i = 0;
  while (true) {
    bool end = i >= name.size();
    if (!end && name[i] == ':') return false;
    if (end || name[i] == '\\' || name[i] == '/') {
      if (name.substr(start, i - start) == "..") return false;
      if (end) return true;
      start = i + 1;
      i++;
      continue;
    }
    size_t n = SjisCharLength(name, i);
    // A lead byte before the end (or a zero byte) ends the name.
    i += n != 0 ? n : name.size() - i;
  }
}

bool ReadWholeDataFile(const std::string& path, const char* pack, std::vector<uint8_t>* out) {
  out->clear();
  OpenFileRecord* file = OpenDataFile(path.c_str(), pack);
  if (!file) return false;
  int32_t size = GetDataFileSize(file);
  bool ok = size > 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = ReadDataFile(file, out->data()) == 1 && WaitDataFileRead(file) == 1;
  }
  CloseDataFile(file);
  if (!ok) out->clear();
  return ok;
}

bool ReadGraphFolderFile(std::string_view name, std::vector<uint8_t>* out) {
  if (!IsSafeDataName(name)) return false;
  std::string path = std::string(ExeFolder) + "graph\\" + std::string(name);
  return ReadWholeDataFile(path, "archive.dat", out);
}

}  // namespace kirto
