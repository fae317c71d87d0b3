// In-process tests of graphic objects: the cache of graphics_harness.h started, the
// object list open, and probes in every hook an object reaches, so that a test can see
// each movie player, animation player and referrer list freed exactly once.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "fixture/image_files.h"
#include "graphics/frame/frame_end.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/graphics_harness.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_records.h"

namespace kirto {

namespace graphics_testing {

// What the probes hand out for players: the player types stay opaque to these tests.
struct FakePlayer {
  int serial = 0;
  GraphicObject* owner = nullptr;
};
inline FakePlayer* Fake(const void* p) { return static_cast<FakePlayer*>(const_cast<void*>(p)); }
inline AnmPlayer* AsAnm(FakePlayer* p) { return reinterpret_cast<AnmPlayer*>(p); }
inline MoviePlayer* AsMovie(FakePlayer* p) { return reinterpret_cast<MoviePlayer*>(p); }

struct ObjectProbes {
  std::set<const void*> movies, players;
  int serial = 0;
  int destroyed = 0;  // referrer lists freed: one per destroyed built object
  std::vector<GraphicObject*> destroyedOwners;
  std::vector<std::pair<ReferrerList*, GraphicObject*>> retargeted;
  int frames = 0;
  std::vector<std::vector<GraphicObject*>> drawnFrameCopies;  // the frame-copy list each frame drew

  static ObjectProbes& Get() {
    static ObjectProbes p;
    return p;
  }
  static ObjectHooks Hooks() {
    ObjectHooks h;
    h.createAnimation = [](GraphicObject* owner, const ObjectPartDescriptor&, int32_t, int32_t* type, bool* share) {
      auto* p = AsAnm(new FakePlayer{++Get().serial, owner});
      Get().players.insert(p);
      *type = 1;
      *share = true;
      return p;
    };
    h.cloneAnimation = [](const AnmPlayer* src, GraphicObject* owner) {
      EXPECT_TRUE(Get().players.count(src));
      auto* p = AsAnm(new FakePlayer{++Get().serial, owner});
      Get().players.insert(p);
      return p;
    };
    h.rebindAnimation = [](AnmPlayer* p, GraphicObject* owner) { Fake(p)->owner = owner; };
    h.recolourAnimation = [](AnmPlayer*, int32_t) { return true; };
    h.freeAnimation = [](AnmPlayer* p) {
      EXPECT_TRUE(Get().players.erase(p)) << "animation player freed twice";
      delete Fake(p);
    };
    h.openMovie = [](const GraphicDefinition&, int32_t* w, int32_t* hh, int32_t* tw, int32_t* th) {
      auto* m = AsMovie(new FakePlayer{++Get().serial});
      Get().movies.insert(m);
      *w = 320;
      *hh = 240;
      *tw = 512;
      *th = 256;
      return m;
    };
    h.cloneMovie = [](const MoviePlayer* src) {
      EXPECT_TRUE(Get().movies.count(src));
      auto* m = AsMovie(new FakePlayer{++Get().serial});
      Get().movies.insert(m);
      return m;
    };
    h.freeMovie = [](MoviePlayer* m) {
      EXPECT_TRUE(Get().movies.erase(m)) << "movie player freed twice";
      delete Fake(m);
    };
    h.detachMotions = [](ReferrerList* list) {
      Get().destroyed++;
      Get().destroyedOwners.push_back(list->owner);
    };
    h.retargetMotions = [](ReferrerList* list, GraphicObject* owner) { Get().retargeted.emplace_back(list, owner); };
    return h;
  }
  static FrameEndHooks FrameHooks() {
    FrameEndHooks f;
    f.renderFrame = [] {
      Get().frames++;
      const ObjectList& copy = FrameCopyObjectList();
      Get().drawnFrameCopies.emplace_back(copy.slots.begin(), copy.slots.begin() + copy.count);
    };
    return f;
  }
  void Reset() { *this = ObjectProbes{}; }
};

// The elements of a state's quad array, to compare with a list.
template <typename A>
auto Values(const A& a) {
  return std::vector<std::remove_cvref_t<decltype(*a.begin())>>(a.begin(), a.end());
}

class ObjectsTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitGraphicManager();
    ObjectProbes::Get().Reset();
    SetObjectHooks(ObjectProbes::Hooks());
    SetFrameEndHooks(ObjectProbes::FrameHooks());
    InitObjectList();
  }
  void TearDown() override {
    ShutdownObjectList();
    EXPECT_TRUE(Probes().movies.empty()) << "movie players left behind";
    EXPECT_TRUE(Probes().players.empty()) << "animation players left behind";
    SetObjectHooks(ObjectHooks{});
    SetFrameEndHooks(FrameEndHooks{});
    GraphicsTest::TearDown();
  }

  static ObjectProbes& Probes() { return ObjectProbes::Get(); }
  // A full-screen colour object on the layer.
  static uint32_t AddColour(int32_t layer, uint32_t id = 0) {
    return AddColorObject(0, 0xFF000000u | static_cast<uint32_t>(layer), layer, id);
  }
  static int32_t Count() { return LiveObjectList().count; }
  static GraphicObject* At(int32_t i) { return LiveObjectList().slots[static_cast<size_t>(i)]; }
  static std::vector<int32_t> Layers() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < Count(); i++) v.push_back(At(i)->layer);
    return v;
  }
  // One normal frame end: draw, purge, frame copy.
  static void Frame() { AdvanceAnimsAndRedraw(0); }
  // An EP image of w x h in the graph folder.
  void WriteImage(const std::string& name, int32_t w, int32_t h, uint32_t seed = 1) {
    std::vector<uint8_t> f;
    ASSERT_TRUE(fixture::EncodeEp(fixture::PatternImage(w, h, seed), {}, &f));
    Write("graph/" + name, f);
  }
  void WriteDefinition(const std::string& name, const std::string& text) {
    game_.Write("graph/" + name + ".def", text);
  }
};

}  // namespace graphics_testing
}  // namespace kirto
