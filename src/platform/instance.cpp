/*
 * Keeps a per-user lock file for the first process and lets later ones send it a "raise" request
 * over a Unix socket; both files live in InstanceFolder. The lock comes first: its holder starts a
 * listener and calls PollRaiseRequests regularly, while a later process passes the descriptor from
 * ConnectRaiseSocket to SendRaise. Accepted connections wait in pending until they are read or
 * given up. Neither listeners nor pending has a mutex, so their functions must not run
 * concurrently.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/instance_internal.h"
#include "platform/test_hooks.h"

namespace kirto::platform::internal {
namespace {

struct Listener {
  int fd = -1;
  std::string path;
};
std::map<std::string, Listener> listeners;
struct Pending {
  int fd;
  int polls;
};
std::vector<Pending> pending;

// EEXIST is no failure, because the folder outlives a run; the checks below then decide. lstat
// looks at the path itself, so a symlink fails the directory test whatever it points to.
bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // A folder someone else made (or a link planted in /tmp) is not ours to trust.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Keeps the part after the last slash or backslash and replaces other characters: "Local\Game v2"
// gives "Game_v2". An empty result becomes "_".
std::string SafeComponent(const std::string& name) {
  std::string base = name;
  size_t cut = base.find_last_of("\\/");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  std::string out;
  for (char c : base) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out.push_back(ok ? c : '_');
  }
  return out.empty() ? std::string("_") : out;
}

bool MakeAddress(const std::string& class_name, sockaddr_un& address, std::string& path) {
  std::string folder = InstanceFolder();
  if (folder.empty()) return false;
  path = folder + "/" + SafeComponent(class_name) + ".sock";
  // sun_path must also hold the final NUL, so a path exactly as long as the array is refused too.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

// A folder set by the test hook is used or the call fails, with no fallback. Otherwise a relative
// XDG_RUNTIME_DIR, or an unusable folder inside it, leads to the one in /tmp.
std::string InstanceFolder() {
  if (auto dir = GetTestHook(kHookInstanceDir)) return EnsurePrivateFolder(*dir) ? *dir : std::string();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') {
    std::string dir = std::string(runtime) + "/kirto";
    if (EnsurePrivateFolder(dir)) return dir;
  }
  std::string dir = "/tmp/kirto-" + std::to_string(getuid());
  return EnsurePrivateFolder(dir) ? dir : std::string();
}

int AcquireInstanceLock(const char* name, bool* already) {
  *already = false;
  std::string folder = InstanceFolder();
  if (folder.empty() || name == nullptr) return -1;
  std::string path = folder + "/" + SafeComponent(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // If the lock is taken, the descriptor is still returned with *already set. It does not hold the
  // lock, but the caller must still release it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      close(fd);
      return -1;
    }
    *already = true;
  }
  return fd;
}

// The lock file stays on disk: removing it could let two processes lock different files under the
// same name.
void ReleaseInstanceLock(int fd) {
  if (fd >= 0) close(fd);  // closing drops the flock
}

void StartRaiseListener(const std::string& class_name) {
  if (listeners.count(class_name)) return;
  sockaddr_un address;
  std::string path;
  if (!MakeAddress(class_name, address, path)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A socket left by an instance that crashed: only this instance can hold the lock now.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return;
  }
  listeners[class_name] = Listener{fd, path};
}

void StopRaiseListener(const std::string& class_name) {
  auto it = listeners.find(class_name);
  if (it == listeners.end()) return;
  close(it->second.fd);
  unlink(it->second.path.c_str());
  listeners.erase(it);
}

int PollRaiseRequests() {
  for (auto& [name, l] : listeners) {
    // An accept that finds nothing still makes and frees a socket in the kernel; a poll
    // asks the queue alone, and this runs at every pass of the message loop.
    pollfd ready{l.fd, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN)) continue;
    for (;;) {
      int c = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) break;
      ucred cred;
      socklen_t len = sizeof(cred);
      if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        close(c);
        continue;
      }
      pending.push_back({c, 0});
    }
  }
  int raises = 0;
  for (auto it = pending.begin(); it != pending.end();) {
    char buffer[16];
    ssize_t n = recv(it->fd, buffer, sizeof(buffer), 0);
    // One read that brings data settles a connection, whatever it says, and so does end of stream.
    // With no data yet it stays for later polls, and the 200th empty one closes it, so a silent
    // peer cannot hold a descriptor forever.
    bool done = true;
    if (n > 0) {
      if (static_cast<size_t>(n) >= 5 && std::memcmp(buffer, "raise", 5) == 0) ++raises;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++it->polls < 200) {
      done = false;
    }
    if (done) {
      close(it->fd);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return raises;
}

int ConnectRaiseSocket(const std::string& class_name) {
  sockaddr_un address;
  std::string path;
  if (!MakeAddress(class_name, address, path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendRaise(int fd) {
  if (fd < 0) return false;
  // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. True means the
  // bytes were queued, not that they were read.
  bool ok = send(fd, "raise\n", 6, MSG_NOSIGNAL) == 6;
  close(fd);
  return ok;
}

}  // namespace kirto::platform::internal
