/*
 * Checks how message-window layers are shown, hidden, faded and shaken, and how a full-screen
 * movie's start is waited for. The fixture hands the window code pointers to its own four
 * integers, so whatever is written through the hooks can be read as plain members. Objects are
 * added by layer number, and the calls under test pick them by that number. A test starts a motion
 * and then drives it with UpdateMotion at times it chooses. The movie test replaces the player's
 * calls and the clock instead.
 */
#include "ui/message_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/render/device.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/clock.h"
#include "save/system_settings.h"

namespace kirto {
namespace {

class MessageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphicsInitFlag = 1;
    InitObjectList();
    ResetMessageWindow();
    MessageWindowHooks h;
    h.uiLevel = &level;
    h.effectFlags = &effectFlags;
    h.waitState = &waitState;
    h.lineFlags = &lineFlags;
    SetMessageWindowHooks(h);
    // Without this bit StartGroupMotion starts no controller, as the test with transitions off
    // shows. The settings outlive a test, so TearDown clears it again.
    GetSystemSettings().configFlags |= kConfigEffectsOn;
  }
  void TearDown() override {
    // A first word of 0 stops a running group motion and undoes its chains, so this comes before
    // the object list is shut down.
    StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    DestroyScriptMotion();
    ShutdownObjectList();
    GraphicsInitFlag = 0;
    // The hooks point into this fixture, which is gone after the test, so empty ones replace them.
    SetMessageWindowHooks({});
    GetSystemSettings().configFlags &= ~kConfigEffectsOn;
  }
  // Colour fills are exempt from every group motion; these stand for pictures, which are not.
  GraphicObject* Add(int32_t layer) {
    GraphicObject* o = FindObjectById(AddColorObject(0, 0xFFFFFFFFu, layer, 0));
    o->functionPass = 0;
    return o;
  }
  static bool Shown(const GraphicObject* o) { return (o->live.show & 0x4) != 0; }

  int32_t level = 0, effectFlags = 0, waitState = 0, lineFlags = 0;
};

TEST_F(MessageWindow, FadeOutRestoresEveryAlphaOfSevenObjects) {
  std::vector<GraphicObject*> parts;
  for (int32_t layer : {11, 12, 13, 14, 15, 17, 20}) parts.push_back(Add(layer));
  // The alphas run from 100 to 220 in steps of 20. As no two are equal, one given back to the
  // wrong object is noticed.
  for (size_t i = 0; i < parts.size(); ++i) SetObjectAlpha(parts[i], 100 + static_cast<int32_t>(i) * 20, 0);
  ShowMessageLayer(1, 0, 0);

  // The fade runs on the script's controller, so that has to exist first. The update at 200 lies
  // past the length of 100: it reports 1 for finished and leaves the alphas at 0.
  ReplaceScriptMotion(NewMotionController(1));
  StartMessageWindowFade(1, 100);
  StartMotion(GetScriptMotion(), 0, 100);
  EXPECT_EQ(1, UpdateMotion(GetScriptMotion(), 200));
  for (GraphicObject* o : parts) EXPECT_EQ(0, GetObjectAlpha(o));

  // What the end of the fade's wait does.
  StartMessageWindowFade(2, 0);
  ShowMessageLayer(0, 1, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(100 + static_cast<int32_t>(i) * 20, GetObjectAlpha(parts[i])) << i;
    EXPECT_FALSE(Shown(parts[i]));
  }
  EXPECT_EQ(0, ShowMessageLayer(0, 0, 1));
}

// A hide with 1 as second argument remembers the state it found, and the matching show restores
// that state. The second of two hides overwrites the remembered 1 with 0, so the show after it
// brings nothing back.
TEST_F(MessageWindow, HidingTwiceLeavesTheWindowHiddenOnShow) {
  GraphicObject* window = Add(13);
  ShowMessageLayer(1, 0, 0);
  EXPECT_TRUE(Shown(window));

  EXPECT_EQ(1, ShowMessageLayer(0, 1, 0));
  EXPECT_EQ(1, ShowMessageLayer(1, 1, 0));  // once: the window returns
  EXPECT_TRUE(Shown(window));

  ShowMessageLayer(0, 1, 0);
  EXPECT_EQ(0, ShowMessageLayer(0, 1, 0));  // the second hide remembers a hidden window
  ShowMessageLayer(1, 1, 0);
  EXPECT_FALSE(Shown(window));
  EXPECT_EQ(0, ShowMessageLayer(0, 0, 1));
}

TEST_F(MessageWindow, FacesShowOnlyWithTheWindowAndTheFaceCommand) {
  GraphicObject* face = Add(18);
  ShowMessageLayer(1, 0, 0);
  EXPECT_FALSE(Shown(face));
  SetFacePartVisible(1, 1);
  EXPECT_TRUE(Shown(face));
  ShowMessageLayer(0, 0, 0);
  EXPECT_FALSE(Shown(face));
  EXPECT_EQ(0x10, lineFlags);
}

// Slots 0 to 31 are kept. A value outside falls back to 0 and is not clamped, so 32 gives 0 and
// not 31.
TEST_F(MessageWindow, ButtonSetSlotStaysWithinTheSets) {
  const struct {
    int32_t given, kept;
  } cases[] = {{5, 5}, {31, 31}, {32, 0}, {-1, 0}, {0, 0}, {1, 1}};
  for (const auto& c : cases) {
    SetMessageWindowButtonSetSlot(c.given);
    EXPECT_EQ(c.kept, MessageWindowBlock.buttonSetSlot) << c.given;
  }
}

TEST_F(MessageWindow, DecayingShakeOfDurationZeroStartsWithoutDividing) {
  Add(4);
  StartGroupMotion(0x80020000, 0, 10, 0, 0, 0, 0);
  // A duration of 0 still hands the script a wait state, and the first update, at time 0, already
  // reports the motion finished.
  EXPECT_EQ(21, waitState);
  ASSERT_NE(nullptr, GetScriptMotion());
  EXPECT_EQ(1, UpdateMotion(GetScriptMotion(), 0));
}

TEST_F(MessageWindow, NewStrengthReplacesTheStoredOneOfALoopingMotion) {
  Add(4);
  StartGroupMotion(0x80030000, 0, 8, 0, 7, 0, 0);
  EXPECT_EQ(1, effectFlags & 1);
  ASSERT_NE(nullptr, GetGroupMotionController());
  // The stored words are the first, second, third and fifth arguments. This call replaces just the
  // strength, 8 by 20; the loop's own first word and its 7 stay.
  StartGroupMotion(0x80010000, 0, 20, 100, 0, 0, 0);
  const std::array<int32_t, 4> expected{static_cast<int32_t>(0x80030000u), 0, 20, 7};
  EXPECT_EQ(expected, GetGroupMotionParameters());

  // A load restarts it from the stored words.
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(nullptr, GetGroupMotionController());
  EXPECT_EQ(0, effectFlags);
  SetGroupMotionParameters(expected);
  RestartEffectsAfterLoad(1, 0);
  EXPECT_NE(nullptr, GetGroupMotionController());
  EXPECT_EQ(expected, GetGroupMotionParameters());
}

TEST_F(MessageWindow, TransitionsOffStoreTheLoopButStartNothing) {
  Add(4);
  GetSystemSettings().configFlags &= ~kConfigEffectsOn;
  StartGroupMotion(0x80030001, 2, 5, 0, 0, 0, 0);
  EXPECT_EQ(nullptr, GetGroupMotionController());
  EXPECT_EQ(0, effectFlags);
  EXPECT_EQ(5, GetGroupMotionParameters()[2]);
  // A timed motion that is not started must set no wait state either, or the script would wait for
  // an end that does not come.
  StartGroupMotion(0x80010000, 0, 9, 100, 0, 0, 0);
  EXPECT_EQ(nullptr, GetScriptMotion());
  EXPECT_EQ(0, waitState);
}

TEST_F(MessageWindow, GroupingByLayerChainsTheObjectsOfOneLayer) {
  GraphicObject* a = Add(4);
  GraphicObject* b = Add(4);
  GraphicObject* c = Add(5);
  StartGroupMotion(0x80030001, 0, 5, 0, 0, 0, 0);
  EXPECT_EQ(b, a->chainNext);
  EXPECT_EQ(nullptr, b->chainNext);
  EXPECT_EQ(nullptr, c->chainPrev);
  // A new object of a shaken layer joins that layer's chain.
  GraphicObject* d = Add(5);
  JoinGroupMotion(d);
  EXPECT_EQ(d, c->chainNext);
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(nullptr, a->chainNext);
}

// An object that joins a loop already running shakes from the loop's start, in step with
// the rest, rather than ending at once for want of a time of its own.
TEST_F(MessageWindow, AnObjectJoinedToARunningLoopShakesWithIt) {
  GraphicObject* first = Add(4);
  float x = 0, base_first = 0, base_late = 0, y = 0;
  GetObjectPosition(first, &x, &base_first);
  StartGroupMotion(0x80030000, 0, 20, 0, 0, 0, 0);
  MotionController* loop = GetGroupMotionController();
  ASSERT_NE(nullptr, loop);
  const int32_t start = loop->startTime;
  // The loop is already 300 into its run when the second object is added, so a shake timed from
  // the moment of joining would be out of step.
  UpdateMotion(loop, start + 300);
  GraphicObject* late = Add(4);
  GetObjectPosition(late, &x, &base_late);
  JoinGroupMotion(late);
  UpdateMotion(loop, start + 1000);
  GetObjectPosition(late, &x, &y);
  const float moved = y - base_late;
  EXPECT_GT(std::abs(moved), 1.0f) << "the joined object moves";
  GetObjectPosition(first, &x, &y);
  EXPECT_FLOAT_EQ(y - base_first, moved) << "in step with the first";
}

// A stand-in movie whose position leaves 0 after a number of polls (-1: never).
struct MovieStandIn {
  int startsAfter = -1;
  int polls = 0, stops = 0;
  bool plays = true;
};
MovieStandIn movie;

TEST(FullScreenMovie, AMovieThatNeverStartsIsStoppedAfterThe501stSleep) {
  FullScreenMovieCalls calls;
  calls.play = [](const char*) { return movie.plays ? 1 : 0; };
  // The count is compared before it is raised, so 0 means the first poll. Just that one poll
  // reports 0.5.
  calls.position = [] { return movie.polls++ == movie.startsAfter ? 0.5 : 0.0; };
  calls.stop = [] { ++movie.stops; };
  SetFullScreenMovieCalls(calls);
  // A sleep lasts 10 on the clock: 3 sleeps give 30 and 501 give 5010. The player is stopped only
  // if it accepted the movie and the position never left 0.
  const struct {
    bool plays;
    int startsAfter;
    int result;
    platform::DWORD waited;
    int stops;
  } cases[] = {
      {true, -1, 0, 5010, 1},
      {true, 0, 1, 0, 0},
      {true, 501, 1, 5010, 0},  // the test after the last sleep still sees it start
      {true, 3, 1, 30, 0},
      {false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    movie = MovieStandIn{c.startsAfter, 0, 0, c.plays};
    platform::UseVirtualClock(true, 1000);
    EXPECT_EQ(c.result, StartFullScreenMovieAndWait("op.mpg")) << c.startsAfter;
    EXPECT_EQ(c.waited, platform::timeGetTime() - 1000) << c.startsAfter;
    EXPECT_EQ(c.stops, movie.stops) << c.startsAfter;
  }
  platform::UseVirtualClock(false);
  SetFullScreenMovieCalls({});
  // Without a movie player nothing plays and nothing is waited for.
  EXPECT_EQ(0, StartFullScreenMovieAndWait("op.mpg"));
}

TEST(LayerFamily, MembersMoveTogether) {
  EXPECT_TRUE(IsSameLayerFamily(11, 20));
  EXPECT_FALSE(IsSameLayerFamily(14, 15));
  // A layer outside the families is not even in one with itself.
  EXPECT_FALSE(IsSameLayerFamily(23, 23));
  EXPECT_TRUE(IsSameLayerFamily(35, 39));
}

}  // namespace
}  // namespace kirto
