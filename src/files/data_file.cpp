#include "files/data_file.h"

namespace kirto {

char SaveFolder[260];

// The layer is being built: nothing opens yet.
OpenFileRecord* OpenDataFile(const char*, const char*) { return nullptr; }
OpenFileRecord* OpenDataFileInPack(const char*, const char*) { return nullptr; }
int32_t FindPackEntry(OpenFileRecord*, const char*) { return 0; }
int ReadDataFile(OpenFileRecord*, void*) { return 0; }
int ReadDataFileBytes(OpenFileRecord*, void*, int32_t) { return 0; }
int64_t SeekDataFile(OpenFileRecord*, int32_t) { return 0; }
int32_t GetDataFileSize(const OpenFileRecord* record) { return record ? record->size : 0; }
int WaitDataFileRead(OpenFileRecord*) { return 0; }
void CloseDataFile(OpenFileRecord* record) { delete record; }
int WriteWholeFile(const char*, const void*, int32_t) { return 0; }
int AppendToFile(const char*, const void*, int32_t) { return 0; }
int WriteFileTwoParts(const char*, const void*, int32_t, const void*, int32_t) { return 0; }
int SafeWriteFile(const char*, const void*, int32_t) { return 0; }
OpenFileRecord* OpenFileOrBackup(const char*) { return nullptr; }
void InitFileLock() {}
void DeleteFileLock() {}
const char* BareFileName(const char* path) { return path; }

}  // namespace kirto
