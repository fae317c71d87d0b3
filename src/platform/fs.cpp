/*
 * Opens, reads, writes, renames, deletes and lists files named by Shift-JIS paths on a
 * case-sensitive file system. A path is split into components, with the part after trustedLength
 * kept from climbing above the part before it; components are then matched on disk, exact spelling
 * before case-insensitive, to give a native path. Folder listings for cacheable paths are kept
 * behind a mutex and dropped when such a path is created, renamed or deleted. A second mutex
 * guards a plan, read on first use, that makes chosen calls fail. Open handles own their
 * descriptor until CloseFile.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/encoding.h"
#include "platform/sjis.h"
#include "platform/test_hooks.h"

namespace kirto::platform {

// Made by WrapFd and freed by CloseFile, which also closes the descriptor.
struct NativeFile {
  int fd = -1;
  struct stat opened = {};  // the file as it was opened
};

namespace {

// ---- Fault injection ------------------------------------------------------------------

enum FaultKind { kFaultCreate, kFaultWrite, kFaultRename, kFaultFsync, kFaultKinds };

struct FaultPlan {
  // The call numbers that fail, counted from 1 for each kind separately.
  std::vector<uint64_t> failAt[kFaultKinds];
  std::atomic<uint64_t> count[kFaultKinds] = {};
};

std::mutex fault_mutex;
FaultPlan fault_plan;
bool fault_plan_read = false;

// The caller holds fault_mutex. With "write:3,fsync:1" the third WriteFileAll and the first
// FlushFileToDisk fail; counting starts again from 0 whenever the plan is read.
void ReadFaultPlanLocked() {
  for (auto& v : fault_plan.failAt) v.clear();
  for (auto& c : fault_plan.count) c = 0;
  fault_plan_read = true;
  auto hook = GetTestHook(kHookFileFaults);
  if (!hook) return;
  static const char* const kNames[kFaultKinds] = {"create", "write", "rename", "fsync"};
  std::string_view rest(*hook);
  // Takes one item per round. An item without a colon, with an unknown kind, or with a number that
  // is 0 or does not parse adds nothing.
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view kind = item.substr(0, colon);
    uint64_t n = std::strtoull(std::string(item.substr(colon + 1)).c_str(), nullptr, 10);
    for (int k = 0; k < kFaultKinds; ++k) {
      if (kind == kNames[k] && n > 0) fault_plan.failAt[k].push_back(n);
    }
  }
}

// Counts one call of the kind; true when the plan fails this one.
bool InjectFault(FaultKind kind) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  if (!fault_plan_read) ReadFaultPlanLocked();
  uint64_t n = ++fault_plan.count[kind];
  const auto& at = fault_plan.failAt[kind];
  if (std::find(at.begin(), at.end(), n) == at.end()) return false;
  // Callers that look at errno see an ordinary input/output error.
  errno = EIO;
  return true;
}

// ---- Names ------------------------------------------------------------------------------

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// Decodes each sequence by hand and refuses stray or missing continuation bytes, overlong forms,
// surrogates and values above 0x10FFFF.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length: C0 AF decodes to 0x2F,
    // below the 0x80 for two bytes, and is refused.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// A Shift-JIS component as a native name: the CP932 conversion when every byte converts,
// else the raw bytes (a name on disk that is not UTF-8 can only be matched as bytes).
std::string NativeName(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  std::string utf8 = Cp932ToUtf8(sjis);
  std::string back;
  // The round trip must give back the same bytes. A byte that turned into U+FFFD does not survive
  // it, and the name then stays raw.
  if (Utf8ToCp932(utf8, back) && back == sjis) return utf8;
  return std::string(sjis);
}

// A native name as Shift-JIS: its CP932 form, or the raw bytes when it has none.
std::string SjisName(std::string_view native) {
  if (IsAscii(native)) return std::string(native);
  std::string sjis;
  // Names on disk can hold any bytes, so the encoding is checked before the conversion is tried.
  if (IsValidUtf8(native) && Utf8ToCp932(native, sjis)) return sjis;
  return std::string(native);
}

// Splits at '\' and '/', stepping over double-byte characters; empty components vanish.
std::vector<std::string_view> SplitComponents(std::string_view s) {
  // The parts are views into s, so the text behind s must outlive them.
  std::vector<std::string_view> parts;
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t n = SjisCharLength(s, i);
    if (n == 0) break;
    // The trail byte may be 0x5C, as in 0x95 0x5C, and must not be taken for a separator.
    if (n == 2) {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      if (i > start) parts.push_back(s.substr(start, i - start));
      start = ++i;
      continue;
    }
    ++i;
  }
  if (i > start) parts.push_back(s.substr(start, std::min(i, s.size()) - start));
  return parts;
}

std::string_view PathText(const FilePath& path) {
  if (path.path == nullptr) return {};
  std::string_view all(path.path);
  // A lead byte followed by the terminator ends the text: drop the lone lead byte.
  size_t end = 0;
  // Walks from the front, because whether a byte is a lead or a trail byte depends on the
  // characters before it.
  for (size_t n; (n = SjisCharLength(all, end)) != 0;) end += n;
  return all.substr(0, end);
}

// A ".." can remain in the components only from the first part of the path; in the rest it is
// worked out or refused.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string> components;  // Shift-JIS
};

// The trusted part is taken as it stands; the data part may not leave it.
bool SplitFilePath(const FilePath& path, SplitPath* out) {
  std::string_view all = PathText(path);
  if (all.empty()) return false;
  // Clamped, so a length beyond the text makes the whole path the first part.
  size_t trusted = std::min(path.trustedLength, all.size());
  std::string_view head = all.substr(0, trusted);
  std::string_view rest = all.substr(trusted);

  out->absolute = !head.empty() && (head[0] == '/' || head[0] == '\\');
  for (std::string_view c : SplitComponents(head)) {
    if (c == ".") continue;
    out->components.emplace_back(c);
  }
  if (!rest.empty()) {
    if (rest[0] == '\\' || rest[0] == '/') return false;  // absolute or a network name
    uint8_t c0 = static_cast<uint8_t>(rest[0]);
    if (rest.size() >= 2 && rest[1] == ':' && ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z'))) {
      return false;  // a drive
    }
  }
  // The number of components that ".." may not remove. With the first part "save" the floor is 1:
  // "a\..\b" ends as save/b, while "a\..\..\b" is refused at the second "..".
  size_t floor = out->components.size();
  for (std::string_view c : SplitComponents(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (out->components.size() <= floor) return false;  // would climb out
      out->components.pop_back();
      continue;
    }
    out->components.emplace_back(c);
  }
  // A path of nothing but separators and dots names no file and is refused.
  return !out->components.empty();
}

std::string JoinNative(const std::string& folder, const std::string& name) {
  // Avoids a double slash after the root, so a folder is spelt the same way in each listing key.
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

enum class Want { kFile, kFolder };

// Follows symbolic links, so a link counts as the kind of its target.
bool HasKind(const std::string& native, Want want) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return false;
  return want == Want::kFile ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

// ---- Folder listings --------------------------------------------------------------------

struct ListedName {
  std::string native;
  std::string key;  // folded Shift-JIS
  bool isFile = false;
  bool isFolder = false;
  bool isLink = false;
};

using Listing = std::vector<ListedName>;

bool ReadListing(const std::string& folder, Listing* out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  int dfd = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    std::string name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat st;
    // Looks at the entry itself first, to notice links. An entry that vanished since readdir is
    // skipped.
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ListedName item;
    item.native = name;
    if (S_ISLNK(st.st_mode)) {
      item.isLink = true;
      // For a link the kind comes from its target; a dangling link is left out.
      if (fstatat(dfd, e->d_name, &st, 0) != 0) continue;
    }
    item.isFile = S_ISREG(st.st_mode);
    item.isFolder = S_ISDIR(st.st_mode);
    if (!item.isFile && !item.isFolder) continue;
    // Folded once here, so a lookup only has to fold the wanted name and compare.
    item.key = FoldFileNameCase(SjisName(name));
    out->push_back(std::move(item));
  }
  closedir(dir);
  // readdir promises no order; sorting makes the choice between names that differ only in case
  // repeatable.
  std::sort(out->begin(), out->end(), [](const ListedName& a, const ListedName& b) { return a.native < b.native; });
  return true;
}

std::mutex listing_mutex;
// The shared pointer lets a lookup finish with its listing after another thread has dropped the
// entry.
std::map<std::string, std::shared_ptr<const Listing>> listing_cache;

// Listings are kept by absolute folder, so a change of the working folder (tests run many
// game folders in one process) never hands out another folder's names.
std::string ListingKey(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return folder;
  char cwd[4096];
  // An empty key means that the listing is neither looked up nor stored.
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return {};
  return std::string(cwd) + "/" + folder;
}

// Returns the kept listing or reads the folder, with no lock held during the read. A folder that
// cannot be read gives null, and that result is not kept.
std::shared_ptr<const Listing> GetListing(const std::string& folder, bool cacheable) {
  std::string key = cacheable ? ListingKey(folder) : std::string();
  if (!key.empty()) {
    std::lock_guard<std::mutex> lock(listing_mutex);
    auto it = listing_cache.find(key);
    if (it != listing_cache.end()) return it->second;
  }
  auto listing = std::make_shared<Listing>();
  if (!ReadListing(folder, listing.get())) return nullptr;
  if (!key.empty()) {
    std::lock_guard<std::mutex> lock(listing_mutex);
    listing_cache[key] = listing;
  }
  return listing;
}

void ForgetListing(const std::string& native_file) {
  size_t slash = native_file.rfind('/');
  // Gives "." for "a.dat", "/" for "/a.dat" and "./save" for "./save/a.dat", the same spelling
  // that Resolve builds, so the key matches the stored one.
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native_file.substr(0, slash));
  std::string key = ListingKey(folder);
  std::lock_guard<std::mutex> lock(listing_mutex);
  listing_cache.erase(key);
}

// Finds the component in the folder: the exact name first, then the first name in sorted
// order that is equal without regard to case. Empty when there is none of the wanted kind.
std::string MatchComponent(const std::string& folder, const std::string& sjis, Want want, bool cacheable) {
  // ReadListing leaves ".." out, so the disk is asked for it directly.
  if (sjis == "..") return HasKind(JoinNative(folder, sjis), want) ? sjis : std::string();
  std::string exact = NativeName(sjis);
  // A cached listing answers for the exact name too; otherwise the disk is asked first.
  if (!cacheable && HasKind(JoinNative(folder, exact), want)) return exact;
  auto listing = GetListing(folder, cacheable);
  if (!listing) return {};
  auto wanted = [want](const ListedName& item) { return want == Want::kFile ? item.isFile : item.isFolder; };
  // The exact pass must finish first. With SAVE.DAT and save.dat on disk, asking for save.dat
  // finds that file, while Save.dat falls through to the second pass and gets SAVE.DAT, which
  // sorts earlier.
  for (const ListedName& item : *listing) {
    if (item.native == exact && wanted(item)) return item.native;
  }
  std::string key = FoldFileNameCase(sjis);
  for (const ListedName& item : *listing) {
    if (item.key == key && wanted(item)) return item.native;
  }
  return {};
}

enum class Target { kExistingFile, kExistingFolder, kNewOrExistingFile };

// Every component exactly as written.
std::string DirectPath(const SplitPath& split) {
  std::string direct = split.absolute ? "/" : ".";
  for (const std::string& c : split.components) direct = JoinNative(direct, NativeName(c));
  return direct;
}

// direct_tried: the caller has found the exact path missing already.
bool Resolve(const FilePath& path, Target target, std::string* native, bool direct_tried = false) {
  SplitPath split;
  if (!SplitFilePath(path, &split)) return false;
  std::string folder = split.absolute ? "/" : ".";

  // Tried whole before any component is matched, which saves reading folders when the spelling is
  // already right.
  std::string direct = DirectPath(split);
  if (target == Target::kExistingFile && !direct_tried && HasKind(direct, Want::kFile)) {
    *native = direct;
    return true;
  }
  if (target == Target::kExistingFolder && HasKind(direct, Want::kFolder)) {
    *native = direct;
    return true;
  }

  // Each step goes on from the name as found on disk, not as written, so one wrongly cased folder
  // does not spoil the rest.
  for (size_t i = 0; i + 1 < split.components.size(); ++i) {
    std::string name = MatchComponent(folder, split.components[i], Want::kFolder, path.cacheable);
    if (name.empty()) return false;
    folder = JoinNative(folder, name);
  }
  const std::string& last = split.components.back();
  Want want = target == Target::kExistingFolder ? Want::kFolder : Want::kFile;
  std::string name = MatchComponent(folder, last, want, path.cacheable);
  if (name.empty()) {
    // No file matches in any case, so the name is taken as written. A last ".." names a folder and
    // cannot become a file.
    if (target != Target::kNewOrExistingFile || last == "..") return false;
    // A new file: the folder must exist, since folders are never created.
    if (!HasKind(folder, Want::kFolder)) return false;
    name = NativeName(last);
  }
  *native = JoinNative(folder, name);
  return true;
}

FileHandle WrapFd(int fd, const struct stat& st) {
  auto* f = new NativeFile;
  f->fd = fd;
  f->opened = st;
  return f;
}

// Opens a regular file for reading, or -1. Non-blocking, so a FIFO put in the file's
// place cannot hang the open; then only a regular file is accepted.
int OpenRegular(const std::string& native, struct stat* st) {
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // Checked on the open descriptor, so the answer is about the file that was opened even if the
  // name changes meanwhile.
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A rename is recorded in the folder, so the folder itself must be flushed for the new name to
// survive a crash. Errors are ignored.
void FlushFolderOf(const std::string& native_file) {
  size_t slash = native_file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native_file.substr(0, slash));
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// Folds ASCII letters only; full-width letters are double-byte and keep their case.
std::string FoldFileNameCase(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0, n; (n = SjisCharLength(out, i)) != 0; i += n) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    // The trail byte of a double-byte character stays as it is.
    if (n == 1 && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool ResolvePath(const FilePath& path, std::string* native) {
  std::string result;
  // Tried from the most to the least specific. The last one accepts a missing name in an existing
  // folder, so true does not mean that anything exists there.
  if (!Resolve(path, Target::kExistingFile, &result) && !Resolve(path, Target::kExistingFolder, &result) &&
      !Resolve(path, Target::kNewOrExistingFile, &result)) {
    return false;
  }
  if (native != nullptr) *native = result;
  return true;
}

FileHandle OpenFileForReading(const FilePath& path) {
  SplitPath split;
  if (!SplitFilePath(path, &split)) return nullptr;
  struct stat st;
  // Most opens name the file exactly as it is on disk: one open, no resolving.
  int fd = OpenRegular(DirectPath(split), &st);
  if (fd < 0) {
    std::string native;
    // Passing true skips a second look at the direct path, which has just failed to open.
    if (!Resolve(path, Target::kExistingFile, &native, true)) return nullptr;
    fd = OpenRegular(native, &st);
    if (fd < 0) return nullptr;
  }
  // Only a read-ahead hint, so its result does not matter.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return WrapFd(fd, st);
}

FileHandle CreateFileForWriting(const FilePath& path, bool append) {
  std::string native;
  if (!Resolve(path, Target::kNewOrExistingFile, &native)) return nullptr;
  // Comes after resolving, so a path that does not resolve is not counted as a create call.
  if (InjectFault(kFaultCreate)) return nullptr;
  // Non-blocking for the open alone, so a FIFO under this name cannot hang it; the flag is cleared
  // again once the file proves regular.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  int fd = open(native.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  // A kept listing would not show a file that has just been created.
  if (path.cacheable) ForgetListing(native);
  return WrapFd(fd, st);
}

// Asks the system each time, so it includes bytes written since the file was opened;
// GetFileIdentity does not.
int64_t GetFileSize64(FileHandle file) {
  if (file == nullptr) return -1;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Does not use or move the descriptor's own offset. A count below n means the end of the file was
// reached, and -1 means an error.
int64_t ReadFileAt(FileHandle file, int64_t position, void* buffer, size_t n) {
  if (file == nullptr || position < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(file->fd, out + done, n - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

bool WriteFileAll(FileHandle file, const void* buffer, size_t n) {
  if (file == nullptr) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Counted once per call of this method, however many writes the loop below needs.
  if (InjectFault(kFaultWrite)) {
    // Fail half-way, as a full disk would: part of the bytes reach the file.
    if (n > 1) {
      ssize_t ignored = write(file->fd, in, n / 2);
      (void)ignored;
    }
    return false;
  }
  size_t done = 0;
  // A single write may take only part of the bytes, so the loop sends the rest. With n = 0 nothing
  // is written and the result is true.
  while (done < n) {
    ssize_t r = write(file->fd, in + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool FlushFileToDisk(FileHandle file) {
  if (file == nullptr) return false;
  if (InjectFault(kFaultFsync)) return false;
  return fsync(file->fd) == 0;
}

int FileDescriptorOf(FileHandle file) { return file != nullptr ? file->fd : -1; }

// Null counts as closed. The handle is freed even when close reports an error, so it must not be
// used again whatever the result.
bool CloseFile(FileHandle file) {
  if (file == nullptr) return true;
  bool ok = close(file->fd) == 0;
  delete file;
  return ok;
}

bool GetFileIdentity(FileHandle file, FileIdentity* identity) {
  if (file == nullptr || identity == nullptr) return false;
  // The state recorded at opening. For a file opened for writing, size and time are those from
  // before the first write.
  const struct stat& st = file->opened;
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  identity->size = static_cast<int64_t>(st.st_size);
  identity->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool MoveFileReplacing(const FilePath& from, const FilePath& to) {
  std::string from_native, to_native;
  if (!Resolve(from, Target::kExistingFile, &from_native)) return false;
  if (!Resolve(to, Target::kNewOrExistingFile, &to_native)) return false;
  if (InjectFault(kFaultRename)) return false;
  // Replaces an existing target in one step, so readers find either the old file or the new one.
  // It fails between different file systems.
  if (rename(from_native.c_str(), to_native.c_str()) != 0) return false;
  // The old name leaves one folder and the new name enters another, so both listings are dropped.
  if (from.cacheable) ForgetListing(from_native);
  if (to.cacheable) ForgetListing(to_native);
  // Done after the rename has succeeded and without a result: true means that the file was moved,
  // not that the folder reached the disk.
  FlushFolderOf(to_native);
  return true;
}

bool DeleteFile(const FilePath& path) {
  std::string native;
  if (!Resolve(path, Target::kExistingFile, &native)) return false;
  if (unlink(native.c_str()) != 0) return false;
  if (path.cacheable) ForgetListing(native);
  return true;
}

bool FileExists(const FilePath& path) {
  std::string native;
  return Resolve(path, Target::kExistingFile, &native);
}

bool ScanFolder(const FilePath& folder, std::vector<FolderEntry>* entries) {
  std::string native;
  // Entries are added to what the vector already holds, in the byte order of their native names.
  if (entries == nullptr || !Resolve(folder, Target::kExistingFolder, &native)) return false;
  // A fresh listing: a scan is how the caller learns what is there now.
  Listing listing;
  if (!ReadListing(native, &listing)) return false;
  for (const ListedName& item : listing) {
    if (item.isFolder && item.isLink) continue;  // never follow a linked folder
    FolderEntry e;
    e.name = SjisName(item.native);
    e.isFolder = item.isFolder;
    entries->push_back(std::move(e));
  }
  return true;
}

void ForgetFolderListings() {
  std::lock_guard<std::mutex> lock(listing_mutex);
  // Lookups already under way keep their own listing; later ones read the disk again.
  listing_cache.clear();
}

void ResetFileFaults() {
  std::lock_guard<std::mutex> lock(fault_mutex);
  // Reads the hook again and restarts the counts, so a changed plan applies from the next call.
  ReadFaultPlanLocked();
}

}  // namespace kirto::platform
