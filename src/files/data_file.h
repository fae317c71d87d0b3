// The one way the player opens its data files, wherever their bytes live (a loose file at
// its own path, an entry inside a pack, a loose file found by name in a data folder), and
// the writers of the player's own files in the save folder.
//
// Paths are Shift-JIS, built from ExeFolder or SaveFolder, with '\' (or '/') between
// folders. A path whose part after ExeFolder or SaveFolder climbs out of that folder (".."),
// or is absolute, a drive or a network name, is never opened: such names come from data
// files and must stay inside the game.
#pragma once

#include <cstdint>

#include "common/game_folder.h"
#include "platform/fs.h"

namespace kirto {

// One open data file. Allocated zero-filled by the open operations, freed by CloseDataFile;
// it belongs to the thread that opened it.
struct OpenFileRecord {
  int32_t inPack = 0;                        // 1 for an entry inside a pack file
  platform::FileHandle file = nullptr;       // the pack's handle for an entry
  int64_t baseOffset = 0;                    // file position of the entry's first byte
  int32_t size = 0;                          // the entry's length (the whole file when loose)
  int32_t bytesRequested = 0;                // asked for by the last read
  int32_t bytesRead = 0;                     // delivered by the last read
  int64_t position = 0;                      // read position, relative to baseOffset
};

// The open every loader uses. The first step that yields a file ends the search:
//  1. when the archive index lists a pack for the bare name: the file at `path`, else that
//     pack's entry, and nothing else;
//  2. else, with a pack name (a bare name such as "archive.dat"): the file at `path`, else
//     the entry of ExeFolder + pack name; with no pack name (null) the file at `path`;
//  3. else a file of that bare name anywhere under "graph", "se", "voice", "bgm".
// Names are matched without regard to case. Null when nothing is found.
OpenFileRecord* OpenDataFile(const char* path, const char* pack_name);
// The file at `path`; when it cannot be opened, the entry of its bare name in the pack at
// `pack_path` (null: no pack). Null when neither gives a non-empty file.
OpenFileRecord* OpenDataFileInPack(const char* path, const char* pack_path);
// On a record whose handle is an open pack: finds the entry of the bare name of `path`
// (the first equal name in table order), sets the base offset and the read position to
// the entry's start and returns its size; 0 when it is missing, empty, or the pack or the
// entry is damaged (runs past the end of the file, or is 2 GiB or larger).
int32_t FindPackEntry(OpenFileRecord* record, const char* path);

// Reads the whole entry (its size) from the current position: 1, or 0 for a null record
// or a short or failed read. Reads never run past the end of the entry.
int ReadDataFile(OpenFileRecord* record, void* buffer);
// Reads n bytes from the current position: 1, or 0 as above; bytesRead tells how many
// arrived.
int ReadDataFileBytes(OpenFileRecord* record, void* buffer, int32_t n);
// Sets the read position to `offset` bytes from the entry's start and returns the new
// absolute file position; 0 for a null record, -1 (position unchanged) for a negative
// offset.
int64_t SeekDataFile(OpenFileRecord* record, int32_t offset);
// The entry's size; 0 for a null record.
int32_t GetDataFileSize(const OpenFileRecord* record);
// 1 when the last read delivered all it asked for, else 0 (reads are synchronous: this
// never waits).
int WaitDataFileRead(OpenFileRecord* record);
// Closes the handle and frees the record (null is allowed).
void CloseDataFile(OpenFileRecord* record);

// The player's own files. None of them creates folders; each returns 1 once every byte is
// on disk, else 0. WriteWholeFile, WriteFileTwoParts and SafeWriteFile replace the file
// whole (a temporary file beside it, flushed, then renamed over it), so a write that fails
// leaves the previous file as it was.
int WriteWholeFile(const char* path, const void* buffer, int32_t n);
// Writes at the end of the file, creating it when it does not exist.
int AppendToFile(const char* path, const void* buffer, int32_t n);
int WriteFileTwoParts(const char* path, const void* first, int32_t first_length, const void* second,
                      int32_t second_length);
int SafeWriteFile(const char* path, const void* buffer, int32_t n);
// Opens the file at `path` for reading, or else `path` + ".BAK" (left by an older run);
// a loose record, or null when neither opens.
OpenFileRecord* OpenFileOrBackup(const char* path);

// The lock around the loose-file index lookup and the open after it.
void InitFileLock();
void DeleteFileLock();
// The archive index, the loose-file index and the kept pack tables released, as the
// window's destruction does; the next start-up builds them again.
void FreeDataFileIndexes();

// How far a player path is trusted: the part after ExeFolder or SaveFolder (the longer
// that prefixes it) comes from data; a path with neither prefix is data as a whole.
// Listings of folders outside the save folder may be cached.
platform::FilePath MakeFilePath(const char* path);

// The part of `path` after its last '\' or '/', stepping over double-byte characters (a
// trail byte may be 0x5C); the whole path when it has none.
const char* BareFileName(const char* path);

}  // namespace kirto
