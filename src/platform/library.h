// Shared libraries of the game folder (the effect plug-ins), opened by path: a name is one
// file name in the game folder, never a search of the system's library path. Windows-shaped
// names; main thread only.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

struct Library;
using HMODULE = Library*;

// Opens the library the game-folder path names (folder + file name, Shift-JIS). A ".dll" at
// the end of the file name reads ".so"; a file name with a separator or "..", or one that
// does not resolve inside the folder, opens nothing. Null on failure.
HMODULE LoadGameLibrary(const char* folder, const char* file_name);
// The exported symbol, or null; a failed lookup sets the last library error.
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The text of the last failed open or lookup ("" when none failed yet).
const char* GetLastLibraryError();

}  // namespace kirto::platform
