/*
 * Turns Ogg Vorbis files into 16-bit PCM with vorbisfile. CBinaryFile keeps a read position in a
 * data file and serves the library's callbacks, and COggFile runs one decoder on it. COggReader
 * joins intro, repeated loop and outro into one stream, while COggListReader plays several files
 * in order. Both zero the caller's buffer first and return the bytes decoded, so a count below the
 * request means the sound has ended and the rest is silence.
 */
#include "sound/ogg_reader.h"

#include <cstring>
#include <limits>

namespace kirto {

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* file = static_cast<CBinaryFile*>(source);
  size_t want = size * count;
  // Detects a product that overflowed. The result is in bytes, which equals fread's item count
  // while size is 1, as vorbisfile passes it.
  if (size != 0 && want / size != count) return 0;
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // vorbisfile asks for small chunks, but a caller may ask for more than int32 can say.
  while (total < want) {
    size_t step = want - total;
    if (step > (1u << 30)) step = 1u << 30;
    int32_t got = file->Read(out + total, static_cast<int32_t>(step));
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  return static_cast<CBinaryFile*>(source)->Seek(offset, whence);
}

// vorbisfile calls this from ov_clear; the file stays open until COggFile closes it.
int CloseCallback(void* source) {
  static_cast<CBinaryFile*>(source)->Seek(0, 0);
  return 0;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<CBinaryFile*>(source)->Tell()); }

const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

int32_t ClampToInt32(double v) {
  // Written as a negated test so that NaN also gives 0; the upper bound is tested before the cast,
  // which is undefined beyond the range.
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                   : static_cast<int32_t>(sum);
}

bool IsEmpty(const char* path) { return path == nullptr || path[0] == '\0'; }

}  // namespace

// ---- CBinaryFile ----------------------------------------------------------------------------

CBinaryFile::~CBinaryFile() { Close(); }

bool CBinaryFile::Open(const char* path, const char* pack_name) {
  Close();
  record_ = OpenDataFile(path, pack_name);
  if (record_ == nullptr) return false;
  size_ = GetDataFileSize(record_);
  if (size_ < 0) size_ = 0;
  position_ = 0;
  SeekDataFile(record_, 0);
  return true;
}

void CBinaryFile::Close() {
  CloseDataFile(record_);
  record_ = nullptr;
  position_ = 0;
  size_ = 0;
}

int32_t CBinaryFile::Read(void* buffer, int32_t n) {
  if (record_ == nullptr || n <= 0 || buffer == nullptr) return 0;
  int32_t want = n < size_ - position_ ? n : size_ - position_;
  if (want <= 0) return 0;
  // Seeks each time, so position_ alone decides where the read starts.
  SeekDataFile(record_, position_);
  ReadDataFileBytes(record_, buffer, want);
  int32_t got = record_->bytesRead;
  if (got < 0 || got > want) return 0;
  position_ += got;
  return got;
}

// A target before the start becomes 0, one past the end fails and leaves the position alone, and
// the end itself is allowed: in 100 bytes, -120 from the end moves to 0, and 1 from the end
// returns -1.
int CBinaryFile::Seek(int64_t offset, int whence) {
  if (record_ == nullptr) return -1;
  int64_t base = whence == 0 ? 0 : whence == 1 ? position_ : whence == 2 ? size_ : -1;
  if (base < 0) return -1;
  // Offsets come from the decoder reading a file that may be damaged: keep the sum exact.
  if (offset > std::numeric_limits<int64_t>::max() / 2 || offset < std::numeric_limits<int64_t>::min() / 2) {
    return -1;
  }
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > size_) return -1;
  position_ = static_cast<int32_t>(target);
  SeekDataFile(record_, position_);
  return 0;
}

int64_t CBinaryFile::Tell() const { return record_ != nullptr ? position_ : -1; }

// ---- COggFile -------------------------------------------------------------------------------

COggFile::~COggFile() { Close(); }

bool COggFile::Open(const char* path, const char* pack_name) {
  Close();
  if (!source_.Open(path, pack_name)) return false;
  // The cheap test first, so a file that is no Ogg Vorbis stream costs only its headers.
  OggVorbis_File probe{};
  if (ov_test_callbacks(&source_, &probe, nullptr, 0, kCallbacks) != 0) {
    source_.Close();
    return false;
  }
  ov_clear(&probe);
  // The probe has consumed the headers, and the full open must read them again from the first
  // byte.
  source_.Seek(0, 0);
  // vorbisfile clears its own state when an open fails, so ov_clear is called only on the failure
  // after it succeeded.
  if (ov_open_callbacks(&source_, &vorbis_, nullptr, 0, kCallbacks) != 0) {
    vorbis_ = OggVorbis_File{};
    source_.Close();
    return false;
  }
  vorbis_info* info = ov_info(&vorbis_, -1);
  if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
    ov_clear(&vorbis_);
    vorbis_ = OggVorbis_File{};
    source_.Close();
    return false;
  }
  channels_ = info->channels;
  rate_ = static_cast<int>(info->rate);
  double total = ov_time_total(&vorbis_, -1);
  // An unknown length comes back as a negative code and is kept as 0; reading does not depend on
  // it.
  length_seconds_ = total > 0.0 ? total : 0.0;
  open_ = true;
  end_ = false;
  return true;
}

void COggFile::Close() {
  // Goes before the source is closed, because ov_clear calls back into it.
  if (open_) ov_clear(&vorbis_);
  vorbis_ = OggVorbis_File{};
  source_.Close();
  length_seconds_ = 0.0;
  open_ = false;
  end_ = false;
  channels_ = 0;
  rate_ = 0;
}

int32_t COggFile::Read(void* buffer, int32_t n) {
  if (!open_ || buffer == nullptr || n <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int32_t delivered = 0;
  // Counted per call: the 1024th hole ends the file, which bounds the loop on damaged data.
  int holes = 0;
  // ov_read may return less than asked, so it is repeated until the buffer is full. Request whole
  // frames: ov_read refuses room for less than one, and that error ends the file.
  while (delivered < n) {
    int section = 0;
    long got = ov_read(&vorbis_, out + delivered, n - delivered, 0, 2, 1, &section);
    if (got == 0) {
      end_ = true;
      break;
    }
    if (got < 0) {
      // A hole (lost pages) is stepped over; any other error ends this file. Neither is
      // sound, so neither counts as bytes.
      if (got == OV_HOLE && ++holes < 1024) continue;
      end_ = true;
      break;
    }
    if (got > n - delivered) got = n - delivered;
    delivered += static_cast<int32_t>(got);
  }
  return delivered;
}

void COggFile::Rewind() {
  if (!open_) return;
  if (ov_pcm_seek(&vorbis_, 0) == 0) {
    end_ = false;
  } else {
    // Closing makes IsOpen false, which is how COggReader::Read learns that the loop cannot
    // repeat.
    Close();
  }
}

int32_t COggFile::EstimatedBytes() const {
  if (!open_) return 0;
  // Two bytes a sample with a fifth on top, then rounded up to a multiple of 4: one second of
  // stereo at 44100 gives 211680.
  double bytes = length_seconds_ * rate_ * channels_ * 2 * 1.2;
  int32_t estimate = ClampToInt32(bytes);
  estimate = SaturatingAdd(estimate, 3);
  return estimate & ~3;
}

int32_t COggFile::DurationMs() const {
  if (!open_) return 0;
  // Rounds up: 1.2345 s becomes 1235 ms.
  return ClampToInt32(length_seconds_ * 1000.0 + 0.999);
}

// ---- COggReader -----------------------------------------------------------------------------

bool COggReader::Open(const char* intro_path, const char* loop_path, const char* outro_path,
                      const char* pack_name) {
  Close();
  // The loop part is required; intro and outro may be left empty, but one that is named and does
  // not open fails the whole reader.
  bool ok = !IsEmpty(loop_path);
  if (ok && !IsEmpty(intro_path)) ok = intro_.Open(intro_path, pack_name);
  if (ok) ok = loop_.Open(loop_path, pack_name);
  if (ok && !IsEmpty(outro_path)) ok = outro_.Open(outro_path, pack_name);
  if (!ok) Close();
  opened_ = ok;
  return ok;
}

void COggReader::Close() {
  intro_.Close();
  loop_.Close();
  outro_.Close();
  opened_ = false;
}

int32_t COggReader::Read(void* buffer, int32_t n) {
  if (buffer == nullptr || n <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(n));
  if (!opened_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;

  while (intro_.IsOpen() && !intro_.AtEnd() && delivered < n) {
    delivered += intro_.Read(out + delivered, n - delivered);
  }
  if (delivered == n) return n;

  if (loop_.IsOpen() && (!loop_.AtEnd() || loop_count != 0)) {
    // A loop part that yields nothing in a whole pass would be rewound for ever: one empty
    // pass ends the loop step.
    bool rewound_empty = false;
    while (true) {
      if (loop_.AtEnd()) {
        if (loop_count == 0 || rewound_empty) break;
        loop_.Rewind();
        // A count of 2 gives three passes in all and then the outro; a negative count is never
        // lowered, so the loop repeats without end.
        if (loop_count > 0) --loop_count;
        if (!loop_.IsOpen()) break;
        rewound_empty = true;
      }
      int32_t got = loop_.Read(out + delivered, n - delivered);
      if (got > 0) rewound_empty = false;
      delivered += got;
      if (delivered == n) return n;
    }
  }

  while (outro_.IsOpen() && !outro_.AtEnd() && delivered < n) {
    delivered += outro_.Read(out + delivered, n - delivered);
  }
  return delivered;
}

// The loop part counts once here and in DurationMs; PieceDurationMs adds the repeats.
int32_t COggReader::EstimatedBytes() const {
  return SaturatingAdd(SaturatingAdd(intro_.EstimatedBytes(), loop_.EstimatedBytes()), outro_.EstimatedBytes());
}

int32_t COggReader::DurationMs() const {
  return SaturatingAdd(SaturatingAdd(intro_.DurationMs(), loop_.DurationMs()), outro_.DurationMs());
}

// With parts of 1000, 5000 and 2000 ms and 2 loops: 1000 + 2000 + 5000 * 3 = 18000.
int32_t COggReader::PieceDurationMs(int32_t loops) const {
  if (loops < 0) return 0;
  int64_t total = static_cast<int64_t>(intro_.DurationMs()) + outro_.DurationMs() +
                  static_cast<int64_t>(loop_.DurationMs()) * (static_cast<int64_t>(loops) + 1);
  return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(total);
}

// ---- COggListReader -------------------------------------------------------------------------

COggListReader::~COggListReader() { Close(); }

bool COggListReader::Open(const char* const* paths, int count, const char* pack_name) {
  Close();
  if (paths == nullptr || count <= 0) return false;
  if (count > kMaxFiles) count = kMaxFiles;
  // The files are all opened up front, so a bad path shows here and not in the middle of playing;
  // one failure closes them all.
  for (int i = 0; i < count; ++i) {
    if (IsEmpty(paths[i])) {
      Close();
      return false;
    }
    files_[i] = new COggFile;
    count_ = i + 1;
    if (!files_[i]->Open(paths[i], pack_name)) {
      Close();
      return false;
    }
  }
  current_ = 0;
  opened_ = true;
  return true;
}

void COggListReader::Close() {
  // Walks the whole array, not just count_ entries, and nulls each pointer, so it also ends a
  // half-finished Open and may be repeated.
  for (COggFile*& f : files_) {
    delete f;
    f = nullptr;
  }
  count_ = 0;
  current_ = 0;
  opened_ = false;
}

int32_t COggListReader::Read(void* buffer, int32_t n) {
  if (buffer == nullptr || n <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(n));
  if (!opened_ || current_ >= count_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  while (delivered < n) {
    COggFile* f = files_[current_];
    if (f == nullptr || !f->IsOpen() || f->AtEnd()) {
      // Moving on within the same call lets one buffer hold the end of one file and the start of
      // the next.
      if (++current_ >= count_) break;
      continue;
    }
    delivered += f->Read(out + delivered, n - delivered);
  }
  return delivered;
}

int32_t COggListReader::EstimatedBytes() const {
  int32_t sum = 0;
  for (int i = 0; i < count_; ++i) sum = SaturatingAdd(sum, files_[i]->EstimatedBytes());
  return sum;
}

int32_t COggListReader::DurationMs() const {
  int32_t sum = 0;
  for (int i = 0; i < count_; ++i) sum = SaturatingAdd(sum, files_[i]->DurationMs());
  return sum;
}

}  // namespace kirto
