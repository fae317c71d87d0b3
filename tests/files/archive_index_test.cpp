/*
 * Checks how a bare file name is resolved to a pack listed in archive.ini or to a loose file below
 * the data folders. Most tests write their files first and then call BuildIndexes, because the
 * lookups answer from what that scan found. One test drives a CArchiveManager of its own to pin
 * down numbering and precedence.
 */
#include "files/archive_index.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_harness.h"
#include "files/loose_file_index.h"
#include "fixture/ini_writer.h"
#include "fixture/pack_writer.h"

namespace kirto {
namespace {

using testing::GameFolderTest;

class ArchiveIndexTest : public GameFolderTest {
 protected:
  std::string ArchiveOf(const char* name) {
    std::string path = "unchanged";
    return FindArchiveForFile(name, &path) ? path : "<none:" + path + ">";
  }
  std::string LooseOf(const char* name) {
    std::string path;
    return FindLooseFile(name, &path) ? path : "<none>";
  }
};

TEST_F(ArchiveIndexTest, FirstListedPackAndFirstEntryWin) {
  fixture::WritePack(game_, "one.dat", {{"bg01.epa", "1"}, {"dup.epa", "a"}, {"DUP.EPA", "b"}});
  fixture::WritePack(game_, "two.dat", {{"BG01.EPA", "2"}, {"only2.epa", "2"}}, fixture::kPackVersion16);
  // The missing pack is listed first to show that it does not stop the ones after it from loading.
  fixture::WriteArchiveIni(game_, {"missing.dat", "one.dat", "two.dat"});
  BuildIndexes();
  EXPECT_EQ(ArchiveOf("graph\\bg01.epa"), ".\\one.dat");
  EXPECT_EQ(ArchiveOf("Only2.EPA"), ".\\two.dat");
  EXPECT_EQ(ArchiveOf("nothere.epa"), "<none:>");
  EXPECT_EQ(OpenAndRead("dup.epa", nullptr), "a");
  EXPECT_EQ(OpenAndRead(".\\graph\\BG01.epa", "archive.dat"), "1");
}

// A malformed line discards the whole list: extra.dat stands before the bad line in the third
// case, yet it is not registered.
TEST_F(ArchiveIndexTest, ArchiveIniSources) {
  struct Case {
    const char* what;
    bool loose;
    bool packed;
    std::string text;
    const char* expected;
  } cases[] = {
      {"loose", true, false, "file = extra.dat\r\n", ".\\extra.dat"},
      {"inside archive.dat", false, true, "file = extra.dat\r\n", ".\\extra.dat"},
      {"a file line without '=' loads nothing", true, false, "file = extra.dat\r\nfile other.dat\r\n", "<none:>"},
      {"none at all", false, false, "", "<none:>"},
      {"a damaged pack adds nothing", true, false, "file = broken.dat\r\n", "<none:>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(game_.path())) std::filesystem::remove_all(e.path());
    // The cases reuse the same pack names with other contents, so tables remembered from the
    // previous case must go along with its files.
    ForgetPackTables();
    fixture::WritePack(game_, "extra.dat", {{"x.epa", "x"}});
    // The header announces 1000 entries but only five bytes follow, so the table cannot be
    // complete.
    game_.Write("broken.dat", fixture::PackHeader(1000) + "short");
    if (c.loose) game_.Write("archive.ini", c.text);
    if (c.packed) fixture::WritePack(game_, "archive.dat", {{"ARCHIVE.INI", c.text}});
    BuildIndexes();
    EXPECT_EQ(ArchiveOf("x.epa"), c.expected);
  }
}

TEST_F(ArchiveIndexTest, ManagerOperations) {
  CArchiveManager m;
  EXPECT_FALSE(m.AddName(0, "a"));  // no archive yet
  EXPECT_EQ(m.AddArchive("p0"), 0);
  EXPECT_FALSE(m.LoadArchive(".\\missing.dat"));  // takes number 1 all the same
  EXPECT_EQ(m.AddArchive("p2"), 2);
  EXPECT_TRUE(m.AddName(2, "Name"));
  // Accepted, but without effect on the lookup: the name that was added first wins, not the lowest
  // archive number, and case makes no difference.
  EXPECT_TRUE(m.AddName(0, "NAME"));  // kept by archive 2
  EXPECT_FALSE(m.AddName(3, "x"));
  EXPECT_FALSE(m.AddName(-1, "x"));
  std::string path;
  EXPECT_EQ(m.FindFile("dir\\name", &path), 1);
  EXPECT_EQ(path, "p2");
  EXPECT_EQ(m.FindFile(nullptr, &path), 0);
  EXPECT_EQ(m.FindFile("name", nullptr), 0);
  m.Clear();
  EXPECT_EQ(m.FindFile("name", &path), 0);
  EXPECT_EQ(path, "");
  // 0x62 is the second byte of a two-byte character here, though alone it would be the letter b.
  // Raising it to 0x42 would turn the name into a different one.
  EXPECT_EQ(MakeUpperKey("ab\x83\x62"), "AB\x83\x62");
  EXPECT_EQ(MakeUpperKey(""), "");
}

TEST_F(ArchiveIndexTest, LooseFilesAtAnyDepth) {
  game_.Write("graph/event/sub/bg01.epa", "deep");
  game_.Write("graph/a/same.ogg", "graph a");
  game_.Write("graph/b/same.ogg", "graph b");
  game_.Write("se/same.ogg", "se");
  game_.Write("se/only.wav", "se");
  game_.Write("other/elsewhere.png", "not a data folder");
  BuildIndexes();
  EXPECT_EQ(LooseOf("BG01.EPA"), ".\\graph\\event\\sub\\bg01.epa");
  EXPECT_EQ(LooseOf("voice\\x\\Bg01.Epa"), ".\\graph\\event\\sub\\bg01.epa");
  EXPECT_EQ(LooseOf("same.ogg"), ".\\graph\\a\\same.ogg");  // "graph" first, then sorted order
  EXPECT_EQ(LooseOf("only.wav"), ".\\se\\only.wav");
  EXPECT_EQ(LooseOf("elsewhere.png"), "<none>");
  EXPECT_EQ(OpenAndRead("bgm\\bg01.epa", nullptr), "deep");

  // A folder is registered (and scanned) once.
  game_.Write("graph/late.epa", "late");
  // Reports success without a new scan, whatever the case of the name, so late.epa stays unknown.
  EXPECT_EQ(AddLooseFolder("GRAPH"), 1);
  EXPECT_EQ(LooseOf("late.epa"), "<none>");
  EXPECT_EQ(AddLooseFolder(""), 0);
  EXPECT_EQ(AddLooseFolder(nullptr), 0);
  // A folder that does not exist also counts as added; 1 does not mean that files were found.
  EXPECT_EQ(AddLooseFolder("missing"), 1);
  FreeLooseFileIndex();
  EXPECT_EQ(AddLooseFolder("graph"), 0);
  EXPECT_EQ(LooseOf("bg01.epa"), "<none>");
}

TEST_F(ArchiveIndexTest, LinkedFoldersAreNotScanned) {
  fixture::GameFolder outside;
  outside.Write("private.txt", "outside");
  game_.Write("graph/in.txt", "in");
  // Following links would pull files from outside the game into the index. in.txt proves that the
  // folder holding the link was still scanned.
  std::filesystem::create_directory_symlink(outside.path(), game_.path() / "graph" / "linked");
  BuildIndexes();
  EXPECT_EQ(LooseOf("in.txt"), ".\\graph\\in.txt");
  EXPECT_EQ(LooseOf("private.txt"), "<none>");
}

}  // namespace
}  // namespace kirto
