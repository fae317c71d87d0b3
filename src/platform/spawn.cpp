/*
 * Turns Shift-JIS paths into absolute native ones and starts other programs. ResolveAbsolutePath
 * is the common step, to which the folder and file variants add a check of what is on disk.
 * SpawnProcess keeps the pid of a child it does not wait for in a locked list, and each later
 * start first clears the finished ones from it.
 */
#include "platform/spawn.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>

extern char** environ;

namespace kirto::platform {
namespace {

// Programs started without waiting; reaped whenever another one starts so that none stays
// a zombie for long.
std::mutex children_lock;
std::vector<pid_t> children;

void ReapFinishedChildren() {
  std::lock_guard<std::mutex> lock(children_lock);
  std::erase_if(children, [](pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 for a child still running, which stays listed. ECHILD means there is no such
    // child left to wait for, so that entry goes too.
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// stat follows links, so a link to a folder counts as a folder.
bool StatKind(const std::string& native, mode_t kind) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// True for a path of "." components and separators only: the working folder itself, which
// the resolver does not name since it has no component to match.
bool NamesWorkingFolder(const char* path) {
  std::string_view p(path);
  size_t start = 0;
  // After the last part, start moves beyond the size and ends the loop. Empty parts from doubled
  // separators pass, and so does an empty path.
  while (start <= p.size()) {
    size_t end = p.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(start, end - start);
    if (!part.empty() && part != ".") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string AbsoluteNativePath(const std::string& native) {
  if (!native.empty() && native[0] == '/') return native;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return native;
  std::string rest = native;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  // Lets "." in /games come out as "/games/" rather than "/games/.".
  if (rest == ".") rest.clear();
  std::string result(cwd);
  if (result.empty() || result.back() != '/') result.push_back('/');
  return result + rest;
}

bool ResolveAbsolutePath(const FilePath& path, std::string* native) {
  std::string resolved;
  if (path.path == nullptr) return false;
  const size_t length = std::strlen(path.path);
  // A separator as the first byte past trustedLength rules out the shortcut below and leaves the
  // path to ResolvePath; the length test keeps the index inside the string.
  const bool data_leads_with_separator = path.trustedLength < length &&
                                         (path.path[path.trustedLength] == '\\' || path.path[path.trustedLength] == '/');
  if (!data_leads_with_separator && NamesWorkingFolder(path.path)) {
    *native = AbsoluteNativePath(".");
    return true;
  }
  if (!ResolvePath(path, &resolved)) return false;
  *native = AbsoluteNativePath(resolved);
  return true;
}

bool ResolveExistingFolder(const FilePath& path, std::string* native) {
  std::string resolved;
  if (!ResolveAbsolutePath(path, &resolved) || !StatKind(resolved, S_IFDIR)) return false;
  *native = resolved;
  return true;
}

bool ResolveExistingFile(const FilePath& path, std::string* native) {
  std::string resolved;
  if (!ResolveAbsolutePath(path, &resolved) || !StatKind(resolved, S_IFREG)) return false;
  *native = resolved;
  return true;
}

bool SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
  if (program.empty() || arguments.empty()) return false;
  ReapFinishedChildren();

  // The pointers borrow from arguments, which outlives the spawn call; the list has to end with a
  // null pointer.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // Descriptors opened without close-on-exec (the instance lock among them) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A signal mask and ignored signals would carry over into the new program, so the mask is
  // emptied and the dispositions reset. The two sets take effect only through the flags set below.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const bool search = program.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                  : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn calls return the error number themselves; pid is used only after this test.
  if (rc != 0) return false;

  if (wait) {
    int status = 0;
    // Retries when a signal interrupts the wait. The exit status is not passed on: true means the
    // program started, whatever it ended with.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    std::lock_guard<std::mutex> lock(children_lock);
    children.push_back(pid);
  }
  return true;
}

}  // namespace kirto::platform
