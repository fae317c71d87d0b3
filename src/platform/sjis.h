// The one Shift-JIS step test and the walker every string walk of the player uses, the
// platform layer's path resolver included (hence its place at the bottom of the house).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kirto {

// code16 is the next two bytes of a string read little-endian (first byte low). True when
// they are one character: the first byte is 0x81-0x9F or 0xE0-0xFF, or the second byte
// is 0xFF (a special-glyph pair, which text can name though Shift-JIS never makes one).
constexpr bool IsSjisLeadByte(uint16_t code16) {
  uint8_t first = static_cast<uint8_t>(code16 & 0xFF);
  return (first >= 0x81 && first <= 0x9F) || first >= 0xE0 || code16 >= 0xFF00;
}
// The test needs both bytes; a one-byte call would silently miss the special-glyph pairs.
bool IsSjisLeadByte(uint8_t) = delete;
bool IsSjisLeadByte(char) = delete;

// The two bytes at p as the test reads them; p[0] must not be the terminator.
constexpr uint16_t SjisPair(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

// Bytes of the character at p in a zero-terminated string: 1 or 2, or 0 where the string
// ends. A lead byte followed by the terminator ends the string, so no walk ever steps
// over the terminator.
constexpr size_t SjisCharLength(const char* p) {
  if (p[0] == '\0') return 0;
  if (!IsSjisLeadByte(SjisPair(p))) return 1;
  return p[1] == '\0' ? 0 : 2;
}

// The same over a view, whose end counts as the terminator (as does a zero byte in it).
constexpr size_t SjisCharLength(std::string_view s, size_t i) {
  if (i >= s.size() || s[i] == '\0') return 0;
  uint8_t second = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
  uint16_t pair = static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | second << 8);
  if (!IsSjisLeadByte(pair)) return 1;
  return second == 0 ? 0 : 2;
}

}  // namespace kirto
