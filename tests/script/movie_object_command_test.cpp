// The clip controls of movie objects from the scenario: ending an endless clip's loop now
// or after its pass, jumping to a clip, the answers that become the movie position, and
// the commands on objects that are not movies or do not exist.
#include <gtest/gtest.h>

#include <string>

#include "graphics/effects/movie_object_fixture.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_save.h"
#include "platform/clock.h"
#include "script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testmovie::kBlue;
using testmovie::kRed;
using testmovie::kWhite;

// One movie object, id 7, plays a list of two clips while the tests send it clip commands and
// compare the player's clip index, the object's movie position and the colour shown. The first
// clip repeats without end, so it gives way only when a command says so; the second is white and
// plays once. player_ is taken from the object in SetUp and is good only as long as that object
// lives, while Position looks the object up on each call.
class MovieObjectCommandTest : public testmovie::MovieObjectTest {
 protected:
  void SetUp() override {
    MovieObjectTest::SetUp();
    support::ResetPlayerState();
    game_.Write("movie/white.avi", fixture::WriteMovieClip(64, 48, {kWhite, kWhite}, 10));
    // The list opens with a 32-byte header: the 13-letter mark at its start and the number of
    // records, 2, at byte 20.
    std::string list(32, '\0');
    list.replace(0, 13, "KIRTOLISTFILE");
    list[20] = 2;
    // An endless first clip, then one played once.
    game_.Write("graph/two.lst", list + Record("rgb.avi", -1) + Record("white.avi", 1));
    Define("mv", "two.lst", true);
    ASSERT_NE(AddObject("mv", 0, 7, 0), 0u);
    player_ = FindObjectById(7)->movie;
    ASSERT_NE(player_, nullptr);
  }
  void TearDown() override {
    support::ResetPlayerState();
    FreeScenario();
    MovieObjectTest::TearDown();
  }
  // A record is 104 bytes with the name at 0 and a little-endian 32-bit loop count at 64. One play
  // is 01 00 00 00; a negative count fills all four bytes with FF, which reads as -1. Names must
  // stay shorter than 64 bytes, or the count would overwrite them.
  static std::string Record(const std::string& name, int8_t loops) {
    std::string r(104, '\0');
    r.replace(0, name.size(), name);
    for (int i = 0; i < 4; ++i) r[64 + i] = static_cast<char>(loops < 0 ? 0xFF : (i == 0 ? loops : 0));
    return r;
  }
  static void Run(const std::string& line) {
    ASSERT_TRUE(LoadSource(line + "\nhalt\n"));
    RunToWait();
  }
  int32_t Position() { return FindObjectById(7)->moviePosition; }
  MoviePlayer* player_ = nullptr;
};

TEST_F(MovieObjectCommandTest, EndingTheLoopNowMovesOnAndAnswersTheEndlessClip) {
  Run("0x04060103 7 0");
  EXPECT_EQ(player_->current, 1);
  EXPECT_EQ(Position(), 1) << "clip 0 was endless: its index + 1";
  platform::Sleep(20);
  EXPECT_TRUE(Near(Shown(), kWhite)) << std::hex << Shown();
  // The clip played once answers 0, and the position stays.
  Run("0x04060103 7 0");
  // The white clip is the last in the list, so ending it leaves nothing to move on to and the
  // playing stops.
  EXPECT_EQ(player_->playing, 0);
  EXPECT_EQ(Position(), 1);
}

TEST_F(MovieObjectCommandTest, EndingTheLoopAfterItsPassLetsTheClipFinishFirst) {
  Run("0x04060103 7 1");
  EXPECT_EQ(Position(), 1);
  EXPECT_EQ(player_->current, 0);
  // About 200 ms in, the first clip is still in its pass and shows blue. The further 120 ms carry
  // it past its end.
  platform::Sleep(200);
  EXPECT_TRUE(Near(Shown(), kBlue)) << std::hex << Shown();
  platform::Sleep(120);
  // Called for its effect on the player, not for the colour: the clip index is read only after the
  // object has been shown at the new time.
  Shown();
  EXPECT_EQ(player_->current, 1) << "no rewind at the end of the last pass";
}

TEST_F(MovieObjectCommandTest, JumpingPlaysTheClipFromItsStart) {
  Run("0x04060304 7 1 0");
  EXPECT_EQ(player_->current, 1);
  EXPECT_EQ(Position(), 1);
  platform::Sleep(20);
  EXPECT_TRUE(Near(Shown(), kWhite)) << std::hex << Shown();
  Run("0x04060304 7 0 0");
  EXPECT_EQ(Position(), 1) << "clip 0 answers 0, which leaves the position";
  platform::Sleep(20);
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  // A clip outside the list ends the playing; the object then shows nothing.
  Run("0x04060304 7 40 0");
  EXPECT_EQ(player_->playing, 0);
  EXPECT_EQ(Shown(), 0u);
  // The answer is the clip number asked for, though the list has two clips. Being non-zero, it
  // becomes the position even as the playing stops.
  EXPECT_EQ(Position(), 40);
}

TEST_F(MovieObjectCommandTest, ARestoredGamePlaysTheSavedClip) {
  Run("0x04060304 7 1 0");
  // The first call has no buffer and only gives the size; the second must fill exactly that many
  // bytes.
  std::vector<uint8_t> block(SaveObjectRecords(nullptr, 0, 0x7FFFFFFF));
  ASSERT_FALSE(block.empty());
  ASSERT_EQ(SaveObjectRecords(block.data(), block.size(), 0x7FFFFFFF), block.size());
  std::vector<SavedObjectRecord> records;
  ASSERT_TRUE(DecodeObjectRecords(block.data(), block.size(), &records));
  // This ends the object that player_ was taken from, so the checks below look up object 7 again
  // and use its new player.
  DeleteAllObjects();
  ASSERT_EQ(RestoreObjectsFromSave(records), 1);
  GraphicObject* o = FindObjectById(7);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->movie, nullptr);
  EXPECT_EQ(o->movie->current, 1);
  EXPECT_EQ(o->moviePosition, 1) << "and the next save keeps it";
  platform::Sleep(20);
  EXPECT_TRUE(Near(Shown(), kWhite)) << std::hex << Shown();
}

TEST_F(MovieObjectCommandTest, OtherObjectsAndMissingIdsAreLeftAlone) {
  ASSERT_NE(AddColorObject(0x10000000, 0xFFFFFFFF, 5, 9), 0u);
  // Object 9 is a plain colour object and 99 doesn't exist. The last line names the movie itself,
  // which must also keep its clip and go on playing.
  for (const char* line : {"0x04060103 9 0", "0x04060304 9 1 0", "0x04060103 99 0", "0x04060203 7 5"}) {
    Run(line);
    EXPECT_EQ(player_->current, 0) << line;
    EXPECT_EQ(player_->playing, 1) << line;
    EXPECT_EQ(FindObjectById(9)->moviePosition, 0) << line;
  }
}

}  // namespace
}  // namespace kirto
