// The scripted name-entry form: answers in order, typed through the edit line's limit.
#include "platform/name_entry_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kirto::platform {
namespace {

TEST(NameEntryForm, TypedTextKeepsToTheLimitInWholeCharacters) {
  const std::filesystem::path answers = std::filesystem::temp_directory_path() / "kirto_form_answers";
  std::ofstream(answers, std::ios::binary) << "ok abcdefg\nok aあいう\r\ncancel\nok " << std::string(40, 'x') << "\n";
  ::setenv("KIRTO_TEST_NAME_ENTRY", answers.c_str(), 1);
  NameEntryForm form;
  form.limit = 5;
  std::string text = "kept";
  ASSERT_TRUE(RunNameEntryForm(nullptr, form, &text));
  EXPECT_EQ(text, "abcde");
  ASSERT_TRUE(RunNameEntryForm(nullptr, form, &text));
  EXPECT_EQ(text, "a\x82\xA0\x82\xA2");  // the third kana would pass 5 bytes: refused whole
  text = "kept";
  EXPECT_FALSE(RunNameEntryForm(nullptr, form, &text));
  EXPECT_EQ(text, "kept");
  form.limit = 30;
  ASSERT_TRUE(RunNameEntryForm(nullptr, form, &text));
  EXPECT_EQ(text, std::string(30, 'x'));
  EXPECT_FALSE(RunNameEntryForm(nullptr, form, &text));  // past the last answer
  EXPECT_FALSE(RunNameEntryForm(nullptr, form, nullptr));
  ::unsetenv("KIRTO_TEST_NAME_ENTRY");
  std::filesystem::remove(answers);
}

}  // namespace
}  // namespace kirto::platform
