// The fixed configuration beside the executable: "GAME.ini" (caption and effect plug-ins)
// and "Install.ini" (where the save folder is).
#pragma once

#include <cstdint>

namespace kirto {

constexpr int kGameIniModuleSlots = 32;

struct GameIniRecord {
  char title[128];   // the window caption and the title of the error reports
  char icon[64];     // kept; nothing reads it
  char modules[kGameIniModuleSlots][64];  // effect plug-in file names; empty: none
};

// The record start-up fills; read-only afterwards.
extern GameIniRecord GameIni;

// Reads ExeFolder + "GAME.ini" (loose, else its entry in "archive.dat") into the record:
// 1, or 0 when the record is null, the file cannot be opened or parsing fails (the record
// then holds what was read before the failure).
int LoadGameIni(GameIniRecord* record);
// "GAME.ini" text into the record (zero-filled first): 1, or 0 on a handled line without
// '=', a module number that does not parse, or a string left inside an open quote.
int ParseGameIni(const char* text, GameIniRecord* record);
// Sets SaveFolder: when ExeFolder + "Install.ini" begins with "save=", the rest of it with
// a backslash appended; else ExeFolder + "save\". Always 1.
int ReadInstallIni();

}  // namespace kirto
