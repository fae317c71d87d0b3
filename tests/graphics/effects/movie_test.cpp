// Movie playback with the real movie library: the full-screen movie's frames at their times
// on the virtual clock and its end, clips from a pack, clip sequences of movie objects, the
// volume scale, and what happens without the library or with a damaged clip. Clips are a few
// solid-colour MJPEG frames at 10 frames a second.
#include "graphics/effects/movie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "fixture/game_folder.h"
#include "fixture/movie_files.h"
#include "fixture/pack_writer.h"
#include "graphics/effects/game_scene_fixture.h"
#include "graphics/frame/scene_fixture.h"
#include "platform/clock.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testscene::SceneTest;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class MovieTest : public testscene::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    clip_ = fixture::WriteMovieClip(64, 48, {kRed, kGreen, kBlue}, 10);
    ASSERT_FALSE(clip_.empty());
  }
  void TearDown() override {
    UnloadMovieLibrary();
    GameSceneTest::TearDown();
  }
  void InstallLibrary() {
    std::filesystem::copy_file(KIRTO_MOVIE_LIBRARY, game_.path() / "MovieTexture.so");
    LoadMovieLibrary(nullptr, 1);
    ASSERT_NE(GetMovieTextureApi().create, nullptr);
  }
  uint32_t Centre() { return BackBuffer()[320 * 1024 + 512] & 0xFFFFFF; }
  // Each channel within 16 of the colour (MJPEG is lossy).
  static bool Near(uint32_t a, uint32_t b) { return testscene::Near(a, b, 16); }
  // The player's frame as a sprite drawn where the clip's picture would be.
  uint32_t TexturePixel(platform::IDirect3DTexture9* t) {
    if (t == nullptr) return 0xDEAD;
    platform::D3DLOCKED_RECT locked;
    if (t->LockRect(0, &locked, nullptr, platform::D3DLOCK_READONLY) < 0) return 0xDEAD;
    uint32_t p = LoadLe32(static_cast<const uint8_t*>(locked.pBits) + 24 * locked.Pitch + 32 * 4) & 0xFFFFFF;
    t->UnlockRect(0);
    return p;
  }

  std::vector<uint8_t> clip_;
};

TEST_F(MovieTest, FullScreenMovieShowsEachFrameAtItsTimeAndThenEnds) {
  InstallLibrary();
  game_.Write("op.avi", clip_);
  ASSERT_NE(PlayFullScreenMovie("op.avi", 0), nullptr);
  double first = GetMoviePosition();
  EXPECT_TRUE(Near(Centre(), kRed)) << std::hex << Centre();
  platform::Sleep(10);
  EXPECT_GT(GetMoviePosition(), first);
  EXPECT_TRUE(Near(Centre(), kRed)) << std::hex << Centre();
  platform::Sleep(100);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);
  EXPECT_TRUE(Near(Centre(), kGreen)) << std::hex << Centre();
  platform::Sleep(100);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);
  EXPECT_TRUE(Near(Centre(), kBlue)) << std::hex << Centre();
  // The letterbox of a 64 x 48 picture: the rest of the screen is the clear colour.
  EXPECT_EQ(BackBuffer()[10 * 1024 + 10] & 0xFFFFFF, 0u);
  platform::Sleep(200);
  EXPECT_EQ(IsFullScreenMovieDone(), 0) << "the call that finds the end only clears playing";
  EXPECT_EQ(IsFullScreenMovieDone(), 1);
  StopFullScreenMovie();
  EXPECT_EQ(GetMoviePosition(), 0.0);
  EXPECT_EQ(IsFullScreenMovieDone(), 1);
}

TEST_F(MovieTest, ALoopingMovieRewindsAtItsEnd) {
  InstallLibrary();
  game_.Write("loop.avi", clip_);
  ASSERT_NE(PlayFullScreenMovie("loop.avi", 1), nullptr);
  GetMoviePosition();
  platform::Sleep(350);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);  // rewinds
  GetMoviePosition();
  EXPECT_TRUE(Near(Centre(), kRed)) << std::hex << Centre();
  platform::Sleep(350);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);
}

TEST_F(MovieTest, ClipsPlayFromThePacksToo) {
  InstallLibrary();
  // The clip sits between two other entries: the library must read neither.
  fixture::WritePack(game_, "movie.dat",
                     {{"before.bin", std::string(1000, 'x')}, {"packed.avi", Bytes(clip_)}, {"after.bin", "zz"}});
  ASSERT_NE(PlayFullScreenMovie("packed.avi", 0), nullptr);
  GetMoviePosition();
  EXPECT_TRUE(Near(Centre(), kRed)) << std::hex << Centre();
  platform::Sleep(150);
  GetMoviePosition();
  EXPECT_TRUE(Near(Centre(), kGreen)) << std::hex << Centre();
}

TEST_F(MovieTest, WithoutTheLibraryNoMovieStarts) {
  LoadMovieLibrary(nullptr, 1);
  EXPECT_EQ(GetMovieTextureApi().create, nullptr);
  game_.Write("op.avi", clip_);
  game_.Write("movie/op.avi", clip_);
  EXPECT_EQ(PlayFullScreenMovie("op.avi", 0), nullptr);
  EXPECT_EQ(CreateMovie("op.avi", nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(IsFullScreenMovieDone(), 1);
  EXPECT_EQ(FirstListedMovie(), nullptr);
}

TEST_F(MovieTest, DamagedClipsAreRefused) {
  InstallLibrary();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"junk.avi", std::string(4096, '\x5A')},
      {"head.avi", Bytes(clip_).substr(0, 200)},
      {"empty.avi", ""},
  };
  for (const Case& c : cases) {
    game_.Write(c.name, c.bytes);
    EXPECT_EQ(PlayFullScreenMovie(c.name, 0), nullptr) << c.name;
  }
  EXPECT_EQ(PlayFullScreenMovie("missing.avi", 0), nullptr);
  // A clip cut short still opens: it plays what it has and ends.
  std::string cut = Bytes(clip_);
  cut.resize(cut.size() * 2 / 3);
  game_.Write("cut.avi", cut);
  if (PlayFullScreenMovie("cut.avi", 0) != nullptr) {
    for (int i = 0; i < 20 && !IsFullScreenMovieDone(); ++i) platform::Sleep(50);
    EXPECT_EQ(IsFullScreenMovieDone(), 1);
  }
}

TEST_F(MovieTest, AnObjectsListKeepsThePreviousFrameUntilTheNextClipHasOne) {
  InstallLibrary();
  game_.Write("movie/a.avi", clip_);
  game_.Write("movie/b.avi", fixture::WriteMovieClip(64, 48, {0xFFFFFF, 0xFFFFFF}, 10));
  std::string list(32, '\0');
  list.replace(0, 13, "KIRTOLISTFILE");
  list[20] = 2;
  auto record = [](const char* name, int32_t loops) {
    std::string r(104, '\0');
    r.replace(0, std::strlen(name), name);
    r[64] = static_cast<char>(loops);
    return r;
  };
  game_.Write("graph/two.lst", list + record("a.avi", 1) + record("b.avi", 0));
  int32_t w = 0, h = 0, count = 0, tw = 0, th = 0;
  MoviePlayer* p = CreateMovieFromListFile("two.lst", &w, &h, &count, &tw, &th);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FirstListedMovie(), p);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(tw, 64);
  EXPECT_EQ(th, 48);
  EXPECT_EQ(p->loops[1], 1) << "a loop count of 0 plays once";
  EXPECT_EQ(GetMovieTexture(p), nullptr) << "not started";
  StartMovie(p);
  EXPECT_TRUE(Near(TexturePixel(GetMovieTexture(p)), kRed));
  platform::Sleep(320);
  // The first clip's end starts the second, whose position is still 0 at this instant.
  EXPECT_TRUE(Near(TexturePixel(GetMovieTexture(p)), kBlue));
  EXPECT_EQ(p->current, 1);
  EXPECT_EQ(p->switched, 1);
  // (Other threads of the test sleep on the same virtual clock, so the new clip's position
  // is not pinned at 0 here; the next frame must be its own.)
  platform::Sleep(10);
  EXPECT_TRUE(Near(TexturePixel(GetMovieTexture(p)), 0xFFFFFF));
  EXPECT_EQ(p->switched, 0);
  platform::Sleep(250);
  GetMovieTexture(p);
  EXPECT_EQ(p->playing, 0);
  EXPECT_EQ(GetMovieTexture(p), nullptr);

  // Muting reaches the clip that plays now, and a volume change every player.
  MuteAllMovies(1);
  EXPECT_EQ(p->mute, 1);
  MuteAllMovies(0);
  DestroyMoviePlayer(p);
  EXPECT_EQ(FirstListedMovie(), nullptr);

  // A jump made while the previous clip's frame still stands in stops that clip too.
  p = CreateMovieFromListFile("two.lst", &w, &h, &count, &tw, &th);
  ASSERT_NE(p, nullptr);
  StartMovie(p);
  GetMovieTexture(p);
  platform::Sleep(320);
  GetMovieTexture(p);
  ASSERT_EQ(p->switched, 1);
  JumpMovieClip(p, 1);
  EXPECT_EQ(p->switched, 0);
  EXPECT_FALSE(GetMovieTextureApi().isPlaying(p->clips[0]));
  EXPECT_TRUE(GetMovieTextureApi().isPlaying(p->clips[1]));
  DestroyMoviePlayer(p);
}

TEST_F(MovieTest, ListFilesWithoutRecordsOrMagicYieldNoPlayer) {
  InstallLibrary();
  game_.Write("movie/a.avi", clip_);
  std::string header(32, '\0');
  header.replace(0, 13, "KIRTOLISTFILE");
  game_.Write("graph/none.lst", header);
  std::string wrong = header;
  wrong[0] = 'X';
  std::string record(104, '\0');
  record.replace(0, 5, "a.avi");
  wrong[20] = 1;
  game_.Write("graph/wrong.lst", wrong + record);
  EXPECT_EQ(CreateMovieFromListFile("none.lst", nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateMovieFromListFile("wrong.lst", nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateMovieFromListFile("missing.lst", nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(MovieTest, VolumesFollowTheDecibelScale) {
  MoviePlayer p;
  InitMoviePlayer(&p);
  const struct {
    int32_t volume, decibels;
  } cases[] = {{10000, 0}, {20000, 0}, {5000, -602}, {1, -8000}, {0, -10000}, {-5, -10000}};
  for (const auto& c : cases) {
    SetMovieVolume(&p, c.volume);
    EXPECT_EQ(p.volume, c.decibels) << c.volume;
  }
}

TEST_F(MovieTest, PauseHoldsTheFullScreenMovieWhereItWas) {
  InstallLibrary();
  game_.Write("op.avi", clip_);
  ASSERT_NE(PlayFullScreenMovie("op.avi", 0), nullptr);
  GetMoviePosition();
  platform::Sleep(150);
  PauseAllMovies(1);
  const double held = GetMoviePosition();
  platform::Sleep(1000);
  EXPECT_EQ(GetMoviePosition(), held);
  PauseAllMovies(0);
  platform::Sleep(10);
  // Resumed from where it was held, not from where the clock went meanwhile.
  EXPECT_GE(GetMoviePosition(), held + 0.01);
  EXPECT_LT(GetMoviePosition(), held + 0.5);
  EXPECT_EQ(IsFullScreenMovieDone(), 0);
}

}  // namespace
}  // namespace kirto
