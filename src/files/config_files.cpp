#include "files/config_files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "files/data_file.h"
#include "files/definition_text.h"
#include "files/file_names.h"

namespace kirto {

GameIniRecord GameIni;

namespace {

bool GameIniHandles(int keyword) { return keyword >= kKeyGametitle && keyword <= kKeyModule; }

// A later line replaces an earlier one whole: the field is cleared before the token is
// copied, since the token itself is not terminated.
int ReadStringField(char* field, size_t size, const char* value) {
  std::memset(field, 0, size);
  return ReadToken(field, size, value);
}

int ReadGameIniValue(void* context, int keyword, const char* value) {
  auto* record = static_cast<GameIniRecord*>(context);
  switch (keyword) {
    case kKeyGametitle:
    case kKeyTitle:
      return ReadStringField(record->title, sizeof(record->title), value);
    case kKeyIcon:
      return ReadStringField(record->icon, sizeof(record->icon), value);
    case kKeyModule: {
      int32_t slot = 0;
      if (!ParseIntValue(value, &slot)) return 0;
      const char* comma = FindInLine(value, ',');
      if (*comma != ',') return 1;  // no name: the line is skipped
      if (slot < 0 || slot >= kGameIniModuleSlots) return 1;
      return ReadStringField(record->modules[slot], sizeof(record->modules[slot]), SkipSpaces(comma + 1));
    }
    default:
      return 1;
  }
}

}  // namespace

int ParseGameIni(const char* text, GameIniRecord* record) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof(*record));
  return ReadDefinitionLines(text, kIniKeyBufferSize, GameIniHandles, ReadGameIniValue, record);
}

int LoadGameIni(GameIniRecord* record) {
  if (record == nullptr) return 0;
  std::string path = std::string(ExeFolder) + kFileGameIni;
  OpenFileRecord* file = OpenDataFile(path.c_str(), kPackScenario);
  if (file == nullptr) return 0;
  std::vector<char> text;
  try {
    text.assign(static_cast<size_t>(GetDataFileSize(file)) + 2, '\0');
  } catch (const std::bad_alloc&) {
    CloseDataFile(file);
    return 0;
  }
  // A failed read leaves the buffer zero-filled, which parses as an empty text.
  if (!ReadDataFile(file, text.data())) std::fill(text.begin(), text.end(), '\0');
  WaitDataFileRead(file);
  CloseDataFile(file);
  return ParseGameIni(text.data(), record);
}

int ReadInstallIni() {
  std::string path = std::string(ExeFolder) + kFileInstallIni;
  bool redirected = false;
  if (OpenFileRecord* file = OpenDataFile(path.c_str(), nullptr)) {
    char head[5] = {};
    int32_t rest = GetDataFileSize(file) - 5;
    // The rest and its backslash must fit the folder buffer with its terminator; a longer
    // one is refused rather than cut, so the saves never go to a folder nobody named.
    if (ReadDataFileBytes(file, head, 5) && std::memcmp(head, "save=", 5) == 0 && rest >= 0 &&
        static_cast<size_t>(rest) + 2 <= sizeof(SaveFolder)) {
      std::memset(SaveFolder, 0, sizeof(SaveFolder));
      redirected = ReadDataFileBytes(file, SaveFolder, rest) == 1;
    }
    CloseDataFile(file);
  }
  if (redirected) {
    std::strcat(SaveFolder, "\\");
    return 1;
  }
  std::memset(SaveFolder, 0, sizeof(SaveFolder));
  std::string folder = std::string(ExeFolder) + "save\\";
  std::memcpy(SaveFolder, folder.data(), std::min(folder.size(), sizeof(SaveFolder) - 1));
  return 1;
}

}  // namespace kirto
