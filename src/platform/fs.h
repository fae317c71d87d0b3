// Files: the one resolver from the player's Shift-JIS paths to native paths, and every
// native file operation on top of it (read, create, write, flush, rename, delete, scan).
//
// Resolution: a path splits at '\' and '/' (stepping over double-byte characters, whose
// trail byte may be 0x5C), empty and "." components vanish, each component is converted
// with CP932; the exact name is tried first, then the folder is scanned in sorted order for
// a name equal without regard to case (ASCII letters only). Names on disk that are not
// valid UTF-8 are compared as raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace kirto::platform {

struct NativeFile;
using FileHandle = NativeFile*;

// A Shift-JIS path and how far it is trusted. The first `trustedLength` bytes come from the
// program itself (the game folder, the save folder the install file names) and may be
// absolute or climb. The rest comes from data and must stay below them: a ".." that would
// climb above, a drive letter, a network name or a leading separator makes the path
// unresolvable. Folder listings may be cached for `cacheable` paths (data folders, which
// never change while the player runs), never for the save folder.
struct FilePath {
  const char* path = nullptr;
  size_t trustedLength = 0;
  bool cacheable = false;
};

// The native path the Shift-JIS path names: an existing file or folder when there is one
// (matched as described above), else the converted name in its resolved folder. False when
// the path is refused or one of its folders does not exist.
bool ResolvePath(const FilePath& path, std::string* native);

// Opens an existing regular file for reading (never a folder or a device); null when there
// is none.
FileHandle OpenFileForReading(const FilePath& path);
// Creates the file or truncates it (append false), or opens it at its end, creating it when
// missing (append true). Folders are never created. Null on failure.
FileHandle CreateFileForWriting(const FilePath& path, bool append);
// The file's size in bytes; -1 on failure.
int64_t GetFileSize64(FileHandle file);
// Reads up to n bytes at an absolute position; the count delivered (short only at the end
// of the file), or -1 on a read error.
int64_t ReadFileAt(FileHandle file, int64_t position, void* buffer, size_t n);
// Writes all n bytes at the current position (end of file in append mode); false on error.
bool WriteFileAll(FileHandle file, const void* buffer, size_t n);
// Flushes the file's data to the disk (fsync); false on error.
bool FlushFileToDisk(FileHandle file);
// The descriptor behind an open file (-1 for null), for the movie library, which reads a
// pack entry through a duplicate of its own.
int FileDescriptorOf(FileHandle file);
// Closes the handle; false when the close reports an error (null is allowed: true).
bool CloseFile(FileHandle file);

// What identifies the contents of an open file, so that a table read from it once can be
// reused while the file stays the same.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
// As the file was when it was opened.
bool GetFileIdentity(FileHandle file, FileIdentity* identity);

// Renames `from` over `to` (replacing it), then flushes the folder so the rename itself
// survives a crash; false on failure (both files then stay as they were).
bool MoveFileReplacing(const FilePath& from, const FilePath& to);
// Deletes a file; false when it cannot be deleted (or does not exist).
bool DeleteFile(const FilePath& path);
// True when the path names an existing regular file.
bool FileExists(const FilePath& path);

struct FolderEntry {
  std::string name;  // Shift-JIS (raw bytes when the name on disk has no CP932 form)
  bool isFolder = false;
};
// The regular files and the real sub-folders of a folder ("." and ".." left out, linked
// folders not reported, so a scan never follows a link), sorted by their native names.
// False when the folder cannot be opened.
bool ScanFolder(const FilePath& folder, std::vector<FolderEntry>* entries);

// Forgets every cached folder listing (start-up calls this before it builds its indexes).
void ForgetFolderListings();

// Re-reads the fault-injection hook (KIRTO_TEST_FILE_FAULTS: "create:<n>,write:<n>,
// rename:<n>,fsync:<n>" fails the n-th such call) and restarts its counts.
void ResetFileFaults();

// The name with the ASCII letters upper-cased, double-byte characters stepped over whole:
// the one case folding of every file-name comparison. A byte-wise toupper would change
// trail bytes ("ッ" would become "ィ").
std::string FoldFileNameCase(std::string_view sjis);

}  // namespace kirto::platform
