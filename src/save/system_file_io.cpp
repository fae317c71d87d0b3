#include "save/system_file_io.h"

#include "files/data_file.h"
#include "platform/fs.h"
#include "save/system_file.h"

namespace kirto {
namespace {
int32_t own_variables[kSystemVariableCount];
int32_t* live_variables = own_variables;
}  // namespace

const char* CurrentSaveFolder() { return SaveFolder; }
void AttachSystemVariables(int32_t* table) { live_variables = table != nullptr ? table : own_variables; }
int32_t* LiveSystemVariables() { return live_variables; }

bool ReadFileOrBackup(const char* path, size_t max_size, std::vector<uint8_t>& out) {
  OpenFileRecord* record = OpenFileOrBackup(path);
  if (record == nullptr) return false;
  int32_t size = GetDataFileSize(record);
  bool ok = size > 0 && static_cast<size_t>(size) <= max_size;
  if (ok) {
    out.assign(static_cast<size_t>(size), 0);
    ok = ReadDataFile(record, out.data()) == 1;
  }
  CloseDataFile(record);
  return ok;
}

int ReadFileHead(const char* path, size_t n, std::vector<uint8_t>& out) {
  platform::FileHandle file = platform::OpenFileForReading(MakeFilePath(path));
  if (file == nullptr) return 0;
  out.assign(n, 0);
  int64_t got = platform::ReadFileAt(file, 0, out.data(), n);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  platform::CloseFile(file);
  return 1;
}

int WriteFileDurably(const char* path, const uint8_t* data, size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) return 0;
  return SafeWriteFile(path, data, static_cast<int32_t>(n));
}

}  // namespace kirto
