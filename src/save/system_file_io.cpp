#include "save/system_file_io.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "files/data_file.h"
#include "platform/encoding.h"

namespace kirto {
namespace {

int32_t system_variables[2000];

std::string NativePath(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (platform::IsSjisLeadByte(c) && p[1]) {
      out += *p++;
      out += *p;
    } else {
      out += c == '\\' ? '/' : *p;
    }
  }
  return out;
}

bool ReadWhole(const std::string& native, size_t max_size, std::vector<uint8_t>& out, bool& opened) {
  std::ifstream in(native, std::ios::binary);
  opened = static_cast<bool>(in);
  if (!opened) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > max_size) return false;
  in.seekg(0);
  out.assign(static_cast<size_t>(size), 0);
  in.read(reinterpret_cast<char*>(out.data()), size);
  return static_cast<bool>(in);
}

}  // namespace

const char* CurrentSaveFolder() { return SaveFolder[0] ? SaveFolder : "save\\"; }
int32_t* LiveSystemVariables() { return system_variables; }

bool ReadFileOrBackup(const char* path, size_t max_size, std::vector<uint8_t>& out) {
  bool opened = false;
  if (ReadWhole(NativePath(path), max_size, out, opened)) return true;
  if (opened) return false;
  return ReadWhole(NativePath(path) + ".BAK", max_size, out, opened);
}

int ReadFileHead(const char* path, size_t n, std::vector<uint8_t>& out) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return 0;
  out.assign(n, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  out.resize(static_cast<size_t>(in.gcount()));
  return 1;
}

int WriteFileDurably(const char* path, const uint8_t* data, size_t n) {
  std::string native = NativePath(path);
  std::string temp = native + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out) return 0;
  }
  return std::rename(temp.c_str(), native.c_str()) == 0 ? 1 : 0;
}

}  // namespace kirto
