// The scrambled form of the system file: a lead byte carrying the key, then one 273-byte
// block per 256 plain bytes (16 rows of 16 bytes, each row followed by its check byte, the
// block followed by its own). Shared by the player and the decoding tool, so both use
// the same tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kirto {

constexpr size_t kScrambleBlockPlain = 256;
constexpr size_t kScrambleBlockStored = 16 * (16 + 1) + 1;  // 273
// The key is stored offset by this, so a lead byte of 0 does not mean a key of 0.
constexpr uint8_t kScrambleLeadOffset = 0x5B;

namespace scramble_detail {

// The key (0-255) plus a row or column number (0-15) indexes the tables.
constexpr size_t kTableSize = 256 + 16;

// Our own fixed tables: a simple 32-bit generator with distinct seeds. The values only have
// to be the same in the writer and every reader.
constexpr std::array<uint8_t, kTableSize> MakeTable(uint32_t seed) {
  std::array<uint8_t, kTableSize> table{};
  uint32_t x = seed;
  for (size_t i = 0; i < kTableSize; ++i) {
    x = x * 1103515245u + 12345u;
    table[i] = static_cast<uint8_t>(x >> 23);
  }
  return table;
}

}  // namespace scramble_detail

inline constexpr std::array<uint8_t, scramble_detail::kTableSize> kScrambleColumnTable =
    scramble_detail::MakeTable(0x4B495254u);
inline constexpr std::array<uint8_t, scramble_detail::kTableSize> kScrambleRowTable =
    scramble_detail::MakeTable(0x53595344u);

// The stored size for n plain bytes: one lead byte and one block per started 256 bytes.
constexpr size_t ScrambledSize(size_t n) {
  return (n + kScrambleBlockPlain - 1) / kScrambleBlockPlain * kScrambleBlockStored + 1;
}

// Writes ScrambledSize(n) bytes to out; the plain data is padded with zeros to whole blocks.
// key is the starting key byte (the player takes the low byte of the tick count).
void ScrambleSystemImage(const uint8_t* plain, uint8_t* out, size_t n, uint8_t key);
// Unscrambles size stored bytes into out, which holds (size - 1) / 273 x 256 bytes. Returns
// that plain length, or 0 when the size is not one more than a multiple of 273 or any
// check byte does not match (out then holds garbage up to the failing row).
size_t UnscrambleSystemImage(const uint8_t* scrambled, uint8_t* out, size_t size);
// The plain length a stored size unscrambles to, 0 for a size of a wrong form.
constexpr size_t UnscrambledSize(size_t size) {
  if (size == 0 || (size - 1) % kScrambleBlockStored != 0) return 0;
  return (size - 1) / kScrambleBlockStored * kScrambleBlockPlain;
}

}  // namespace kirto
