// Buttons whose graphics run ANM state streams: the appearance that ends in state 1, and a
// set deleted while a stream still runs.
#include <gtest/gtest.h>

#include <vector>

#include "fixture/anm_files.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "ui/button_set.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

using fixture::AnmCommand;
using fixture::AnmFile;

class ButtonAnim : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHitRegionList();
    InitObjectList();
    saved_ = GetObjectHooks();
    ObjectHooks hooks = saved_;
    InstallAnmObjectHooks(hooks);
    SetObjectHooks(hooks);
    AnmHooks anm;
    anm.reportControlState = ReportButtonStateAnim;
    SetAnmHooks(anm);
  }
  void TearDown() override {
    for (int32_t i = 0; i < kButtonSetSlotCount; ++i) DeleteButtonSet(i);
    Steps(2);
    ShutdownObjectList();
    SetObjectHooks(saved_);
    SetAnmHooks(AnmHooks{});
    DeleteAllHitRegions();
  }
  ObjectHooks saved_;
  // A graphic whose ANM2 streams each move it over `frames` frames.
  static ButtonDescriptor Animated(int32_t x, int32_t command, int32_t frames) {
    ButtonDescriptor d;
    d.objectId = AddColorObject(0x13010005u, 0xFF102030u, 0, 0);
    GraphicObject* o = FindObjectById(d.objectId);
    AnmFile f{2, {}, {}};
    // Every state's play stream takes the same frames; the state stream watches it.
    f.streams.assign(6, {AnmCommand{7, {frames, 0, frames * 17}}, AnmCommand{0, {}}});
    auto* p = new AnmPlayer;
    LoadAnmPlayerFromBytes(p, o, fixture::WriteAnm(f), 0, nullptr);
    o->players[0] = p;
    d.x1 = x;
    d.y1 = 0;
    d.x2 = x + 10;
    d.y2 = 10;
    d.command = command;
    return d;
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      AdvanceAnimations();
      PurgeDeletedObjects();
    }
  }
};

TEST_F(ButtonAnim, ActivationRunsTheAppearStreamThenRestsInStateOne) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  ASSERT_EQ(set->AddButton(0, Animated(0, 10, 4)), 0);
  set->Activate(0);
  EXPECT_EQ(set->GetButton(0)->state, kButtonAppearing);
  Steps(2);
  EXPECT_EQ(set->GetButton(0)->state, kButtonAppearing);
  Steps(3);
  EXPECT_EQ(set->GetButton(0)->state, kButtonNormal);
  set->Select(0);
  EXPECT_EQ(set->GetHoverIndex(), 0);
}

// The streams report to the set by address: once it is deleted they must stop or go
// nowhere (ASan sees a report to the freed set).
TEST_F(ButtonAnim, ASetDeletedDuringALeavingHoverStreamIsNeverToldOfItsEnd) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  ASSERT_EQ(set->AddButton(0, Animated(0, 10, 1)), 0);
  ASSERT_EQ(set->AddButton(1, Animated(20, 11, 3)), 1);
  set->Activate(0);
  Steps(35);
  set->Select(1);
  ASSERT_EQ(set->GetHoverIndex(), 1);
  set->Select(0);  // button 1 leaves its hover on a 3-frame stream
  ASSERT_EQ(set->GetButton(1)->state, kButtonLeavingHover);
  Steps(2);
  ASSERT_EQ(set->GetButton(1)->state, kButtonLeavingHover) << "the stream still runs";
  // Deleted graphics wait for the frame's purge: the stream would end before it.
  DeleteButtonSet(1);
  Steps(40);
  EXPECT_EQ(GetButtonSet(1), nullptr);
  // A new set in the same slot is not told of the old one's stream either.
  CButton* fresh = CreateButtonSet(1, 0, nullptr);
  ASSERT_EQ(fresh->AddButton(1, Animated(20, 11, 1)), 1);
  Steps(3);
  EXPECT_EQ(fresh->GetButton(1)->state, kButtonDisabled);
}

}  // namespace
}  // namespace kirto
