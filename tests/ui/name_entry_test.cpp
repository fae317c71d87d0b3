// The cut of a typed name to the bytes the text box takes.
#include "ui/name_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace kirto {
namespace {

TEST(NameEntryCut, KeepsWholeCharactersOnly) {
  const struct {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"abcdefghij", 8, "abcdefgh"},
      {"\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8", 8, "\x82\xA0\x82\xA2\x82\xA4\x82\xA6"},
      {"a\x82\xA0\x82\xA2\x82\xA4\x82\xA6", 8, "a\x82\xA0\x82\xA2\x82\xA4"},
      {std::string("ab\x82", 3), 8, "ab"},  // a lead byte at the end is no character
      {"", 8, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutNameEntryText(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace kirto
