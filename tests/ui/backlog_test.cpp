// The backlog list: entries added, extended and committed, the capacity, the slot file's
// block written and read back, damaged blocks, the voices of a line, and the line heights
// the screen measures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "sound/sound_thread.h"
#include "text/atlas_fixture.h"
#include "text/text_box.h"
#include "text/text_snapshot.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"

namespace kirto {
namespace {

// Ids of the two text boxes that the entries are copied from: a name box of 10 columns and a text
// box of 40.
constexpr int32_t kName = 40, kText = 41;

// Gives each test an empty backlog and two text boxes as its source. Entries are made by printing
// into a box and then adding the box's snapshot, so the boxes have to exist before Line can be
// called.
class BacklogTest : public testtext::AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    InitTextSystem();
    // The hooks are cleared before the backlog starts, so one left by another test is not called
    // here.
    SetBacklogHooks({});
    InitBacklog();
    Box(kName, 10);
    Box(kText, 40);
  }
  void TearDown() override {
    // The backlog goes first, then the boxes, and the text system after both.
    FreeBacklog();
    RemoveTextBox(FindTextBox(kName));
    RemoveTextBox(FindTextBox(kText));
    ShutdownTextSystem();
    AtlasTest::TearDown();
  }
  static void Box(int32_t id, int32_t columns) {
    TextBoxDefinition d;
    d.id = id;
    // A column is half a cell of 28, so 40 columns make 560 pixels.
    d.width = columns * 14;
    d.height = 80;
    d.size = d.pitch = 28;
    d.linePitch = 40;
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    // An ASSERT in a helper returns from that helper only; the test that called it runs on with
    // the failure recorded.
    ASSERT_EQ(AddTextBox(d, 0), id);
  }
  // A committed line "line N".
  static void Line(int n, bool commit = true, const char* voice = nullptr) {
    TextBox* box = FindTextBox(kText);
    // The box is emptied first, or the entry would also hold the text of the lines before it.
    ClearTextBox(box);
    PutTextBoxString(box, ("line " + std::to_string(n)).c_str(), 1);
    // An id of -1 means no name box. The entry is pending at this point; only the commit below
    // makes it count.
    ASSERT_EQ(AddBacklogEntry(-1, 0, kText, voice, 0), 1);
    if (commit) {
      ASSERT_EQ(CommitLatestBacklogEntry(), 1);
    }
  }
  static std::string TextOf(const BacklogEntry* e) {
    TextSnapshotView v;
    // A missing entry or an unreadable snapshot gives "?", so the failure shows up as a text
    // mismatch instead of a crash.
    if (e == nullptr || !ReadTextSnapshot(e->message.data(), e->message.size(), &v)) return "?";
    std::string s(reinterpret_cast<const char*>(v.text), v.length);
    // The text ends at the first zero cell. Without one, find gives npos and substr keeps the
    // whole string.
    return s.substr(0, s.find('\0'));
  }
  static std::vector<uint8_t> Block() {
    // Called with null, SaveBacklog only tells the size; the second call writes that many bytes.
    // The backlog must not change between the two.
    std::vector<uint8_t> b(SaveBacklog(nullptr));
    EXPECT_EQ(SaveBacklog(b.data()), b.size());
    return b;
  }
};

TEST_F(BacklogTest, EntriesArePendingUntilCommittedAndANewLineWithoutATextBoxAddsNothing) {
  // A name alone makes no entry: without a text box the call returns 0.
  EXPECT_EQ(AddBacklogEntry(kName, 3, -1, nullptr, 0), 0);
  EXPECT_EQ(AppendLatestBacklogEntry(-1, kText, nullptr, 0), 0) << "no entry to extend";
  EXPECT_EQ(GetBacklogEntryCount(), 0);
  Line(1, false);
  EXPECT_EQ(CountBacklogEntries(), 0);
  EXPECT_EQ(CommitLatestBacklogEntry(), 1);
  EXPECT_EQ(CommitLatestBacklogEntry(), 0) << "already committed";
  EXPECT_EQ(CountBacklogEntries(), 1);
  // The value is kept only with a name snapshot.
  PutTextBoxString(FindTextBox(kName), "Aki", 1);
  ASSERT_EQ(AddBacklogEntry(kName, 7, kText, nullptr, 0), 1);
  // The same value of 7 is passed without a name box, and it reads back as 0 below.
  ASSERT_EQ(AddBacklogEntry(-1, 7, kText, nullptr, 0), 1);
  // Ages count back from the newest entry: the one with the name is age 1, the one added after it
  // age 0.
  EXPECT_EQ(GetBacklogEntryByAge(1)->value, 7);
  EXPECT_EQ(GetBacklogEntryByAge(0)->value, 0);
}

// Each entry's save copy is a numbered stand-in, which tells the lines apart.
int copies = 0;
// Elements in braces are evaluated left to right, so the increment is done before the high byte is
// taken. The 257th copy is {1, 1}.
std::vector<uint8_t> NumberedCopy() { return {static_cast<uint8_t>(++copies), static_cast<uint8_t>(copies >> 8)}; }
// Puts the two bytes together again, low byte first: {1, 1} gives 1 + 256 = 257. No entry, or a
// copy of another size, gives -1, which no numbered copy can match.
int CopyNumber(const BacklogEntry* e) { return e != nullptr && e->extra.size() == 2 ? e->extra[0] | e->extra[1] << 8 : -1; }

TEST_F(BacklogTest, The257thLineDropsTheOldestAndNumbersRunFromTheNewest) {
  BacklogHooks hooks;
  hooks.copySaveImage = NumberedCopy;
  SetBacklogHooks(hooks);
  // The counter is global, so it is set back for copy n to belong to line n.
  copies = 0;
  for (int n = 1; n <= 257; ++n) {
    ASSERT_EQ(AddBacklogEntry(-1, 0, kText, nullptr, 0), 1);
    CommitLatestBacklogEntry();
  }
  EXPECT_EQ(GetBacklogEntryCount(), 256);
  // Serials are handed out before entries are looked up by them. 1 is the newest line (copy 257)
  // and 256 the oldest one left (copy 2), copy 1 having been dropped.
  EXPECT_EQ(NumberBacklogEntries(), 256);
  EXPECT_EQ(CopyNumber(FindBacklogEntryBySerial(256)), 2);
  EXPECT_EQ(CopyNumber(FindBacklogEntryBySerial(1)), 257);
  // A jump back to serial 3 drops it and the two newer lines.
  EXPECT_EQ(TruncateBacklogFrom(3), 1);
  // Serials 1 to 3 are gone: 256 - 3 = 253. Serial 3 was copy 255, so copy 254 is now the newest.
  EXPECT_EQ(GetBacklogEntryCount(), 253);
  EXPECT_EQ(CopyNumber(GetBacklogEntryByAge(0)), 254);
  // A serial that no entry has removes nothing and returns 0.
  EXPECT_EQ(TruncateBacklogFrom(999), 0);
  SetBacklogHooks({});
}

TEST_F(BacklogTest, TheBlockHoldsTheNewestRunOfCommittedLinesOldestFirst) {
  struct Case {
    const char* what;
    std::vector<bool> committed;  // oldest first
    std::vector<std::string> saved;
  };
  std::vector<Case> cases = {
      {"nothing committed", {false}, {}},
      {"three and the line being shown", {true, true, true, false}, {"line 1", "line 2", "line 3"}},
      {"a pending line ends the run", {true, false, true, true}, {"line 3", "line 4"}},
  };
  Case fifteen{"fifteen: the newest ten", std::vector<bool>(15, true), {}};
  for (int n = 6; n <= 15; ++n) fifteen.saved.push_back("line " + std::to_string(n));
  cases.push_back(fifteen);
  for (const Case& c : cases) {
    ResetBacklog();
    for (size_t i = 0; i < c.committed.size(); ++i) Line(static_cast<int>(i) + 1, c.committed[i]);
    const std::vector<uint8_t> block = Block();
    ASSERT_TRUE(CheckBacklogBlock(block.data(), block.size())) << c.what;
    EXPECT_EQ(LoadLe32(block.data()), c.saved.size()) << c.what;
    if (c.saved.empty()) {
      // With nothing to save, the block is just its 4-byte count of 0.
      EXPECT_EQ(block.size(), 4u) << c.what;
      continue;
    }
    // The list is emptied so that the entries counted afterwards can only come from the block.
    ResetBacklog();
    EXPECT_EQ(LoadBacklog(block.data(), block.size()), block.size()) << c.what;
    ASSERT_EQ(CountBacklogEntries(), static_cast<int32_t>(c.saved.size())) << c.what;
    // The expected lines run oldest first while ages run newest first, so the index is turned
    // round: of three lines, k = 0 has age 2.
    for (size_t k = 0; k < c.saved.size(); ++k)
      EXPECT_EQ(TextOf(GetBacklogEntryByAge(static_cast<int32_t>(c.saved.size() - 1 - k))), c.saved[k]) << c.what;
  }
}

TEST_F(BacklogTest, LoadingSkipsEmptyRecordsKeepsTheBacklogForACountOfZeroAndDropsVoicesAndCopies) {
  Line(1, true, "v001");
  Line(2);
  Line(3);
  std::vector<uint8_t> block = Block();
  // The second record's message size becomes 0: it is skipped with its name bytes.
  const size_t first = kBacklogRecordHeaderSize + LoadLe32(block.data() + 4) + LoadLe32(block.data() + 8);
  // A record starts with its message size, followed by its name size. The second record begins
  // after the count word and the whole first record.
  const size_t second_size = LoadLe32(block.data() + 4 + first);
  std::vector<uint8_t> skipped(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(4 + first));
  std::vector<uint8_t> record(block.begin() + static_cast<std::ptrdiff_t>(4 + first),
                              block.begin() + static_cast<std::ptrdiff_t>(4 + first + kBacklogRecordHeaderSize));
  StoreLe32(record.data(), 0);
  skipped.insert(skipped.end(), record.begin(), record.end());
  // Copying resumes after the second record's message, whose size has just been set to 0. The
  // count word still says 3, so the empty record is counted but yields no entry.
  skipped.insert(skipped.end(), block.begin() + static_cast<std::ptrdiff_t>(4 + first + kBacklogRecordHeaderSize +
                                                                            second_size),
                 block.end());
  ResetBacklog();
  // The result is the number of bytes read, and here it covers the whole block, the empty record
  // included.
  EXPECT_EQ(LoadBacklog(skipped.data(), skipped.size()), skipped.size());
  ASSERT_EQ(CountBacklogEntries(), 2);
  EXPECT_EQ(TextOf(GetBacklogEntryByAge(1)), "line 1");
  EXPECT_EQ(TextOf(GetBacklogEntryByAge(0)), "line 3");
  EXPECT_EQ(GetBacklogEntryByAge(1)->voices.count, 0) << "voices are not restored";
  EXPECT_TRUE(GetBacklogEntryByAge(1)->extra.empty());

  const uint8_t zero[4] = {};
  EXPECT_EQ(LoadBacklog(zero, sizeof zero), 4u);
  EXPECT_EQ(CountBacklogEntries(), 2) << "a count of 0 keeps the backlog";
}

TEST_F(BacklogTest, DamagedBlocksAreRefused) {
  Line(1);
  Line(2);
  const std::vector<uint8_t> block = Block();
  ASSERT_TRUE(CheckBacklogBlock(block.data(), block.size()));
  std::vector<uint8_t> eleven = block;
  // A block holds ten records at most, so a count of 11 is refused.
  StoreLe32(eleven.data(), 11);
  std::vector<uint8_t> huge_name = block;
  // Offset 8 is the first record's name size, after the count word and the message size.
  StoreLe32(huge_name.data() + 8, 0x7FFFFFF0u);
  std::vector<uint8_t> bad_snapshot = block;
  // The message follows the record header directly, and its word at 24 is the column count. A 0
  // there makes ReadTextSnapshot refuse it, and the block is refused with it.
  StoreLe32(bad_snapshot.data() + 4 + kBacklogRecordHeaderSize + 24, 0);  // the snapshot's columns
  std::vector<uint8_t> negative_height = block;
  // The line height is stored 1076 bytes into the record; all bits set reads as -1.
  StoreLe32(negative_height.data() + 4 + 1076, 0xFFFFFFFFu);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(block.begin(), block.end() - 1)},
      {"no count", {1, 0}},
      {"eleven records", eleven},
      {"a name past the end", huge_name},
      {"a snapshot that does not read back", bad_snapshot},
      {"a negative height", negative_height},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CheckBacklogBlock(c.bytes.data(), c.bytes.size())) << c.what;
    // Read anyway, it stays within the bytes.
    EXPECT_LE(LoadBacklog(c.bytes.data(), c.bytes.size()), c.bytes.size()) << c.what;
  }
}

TEST_F(BacklogTest, ALineKeepsItsVoicesInOrderUpToSixteen) {
  Line(1, false, "v_a");
  // With "v_a" already there, sixteen more make seventeen: "v_14" takes the last place and "v_15"
  // is dropped.
  for (int i = 0; i < 16; ++i) AppendLatestBacklogEntry(-1, kText, ("v_" + std::to_string(i)).c_str(), 0);
  const BacklogEntry* e = GetBacklogEntryByAge(0);
  ASSERT_EQ(e->voices.count, 16) << "the seventeenth is not recorded";
  EXPECT_STREQ(e->voices.names[0], "v_a");
  EXPECT_STREQ(e->voices.names[15], "v_14");
  // The pending list is filled along with the line's own, and is held to sixteen as well.
  VoiceNameList pending;
  ASSERT_EQ(GetPendingVoices(&pending), 1);
  ASSERT_EQ(pending.count, 16);
  EXPECT_STREQ(pending.names[1], "v_0");
  // A long name is cut to 63 bytes.
  ResetPendingVoices(std::string(100, 'x').c_str());
  ASSERT_EQ(GetPendingVoices(&pending), 1);
  EXPECT_EQ(std::strlen(pending.names[0]), 63u);
  // Null empties the pending list, yet fetching it still succeeds, with a count of 0.
  ResetPendingVoices(nullptr);
  ASSERT_EQ(GetPendingVoices(&pending), 1);
  EXPECT_EQ(pending.count, 0);
  NumberBacklogEntries();
  VoiceNameList line;
  EXPECT_EQ(GetBacklogVoicesBySerial(1, &line), 1);
  // Resetting the pending voices left the line's own list alone. The line is numbered and found
  // although it was never committed.
  EXPECT_EQ(line.count, 16);
  EXPECT_EQ(GetBacklogVoicesBySerial(2, &line), 0);
}

// Snapshot views of plain single-byte text, as the measure reads them.
TextSnapshotView View(const std::string& text, int32_t columns) {
  TextSnapshotView v;
  // The view borrows the string's bytes, so callers must keep the string in a variable for as long
  // as they measure.
  v.text = reinterpret_cast<const uint8_t*>(text.data());
  v.length = text.size();
  v.columns = columns;
  return v;
}

TEST_F(BacklogTest, LineHeightsFollowTheLayoutWords) {
  // S1 1004 less margins leaves a text width of 1004 - 32 - 20 = 952: 59 full cells of 16.
  const std::string short_text = "abcd", long_text(120, 'a'), name = "Aki";
  const TextSnapshotView t1 = View(short_text, 40), t2 = View(long_text, 40), n = View(name, 10);
  // margins 10 + 10 + glyph 32 = 52 for one line; each further line adds the pitch 36.
  EXPECT_EQ(MeasureBacklogHeight(nullptr, &t1), 52);
  // 120 half cells of 16 over 952 pixels: the 60th and the 120th each end their line.
  EXPECT_EQ(MeasureBacklogHeight(nullptr, &t2), 52 + 36);
  // Without a text there is no line and no margin either: the height is 0.
  EXPECT_EQ(MeasureBacklogHeight(nullptr, nullptr), 0);
  EXPECT_EQ(MeasureBacklogHeight(&n, &t1), 52) << "the text follows the name on its line";
  // The text on the line below the name.
  int32_t flags[20];
  // The words in force are copied first, so each change below differs from them only in the words
  // it sets.
  for (int i = 0; i < 20; ++i) flags[i] = GetBacklogLayoutWord(i);
  flags[18] = 0xFFFF;
  SetBacklogLayoutWords(flags, 20);
  // The name's row adds the glyph height of 32, not the pitch of 36.
  EXPECT_EQ(MeasureBacklogHeight(&n, &t1), 52 + 32);
  // Rows kept as in the source box: 40 half cells a row.
  flags[18] = 0;
  flags[19] = 0x100000;
  SetBacklogLayoutWords(flags, 20);
  const std::string rows(100, 'a');
  const TextSnapshotView r = View(rows, 40);
  // 100 half cells at 40 a row make three rows: 52 + 2 x 36 = 124. A row is 40 x 16 = 640 pixels
  // wide, well under 952, so only the columns break it.
  EXPECT_EQ(MeasureBacklogHeight(nullptr, &r), 52 + 36 * 2);
  // Fixed height.
  SetBacklogSetup(BacklogSetup{2, 0, 0, -1, -1, -1});
  // The second word is the height used in this mode; the text, which would otherwise take several
  // rows, no longer matters.
  const int32_t more[6] = {0, 77, 0, 0, 0, 0};
  SetBacklogMoreWords(more);
  EXPECT_EQ(MeasureBacklogHeight(nullptr, &t2), 77);
}

TEST_F(BacklogTest, TheScreenOpensOnlyWithCommittedLinesAndSpansTheirHeights) {
  EXPECT_EQ(OpenBacklogScreen(nullptr, 1), 0);
  Line(1, false);
  EXPECT_EQ(OpenBacklogScreen(nullptr, 1), 0) << "a pending line alone is not shown";
  ResetBacklog();
  Line(1);
  Line(2);
  Line(3);
  Line(4, false);  // the line being shown
  // Age 0 is the pending line, so age 1 is the newest committed one. The three committed texts
  // take one row each and so have the same height.
  const int32_t height = GetBacklogEntryByAge(1)->height;
  ASSERT_GT(height, 0);
  // Only the three committed lines count towards the span; the pending fourth adds nothing.
  EXPECT_EQ(OpenBacklogScreen(nullptr, 1), 3 * height + 90);
  EXPECT_TRUE(IsBacklogScreenOpen());
  // Three short lines: the column is pulled up to the top, and the cursor is on the oldest.
  EXPECT_EQ(TextOf(GetBacklogCursor()), "line 1");
  LayoutBacklogScreen(height, nullptr);
  EXPECT_EQ(TextOf(GetBacklogCursor()), "line 1");
  EXPECT_EQ(SelectBacklogButton(0), 0) << "no buttons without a set";
  EXPECT_EQ(GetSelectedBacklogExtraData(), nullptr);
  CloseBacklogScreen();
  EXPECT_FALSE(IsBacklogScreenOpen());
}

}  // namespace
}  // namespace kirto
