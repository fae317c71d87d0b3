/*
 * Opens plug-in libraries by plain file name inside a given folder and wraps each dlopen handle in
 * a heap-allocated Library that FreeLibrary must release. Failed opens and symbol lookups leave
 * their text in last_error, which a later success does not clear.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/fs.h"

namespace kirto::platform {

struct Library {
  void* handle = nullptr;
};

namespace {

std::string last_error;

void Remember(const char* text) { last_error = text != nullptr ? text : "unknown library error"; }

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  const char* tail = name.c_str() + name.size() - 4;
  return strcasecmp(tail, ".dll") == 0;
}

}  // namespace

HMODULE LoadGameLibrary(const char* folder, const char* file_name) {
  if (folder == nullptr || file_name == nullptr || file_name[0] == '\0') {
    Remember("no library name");
    return nullptr;
  }
  std::string name = file_name;
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) {
    Remember("a library name must be a plain file name");
    return nullptr;
  }
  // The suffix test ignores case: "Echo.DLL" becomes "Echo.so".
  if (EndsWithDll(name)) name.replace(name.size() - 4, 4, ".so");
  const std::string path = std::string(folder) + name;
  std::string native;
  if (!ResolvePath(FilePath{path.c_str(), std::strlen(folder), false}, &native)) {
    Remember("the library is not in the game folder");
    return nullptr;
  }
  // A path with a slash is opened as that file only: dlopen never searches for it.
  if (native.find('/') == std::string::npos) native = "./" + native;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
  void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    Remember(dlerror());
    return nullptr;
  }
  return new Library{handle};
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  // Clears any older error, so the text remembered below belongs to this lookup.
  dlerror();
  void* symbol = dlsym(module->handle, name);
  if (symbol == nullptr) Remember(dlerror());
  return symbol;
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  const int r = dlclose(module->handle);
  // The wrapper goes even when dlclose fails, so the module must not be used again after either
  // result.
  delete module;
  return r == 0 ? TRUE : FALSE;
}

const char* GetLastLibraryError() { return last_error.c_str(); }

}  // namespace kirto::platform
