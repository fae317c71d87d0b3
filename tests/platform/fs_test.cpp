/*
 * Runs the file layer against real temporary folders, checking how game-style names (backslashes,
 * any case, Shift-JIS bytes) find files on disk. Each test puts its files down with the standard
 * library, so the layer under test does not prepare its own input, then opens, scans, writes or
 * renames through FilePath values. A FilePath carries the full name and the length of its leading
 * base folder, and only what follows that length is held to the rules for data names. Fault
 * settings live in the process environment, so the fixture clears them after each test.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/game_folder.h"

namespace kirto::platform {
namespace {

namespace fs = std::filesystem;

// Paths below a test folder: the folder itself is trusted (it is absolute), the rest is
// data as the player's paths below the game folder are.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The closing slash belongs to the base, so base_.size() is exactly where the name under test
    // begins.
    base_ = game_.path().string() + "/";
    ForgetFolderListings();
  }
  void TearDown() override {
    // The variable goes before the reset: the fault test shows that a reset takes up whatever the
    // variable holds at that moment.
    unsetenv("KIRTO_TEST_FILE_FAULTS");
    ResetFileFaults();
  }

  std::string Full(const std::string& rest) const { return base_ + rest; }
  // Passes full.c_str(), so callers keep the string in a named local for as long as the result is
  // in use.
  FilePath Path(const std::string& full) const { return FilePath{full.c_str(), base_.size(), true}; }

  // The file's contents as the resolver opens it, or "<none>".
  std::string Read(const std::string& rest) const {
    std::string full = Full(rest);
    FileHandle f = OpenFileForReading(Path(full));
    if (f == nullptr) return "<none>";
    std::string bytes(static_cast<size_t>(GetFileSize64(f)), '\0');
    EXPECT_EQ(ReadFileAt(f, 0, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    CloseFile(f);
    return bytes;
  }
  // Writes a file under a native (UTF-8 or raw-byte) name.
  void WriteNative(const std::string& native, const std::string& bytes) const {
    fs::path p = game_.path() / native;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the resolver looks for it.
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fixture::GameFolder game_;
  std::string base_;
};

TEST_F(ResolverTest, SeparatorsAndCase) {
  WriteNative("Graph/Sub/Foo.EPA", "foo");
  // The folder "other" is never created, so "other\\.." has to cancel out by name alone. Doubled
  // separators and "." components count for nothing.
  for (const char* name : {"Graph/Sub/Foo.EPA", "graph\\sub\\foo.epa", "GRAPH/SUB\\FOO.epa", "graph\\\\sub//foo.epa",
                           ".\\graph\\.\\sub\\foo.epa", "graph\\other\\..\\sub\\foo.epa"}) {
    EXPECT_EQ(Read(name), "foo") << name;
  }
  EXPECT_EQ(Read("graph\\sub\\foo.ep"), "<none>");
  EXPECT_EQ(Read("graph"), "<none>");  // a folder is not a file
}

TEST_F(ResolverTest, ShiftJisNames) {
  // "表" ends in 0x5C; "ッ" and "ィ" differ only in a trail byte that a byte-wise upper-casing
  // would fold ('b' to 'B'); full-width letters are not folded at all.
  WriteNative("表/表.txt", "hyou");
  WriteNative("ッ.txt", "small tsu");
  WriteNative("ａ.txt", "full-width a");
  // The bytes are 95 5C, 5C, 95 5C: only the middle 5C separates folder from file, the other two
  // are trail bytes. Splitting at every 5C would break the name.
  EXPECT_EQ(Read("\x95\x5C\\\x95\x5C.txt"), "hyou");
  EXPECT_EQ(Read("\x95\x5C/\x95\x5C.TXT"), "hyou");
  EXPECT_EQ(Read("\x83\x62.txt"), "small tsu");
  EXPECT_EQ(Read("\x83\x42.txt"), "<none>");     // ィ
  EXPECT_EQ(Read("\x82\x81.TXT"), "full-width a");
  EXPECT_EQ(Read("\x82\x60.txt"), "<none>");     // Ａ
  // 'a' and 'z' are folded, but the 0x62 after lead byte 0x83 stays, although alone it would be
  // 'b'.
  EXPECT_EQ(FoldFileNameCase("a\x83\x62z\x95\x5C"), "A\x83\x62Z\x95\x5C");
}

TEST_F(ResolverTest, NamesOnDiskThatAreNotUtf8MatchAsBytes) {
  WriteNative("\x95\x5C-raw.bin", "raw");  // a Shift-JIS name written by an archiver
  EXPECT_EQ(Read("\x95\x5C-raw.bin"), "raw");
  EXPECT_EQ(Read("\x95\x5C-RAW.BIN"), "raw");
}

TEST_F(ResolverTest, CaseVariantsResolveInSortedOrder) {
  WriteNative("a.txt", "lower");
  WriteNative("A.TXT", "upper");
  EXPECT_EQ(Read("a.txt"), "lower");  // the exact name first
  // "A.txt" matches neither name exactly. "A.TXT" sorts before "a.txt" because 0x41 is less than
  // 0x61, so it wins.
  EXPECT_EQ(Read("A.txt"), "upper");  // then the first in byte order
}

TEST_F(ResolverTest, DataNamesStayBelowTheTrustedFolder) {
  WriteNative("inner/x.txt", "x");
  fixture::GameFolder outside;
  std::ofstream(outside.path() / "secret.txt") << "secret";
  std::string up = fs::relative(outside.path(), game_.path()).string();  // "../kirto-game-..."
  // Covers climbing out directly and by way of a real folder, drive letters with and without a
  // separator, a server share, and names that start with a separator. Reading, creating and
  // resolving must each refuse them.
  for (std::string name : std::vector<std::string>{up + "/secret.txt", "inner\\..\\" + up + "\\secret.txt", "C:\\secret.txt",
                           "c:secret.txt", "\\\\server\\share\\secret.txt", "\\secret.txt",
                           "/" + (outside.path() / "secret.txt").string()}) {
    SCOPED_TRACE(name);
    std::string full = Full(name);
    EXPECT_EQ(OpenFileForReading(Path(full)), nullptr);
    EXPECT_EQ(CreateFileForWriting(Path(full), false), nullptr);
    std::string native;
    EXPECT_FALSE(ResolvePath(Path(full), &native));
  }
  // The trusted part itself may climb and be absolute.
  std::string trusted = game_.path().string() + "/inner/../";
  std::string full = trusted + "inner/x.txt";
  // Here the length takes in "/inner/../", so the climb lies in the base and is allowed, unlike in
  // the names above.
  FileHandle f = OpenFileForReading(FilePath{full.c_str(), trusted.size(), false});
  EXPECT_NE(f, nullptr);
  CloseFile(f);
}

TEST_F(ResolverTest, OnlyRegularFilesAreRead) {
  fs::create_directories(game_.path() / "folder.epa");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo((game_.path() / "pipe.epa").c_str(), 0600), 0);
  EXPECT_EQ(Read("folder.epa"), "<none>");
  EXPECT_EQ(Read("pipe.epa"), "<none>");  // and the open does not block
}

TEST_F(ResolverTest, ScansAreSortedAndDoNotFollowLinkedFolders) {
  WriteNative("data/b.txt", "");
  WriteNative("data/A.txt", "");
  WriteNative("data/表.txt", "");
  WriteNative("data/sub/c.txt", "");
  WriteNative("elsewhere/d.txt", "");
  fs::create_directory_symlink(game_.path() / "elsewhere", game_.path() / "data/linked");
  fs::create_symlink(game_.path() / "data/b.txt", game_.path() / "data/link.txt");
  ASSERT_EQ(mkfifo((game_.path() / "data/pipe").c_str(), 0600), 0);
  std::vector<FolderEntry> entries;
  std::string full = Full("DATA\\");
  ASSERT_TRUE(ScanFolder(Path(full), &entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
  // The link to a file is listed, while the link to a folder and the pipe are left out. The name
  // written as UTF-8 comes back as Shift-JIS, and its lead byte 0x95 sorts it after the ASCII
  // names.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "link.txt", "sub/", "\x95\x5C.txt"}));
  std::string missing = Full("nothing\\");
  EXPECT_FALSE(ScanFolder(Path(missing), &entries));
}

TEST_F(ResolverTest, WritesRenamesAndDeletes) {
  fs::create_directories(game_.path() / "save");
  std::string target = Full("save\\file.dat"), temp = Full("save\\file.dat.tmp");
  FileHandle f = CreateFileForWriting(Path(temp), false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(WriteFileAll(f, "hello", 5));
  EXPECT_TRUE(FlushFileToDisk(f));
  EXPECT_TRUE(CloseFile(f));
  EXPECT_TRUE(MoveFileReplacing(Path(temp), Path(target)));
  EXPECT_EQ(Read("save/file.dat"), "hello");
  EXPECT_FALSE(FileExists(Path(temp)));
  // With true as the second argument the old contents stay and writing goes on at the end: "hello"
  // becomes "hello!".
  f = CreateFileForWriting(Path(target), true);
  EXPECT_TRUE(WriteFileAll(f, "!", 1));
  CloseFile(f);
  EXPECT_EQ(Read("save/file.dat"), "hello!");
  EXPECT_TRUE(DeleteFile(Path(target)));
  EXPECT_FALSE(DeleteFile(Path(target)));
  std::string nested = Full("save\\new\\file.dat");
  EXPECT_EQ(CreateFileForWriting(Path(nested), false), nullptr);  // folders are never created
  EXPECT_FALSE(fs::exists(game_.path() / "save/new"));
}

TEST_F(ResolverTest, FaultInjectionFailsTheNthCall) {
  fs::create_directories(game_.path() / "save");
  std::string a = Full("save\\a"), b = Full("save\\b");
  // Each operation has its own count, and a fault strikes once: the second create, the first write
  // and the first rename fail, while the later write and rename succeed.
  setenv("KIRTO_TEST_FILE_FAULTS", "create:2,write:1,rename:1", 1);
  ResetFileFaults();
  FileHandle first = CreateFileForWriting(Path(a), false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateFileForWriting(Path(b), false), nullptr);
  // Three of the six bytes reach the file, and the next write carries on after them: "abc" and
  // "gh" give "abcgh".
  EXPECT_FALSE(WriteFileAll(first, "abcdef", 6));  // fails half-way: part of it is written
  EXPECT_TRUE(WriteFileAll(first, "gh", 2));
  CloseFile(first);
  EXPECT_EQ(Read("save/a"), "abcgh");
  // Gives the target its own contents, so that the failed rename can be seen to leave both files
  // as they were.
  std::ofstream(game_.path() / "save/b") << "b";
  EXPECT_FALSE(MoveFileReplacing(Path(a), Path(b)));
  EXPECT_EQ(Read("save/a"), "abcgh");
  EXPECT_EQ(Read("save/b"), "b");
  EXPECT_TRUE(MoveFileReplacing(Path(a), Path(b)));
  EXPECT_EQ(Read("save/b"), "abcgh");
}

}  // namespace
}  // namespace kirto::platform
