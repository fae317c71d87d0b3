// The cut of a typed name to the bytes the text box takes.
#include "ui/name_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

std::vector<int> pause_calls;

TEST(NameEntryDialog, PausesTheGameWhileOpenAndResumesItWhenCancelled) {
  ::unsetenv("KIRTO_TEST_NAME_ENTRY");  // no answers: the form is cancelled
  SetNameEntryPauseHook([](int on) { pause_calls.push_back(on); });
  EXPECT_EQ(ShowNameEntryDialog(nullptr, nullptr, 3), 0);
  SetNameEntryPauseHook(nullptr);
  EXPECT_EQ(pause_calls, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace kirto
