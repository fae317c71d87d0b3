/*
 * Checks the readers of the two settings files: the game's ini, parsed from text or loaded loose
 * or from archive.dat, and Install.ini, which sets the global SaveFolder. The parser reports
 * failure through its result, whereas ReadInstallIni returns 1 in every case here and falls back
 * to the default folder, so only SaveFolder shows what happened.
 */
#include "files/config_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/files_harness.h"
#include "fixture/ini_writer.h"
#include "fixture/pack_writer.h"

namespace kirto {
namespace {

using testing::GameFolderTest;

TEST(GameIni, Lines) {
  GameIniRecord r;
  ASSERT_EQ(ParseGameIni("title = \"A Long Title\"\r\ngametitle = Short\r\nicon = game.ico\r\n", &r), 1);
  EXPECT_STREQ(r.title, "Short");  // the last line stands, whole
  EXPECT_STREQ(r.icon, "game.ico");

  // The same record is parsed into again, and the empty title checked below shows that each parse
  // starts by clearing it.
  ASSERT_EQ(ParseGameIni("module = 3 effect.so\r\n"             // no comma: skipped
                         "module = 0, \"my effect.so\"\r\n"      // a name with a space needs quotes
                         "module = 31,last.so\r\n"
                         "module = 32, out.so\r\nmodule = -1, out.so\r\n"  // out of range: skipped
                         "module = 0x2, hex.so\r\n"
                         "Module = 5, caps.so\r\n",               // not a keyword
                         &r),
            1);
  EXPECT_STREQ(r.title, "");
  EXPECT_STREQ(r.modules[0], "my effect.so");
  EXPECT_STREQ(r.modules[2], "hex.so");
  EXPECT_STREQ(r.modules[3], "");
  EXPECT_STREQ(r.modules[5], "");
  EXPECT_STREQ(r.modules[31], "last.so");

  struct Case {
    const char* text;
    const char* title;  // what was read before the failure
  } failures[] = {
      {"title = \"open\r\n", "open"},
      {"title = ok\r\nicon x.ico\r\n", "ok"},
      {"title = ok\r\nmodule = x, a.so\r\n", "ok"},
  };
  // Here the parse stops with 0 but keeps what it had read. An unclosed quote, a line without '='
  // and a module number that is no number do this, while a missing comma or a number out of range
  // only skips the line.
  for (const auto& c : failures) {
    EXPECT_EQ(ParseGameIni(c.text, &r), 0) << c.text;
    EXPECT_STREQ(r.title, c.title) << c.text;
  }
  // Values longer than their fields are cut to fit.
  std::string long_title = "title = " + std::string(500, 't') + "\r\nmodule = 1, " + std::string(200, 'm');
  // The last line has no line end and is read all the same. Both cut values remain terminated
  // strings.
  ASSERT_EQ(ParseGameIni(long_title.c_str(), &r), 1);
  EXPECT_EQ(std::strlen(r.title), 127u);
  EXPECT_EQ(std::strlen(r.modules[1]), 63u);
}

class ConfigFilesTest : public GameFolderTest {};

TEST_F(ConfigFilesTest, GameIniLooseOrInTheScenarioPack) {
  GameIniRecord r;
  EXPECT_EQ(LoadGameIni(&r), 0);
  EXPECT_EQ(LoadGameIni(nullptr), 0);
  // With no loose file present the pack serves the settings. The loose file written later takes
  // over, and even an empty one hides the pack's title.
  fixture::WritePack(game_, "archive.dat",
                     {{"GAME.ini", fixture::GameIniText({"\x83Q\x81[\x83\x80", "", {{4, "fx.so"}}})}});
  ASSERT_EQ(LoadGameIni(&r), 1);
  EXPECT_STREQ(r.title, "\x83Q\x81[\x83\x80");  // ゲーム
  EXPECT_STREQ(r.modules[4], "fx.so");
  fixture::WriteGameIni(game_, {"Loose", "", {}});
  ASSERT_EQ(LoadGameIni(&r), 1);
  EXPECT_STREQ(r.title, "Loose");
  game_.Write("GAME.ini", "");
  EXPECT_EQ(LoadGameIni(&r), 1);  // empty: an empty record
  EXPECT_STREQ(r.title, "");
}

TEST_F(ConfigFilesTest, InstallIni) {
  // 258 characters, the added backslash and the terminator make 260 bytes. One character more
  // gives the default folder instead of a shortened path.
  std::string longest(258, 'd');
  struct Case {
    const char* what;
    std::string contents;  // empty: no file
    std::string folder;
  } cases[] = {
      {"no file", "", ".\\save\\"},
      {"a folder", "save=D:\\Saves\\Game", "D:\\Saves\\Game\\"},
      {"nothing is trimmed", "save=/srv/saves\r\n", "/srv/saves\r\n\\"},
      {"case-sensitive", "Save=D:\\Saves", ".\\save\\"},
      {"shorter than its key", "save", ".\\save\\"},
      {"an empty rest", "save=", "\\"},
      {"the longest that fits", "save=" + longest, longest + "\\"},
      {"too long for the folder buffer", "save=" + longest + "x", ".\\save\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(game_.path() / "Install.ini");
    if (!c.contents.empty()) game_.Write("Install.ini", c.contents);
    // A leftover value, so that the default has to be written by the call and cannot simply remain
    // from the row before.
    std::strcpy(SaveFolder, "stale\\");
    EXPECT_EQ(ReadInstallIni(), 1);
    EXPECT_EQ(std::string(SaveFolder), c.folder);
  }
}

}  // namespace
}  // namespace kirto
