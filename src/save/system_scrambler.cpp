#include "save/system_scrambler.h"

namespace kirto {

void ScrambleSystemImage(const uint8_t* plain, uint8_t* out, size_t n, uint8_t key) {
  size_t blocks = (n + kScrambleBlockPlain - 1) / kScrambleBlockPlain;
  uint8_t k = key;
  *out++ = static_cast<uint8_t>(k + kScrambleLeadOffset);
  size_t pos = 0;
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t block_sum = 0;
    for (size_t row = 0; row < 16; ++row) {
      uint8_t row_sum = 0;
      for (size_t col = 0; col < 16; ++col, ++pos) {
        uint8_t p = pos < n ? plain[pos] : 0;
        *out++ = static_cast<uint8_t>(p + kScrambleColumnTable[k + col] + kScrambleRowTable[k + row]);
        row_sum = static_cast<uint8_t>(row_sum + p);
      }
      *out++ = static_cast<uint8_t>(row_sum + kScrambleColumnTable[k + row]);
      // Every later byte depends on all the plain bytes before it.
      k = static_cast<uint8_t>(k + row_sum);
      block_sum = static_cast<uint8_t>(block_sum + row_sum);
    }
    *out++ = block_sum;
  }
}

size_t UnscrambleSystemImage(const uint8_t* scrambled, uint8_t* out, size_t size) {
  size_t plain_length = UnscrambledSize(size);
  if (plain_length == 0) return 0;
  const uint8_t* in = scrambled;
  uint8_t k = static_cast<uint8_t>(*in++ - kScrambleLeadOffset);
  size_t blocks = plain_length / kScrambleBlockPlain;
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t block_sum = 0;
    for (size_t row = 0; row < 16; ++row) {
      uint8_t row_sum = 0;
      for (size_t col = 0; col < 16; ++col) {
        uint8_t p = static_cast<uint8_t>(*in++ - kScrambleColumnTable[k + col] - kScrambleRowTable[k + row]);
        *out++ = p;
        row_sum = static_cast<uint8_t>(row_sum + p);
      }
      if (*in++ != static_cast<uint8_t>(row_sum + kScrambleColumnTable[k + row])) return 0;
      k = static_cast<uint8_t>(k + row_sum);
      block_sum = static_cast<uint8_t>(block_sum + row_sum);
    }
    if (*in++ != block_sum) return 0;
  }
  return plain_length;
}

}  // namespace kirto
