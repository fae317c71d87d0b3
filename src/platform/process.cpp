/*
 * Records where the program lives, applies the start-up hooks and answers questions about the
 * process. InitPlatform stores the executable's path, from which GetExecutableFolder cuts its
 * answer; a path still empty is looked up on demand.
 */
#include "platform/process.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/test_hooks.h"
#include "platform/window_internal.h"

namespace kirto::platform {
namespace {

std::string executable_path;

std::string ReadProcSelfExe() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

// In /games, "./run" becomes "/games/run". If the working folder cannot be read, the path comes
// back still relative.
std::string MakeAbsolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return path;
  std::string result(cwd);
  if (result.empty() || result.back() != '/') result.push_back('/');
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return result + rest;
}

}  // namespace

void InitPlatform(int argc, char** argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr && std::string(argv[0]).find('/') != std::string::npos) {
    // Made absolute now, because a later chdir would change what a relative argv[0] names.
    executable_path = MakeAbsolute(argv[0]);
  } else {
    executable_path = ReadProcSelfExe();
  }
  internal::InstallTerminationHandlers();
  if (auto clock = GetTestHook(kHookVirtualClock)) {
    // "1" starts the clock at 0, while "5000" starts it at 5000 ms.
    UseVirtualClock(true, static_cast<DWORD>(std::strtoul(clock->c_str(), nullptr, 10) > 1
                                                 ? std::strtoul(clock->c_str(), nullptr, 10)
                                                 : 0));
  }
  if (auto seed = GetTestHook(kHookRandomSeed)) srand(static_cast<uint32_t>(std::strtoul(seed->c_str(), nullptr, 0)));
}

std::string GetExecutablePath() {
  if (executable_path.empty()) executable_path = ReadProcSelfExe();
  return executable_path;
}

std::string GetExecutableFolder() {
  std::string path = GetExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  // Keeps the slash: "/games/run" gives "/games/".
  return path.substr(0, slash + 1);
}

bool SetCurrentDirectoryNative(const std::string& native_path) { return chdir(native_path.c_str()) == 0; }

void GetOsVersion(DWORD& major, DWORD& minor) {
  major = 6;
  minor = 2;
  if (auto v = GetTestHook(kHookOsVersion)) {
    char* end = nullptr;
    major = static_cast<DWORD>(std::strtoul(v->c_str(), &end, 10));
    // "10.1" gives 10 and 1; "10" alone gives minor 0.
    minor = (end != nullptr && *end == '.') ? static_cast<DWORD>(std::strtoul(end + 1, nullptr, 10)) : 0;
  }
}

}  // namespace kirto::platform
