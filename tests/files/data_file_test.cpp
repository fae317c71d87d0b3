#include "files/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "files/files_harness.h"
#include "fixture/ini_writer.h"
#include "fixture/pack_writer.h"

namespace kirto {
namespace {

using fixture::PackFileEntry;
using testing::GameFolderTest;

class DataFileTest : public GameFolderTest {};

// The same name loose, in a pack the archive index names, in the default pack and deep in
// a data folder: the first place in the lookup order serves it, and a listed pack is the
// only pack tried.
TEST_F(DataFileTest, LookupOrder) {
  struct Case {
    const char* what;
    bool loose, listed, in_default, indexed;
    const char* expected;
  } cases[] = {
      {"loose beats every pack", true, true, true, true, "loose"},
      {"a listed pack beats the default pack", false, true, true, true, "listed"},
      {"the default pack beats the data folders", false, false, true, true, "default"},
      {"the data folders come last", false, false, false, true, "indexed"},
      {"nowhere", false, false, false, false, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(game_.path())) std::filesystem::remove_all(e.path());
    ForgetPackTables();
    if (c.loose) game_.Write("graph/x.epa", "loose");
    if (c.listed) fixture::WritePack(game_, "extra.dat", {{"X.EPA", "listed"}});
    fixture::WriteArchiveIni(game_, {"extra.dat"});
    fixture::WritePack(game_, "archive.dat", {{"other", "o"}, {c.in_default ? "x.epa" : "y.epa", "default"}});
    if (c.indexed) game_.Write("graph/sub/deeper/x.epa", "indexed");
    BuildIndexes();
    EXPECT_EQ(OpenAndRead(".\\graph\\x.epa", "archive.dat"), c.expected);
  }
}

TEST_F(DataFileTest, ListedPackIsTheOnlyPackTried) {
  fixture::WritePack(game_, "extra.dat", {{"x.epa", "listed"}});
  fixture::WriteArchiveIni(game_, {"extra.dat"});
  fixture::WritePack(game_, "archive.dat", {{"x.epa", "default"}});
  game_.Write("graph/sub/x.epa", "indexed");
  BuildIndexes();
  // The listed pack goes away after start-up: the name is not found anywhere else.
  std::filesystem::remove(game_.path() / "extra.dat");
  EXPECT_EQ(OpenAndRead(".\\graph\\x.epa", "archive.dat"), "<none>");
}

TEST_F(DataFileTest, WithoutPackNameOnlyThePathAndTheDataFolders) {
  fixture::WritePack(game_, "archive.dat", {{"a.txt", "packed"}, {"b.txt", "packed"}});
  game_.Write("se/b.txt", "indexed");
  BuildIndexes();
  EXPECT_EQ(OpenAndRead(".\\save\\a.txt", nullptr), "<none>");
  EXPECT_EQ(OpenAndRead(".\\save\\b.txt", nullptr), "indexed");
  EXPECT_EQ(OpenAndRead(".\\save\\a.txt", "archive.dat"), "packed");
}

TEST_F(DataFileTest, NamesIgnoreCaseAndFolderPart) {
  fixture::WritePack(game_, "archive.dat", {{"foo.epa", "foo"}, {"Bar.Def", "bar"}});
  game_.Write("graph/Sub/Loose.PNG", "loose");
  BuildIndexes();
  EXPECT_EQ(OpenAndRead(".\\GRAPH\\Foo.EPA", "archive.dat"), "foo");
  EXPECT_EQ(OpenAndRead("anything/else/BAR.DEF", "archive.dat"), "bar");
  EXPECT_EQ(OpenAndRead(".\\graph\\sub\\loose.png", nullptr), "loose");  // the path itself
  EXPECT_EQ(OpenAndRead(".\\voice\\LOOSE.png", nullptr), "loose");       // the loose-file index
}

TEST_F(DataFileTest, TrailByte5CIsNotASeparator) {
  // "表" is 0x95 0x5C: a backslash search that does not step over it finds ".epa".
  const char kName[] = "\x95\x5C.epa";
  fixture::WritePack(game_, "archive.dat", {{".epa", "wrong"}, {kName, "packed"}});
  game_.Write("graph/sub/\x95\x5C\x95\x5C.bmp", "indexed");
  BuildIndexes();
  EXPECT_STREQ(BareFileName(".\\graph\\\x95\x5C.epa"), kName);
  EXPECT_EQ(OpenAndRead(".\\graph\\\x95\x5C.epa", "archive.dat"), "packed");
  EXPECT_EQ(OpenAndRead(".\\bgm\\\x95\x5C\x95\x5C.bmp", nullptr), "indexed");
}

TEST_F(DataFileTest, BothNameWidthsAndDataCountsFromTheEndOfTheTable) {
  for (char version : {fixture::kPackVersion32, fixture::kPackVersion16, 'x'}) {
    SCOPED_TRACE(version);
    ForgetPackTables();
    fixture::WritePack(game_, "archive.dat", {{"one", "1"}, {"two", "22"}, {"three", "333"}}, version);
    EXPECT_EQ(OpenAndRead("two", "archive.dat"), "22");
    EXPECT_EQ(OpenAndRead("THREE", "archive.dat"), "333");
    OpenFileRecord* r = OpenDataFile("three", "archive.dat");
    ASSERT_NE(r, nullptr);
    int64_t width = version == '2' ? 32 : 16;
    EXPECT_EQ(r->inPack, 1);
    EXPECT_EQ(r->baseOffset, 16 + 3 * (width + 8) + 3);
    CloseDataFile(r);
  }
}

TEST_F(DataFileTest, FirstEqualNameInTableOrderAndEmptyEntries) {
  std::string full(32, 'n');  // a field with no terminator is compared over its full width
  fixture::WritePack(game_, "archive.dat",
                     {{"dup.bin", "first"}, {"DUP.BIN", "second"}, {"empty.bin", ""}, {full, "full"}});
  EXPECT_EQ(OpenAndRead("dup.bin", "archive.dat"), "first");
  EXPECT_EQ(OpenAndRead("empty.bin", "archive.dat"), "<none>");
  EXPECT_EQ(OpenAndRead(full.c_str(), "archive.dat"), "full");
}

// Damaged packs fail cleanly: no crash, no read outside the file, no huge allocation.
TEST_F(DataFileTest, MalformedPacks) {
  using fixture::PackEntryField;
  using fixture::PackHeader;
  using fixture::PackNameField;
  auto one = [](uint32_t offset, uint32_t size, std::string data) {
    return PackHeader(1) + PackNameField("a") + PackEntryField(offset, size) + data;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"short header", PackHeader(1).substr(0, 15)},
      {"count without tables", PackHeader(1)},
      {"count of 2^32 - 1", PackHeader(0xFFFFFFFF) + std::string(64, 'a')},
      // 0x06666667 x 40 wraps to 24 in 32 bits: exactly what follows the header here.
      {"count x entry size overflows 32 bits", PackHeader(0x06666667) + PackNameField("a").substr(0, 16) +
                                                   PackEntryField(0, 4) + "data"},
      {"entry table cut short", PackHeader(1) + PackNameField("a") + PackEntryField(0, 4).substr(0, 5)},
      {"offset past the end", one(100, 1, "data")},
      {"size past the end", one(0, 5, "data")},
      {"offset + size wraps 32 bits", one(0xFFFFFFF0, 0x20, "data")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetPackTables();
    game_.Write("archive.dat", c.bytes);
    EXPECT_EQ(OpenDataFile("a", "archive.dat"), nullptr);
    EXPECT_EQ(OpenDataFile("b", "archive.dat"), nullptr);
  }
}

TEST_F(DataFileTest, EntryOf2GiBOrMoreIsRefused) {
  // A sparse pack: its 2 GiB entry lies inside the file, but no 32-bit size can hold it.
  std::string head = fixture::PackHeader(2) + fixture::PackNameField("small") + fixture::PackNameField("big") +
                     fixture::PackEntryField(0, 4) + fixture::PackEntryField(4, 0x80000000u) + "tiny";
  game_.Write("archive.dat", head);
  std::filesystem::resize_file(game_.path() / "archive.dat", head.size() + 0x80000000ull);
  EXPECT_EQ(OpenDataFile("big", "archive.dat"), nullptr);
  EXPECT_EQ(OpenAndRead("small", "archive.dat"), "tiny");
}

TEST_F(DataFileTest, ReadsStayInsideTheEntry) {
  fixture::WritePack(game_, "archive.dat", {{"a", "AAAA"}, {"b", "BBBBBB"}});
  OpenFileRecord* r = OpenDataFile("a", "archive.dat");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GetDataFileSize(r), 4);
  char buffer[16] = {};
  EXPECT_EQ(ReadDataFileBytes(r, buffer, 3), 1);
  EXPECT_EQ(std::string(buffer, 3), "AAA");
  EXPECT_EQ(WaitDataFileRead(r), 1);
  // Asking for more than is left delivers the rest and fails: never the neighbour's bytes.
  EXPECT_EQ(ReadDataFileBytes(r, buffer, 8), 0);
  EXPECT_EQ(r->bytesRead, 1);
  EXPECT_EQ(r->bytesRequested, 8);
  EXPECT_EQ(WaitDataFileRead(r), 0);
  EXPECT_EQ(SeekDataFile(r, 2), r->baseOffset + 2);
  EXPECT_EQ(ReadDataFileBytes(r, buffer, 2), 1);
  EXPECT_EQ(std::string(buffer, 2), "AA");
  EXPECT_EQ(SeekDataFile(r, -1), -1);
  EXPECT_EQ(SeekDataFile(r, 0), r->baseOffset);
  EXPECT_EQ(ReadDataFile(r, buffer), 1);
  EXPECT_EQ(std::string(buffer, 4), "AAAA");
  CloseDataFile(r);
  EXPECT_EQ(ReadDataFile(nullptr, buffer), 0);
  EXPECT_EQ(SeekDataFile(nullptr, 1), 0);
  EXPECT_EQ(GetDataFileSize(nullptr), 0);
  EXPECT_EQ(WaitDataFileRead(nullptr), 0);
  CloseDataFile(nullptr);
}

TEST_F(DataFileTest, DataNamesCannotLeaveTheGameFolder) {
  fixture::GameFolder outside;
  auto rel = std::filesystem::relative(outside.path() / "secret.dat", game_.path()).string();
  outside.Write("secret.dat", fixture::BuildPack({{"x", "secret"}}));
  ASSERT_TRUE(std::filesystem::exists(game_.path() / rel));
  std::string climbing = std::string(".\\") + rel;
  EXPECT_EQ(OpenDataFile(climbing.c_str(), nullptr), nullptr);
  EXPECT_EQ(OpenDataFile("x", rel.c_str()), nullptr);  // a pack name that climbs
  std::string absolute = (outside.path() / "secret.dat").string();
  EXPECT_EQ(OpenDataFile(absolute.c_str(), nullptr), nullptr);
  // "archive.ini" naming a pack outside the game registers nothing.
  fixture::WriteArchiveIni(game_, {rel});
  BuildIndexes();
  EXPECT_EQ(OpenAndRead("x", nullptr), "<none>");
  // Inside the game folder ".." is only a way of writing a name.
  game_.Write("graph/in.txt", "inside");
  EXPECT_EQ(OpenAndRead(".\\se\\..\\graph\\in.txt", nullptr), "inside");
}

TEST_F(DataFileTest, TheSaveFolderFromTheInstallFileMayLieAnywhere) {
  fixture::GameFolder saves;
  std::string folder = saves.path().string() + "\\";
  std::strcpy(SaveFolder, folder.c_str());
  std::string path = folder + "slot.dat";
  ASSERT_EQ(WriteWholeFile(path.c_str(), "abc", 3), 1);
  EXPECT_EQ(saves.Read("slot.dat"), "abc");
  EXPECT_EQ(OpenAndRead(path.c_str(), nullptr), "abc");
  // Below the save folder the names are the player's own: no climbing out of it either.
  std::string climbing = folder + "..\\x.dat";
  EXPECT_EQ(WriteWholeFile(climbing.c_str(), "abc", 3), 0);
}

class WriterTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    std::strcpy(SaveFolder, ".\\save\\");
    game_.Write("save/syssave.dat", "old contents");
  }
  void TearDown() override {
    SetFaults(nullptr);
    GameFolderTest::TearDown();
  }
  static void SetFaults(const char* plan) {
    if (plan != nullptr) {
      setenv("KIRTO_TEST_FILE_FAULTS", plan, 1);
    } else {
      unsetenv("KIRTO_TEST_FILE_FAULTS");
    }
    platform::ResetFileFaults();
  }
  std::vector<std::string> SaveFolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(game_.path() / "save")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A write that fails at any step leaves the old file whole and no temporary file behind.
TEST_F(WriterTest, FailedReplaceKeepsTheOldFile) {
  const std::string data(4096, 'n');
  for (const char* plan : {"create:1", "write:1", "fsync:1", "rename:1"}) {
    SCOPED_TRACE(plan);
    SetFaults(plan);
    EXPECT_EQ(SafeWriteFile(".\\save\\syssave.dat", data.data(), static_cast<int32_t>(data.size())), 0);
    EXPECT_EQ(game_.Read("save/syssave.dat"), "old contents");
    EXPECT_EQ(SaveFolderNames(), std::vector<std::string>{"syssave.dat"});
  }
  SetFaults("write:2");  // the second part of a save slot fails half-way
  EXPECT_EQ(WriteFileTwoParts(".\\save\\syssave.dat", "12", 2, data.data(), 4096), 0);
  EXPECT_EQ(game_.Read("save/syssave.dat"), "old contents");
  SetFaults(nullptr);
  EXPECT_EQ(SafeWriteFile(".\\save\\syssave.dat", data.data(), static_cast<int32_t>(data.size())), 1);
  EXPECT_EQ(game_.Read("save/syssave.dat"), data);
  EXPECT_EQ(SaveFolderNames(), std::vector<std::string>{"syssave.dat"});
}

TEST_F(WriterTest, WritersAndTheBackupName) {
  EXPECT_EQ(WriteWholeFile(".\\save\\quick.dat", "q", 1), 1);
  EXPECT_EQ(game_.Read("save/quick.dat"), "q");
  EXPECT_EQ(WriteFileTwoParts(".\\save\\slot01.dat", "ab", 2, "cde", 3), 1);
  EXPECT_EQ(game_.Read("save/slot01.dat"), "abcde");
  EXPECT_EQ(AppendToFile(".\\save\\dump.raw", "12", 2), 1);
  EXPECT_EQ(AppendToFile(".\\save\\dump.raw", "34", 2), 1);
  EXPECT_EQ(game_.Read("save/dump.raw"), "1234");
  // Folders are never created.
  EXPECT_EQ(WriteWholeFile(".\\save\\missing\\x.dat", "x", 1), 0);
  EXPECT_EQ(AppendToFile(".\\nofolder\\x.dat", "x", 1), 0);
  EXPECT_EQ(SafeWriteFile(".\\nofolder\\x.dat", "x", 1), 0);
  EXPECT_FALSE(std::filesystem::exists(game_.path() / "nofolder"));
  // A name that differs only in case replaces the file that is there.
  EXPECT_EQ(WriteWholeFile(".\\save\\SYSSAVE.DAT", "new", 3), 1);
  EXPECT_EQ(game_.Read("save/syssave.dat"), "new");
  EXPECT_FALSE(std::filesystem::exists(game_.path() / "save/SYSSAVE.DAT"));

  // A file left only under its backup name by an older run is still read, and the next
  // safe write replaces it.
  std::filesystem::rename(game_.path() / "save/syssave.dat", game_.path() / "save/syssave.dat.BAK");
  OpenFileRecord* r = OpenFileOrBackup(".\\save\\syssave.dat");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GetDataFileSize(r), 3);
  CloseDataFile(r);
  EXPECT_EQ(SafeWriteFile(".\\save\\syssave.dat", "fresh", 5), 1);
  EXPECT_EQ(game_.Read("save/syssave.dat"), "fresh");
  EXPECT_FALSE(std::filesystem::exists(game_.path() / "save/syssave.dat.BAK"));
  EXPECT_EQ(OpenFileOrBackup(".\\save\\none.dat"), nullptr);
}

}  // namespace
}  // namespace kirto
