#include "save/system_scrambler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kirto {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + (i >> 8) * 11 + 5);
  return v;
}

std::vector<uint8_t> Scramble(const std::vector<uint8_t>& plain, uint8_t key) {
  std::vector<uint8_t> out(ScrambledSize(plain.size()));
  ScrambleSystemImage(plain.data(), out.data(), plain.size(), key);
  return out;
}

size_t Unscramble(const std::vector<uint8_t>& stored, std::vector<uint8_t>& plain) {
  plain.assign(UnscrambledSize(stored.size()) + 1, 0xEE);
  return UnscrambleSystemImage(stored.data(), plain.data(), stored.size());
}

TEST(SystemScrambler, RoundTripsEveryLengthAndKeyPaddingWithZeros) {
  for (size_t n : {size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
    for (int key : {0, 1, 0xA5, 0xFF}) {
      std::vector<uint8_t> plain = Pattern(n);
      std::vector<uint8_t> stored = Scramble(plain, static_cast<uint8_t>(key));
      ASSERT_EQ(stored.size(), (n + 255) / 256 * 273 + 1);
      std::vector<uint8_t> back;
      size_t length = Unscramble(stored, back);
      ASSERT_EQ(length, (n + 255) / 256 * 256) << n << " " << key;
      for (size_t i = 0; i < length; ++i) ASSERT_EQ(back[i], i < n ? plain[i] : 0) << i;
    }
  }
}

TEST(SystemScrambler, TheKeyChangesEveryStoredByteButNotThePlainData) {
  std::vector<uint8_t> plain(512, 0);
  std::vector<uint8_t> a = Scramble(plain, 3);
  std::vector<uint8_t> b = Scramble(plain, 4);
  EXPECT_NE(a, b);
  std::vector<uint8_t> pa, pb;
  ASSERT_EQ(Unscramble(a, pa), 512u);
  ASSERT_EQ(Unscramble(b, pb), 512u);
  EXPECT_EQ(pa, pb);
  // The stored form of all-zero data is not all zero: nothing of the layout shows through.
  size_t zeros = 0;
  for (uint8_t c : a) zeros += c == 0;
  EXPECT_LT(zeros, a.size() / 16);
}

TEST(SystemScrambler, AnyChangedByteFailsTheWholeFile) {
  std::vector<uint8_t> stored = Scramble(Pattern(600), 0x42);
  std::vector<uint8_t> back;
  for (size_t i = 0; i < stored.size(); ++i) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> damaged = stored;
      damaged[i] ^= flip;
      EXPECT_EQ(Unscramble(damaged, back), 0u) << "byte " << i << " flip " << int(flip);
    }
  }
}

TEST(SystemScrambler, TwoRowsSwappedOrBlocksSwappedFail) {
  std::vector<uint8_t> stored = Scramble(Pattern(512), 9);
  std::vector<uint8_t> back;
  std::vector<uint8_t> rows = stored;
  std::swap_ranges(rows.begin() + 1, rows.begin() + 18, rows.begin() + 18);
  EXPECT_EQ(Unscramble(rows, back), 0u);
  std::vector<uint8_t> blocks = stored;
  std::swap_ranges(blocks.begin() + 1, blocks.begin() + 274, blocks.begin() + 274);
  EXPECT_EQ(Unscramble(blocks, back), 0u);
}

TEST(SystemScrambler, SizesOfTheWrongFormAreRefusedWithoutReading) {
  std::vector<uint8_t> stored = Scramble(Pattern(300), 1);
  std::vector<uint8_t> back(1024);
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{273}, stored.size() - 1, stored.size() + 1}) {
    std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::min(size, stored.size()));
    cut.resize(size, 0);
    EXPECT_EQ(UnscrambleSystemImage(cut.data(), back.data(), cut.size()), 0u) << size;
  }
}

}  // namespace
}  // namespace kirto
