// Frame animations on a started scene: play types and streams, tweens counted in frames,
// name templates, the revert on stop, damaged files, an owner deleted by its own track,
// rectangle copies from slot images and the track limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/byte_io.h"
#include "fixture/anm_files.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_properties.h"

namespace kirto {
namespace {

using fixture::AnmCommand;
using fixture::AnmFile;
using fixture::AnmStream;
using testscene::SceneTest;

AnmCommand Move(int32_t dx, int32_t dy, int32_t ms) { return {7, {dx, dy, ms}}; }
const AnmCommand kEnd{0, {}};

class AnmTest : public SceneTest {
 protected:
  GraphicObject* Picture(float x = 0, float y = 0, int32_t w = 4, int32_t h = 4) {
    std::vector<uint32_t> px(static_cast<size_t>(w * h), 0xFF808080u);
    return AddPicture(px, w, h, kLayerNormal, x, y);
  }
  // A player in the object's slot, loaded from the file's bytes.
  AnmPlayer* Load(GraphicObject* o, const AnmFile& file, int slot = 0) {
    auto* p = new AnmPlayer;
    LoadAnmPlayerFromBytes(p, o, fixture::WriteAnm(file), 0, nullptr);
    EXPECT_EQ(o->players[static_cast<size_t>(slot)], nullptr);
    o->players[static_cast<size_t>(slot)] = p;
    return p;
  }
  static void Steps(int n) {
    for (int i = 0; i < n; i++) AdvanceAnimations();
  }
};

TEST_F(AnmTest, Anm1RefusesPlayTypesButStartsStreamZero) {
  GraphicObject* o = Picture();
  AnmPlayer* p = Load(o, AnmFile{1, {}, {{Move(34, 0, 34), kEnd}, {Move(0, 50, 17), kEnd}}});
  EXPECT_EQ(p->anmType, 1);
  EXPECT_FALSE(PlayAnimByType(p, 2));
  EXPECT_EQ(CountRunningAnmTracks(), 0);
  StartAnim(p, 0);
  Steps(3);
  EXPECT_FLOAT_EQ(o->live.x, 34);
  EXPECT_FLOAT_EQ(o->live.y, 0);
  EXPECT_EQ(CountRunningAnmTracks(), 0) << "the track finished at the end of its stream";
}

TEST_F(AnmTest, MovesTakeTheirFramesAndShortTweensApplyAtOnce) {
  GraphicObject* o = Picture();
  AnmStream s;
  for (int i = 0; i < 13; i++) s.push_back(Move(10, 0, 170));
  s.push_back(kEnd);
  AnmPlayer* p = Load(o, AnmFile{1, {}, {s}});
  StartAnim(p, 0);
  for (int cmd = 1; cmd <= 13; cmd++) {
    Steps(9);
    EXPECT_NEAR(o->live.x, 10 * (cmd - 1) + 9, 1e-3) << cmd;
    Steps(1);
    EXPECT_NEAR(o->live.x, 10 * cmd, 1e-3) << cmd;
  }
  // Shorter than one frame, zero and negative: the whole change on the first step.
  GraphicObject* q = Picture();
  AnmPlayer* r = Load(q, AnmFile{1, {}, {{Move(5, 0, 16), Move(5, 0, 0), Move(5, 0, -40), kEnd}}});
  StartAnim(r, 0);
  Steps(3);
  EXPECT_FLOAT_EQ(q->live.x, 15);
}

// Whole-number tweens (alpha, tint, clip) of changes at the ends of the 32-bit range, as a
// damaged file may hold: each step's change stops at the range's limits, and the tracks end.
TEST_F(AnmTest, WholeNumberTweensAtTheEndsOfTheRangeStopAtItsLimits) {
  GraphicObject* o = Picture();
  const int32_t big = INT32_MAX, low = INT32_MIN;
  AnmPlayer* p = Load(o, AnmFile{1, {}, {{{12, {big, 34}}, {38, {big, low, big, 34}}, {45, {big, low, low, big, 34}}, kEnd}}});
  StartAnim(p, 0);
  Steps(8);
  EXPECT_EQ(CountRunningAnmTracks(), 0);
  EXPECT_GT(o->live.alpha, 255);
}

TEST_F(AnmTest, PlayTypeFallsBackToAnOlderStream) {
  GraphicObject* o = Picture();
  AnmFile f{2, {}, {}};
  f.streams.resize(6);
  f.streams[2] = {Move(0, 20, 17), kEnd};
  AnmPlayer* p = Load(o, f);
  EXPECT_TRUE(PlayAnimByType(p, 8));
  EXPECT_EQ(p->stopMode, 2);
  Steps(1);
  EXPECT_FLOAT_EQ(o->live.y, 20);
  EXPECT_FALSE(PlayAnimByType(p, 18));
}

TEST_F(AnmTest, StopModeTwoRevertsWhatTheTracksApplied) {
  GraphicObject* o = Picture(30, 40);
  AnmFile f{2, {}, {}};
  f.streams.resize(6);
  f.streams[2] = {Move(100, 0, 170), {12, {-100, 34}}, {9, {45, 0}}, {5, {1000}}, kEnd};
  AnmPlayer* p = Load(o, f);
  ASSERT_TRUE(PlayAnimByType(p, 3));
  Steps(14);
  EXPECT_FLOAT_EQ(o->live.x, 130);
  EXPECT_EQ(o->live.alpha, 155);
  EXPECT_FLOAT_EQ(o->live.rotZ, 45);
  StopAnimation(p);
  EXPECT_FLOAT_EQ(o->live.x, 30);
  EXPECT_FLOAT_EQ(o->live.y, 40);
  EXPECT_EQ(o->live.alpha, 255);
  EXPECT_FLOAT_EQ(o->live.rotZ, 0);
}

TEST(AnmTemplateTest, FieldsExpandOrFailTheTemplate) {
  ObjectPartDescriptor d;
  std::strcpy(d.templateParam.data(), "abcd");
  d.values = {7, -1234, 98765, 0, 0, 0, 0, 0, 0, 42};
  struct Case {
    const char* text;
    const char* expected;  // null: the template fails
  };
  const Case cases[] = {
      {"face%DEFL2%_%P1D3%", "faceab_007"},
      {"%def%-%DefR3%", "abcd-bcd"},
      {"%DEFL9%", "abcd"},
      {"x%P2%", "x-1234"},
      {"%P2D2%%P3U2%", "3498"},
      {"%P:%", "42"},
      {"%P0%", nullptr},
      {"%DEFX2%", nullptr},
      {"%Q1%", nullptr},
      {"%P1D%", nullptr},
      {"open%DEF", nullptr},
  };
  for (const Case& c : cases) {
    char out[kAnmNameSize] = {};
    bool ok = ExpandAnmNameTemplate(c.text, d, out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.text;
    if (ok && c.expected) {
      EXPECT_STREQ(out, c.expected) << c.text;
    }
  }
  d.values[0] = 1234567890;
  char out[kAnmNameSize] = {};
  EXPECT_FALSE(ExpandAnmNameTemplate("%P1%", d, out)) << "more than nine digits";
}

TEST_F(AnmTest, DamagedFilesLoadEmptyOrEndTheirTracks) {
  GraphicObject* o = Picture();
  const std::vector<uint8_t> good = fixture::WriteAnm(AnmFile{1, {{0, true, "name"}}, {{Move(1, 0, 17), kEnd}}});
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t n : {0, 3, 7, 11, 15, 30}) damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    StoreLe32(b.data() + at, v);
    return b;
  };
  damaged.push_back(with(4, 0xFFFFFFF0u));                               // image count past the file
  damaged.push_back(with(8, 0x7FFFFFF0u));                               // stream past the end
  damaged.push_back(with(8, static_cast<uint32_t>(good.size() - 2)));    // a stream in the last bytes
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{2, {100000}}}}}));    // jump out of the file
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{4, {100, -8}}}}}));   // random jump, negative
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{10, {999999}}}}}));   // parallel track out of the file
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{6, {12, 0, 0, 4, 4, 0, 0}}}}}));  // slot 12
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{0x10000003, {64}}}}}));           // signal 64
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{7, {1}}}}}));                      // operands cut short
  damaged.push_back(fixture::WriteAnm(AnmFile{1, {}, {{{99, {}}}}}));                      // unknown opcode
  for (size_t i = 0; i < damaged.size(); i++) {
    AnmPlayer p;
    LoadAnmPlayerFromBytes(&p, o, damaged[i], 0, nullptr);
    StartAnim(&p, 0);
    Steps(3);
    EXPECT_EQ(CountRunningAnmTracks(), 0) << i;
    FreeAnmPlayer(&p);
  }
  // A name that fills its entry needs no NUL: 31 bytes are taken.
  std::vector<uint8_t> longName = fixture::WriteAnm(AnmFile{1, {{3, true, std::string(40, 'n')}}, {}});
  AnmPlayer p;
  LoadAnmPlayerFromBytes(&p, o, longName, 0, nullptr);
  EXPECT_EQ(std::strlen(p.imageNames[3]), 31u);
  FreeAnmPlayer(&p);
}

TEST_F(AnmTest, ChildDeletedByItsOwnTrackIsGoneWithItsTrack) {
  GraphicObject* parent = Picture();
  std::vector<uint32_t> px(16, 0xFF00FF00u);
  GraphicObject* child = CreatePixelObject(px.data(), 4, 4, kLayerNormal, 0);
  ASSERT_NE(child, nullptr);
  AttachChildObject(parent, child, kAttachPosition);
  AnmPlayer* p = Load(child, AnmFile{1, {}, {{Move(3, 0, 17), {19, {}}, Move(9, 9, 17), kEnd}}});
  StartAnim(p, 0);
  // A second running track, so that the walk goes on after the free.
  AnmPlayer* q = Load(parent, AnmFile{1, {}, {{{5, {170}}, kEnd}}});
  StartAnim(q, 0);
  Steps(3);
  EXPECT_TRUE(parent->children.empty());
  EXPECT_EQ(CountRunningAnmTracks(), 1);
}

TEST_F(AnmTest, RectangleCopiesStayInsideTheSlotImage) {
  GraphicObject* o = Picture(0, 0, 8, 8);
  ASSERT_NE(o->graphic, nullptr);
  o->graphic->flags &= ~kGraphicShared;
  AnmStream s = {
      {24, {0, 0, 0, 4, 4, 2, 2}},          // clipped to 2 x 2 of the 4 x 4 image
      {24, {0, 4, 4, 400, 400, 0, 0}},      // clipped to the image, then to the graphic
      {24, {0, 0, 6, 3, 2, -1, 0}},         // a negative source start moves the destination
      {24, {1, 0, 0, 4, 4, 0, 0}},          // name-only slot: skipped
      {24, {2, 0, 0, 4, 4, 0, 0}},          // empty slot: skipped
      {6, {0, 6, 6, 100000, 100000, 0x7FFFFFF0, 3}},
      kEnd};
  AnmPlayer* p = Load(o, AnmFile{1, {{1, true, "nothing"}}, {s}});
  std::vector<uint32_t> red(16, 0xFFFF0000u);
  void* textures = nullptr;
  int32_t tiles = 0, tw = 0, th = 0;
  p->images[0] = CreateGraphicFromPixels(kGraphicNoBorder, red.data(), &textures, 4, 4, &tiles, &tw, &th);
  ASSERT_NE(p->images[0], nullptr);
  StartAnim(p, 0);
  Steps(4);
  int32_t w = 0, h = 0;
  PixelImage pixels = GetGraphicPixels(o->graphic, &w, &h);
  ASSERT_EQ(w, 8);
  const uint32_t* px = pixels.get();
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1 * 8 + 1], 0xFFFF0000u);
  EXPECT_EQ(px[2 * 8 + 2], 0xFF808080u) << "the source was clipped to 2 x 2";
  EXPECT_EQ(px[4 * 8 + 4], 0xFFFF0000u);
  EXPECT_EQ(px[7 * 8 + 7], 0xFFFF0000u);
  EXPECT_EQ(px[4 * 8 + 0], 0xFF808080u);
  EXPECT_EQ(px[6 * 8 + 0], 0xFF808080u);
  EXPECT_EQ(px[6 * 8 + 1], 0xFFFF0000u);
  EXPECT_EQ(px[7 * 8 + 2], 0xFFFF0000u);
  EXPECT_EQ(px[7 * 8 + 3], 0xFF808080u);
}

TEST_F(AnmTest, ATrackThatStartsItselfStopsAtTheTrackLimit) {
  GraphicObject* o = Picture();
  AnmPlayer* p = Load(o, AnmFile{1, {}, {{{29, {0}}, {5, {1700}}, kEnd}}});
  StartAnim(p, 0);
  Steps(1);
  EXPECT_EQ(CountRunningAnmTracks(), kAnmMaxTracks);
  StopAnimation(p);
  EXPECT_EQ(CountRunningAnmTracks(), 0);
}

TEST_F(AnmTest, ATrackThatStartsAnotherAndEndsStopsForTheFrame) {
  // Each track starts the next and ends, so the player never holds more than two: only the
  // frame's command budget ends the chain, and the next frame takes it up again.
  GraphicObject* o = Picture();
  AnmPlayer* p = Load(o, AnmFile{1, {}, {{{29, {0}}, kEnd}}});
  StartAnim(p, 0);
  Steps(2);
  EXPECT_GE(CountRunningAnmTracks(), 1);
  EXPECT_LE(CountRunningAnmTracks(), kAnmMaxTracks);
  StopAnimation(p);
  EXPECT_EQ(CountRunningAnmTracks(), 0);
}

TEST_F(AnmTest, ShareableUnlessAStreamWritesTheGraphic) {
  struct Case {
    AnmStream stream;
    int32_t shareable;
  };
  const Case cases[] = {
      {{Move(1, 1, 17), kEnd}, 1},
      {{Move(1, 1, 17), {42, {0, 0, 0, 1, 1, 0, 0, 0}}, kEnd}, 0},
      {{{99, {}}, {6, {0, 0, 0, 1, 1, 0, 0}}}, 1},  // the walk ends at an unknown opcode
      {{kEnd, {24, {0, 0, 0, 1, 1, 0, 0}}}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAnmGraphicShareable(fixture::WriteAnm(AnmFile{1, {}, {c.stream}})), c.shareable);
}

TEST_F(AnmTest, ClonesRunTheirOwnTracks) {
  GraphicObject* o = Picture();
  AnmPlayer* p = Load(o, AnmFile{1, {}, {{Move(34, 0, 34), kEnd}}});
  StartAnim(p, 0);
  Steps(1);
  GraphicObject* n = Picture();
  AnmPlayer* copy = CloneAnmPlayer(p, n);
  ASSERT_NE(copy, nullptr);
  n->players[0] = copy;
  EXPECT_EQ(CountRunningAnmTracks(), 2);
  Steps(1);
  EXPECT_FLOAT_EQ(o->live.x, 34);
  EXPECT_FLOAT_EQ(n->live.x, 17);
}

}  // namespace
}  // namespace kirto
