// Little-endian fields in byte buffers. LoadLe32 and StoreLe32 are for buffers whose
// bounds the caller has checked (the code words of a loaded scenario); every reader of
// outside data goes through ByteReader, which knows what is left and never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kirto {

inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads fields front to back. A read past the end yields 0 (or leaves the bytes zeroed),
// moves nowhere and clears ok(), so a caller may read a whole record and check once.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  size_t size() const { return size_; }
  // The unread bytes; valid while the buffer lives.
  const uint8_t* current() const { return data_ + pos_; }

  bool Has(size_t n) const { return ok_ && n <= size_ - pos_; }

  uint8_t U8() {
    if (!Take(1)) return 0;
    return data_[pos_ - 1];
  }
  uint16_t U16() {
    if (!Take(2)) return 0;
    return LoadLe16(data_ + pos_ - 2);
  }
  uint32_t U32() {
    if (!Take(4)) return 0;
    return LoadLe32(data_ + pos_ - 4);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // Copies n bytes out; on a short buffer the target is zeroed instead.
  bool Bytes(void* out, size_t n) {
    if (!Take(n)) {
      if (n != 0) std::memset(out, 0, n);
      return false;
    }
    if (n != 0) std::memcpy(out, data_ + pos_ - n, n);
    return true;
  }
  bool Skip(size_t n) { return Take(n); }
  // Moves to an absolute offset; one past the end is allowed, beyond is a failure.
  bool Seek(size_t offset) {
    if (!ok_ || offset > size_) return Fail();
    pos_ = offset;
    return true;
  }

 private:
  bool Take(size_t n) {
    if (!Has(n)) return Fail();
    pos_ += n;
    return true;
  }
  bool Fail() {
    ok_ = false;
    return false;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Writes fields front to back into a fixed buffer; a write past its end writes nothing
// and clears ok().
class ByteWriter {
 public:
  ByteWriter(uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}
  explicit ByteWriter(std::span<uint8_t> bytes) : ByteWriter(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }

  void U8(uint8_t v) {
    if (Take(1)) data_[pos_ - 1] = v;
  }
  void U16(uint16_t v) {
    if (!Take(2)) return;
    data_[pos_ - 2] = static_cast<uint8_t>(v);
    data_[pos_ - 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(uint32_t v) {
    if (Take(4)) StoreLe32(data_ + pos_ - 4, v);
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const void* in, size_t n) {
    if (Take(n) && n != 0) std::memcpy(data_ + pos_ - n, in, n);
  }
  // Writes n zero bytes (reserved fields).
  void Zeros(size_t n) {
    if (Take(n) && n != 0) std::memset(data_ + pos_ - n, 0, n);
  }
  bool Seek(size_t offset) {
    if (!ok_ || offset > size_) return ok_ = false;
    pos_ = offset;
    return true;
  }

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    pos_ += n;
    return true;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// One function per record both reads and writes it: the record's function takes a
// ByteSync and calls Field for each field in file order, so the layout is written once.
// Reading fills the fields from the bytes; writing stores them.
class ByteSync {
 public:
  static ByteSync Reading(const uint8_t* data, size_t size) { return ByteSync(ByteReader(data, size)); }
  static ByteSync Writing(uint8_t* data, size_t size) { return ByteSync(ByteWriter(data, size)); }

  bool reading() const { return reading_; }
  bool ok() const { return reading_ ? reader_.ok() : writer_.ok(); }
  size_t position() const { return reading_ ? reader_.position() : writer_.position(); }

  void Field(uint32_t& v) {
    if (reading_)
      v = reader_.U32();
    else
      writer_.U32(v);
  }
  void Field(int32_t& v) {
    if (reading_)
      v = reader_.I32();
    else
      writer_.I32(v);
  }
  void Field(uint16_t& v) {
    if (reading_)
      v = reader_.U16();
    else
      writer_.U16(v);
  }
  void Field(int16_t& v) {
    if (reading_)
      v = reader_.I16();
    else
      writer_.I16(v);
  }
  void Field(uint8_t& v) {
    if (reading_)
      v = reader_.U8();
    else
      writer_.U8(v);
  }
  template <size_t N>
  void Field(char (&text)[N]) {
    Bytes(text, N);
  }
  void Bytes(void* p, size_t n) {
    if (reading_)
      reader_.Bytes(p, n);
    else
      writer_.Bytes(p, n);
  }
  // A field the record reserves: skipped when reading, written as zeros.
  void Reserved(size_t n) {
    if (reading_)
      reader_.Skip(n);
    else
      writer_.Zeros(n);
  }
  // Moves to an absolute offset of the record (the gaps between its blocks).
  void Seek(size_t offset) {
    if (reading_)
      reader_.Seek(offset);
    else
      writer_.Seek(offset);
  }

 private:
  explicit ByteSync(ByteReader r) : reading_(true), reader_(r), writer_(nullptr, 0) {}
  explicit ByteSync(ByteWriter w) : reading_(false), writer_(w) {}

  bool reading_;
  ByteReader reader_;
  ByteWriter writer_;
};

}  // namespace kirto
