/*
 * Scrambles plain bytes, then keeps or damages the stored form and checks what unscrambling
 * returns. Data is handled in 256-byte blocks, the last filled up with zeros, and stored as one
 * leading byte followed by 273 bytes a block, so the exact plain length is not recovered. The
 * helpers size the buffers first, because the functions under test take bare pointers. A returned
 * length of 0 means the stored bytes were refused.
 */
#include "save/system_scrambler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kirto {
namespace {

// The i * 37 part repeats after 256 bytes, so the (i >> 8) term shifts each further block: v[0] is
// 5 but v[256] is 16. Without it, full blocks would hold equal data and swapping two would prove
// less.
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

// The spare byte keeps the buffer non-empty even when the computed size is 0. It also makes plain
// one byte longer than a full result, so callers go by the returned length.
size_t Unscramble(const std::vector<uint8_t>& stored, std::vector<uint8_t>& plain) {
  plain.assign(UnscrambledSize(stored.size()) + 1, 0xEE);
  return UnscrambleSystemImage(stored.data(), plain.data(), stored.size());
}

TEST(SystemScrambler, RoundTripsEveryLengthAndKeyPaddingWithZeros) {
  // These lengths lie below, on and just past a block edge, plus a long one: 257 takes two blocks,
  // so 547 bytes stored and 512 back.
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

// Every stored "syssave.dat" was written with these tables and constants: a change to any
// of them makes those files unreadable, so the stored bytes of one block are fixed here.
TEST(SystemScrambler, AFixedBlockAndKeyGiveTheStoredBytes) {
  std::vector<uint8_t> plain = {'K', 'I', 'R', 'T', 'O'};
  for (uint8_t i = 0; i < 35; ++i) plain.push_back(i);
  const std::string hex =
      "1ec539b222efc65c4950432fd0e75b85fb1d7e1844657a8bbe9f85d2cbf4e4e660a0"
      "3197caad6e1acc6d4032ebd7d70d51b5b4c2c6d9fa80a953d5dbac470cb971a38545"
      "c9425576fc25cf515728c38835ed1f01c1f27c8fb0365f098b9162fdc26f27593bfb"
      "9c4c5f80062fd95b6132cd923ff7290bcb1e7689aa305903858b5cf7bc69215335f5"
      "24182b4cd2fba5272dfe995e0bc3f5d797f5f40728aed7810309da753ae79fd1b373"
      "906174951b44ee707647e2a7540c3e20e05506193ac0e993151bec874cf9b1e3c585"
      "02495c7d032cd6585e2fca8f3cf42608c8baecff20a6cf79fb01d26d32df97c9ab6b"
      "ecd1e4058bb45ee0e6b75217c47cae9050cea4b7d85e8731b3b98a25ea974f816323"
      "8edc";
  std::vector<uint8_t> expected;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    expected.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  // Checks the digits above before comparing: 548 of them make 274 bytes, the leading byte and one
  // block.
  ASSERT_EQ(expected.size(), kScrambleBlockStored + 1);
  EXPECT_EQ(Scramble(plain, 0xC3), expected);
  std::vector<uint8_t> back;
  ASSERT_EQ(Unscramble(expected, back), kScrambleBlockPlain);
  for (size_t i = 0; i < kScrambleBlockPlain; ++i) ASSERT_EQ(back[i], i < plain.size() ? plain[i] : 0) << i;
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
  // For two blocks this is 547 / 16, so at most 33 zero bytes pass.
  EXPECT_LT(zeros, a.size() / 16);
}

TEST(SystemScrambler, AnyChangedByteFailsTheWholeFile) {
  std::vector<uint8_t> stored = Scramble(Pattern(600), 0x42);
  std::vector<uint8_t> back;
  // Starts at 0 so that the leading byte is covered too; 600 plain bytes give 820 stored ones.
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
  // Rows are 17 bytes long and start after the leading byte. A swap keeps the same set of bytes,
  // so a plain sum over the block would not notice it.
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
    // The min keeps the end iterator inside stored; only the size one past the end, 548, is then
    // grown with a zero byte.
    std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::min(size, stored.size()));
    cut.resize(size, 0);
    EXPECT_EQ(UnscrambleSystemImage(cut.data(), back.data(), cut.size()), 0u) << size;
  }
}

}  // namespace
}  // namespace kirto
