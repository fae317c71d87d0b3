/*
 * Looks up music entries by section name in ini text and checks the fields read, the limits on
 * their length and the result for a missing name.
 */
#include "sound/bgm_definition.h"

#include <gtest/gtest.h>

#include <string>

namespace kirto {
namespace {

TEST(BgmDefinitionTest, EntriesAreReadIntoBoundedFields) {
  std::string ini =
      "[other]\nsrc=x.wav\n"
      "[Piece]\nsrc=" + std::string(40, 'a') + ".wav\nstart=100\nloop=0x200\nend=3000\nlcount=2\n"
      "is_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=lp.ogg\n";
  BgmDefinition d;
  // The name matches without regard to case. The 44-character src is cut to 31, and loop is
  // accepted in hexadecimal.
  ASSERT_EQ(FindBgmDefinition(ini.c_str(), "piece", &d), 1);
  EXPECT_EQ(std::string(d.src), std::string(31, 'a'));
  EXPECT_EQ(d.start, 100);
  EXPECT_EQ(d.loop, 0x200);
  EXPECT_EQ(d.end, 3000);
  EXPECT_EQ(d.lcount, 2);
  EXPECT_EQ(d.is_ogg, 1);
  EXPECT_STREQ(d.ogg_intro_src, "in.ogg");
  EXPECT_STREQ(d.ogg_loop_src, "lp.ogg");
  EXPECT_STREQ(d.ogg_outro_src, "");
  EXPECT_EQ(FindBgmDefinition(ini.c_str(), "missing", &d), 0);

  // What lies beyond the 1024-byte body is not part of the entry.
  std::string late = "[late]\nsrc=a.wav\n;" + std::string(1100, 'x') + "\nend=5\n";
  ASSERT_EQ(FindBgmDefinition(late.c_str(), "late", &d), 1);
  EXPECT_STREQ(d.src, "a.wav");
  EXPECT_EQ(d.end, 0);
}

}  // namespace
}  // namespace kirto
