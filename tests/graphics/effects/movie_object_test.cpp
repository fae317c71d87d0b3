// Movie objects drawn in the frame: the clip's frames at their times on the virtual clock,
// the end of a clip played once or looped, a clip list moving on, copies with players of
// their own, and definitions that cannot give a movie.
#include <gtest/gtest.h>

#include <string>

#include "graphics/effects/movie_object.h"
#include "graphics/effects/movie_object_fixture.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/clock.h"

namespace kirto {
namespace {

using testmovie::kBlue;
using testmovie::kGreen;
using testmovie::kRed;
using testmovie::kWhite;
using testmovie::MovieObjectTest;

TEST_F(MovieObjectTest, AMovieObjectShowsEachFrameAtItsTimeAndNothingAfterItsOnePass) {
  Define("mv", "rgb.avi");
  ASSERT_NE(AddObject("mv", 0, 7, 0), 0u);
  GraphicObject* o = FindObjectById(7);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->movie, nullptr);
  EXPECT_EQ(o->width, 64);
  EXPECT_EQ(o->height, 48);
  EXPECT_EQ(o->textureWidth, 64);
  EXPECT_EQ(GetObjectTextureCount(o), 1);
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  platform::Sleep(100);
  EXPECT_TRUE(Near(Shown(), kGreen)) << std::hex << Shown();
  platform::Sleep(100);
  EXPECT_TRUE(Near(Shown(), kBlue)) << std::hex << Shown();
  // Outside the picture the frame is the clear colour.
  EXPECT_EQ(Frame()[10 * 1024 + 10] & 0xFFFFFF, 0u);
  platform::Sleep(200);
  // The draw that finds the end still shows the last frame; then the object shows nothing.
  EXPECT_TRUE(Near(Shown(), kBlue)) << std::hex << Shown();
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(o->movie->playing, 0);
}

TEST_F(MovieObjectTest, ALoopingMovieObjectStartsAgainAtItsEnd) {
  Define("mv", "rgb.avi", false, true);
  ASSERT_NE(AddObject("mv", 0, 7, 0), 0u);
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  platform::Sleep(350);
  Shown();  // finds the end and rewinds
  platform::Sleep(10);
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  platform::Sleep(100);
  EXPECT_TRUE(Near(Shown(), kGreen)) << std::hex << Shown();
}

TEST_F(MovieObjectTest, AListedMovieObjectMovesOnToItsNextClip) {
  game_.Write("movie/white.avi", fixture::WriteMovieClip(64, 48, {kWhite, kWhite}, 10));
  std::string list(32, '\0');
  list.replace(0, 13, "KIRTOLISTFILE");
  list[20] = 2;
  auto record = [](const std::string& name) {
    std::string r(104, '\0');
    r.replace(0, name.size(), name);
    r[64] = 1;
    return r;
  };
  game_.Write("graph/two.lst", list + record("rgb.avi") + record("white.avi"));
  Define("mv", "two.lst", true);
  ASSERT_NE(AddObject("mv", 0, 7, 0), 0u);
  MoviePlayer* p = FindObjectById(7)->movie;
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  platform::Sleep(320);
  Shown();
  EXPECT_EQ(p->current, 1);
  platform::Sleep(20);
  EXPECT_TRUE(Near(Shown(), kWhite)) << std::hex << Shown();
}

TEST_F(MovieObjectTest, ACopyPlaysAPlayerOfItsOwnAndOutlivesItsSource) {
  Define("mv", "rgb.avi", false, true);
  ASSERT_NE(AddObject("mv", 0, 7, 0), 0u);
  GraphicObject* source = FindObjectById(7);
  ASSERT_NE(AddClonedObject(source, 8, 0, 0), 0u);
  GraphicObject* copy = FindObjectById(8);
  ASSERT_NE(copy->movie, nullptr);
  EXPECT_NE(copy->movie, source->movie);
  DestroyObject(source, 1);
  EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
  platform::Sleep(100);
  EXPECT_TRUE(Near(Shown(), kGreen)) << std::hex << Shown();
}

TEST_F(MovieObjectTest, DefinitionsThatGiveNoMovieMakeNoObject) {
  game_.Write("graph/nosrc.def", "layer = v_none\nxpos = 1\n");
  Define("missing", "missing.avi");
  Define("badlist", "missing.lst", true);
  for (const char* name : {"nosrc", "missing", "badlist"}) EXPECT_EQ(AddObject(name, 0, 7, 0), 0u) << name;
  EXPECT_EQ(FirstListedMovie(), nullptr) << "a failed creation frees its player";
}

}  // namespace
}  // namespace kirto
