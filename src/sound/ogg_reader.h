// Ogg Vorbis sources: a data file (loose or a pack entry) as vorbisfile's byte source, one
// open Ogg file, a piece of intro, repeated loop part and outro played as one PCM stream,
// and a list of files played one after another. Sound thread only.
//
// PCM comes out as 16-bit signed little-endian samples, channels interleaved, at the
// file's own rate.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "files/data_file.h"

namespace kirto {

// A data file opened through OpenDataFile, read with its own bounded position.
class CBinaryFile {
 public:
  CBinaryFile() = default;
  virtual ~CBinaryFile();
  CBinaryFile(const CBinaryFile&) = delete;
  CBinaryFile& operator=(const CBinaryFile&) = delete;

  // Closes a previous file; false when the new one does not open.
  bool Open(const char* path, const char* pack_name);
  void Close();
  // Up to n bytes from the position; the count delivered (0 at the end, when closed or on
  // a failed read).
  int32_t Read(void* buffer, int32_t n);
  // whence 0 from the start, 1 from the position, 2 from the end. A position below 0
  // becomes 0; one beyond the size fails. 0, or -1 on failure or when closed.
  int Seek(int64_t offset, int whence);
  // The position, -1 when closed.
  int64_t Tell() const;
  bool IsOpen() const { return record_ != nullptr; }
  int32_t Size() const { return size_; }

 private:
  OpenFileRecord* record_ = nullptr;
  int32_t position_ = 0;
  int32_t size_ = 0;
};

// One open Ogg Vorbis file.
class COggFile {
 public:
  COggFile() = default;
  virtual ~COggFile();
  COggFile(const COggFile&) = delete;
  COggFile& operator=(const COggFile&) = delete;

  // Closes first; false (with nothing left open) when the file is missing, unreadable or
  // not an Ogg Vorbis stream.
  bool Open(const char* path, const char* pack_name);
  void Close();
  // Decodes until n bytes are delivered or the stream ends (which sets the end flag). A
  // hole in the stream is stepped over; a decoding error ends the file. The bytes
  // delivered, 0 when not open.
  int32_t Read(void* buffer, int32_t n);
  // Back to the first sample; a failed seek closes the file.
  void Rewind();
  int32_t EstimatedBytes() const;
  int32_t DurationMs() const;
  int Channels() const { return open_ ? channels_ : 0; }
  int Rate() const { return open_ ? rate_ : 0; }
  bool IsOpen() const { return open_; }
  bool AtEnd() const { return end_; }

 private:
  bool open_ = false;
  bool end_ = false;
  OggVorbis_File vorbis_{};
  CBinaryFile source_;
  double length_seconds_ = 0.0;
  int channels_ = 0;
  int rate_ = 0;
};

// A piece of up to three parts: an optional intro, a loop part that plays `loop count`
// + 1 times (or without end for -1), and an optional outro.
class COggReader {
 public:
  COggReader() = default;
  virtual ~COggReader() = default;

  // Empty or null intro and outro paths leave those parts out; the loop part is
  // required. False (nothing open) when any named part fails.
  bool Open(const char* intro_path, const char* loop_path, const char* outro_path, const char* pack_name);
  void Close();
  // Fills n bytes: PCM of the parts in order, silence after the end. The bytes of PCM
  // really delivered.
  int32_t Read(void* buffer, int32_t n);
  int32_t EstimatedBytes() const;
  // The sum of the three parts once each; the repeats are not counted.
  int32_t DurationMs() const;
  // The length of the piece as it plays with the given loop count: the loop part counts
  // loop_count + 1 times. 0 for an endless piece (-1).
  int32_t PieceDurationMs(int32_t loops) const;
  int Channels() const { return opened_ ? loop_.Channels() : 0; }
  int Rate() const { return opened_ ? loop_.Rate() : 0; }
  bool IsOpen() const { return opened_; }

  int32_t loop_count = 0;

 private:
  bool opened_ = false;
  COggFile intro_;
  COggFile loop_;
  COggFile outro_;
};

// Up to 16 files played one after another.
class COggListReader {
 public:
  static constexpr int kMaxFiles = 16;

  COggListReader() = default;
  virtual ~COggListReader();
  COggListReader(const COggListReader&) = delete;
  COggListReader& operator=(const COggListReader&) = delete;

  // A count above 16 is taken as 16; a count of 0, an empty path or a file that fails
  // leaves nothing open and returns false.
  bool Open(const char* const* paths, int count, const char* pack_name);
  void Close();
  int32_t Read(void* buffer, int32_t n);
  int32_t EstimatedBytes() const;
  int32_t DurationMs() const;
  int Count() const { return count_; }
  // The format of the first file (the list's files are expected to share it).
  int Channels() const { return count_ > 0 ? files_[0]->Channels() : 0; }
  int Rate() const { return count_ > 0 ? files_[0]->Rate() : 0; }
  bool IsOpen() const { return opened_; }

 private:
  bool opened_ = false;
  COggFile* files_[kMaxFiles] = {};
  int current_ = 0;
  int count_ = 0;
};

}  // namespace kirto
