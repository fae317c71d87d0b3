// The loose-file index: every file anywhere under the data folders beside the executable,
// by its upper-cased bare name, so loose files may sit in sub-folders of any depth. Built
// once at start-up; looked up under the FileLock.
#pragma once

#include <string>

namespace kirto {

// Frees any previous index and starts an empty one.
void CreateLooseFileIndex();
// Registers and scans ExeFolder + name (once per name): 1, or when already registered;
// 0 for a null or empty name or when there is no index.
int AddLooseFolder(const char* name);
// 1 and the full path of the first file registered under the bare name of `name`, else 0.
int FindLooseFile(const char* name, std::string* out_path);
void FreeLooseFileIndex();

}  // namespace kirto
