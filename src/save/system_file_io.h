// What the system file needs from its neighbours: the save folder, the live system
// variables, and reading and writing whole files in the save folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirto {

const char* CurrentSaveFolder();
// The live system variables are the interpreter's table 2, which the scenario loader
// attaches before the file is loaded; until then the system file keeps a table of its own.
void AttachSystemVariables(int32_t* table);
int32_t* LiveSystemVariables();
// Reads the file, or its ".BAK" when the file itself cannot be opened; false when neither
// opens, the read fails or it is larger than max_size.
bool ReadFileOrBackup(const char* path, size_t max_size, std::vector<uint8_t>& out);
// Opens the file directly and reads up to n bytes from its start: 0 when it cannot be
// opened, else 1 (out holds what was read).
int ReadFileHead(const char* path, size_t n, std::vector<uint8_t>& out);
// Replaces the file whole so that a crash or a failed write leaves the old one in place
// (the data-file layer's safe write).
int WriteFileDurably(const char* path, const uint8_t* data, size_t n);

}  // namespace kirto
