// The one Shift-JIS step test and the walker, and the text routines that stand on them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/definition_text.h"
#include "platform/sjis.h"

namespace kirto {
namespace {

std::vector<size_t> UnitsOfTerminated(const std::string& s) {
  std::vector<size_t> units;
  size_t n;
  for (const char* p = s.c_str(); (n = SjisCharLength(p)) != 0; p += n) units.push_back(n);
  return units;
}

std::vector<size_t> UnitsOfView(std::string_view s) {
  std::vector<size_t> units;
  for (size_t i = 0, n; (n = SjisCharLength(s, i)) != 0; i += n) units.push_back(n);
  return units;
}

TEST(ShiftJis, LeadByteTestAndWalkerAgree) {
  struct Case {
    const char* bytes;
    std::vector<size_t> units;
  };
  const Case cases[] = {
      {"\x80", {1}},
      {"\xA0\xDF", {1, 1}},              // half-width katakana
      {"\x81\x40", {2}},
      {"\x9F\x40", {2}},
      {"\xE0\x40", {2}},
      {"\xFC\x40", {2}},
      {"\xFD\x40", {2}},                 // 0xFD-0xFF open a unit too
      {"\xFF\x41", {2}},
      {"\x41\xFF", {2}},                 // a special-glyph pair
      {"a\x41\xFF" "b", {1, 2, 1}},
      {"\x95\x5C" "y", {2, 1}},          // the trail byte may be a backslash
      {"a\x95", {1}},                    // a lead byte before the terminator ends the string
      {"\xFF", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitsOfTerminated(c.bytes), c.units) << "bytes " << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(UnitsOfView(c.bytes), c.units) << "view " << ::testing::PrintToString(std::string(c.bytes));
  }
  // The test itself reads two bytes, first byte low.
  EXPECT_TRUE(IsSjisLeadByte(uint16_t{0x4081}));
  EXPECT_TRUE(IsSjisLeadByte(uint16_t{0x00FC}));
  EXPECT_TRUE(IsSjisLeadByte(uint16_t{0xFF00}));
  EXPECT_FALSE(IsSjisLeadByte(uint16_t{0xFE41}));
  EXPECT_FALSE(IsSjisLeadByte(uint16_t{0x4080}));
  EXPECT_FALSE(IsSjisLeadByte(uint16_t{0x41DF}));
  // A view's end is its terminator, even when the bytes go on behind it.
  EXPECT_EQ(UnitsOfView(std::string_view("a\x95\x40", 2)), std::vector<size_t>{1});
}

TEST(ShiftJis, DefinitionTextRoutinesWalkTwoByteUnits) {
  // 0xFD and a second byte 0xFF now open two-byte units: the byte after them is no
  // character of its own.
  EXPECT_EQ(CountTextCharacters("\xFD\x41"), 1);
  EXPECT_EQ(CountTextCharacters("\x41\xFF\x42"), 2);
  EXPECT_EQ(HasTextEscapeY("\xFD\\y"), 0);
  EXPECT_EQ(HasTextEscapeY("\x41\xFF\\y"), 1);
  EXPECT_STREQ(SplitAtNameMark("\xFD\x81\x97\x40", 1), "\xFD\x81\x97\x40");
  EXPECT_STREQ(SplitAtNameMark("\x41\xFF\x81\x97" "b", 1), "b");
}

}  // namespace
}  // namespace kirto
