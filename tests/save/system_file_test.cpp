/*
 * Drives the system file's load, mark and write calls inside one process and checks them from both
 * ends: the live state after a load and the raw bytes on disk. A load returns 1 when it takes the
 * stored file and 0 when it falls back to the defaults; marks then set bits in the loaded image,
 * and a write stores image, settings, play times, names and volumes together in scrambled form.
 * All this state is global, so the fixture resets it around each test, and a test must load before
 * its marks count. WriteKnownFile and ExpectKnownFile are a pair: a value changed in one has to
 * change in the other.
 */
#include "save/system_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "files/data_file.h"
#include "fixture/game_folder.h"
#include "fixture/system_file_dump.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/test_hooks.h"
#include "platform/window.h"
#include "save/system_file_io.h"
#include "save/system_scrambler.h"
#include "save/system_settings.h"

namespace kirto {
namespace {

// Counts of variables, texts, files and choices. 101 and 41 are not multiples of 32, so their
// bitmaps have spare bits after the last valid one, and the tests check that these stay out of
// reach.
constexpr SystemFileDimensions kDims{2000, 101, 41, 1024};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each test runs in a fresh game folder with an empty save folder.
class SystemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.path() / "save");
    std::string save = (folder_.path() / "save").string() + "/";
    // SaveFolder is a fixed array and strcpy does not check its size, so a temporary path that is
    // too long must stop the test here.
    ASSERT_LT(save.size(), sizeof(SaveFolder));
    std::strcpy(SaveFolder, save.c_str());
    // An image left by an earlier test would let marks succeed before a load, which the bit test
    // expects to fail.
    FreeSystemImage();
    GetSystemSettings() = SystemSettings{};
    GetPlayerNameBlock() = PlayerNameBlock{};
  }
  void TearDown() override {
    FreeSystemImage();
    SaveFolder[0] = '\0';
  }

  // The bytes as they lie on disk, still scrambled. Tests that look at fields unscramble them
  // first.
  std::vector<uint8_t> Stored() const { return Bytes(folder_.Read("save/syssave.dat")); }
  void Store(const std::vector<uint8_t>& bytes) const { folder_.Write("save/syssave.dat", bytes); }

  // Loads defaults, fills everything the file keeps with recognisable values and writes it.
  void WriteKnownFile(const SystemFileDimensions& dims = kDims) {
    // Marks return 0 without an image, so the load comes first. It also sets what is not filled
    // below to its default, such as the zero that ExpectKnownFile wants in variable 1.
    LoadSystemFile(dims);
    SystemSettings& s = GetSystemSettings();
    s.configFlags = 0x9ABCDEF1;
    s.bgmVolume = 1234;
    s.voiceMinus2Volume = 777;
    s.secondWindowWord = -5;
    GetPlayTime1() = PlayTime{123456, 7};
    GetPlayTime2() = PlayTime{999, 2};
    std::strcpy(GetPlayerNameBlock().names[1], "name");
    GetPlayerNameBlock().flag = 3;
    std::strcpy(GetNamedVolumeTable()[1].name, "v_ab");
    GetNamedVolumeTable()[1].volume = 5000;
    GetNamedVolumeTable()[1].voiceId = 4;
    LiveSystemVariables()[0] = 11;
    LiveSystemVariables()[1999] = -22;
    // The first and last valid id of the texts and files and the last choice, where an error of
    // one in the bit position would show. Texts and choices count from 0, files from 1.
    MarkTextRead(0);
    MarkTextRead(100);
    MarkFileUsed(1);
    MarkFileUsed(41);
    MarkChoiceTaken(1023);
    ASSERT_EQ(WriteSystemFile(), 1);
    // With the image gone, the bits that a later load shows can come from the disk alone.
    FreeSystemImage();
    // Live state that a load must replace.
    GetSystemSettings() = SystemSettings{};
    GetPlayTime1() = PlayTime{};
    GetPlayTime2() = PlayTime{};
    GetPlayerNameBlock() = PlayerNameBlock{};
    ClearNamedVolumeTable();
    // 5 is none of the values expected later (11, 0 and -22), so a variable that the load failed
    // to replace would show.
    std::fill_n(LiveSystemVariables(), 2000, 5);
  }

  void ExpectKnownFile() {
    const SystemSettings& s = GetSystemSettings();
    EXPECT_EQ(s.configFlags, 0x9ABCDEF1u);
    EXPECT_EQ(s.bgmVolume, 1234);
    EXPECT_EQ(s.voiceMinus2Volume, 777);
    EXPECT_EQ(s.secondWindowWord, -5);
    EXPECT_EQ(GetPlayTime1().milliseconds, 123456u);
    EXPECT_EQ(GetPlayTime1().hours, 7);
    EXPECT_EQ(GetPlayTime2().milliseconds, 999u);
    EXPECT_EQ(GetPlayTime2().hours, 2);
    EXPECT_STREQ(GetPlayerNameBlock().names[1], "name");
    EXPECT_EQ(GetPlayerNameBlock().flag, 3);
    EXPECT_STREQ(GetNamedVolumeTable()[1].name, "v_ab");
    EXPECT_EQ(GetNamedVolumeTable()[1].volume, 5000);
    EXPECT_EQ(GetNamedVolumeTable()[1].voiceId, 4);
    EXPECT_EQ(LiveSystemVariables()[0], 11);
    // This variable was 5 in memory and 0 in the file, so it shows that zeros are loaded too.
    EXPECT_EQ(LiveSystemVariables()[1], 0);
    EXPECT_EQ(LiveSystemVariables()[1999], -22);
    EXPECT_TRUE(IsTextRead(0));
    EXPECT_TRUE(IsTextRead(100));
    EXPECT_FALSE(IsTextRead(99));
    EXPECT_TRUE(IsFileUsed(1));
    EXPECT_TRUE(IsFileUsed(41));
    EXPECT_FALSE(IsFileUsed(2));
    EXPECT_TRUE(IsChoiceTaken(1023));
    EXPECT_FALSE(IsChoiceTaken(0));
  }

  void ExpectDefaults() {
    const SystemSettings& s = GetSystemSettings();
    // The default position depends on the desktop of the machine, so it is worked out here. On a
    // 1920 x 1080 desktop, x is (1920 - 1024) / 2 = 448 and y is (1080 - 640) / 2 = 220.
    platform::RECT desktop{};
    platform::GetWindowRect(platform::GetDesktopWindow(), &desktop);
    int32_t x = (desktop.right - 1024) / 2, y = (desktop.bottom - 640) / 2;
    // x goes in the upper 16 bits and y in the lower. The mask matters on a desktop lower than
    // 640, where y is negative and its sign bits would overwrite x.
    EXPECT_EQ(s.windowPosition, static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (y & 0xFFFF)));
    // The same x, with the y of the main window's lower edge: (1080 + 640) / 2 = 860 on a desktop
    // 1080 high.
    EXPECT_EQ(s.secondWindowWord,
              static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (((desktop.bottom + 640) / 2) & 0xFFFF)));
    EXPECT_EQ(s.configFlags, 0x30B00000u);
    EXPECT_EQ(s.messageOptionFlags, 0x13u);
    EXPECT_EQ(s.textSpeedWord, 0x14u);
    EXPECT_EQ(s.activityOptions, 0u);
    EXPECT_EQ(s.clickIconId, -1);
    EXPECT_EQ(s.autoClickIconId, -1);
    EXPECT_EQ(s.fullScreenMode, 1);
    EXPECT_EQ(s.messageWindowOpacity, 255);
    EXPECT_EQ(s.revealSpeed, 50);
    for (int32_t v : {s.movieVolume, s.bgmVolume, s.voiceVolume, s.soundEffectVolume[0], s.soundEffectVolume[1]}) {
      EXPECT_EQ(v, 10000);
    }
    // The one volume checked here that starts at 0 instead of 10000.
    EXPECT_EQ(s.voiceMinus2Volume, 0);
    EXPECT_EQ(GetPlayTime1().hours, 0);
    EXPECT_EQ(GetPlayTime1().milliseconds, 0u);
    EXPECT_EQ(GetNamedVolumeTable()[1].name[0], 0);
    EXPECT_EQ(LiveSystemVariables()[0], 0);
    EXPECT_EQ(LiveSystemVariables()[1999], 0);
    EXPECT_FALSE(IsTextRead(0));
    EXPECT_FALSE(IsTextRead(100));
    EXPECT_FALSE(IsFileUsed(1));
    EXPECT_FALSE(IsChoiceTaken(1023));
  }

  fixture::GameFolder folder_;
};

TEST_F(SystemFileTest, NoFileGivesTheDefaults) {
  // Filled with 9 so that the zeros ExpectDefaults looks for must come from the load.
  std::fill_n(LiveSystemVariables(), 2000, 9);
  EXPECT_EQ(LoadSystemFile(kDims), 0);
  ExpectDefaults();
  EXPECT_EQ(RenderOptionFlags, 0x40);
}

TEST_F(SystemFileTest, EverythingWrittenIsReadBack) {
  WriteKnownFile();
  EXPECT_EQ(LoadSystemFile(kDims), 1);
  ExpectKnownFile();
}

TEST_F(SystemFileTest, ThePlainImageHasTheDocumentedLayout) {
  WriteKnownFile();
  std::vector<uint8_t> stored = Stored();
  std::vector<uint8_t> plain(UnscrambledSize(stored.size()));
  ASSERT_EQ(UnscrambleSystemImage(stored.data(), plain.data(), stored.size()), plain.size());
  EXPECT_EQ(std::memcmp(plain.data(), "KTSYSDAT_Rev1.00", 16), 0);
  // 2000 variables of 4 bytes. The section sizes stand at offset 16 and the sections themselves
  // start at 64, one after another in the order of their sizes.
  EXPECT_EQ(LoadLe32(&plain[16]), 8000u);
  EXPECT_EQ(LoadLe32(&plain[20]), 16u);   // 101 bits: 13 bytes, rounded up to 16
  EXPECT_EQ(LoadLe32(&plain[24]), 8u);    // 41 bits: 6 bytes, rounded up to 8
  EXPECT_EQ(LoadLe32(&plain[28]), 0u);
  EXPECT_EQ(LoadLe32(&plain[32]), 128u);  // 1024 bits
  EXPECT_EQ(LoadLe32(&plain[64]), 11u);
  EXPECT_EQ(plain[64 + 8000], 0x01);             // text 0
  // 100 = 12 * 8 + 4, so text 100 is bit 4 of byte 12, which is 0x10.
  EXPECT_EQ(plain[64 + 8000 + 12], 0x10);        // text 100
  EXPECT_EQ(plain[64 + 8016], 0x01);             // file 1 is bit 0
  EXPECT_EQ(plain[64 + 8016 + 5], 0x01);         // file 41 is bit 40
  EXPECT_EQ(plain[64 + 8024 + 127], 0x80);       // choice 1023
  size_t settings = 64 + 8000 + 16 + 8 + 128;
  // The settings record takes 2756 bytes: the named volumes start at 196, and 64 entries of 40
  // bytes end exactly there. The check also keeps the reads below inside the buffer.
  ASSERT_GE(plain.size(), settings + 2756);
  EXPECT_EQ(LoadLe32(&plain[settings + 4]), 0x9ABCDEF1u);
  EXPECT_EQ(LoadLe32(&plain[settings + 24]), 123456u);
  EXPECT_EQ(LoadLe32(&plain[settings + 28]), 7u);
  EXPECT_EQ(LoadLe32(&plain[settings + 68]), 1234u);
  EXPECT_EQ(LoadLe32(&plain[settings + 84]), 777u);
  for (size_t i = 92; i < 128; ++i) EXPECT_EQ(plain[settings + i], 0) << i;
  EXPECT_EQ(LoadLe32(&plain[settings + 128]), 3u);
  // The name block starts at 128 with a 4-byte flag and then names of 32 bytes, so names[1] lies
  // at 4 + 32 = 36. Comparing 5 bytes takes in the terminating zero.
  EXPECT_EQ(std::memcmp(&plain[settings + 128 + 36], "name", 5), 0);
  EXPECT_EQ(std::memcmp(&plain[settings + 196 + 40], "v_ab", 5), 0);
  EXPECT_EQ(LoadLe32(&plain[settings + 196 + 40 + 32]), 5000u);
  EXPECT_EQ(LoadLe32(&plain[settings + 196 + 40 + 36]), 4u);
}

TEST_F(SystemFileTest, DamagedTruncatedOrLongerFilesGiveTheDefaults) {
  WriteKnownFile();
  const std::vector<uint8_t> good = Stored();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // The lead byte, places near the start, the middle and the very last byte: a change must be
  // noticed wherever it falls.
  for (size_t at : {size_t{0}, size_t{1}, size_t{17}, good.size() / 2, good.size() - 1}) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x20;
    cases.push_back({"flipped byte", b});
  }
  cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"one block short", std::vector<uint8_t>(good.begin(), good.end() - 273)});
  cases.push_back({"only the lead byte", std::vector<uint8_t>(good.begin(), good.begin() + 1)});
  cases.push_back({"empty", {}});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  cases.push_back({"one byte longer", longer});
  // With the zero byte added above, the surplus is 273 bytes, the same length as the block cut off
  // earlier. The file's length is then plausible and its content has to give it away.
  longer.insert(longer.end(), 272, 0x33);
  cases.push_back({"a block of garbage more", longer});
  for (const Case& c : cases) {
    Store(c.bytes);
    // Blank settings differ from the defaults in the fields that start non-zero, so a load that
    // returned 0 without setting them would be caught.
    GetSystemSettings() = SystemSettings{};
    EXPECT_EQ(LoadSystemFile(kDims), 0) << c.what;
    ExpectDefaults();
  }
}

// Builds a stored file from a plain image with the given section sizes.
std::vector<uint8_t> CraftFile(uint32_t v, uint32_t b1, uint32_t b2, uint32_t b4, size_t plain_length) {
  // Zero-filled, so the size at offset 28, which no argument sets, stays 0 as in a real file, and
  // so does everything after the header.
  std::vector<uint8_t> plain(plain_length, 0);
  std::memcpy(plain.data(), "KTSYSDAT_Rev1.00", 16);
  StoreLe32(&plain[16], v);
  StoreLe32(&plain[20], b1);
  StoreLe32(&plain[24], b2);
  StoreLe32(&plain[32], b4);
  std::vector<uint8_t> out(ScrambledSize(plain.size()));
  ScrambleSystemImage(plain.data(), out.data(), plain.size(), 0x77);
  return out;
}

TEST_F(SystemFileTest, StoredSizesThatRunPastTheDataGiveTheDefaults) {
  // Header, four sections and settings record: 10972 bytes, exactly enough for the sizes that must
  // load at the end.
  size_t fits = 64 + 8000 + 16 + 8 + 128 + 2756;
  struct Case {
    uint32_t v, b1, b2, b4;
  } cases[] = {
      {8000, 16, 8, 128 + 256},      // the settings record would end past the data
      {0xFFFFFFF0u, 16, 8, 128},     // sums that would wrap in 32 bits
      {8000, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  // In 32 bits, 0xFFFFFFF0 + 16 + 8 + 128 comes to 136, and 8000 plus three times 0xFFFFFFFF to
  // 7997. Both would seem to fit, so the sum has to be checked without wrapping.
  for (const Case& c : cases) {
    Store(CraftFile(c.v, c.b1, c.b2, c.b4, fits));
    EXPECT_EQ(LoadSystemFile(kDims), 0) << c.v << " " << c.b1;
    ExpectDefaults();
  }
  Store(CraftFile(8000, 16, 8, 128, fits));
  EXPECT_EQ(LoadSystemFile(kDims), 1) << "the same sizes that fit load";
}

TEST_F(SystemFileTest, AFileOfAnotherScenarioKeepsWhatFits) {
  // Written for fewer texts and choices: loads into the larger bitmaps, the new bits clear.
  WriteKnownFile(SystemFileDimensions{2000, 101, 41, 1024});
  // 400 texts need 52 bytes and the file holds 16, so the load must copy the 16 and clear the
  // rest.
  EXPECT_EQ(LoadSystemFile(SystemFileDimensions{2000, 400, 41, 2048}), 1);
  EXPECT_TRUE(IsTextRead(100));
  // Text 101 was no valid id when the file was written, but its bit lies in the stored padding. It
  // must come up clear now that the id is valid.
  EXPECT_FALSE(IsTextRead(101));
  EXPECT_FALSE(IsTextRead(399));
  MarkTextRead(399);
  EXPECT_TRUE(IsChoiceTaken(1023));
  EXPECT_FALSE(IsChoiceTaken(2047));
  EXPECT_EQ(GetSystemSettings().bgmVolume, 1234) << "the settings sit after the stored sections";
  WriteSystemFile();

  // Read back for fewer texts: the extra bits are lost, the sizes are the new ones.
  EXPECT_EQ(LoadSystemFile(SystemFileDimensions{2000, 50, 41, 1024}), 1);
  EXPECT_TRUE(IsTextRead(0));
  // 50 texts take 8 bytes, while text 100 sits in byte 12, so its bit is dropped and its id is out
  // of range as well.
  EXPECT_FALSE(IsTextRead(100));
  EXPECT_EQ(GetSystemSettings().bgmVolume, 1234);
  WriteSystemFile();
  std::vector<uint8_t> stored = Stored();
  std::vector<uint8_t> plain(UnscrambledSize(stored.size()));
  ASSERT_NE(UnscrambleSystemImage(stored.data(), plain.data(), stored.size()), 0u);
  EXPECT_EQ(LoadLe32(&plain[20]), 8u);
}

TEST_F(SystemFileTest, TheBackupIsReadOnlyWhenTheFileItselfIsMissing) {
  WriteKnownFile();
  std::vector<uint8_t> good = Stored();
  std::filesystem::rename(folder_.path() / "save/syssave.dat", folder_.path() / "save/syssave.dat.BAK");
  EXPECT_EQ(LoadSystemFile(kDims), 1);
  ExpectKnownFile();

  // A damaged file beside an intact backup: the backup is not consulted.
  good[100] ^= 1;
  Store(good);
  GetSystemSettings() = SystemSettings{};
  // The intact backup would have loaded with 1, so 0 shows that a damaged file hides it.
  EXPECT_EQ(LoadSystemFile(kDims), 0);
  ExpectDefaults();
}

TEST_F(SystemFileTest, AWriteThatFailsHalfWayKeepsTheOldFile) {
  WriteKnownFile();
  const std::vector<uint8_t> good = Stored();
  for (const char* fault : {"create:1", "write:1", "fsync:1", "rename:1"}) {
    // Each round starts again from the good file and then changes two values, so a write that got
    // through in spite of the fault would alter the stored bytes.
    LoadSystemFile(kDims);
    GetSystemSettings().bgmVolume = 1;
    LiveSystemVariables()[0] = 99;
    setenv(platform::kHookFileFaults, fault, 1);
    platform::ResetFileFaults();
    EXPECT_EQ(WriteSystemFile(), 1) << "a failed disk write is not reported";
    unsetenv(platform::kHookFileFaults);
    platform::ResetFileFaults();
    EXPECT_EQ(Stored(), good) << fault;
    EXPECT_EQ(LoadSystemFile(kDims), 1) << fault;
    ExpectKnownFile();
  }
  // After four failed writes, no partly written file may be left beside the old one.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "save")) {
    EXPECT_TRUE(entry.path().filename() == "syssave.dat" || entry.is_directory()) << entry.path();
  }
}

TEST_F(SystemFileTest, EveryTenthReadMarkWritesTheFile) {
  LoadSystemFile(kDims);
  // Nine marks stay in memory. The tenth triggers the write, which includes that tenth mark and
  // sets the counter back to 0.
  for (int id = 1; id <= 9; ++id) ASSERT_EQ(MarkTextRead(id), 1);
  EXPECT_FALSE(folder_.Exists("save/syssave.dat"));
  EXPECT_EQ(GetReadMarkCounter(), 9);
  MarkTextRead(10);
  EXPECT_TRUE(folder_.Exists("save/syssave.dat"));
  EXPECT_EQ(GetReadMarkCounter(), 0);
  // Marks that set nothing do not count.
  EXPECT_EQ(MarkTextRead(101), 0);
  EXPECT_EQ(MarkTextRead(-1), 0);
  EXPECT_EQ(GetReadMarkCounter(), 0);
  // The counter starts again at a new load.
  MarkTextRead(11);
  LoadSystemFile(kDims);
  // The mark on text 11 had raised the counter to 1. The load discards both the mark and the
  // count.
  EXPECT_EQ(GetReadMarkCounter(), 0);
  EXPECT_TRUE(IsTextRead(10));
  EXPECT_FALSE(IsTextRead(11)) << "only the ten marks before the write are in the file";
}

TEST_F(SystemFileTest, BitOperationsStayInsideTheirBitmaps) {
  // SetUp freed the image and nothing has loaded one yet, so a test reads false and a mark is
  // refused with 0.
  EXPECT_FALSE(IsTextRead(0)) << "no image yet";
  EXPECT_EQ(MarkTextRead(0), 0);
  EXPECT_EQ(MarkFileUsed(1), 0);
  EXPECT_EQ(MarkChoiceTaken(0), 0);
  LoadSystemFile(kDims);
  struct Case {
    int (*mark)(int32_t);
    bool (*test)(int32_t);
    int32_t first, last;
  } cases[] = {
      {MarkTextRead, IsTextRead, 0, 100},
      {MarkFileUsed, IsFileUsed, 1, 41},
      {MarkChoiceTaken, IsChoiceTaken, 0, 1023},
  };
  for (const Case& c : cases) {
    // The limit is the count, not the padded size: text 101 would still fit in the 16 bytes but is
    // refused. INT32_MIN matters most for files, whose ids count from 1, because subtracting 1
    // from it would overflow.
    for (int32_t out : {c.first - 1, c.last + 1, c.last + 100, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(c.mark(out), 0) << out;
      EXPECT_FALSE(c.test(out)) << out;
    }
    EXPECT_EQ(c.mark(c.first), 1);
    EXPECT_EQ(c.mark(c.last), 1);
    EXPECT_TRUE(c.test(c.first));
    EXPECT_TRUE(c.test(c.last));
    // The neighbour stays clear, so a mark sets its own bit and no wider range.
    EXPECT_FALSE(c.test(c.first + 1));
  }
}

TEST_F(SystemFileTest, TwoWritesOfTheSameStateDifferOnDiskAndLoadTheSame) {
  platform::UseVirtualClock(true, 1000);
  WriteKnownFile();
  // WriteKnownFile leaves the live state wiped, so it has to be loaded again before the two writes
  // compared here.
  LoadSystemFile(kDims);
  WriteSystemFile();
  std::vector<uint8_t> first = Stored();
  // One millisecond is the sole difference between the two writes, so the bytes on disk vary with
  // the clock while the content does not.
  platform::AdvanceVirtualClock(1);
  WriteSystemFile();
  std::vector<uint8_t> second = Stored();
  platform::UseVirtualClock(false);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  EXPECT_EQ(LoadSystemFile(kDims), 1);
  ExpectKnownFile();
}

TEST_F(SystemFileTest, RenderOptionsComeFromTheSaveFoldersOwnSaveFolder) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t expected;
  } cases[] = {
      {{0x11, 0, 0, 0}, 0x51},
      {{0x01, 0x02, 0, 0x80, 0xFF}, static_cast<int32_t>(0x80000241u)},
      {{0x11, 0x00}, 0x40},  // a short read gives 0
      {{}, 0x40},
  };
  // The first four bytes are read with the lowest first and 0x40 is added: 0x11 gives 0x51, and 01
  // 02 00 80 gives 0x80000201 and so 0x80000241. A fifth byte is ignored.
  for (const Case& c : cases) {
    folder_.Write("save/save/pconfig.dat", c.bytes);
    LoadSystemFile(kDims);
    EXPECT_EQ(RenderOptionFlags, c.expected);
  }
  // The one beside the system file is not the one read.
  std::filesystem::remove(folder_.path() / "save/save/pconfig.dat");
  // If this file were read, the result would be 0x41.
  folder_.Write("save/pconfig.dat", std::vector<uint8_t>{1, 0, 0, 0});
  LoadSystemFile(kDims);
  EXPECT_EQ(RenderOptionFlags, 0x40);
}

TEST_F(SystemFileTest, TheDecoderPrintsWhatTheFileHolds) {
  WriteKnownFile();
  std::string text, error;
  ASSERT_TRUE(fixture::DescribeSystemFile(Stored(), &text, &error)) << error;
  for (const char* line : {"magic KTSYSDAT_Rev1.00\n", "sizes 8000 16 8 128\n", "v2[0] 11\n", "v2[1999] -22\n",
                           "read-text 0 100\n", "files-used 1 41\n", "choices 1023\n", "configFlags 0x9ABCDEF1\n",
                           "playTime1 7h 123456ms\n", "bgmVolume 1234\n", "playerNames 3 \"\" \"name\"\n",
                           "namedVolume[1] \"v_ab\" 5000 4\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(text.find("v2[1] "), std::string::npos) << "zero variables are left out";
  std::vector<uint8_t> damaged = Stored();
  damaged[5] ^= 1;
  // The decoder refuses a damaged file as a whole, just as a load does.
  EXPECT_FALSE(fixture::DescribeSystemFile(damaged, &text, &error));
}

TEST(SystemImageSections, BitmapsTakeWholeWords) {
  struct Case {
    int32_t bits;
    size_t bytes;
  } cases[] = {{0, 0}, {-5, 0}, {1, 4}, {32, 4}, {33, 8}, {101, 16}, {1024, 128}, {1025, 132}};
  // Sizes go up in steps of 4 bytes: 33 bits need two words, or 8 bytes, and 101 need four, or 16.
  // Zero and negative counts give no bytes at all.
  for (const Case& c : cases) EXPECT_EQ(BitmapBytes(c.bits), c.bytes) << c.bits;
}

TEST_F(SystemFileTest, TheLargestFileTheScenarioMayAskForReadsBack) {
  const SystemFileDimensions largest{2000, kMaxFlagBits, kMaxFlagBits, kMaxFlagBits};
  EXPECT_EQ(LoadSystemFile(largest), 0);
  EXPECT_EQ(MarkTextRead(kMaxFlagBits - 1), 1);
  // Files count from 1, so this sets the last bit but one of its bitmap, while the other two marks
  // set the last.
  EXPECT_EQ(MarkFileUsed(kMaxFlagBits - 1), 1);
  EXPECT_EQ(MarkChoiceTaken(kMaxFlagBits - 1), 1);
  EXPECT_EQ(WriteSystemFile(), 1);
  size_t size = Stored().size();
  // Three bitmaps of one bit per flag are the least the file can hold, so a smaller size would
  // mean that a section was cut short.
  EXPECT_GT(size, 3u * (kMaxFlagBits / 8));
  EXPECT_LT(size, size_t{8} << 20) << "a few megabytes, written quickly at every exit";
  FreeSystemImage();
  EXPECT_EQ(LoadSystemFile(largest), 1);
  EXPECT_TRUE(IsTextRead(kMaxFlagBits - 1));
  EXPECT_TRUE(IsFileUsed(kMaxFlagBits - 1));
  EXPECT_TRUE(IsChoiceTaken(kMaxFlagBits - 1));
  EXPECT_FALSE(IsTextRead(kMaxFlagBits - 2));
}

}  // namespace
}  // namespace kirto
