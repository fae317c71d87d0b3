/*
 * Drives button sets the way a screen does: buttons go into numbered slots, the set is shown, and
 * arrows, pointer moves or direct calls then hover and confirm them. The set's hit region and its
 * graphics have to follow along, so several tests probe the region or the object list as well as
 * the button's state. Plain colour objects stand in for the graphics; they have no streams, so an
 * appearance ends within the call and no frames need to be run. The last part covers the saved
 * form, a blob of constant size that is checked before it fills a set.
 */
#include "ui/button_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/byte_io.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/keys.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

// Starts each test with empty region and object lists, which the button sets draw on.
class ButtonSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHitRegionList();
    InitObjectList();
  }
  void TearDown() override {
    // The sets are deleted while the lists they use still exist. Going through all the slots
    // spares the tests any clean-up of their own.
    for (int32_t i = 0; i < kButtonSetSlotCount; ++i) DeleteButtonSet(i);
    ShutdownObjectList();
    DeleteAllHitRegions();
  }
  // A 10 x 10 button with its top left corner at (x, 0). A new colour object is added on each
  // call, so no two buttons share a graphic. Inside the fixture this name hides the type Rect,
  // which tests must write as kirto::Rect.
  static ButtonDescriptor Rect(int32_t x, int32_t command) {
    ButtonDescriptor d;
    d.objectId = AddColorObject(0x13010005u, 0xFF102030u, 0, 0);
    d.x1 = x;
    d.y1 = 0;
    d.x2 = x + 10;
    d.y2 = 10;
    d.command = command;
    d.param = 7;
    return d;
  }
};

TEST_F(ButtonSet, AddedButtonsWaitDisabledUntilTheSetIsShown) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  ASSERT_EQ(set->AddButton(3, Rect(0, 100)), 3);
  EXPECT_EQ(set->GetButton(3)->state, kButtonDisabled);
  EXPECT_EQ(set->GetButton(3)->param, 0);  // only system buttons keep their param
  EXPECT_EQ(set->AddButton(255, ButtonDescriptor{}), -1);  // no graphic
  set->Activate(1);
  // A plain colour graphic has no appear stream: the appearance ends at once.
  EXPECT_EQ(set->GetButton(3)->state, kButtonNormal);
  EXPECT_TRUE(set->IsActive());
  // Activate's argument is kept as the result kind.
  EXPECT_EQ(set->GetResultKind(), 1);
}

TEST_F(ButtonSet, ArrowsWrapOverEmptyAndUnselectableSlots) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  set->AddButton(0, Rect(0, 10));
  set->AddButton(5, Rect(20, 15));
  set->AddButton(254, Rect(40, 20));
  set->Activate(0);
  // This comes after Activate, which would otherwise have put the button into its normal state.
  set->SetButtonState(5, kButtonDisabled, 0);
  int32_t pressed = -1;
  EXPECT_EQ(set->OnKey(platform::VK_RETURN, &pressed), -1);  // nothing hovered yet
  // With nothing hovered, an arrow only picks the first button. Moving returns -1, since no
  // command was given.
  EXPECT_EQ(set->OnKey(platform::VK_DOWN, &pressed), -1);
  EXPECT_EQ(set->GetHoverIndex(), 0);
  set->OnKey(platform::VK_LEFT, &pressed);
  // Left from slot 0 wraps past the empty slots to 254, and right from 254 wraps back to 0.
  EXPECT_EQ(set->GetHoverIndex(), 254);
  set->OnKey(platform::VK_RIGHT, &pressed);
  EXPECT_EQ(set->GetHoverIndex(), 0);
  set->OnKey(platform::VK_RIGHT, &pressed);
  EXPECT_EQ(set->GetHoverIndex(), 254);  // slot 5 is disabled
  // Return confirms the hovered button: the result is its command, and pressed is set to 1.
  EXPECT_EQ(set->OnKey(platform::VK_RETURN, &pressed), 20);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(set->GetPressedIndex(), 254);
  EXPECT_EQ(set->GetButton(254)->state, kButtonPressed);
}

TEST_F(ButtonSet, TheAutoButtonTogglesAndKeepsItsToggleWhenDisabled) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  set->AddButton(0, Rect(0, kButtonAuto));
  // The auto button is a system button, so the param of 7 from its descriptor is kept.
  EXPECT_EQ(set->GetButtonParam(0), 7);
  set->Activate(0);
  EXPECT_EQ(set->Confirm(0), kButtonAuto);
  EXPECT_EQ(set->GetButton(0)->state, kButtonTogglingOn);
  // A toggle is not a choice that ends the menu: the command is returned, but no button is
  // recorded as pressed.
  EXPECT_EQ(set->GetPressedIndex(), -1);
  set->DisableButton(0);
  // Disabling it in mid-toggle settles it in the toggled state, so the change is not lost.
  EXPECT_EQ(set->GetButton(0)->state, kButtonToggledNormal);
  set->FlipToggle(0);
  EXPECT_EQ(set->GetButton(0)->state, kButtonNormal);  // toggling off ends at once without a stream
}

TEST_F(ButtonSet, MovesClipTheHitRectangle) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  set->AddButton(2, Rect(0, 10));
  set->Activate(0);
  set->SetClipRect(kirto::Rect{0, 0, 100, 100});
  set->MoveButtonTo(2, 95, 0);
  // At 95 the button covers 95 to 105, and the clip leaves the part up to 100, where 97 still
  // hits.
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 97, 5, 0), 2);
  set->MoveButtonBy(255, 10, 0);  // every button: now wholly outside the clip
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 107, 5, 0), -1);
  // Only the hit area is clipped. The button's own rectangle keeps its true position, 95 + 10 =
  // 105, so it can be moved back into view.
  EXPECT_EQ(set->GetButton(2)->rect.left, 105);
}

TEST_F(ButtonSet, TheBlobRoundTripsAndRefusesDamage) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  set->AddButton(4, Rect(30, 99));
  set->Activate(2);
  // One byte more than the blob needs, filled with a marker that shows a write past the end.
  std::vector<uint8_t> blob(kButtonSetBlobSize + 1, 0xEE);
  EXPECT_EQ(SaveButtonSet(*set, blob.data()), 10248u);
  EXPECT_EQ(blob[kButtonSetBlobSize], 0xEE);  // nothing past the blob

  CButton* back = CreateButtonSet(2, 0, nullptr);
  // The blob goes into another slot than the one it was saved from and brings the shown state and
  // the result kind along with the buttons.
  ASSERT_TRUE(RestoreButtonSet(*back, blob.data(), kButtonSetBlobSize));
  ASSERT_NE(back->GetButton(4), nullptr);
  EXPECT_EQ(back->GetButton(4)->rect.left, 30);
  EXPECT_EQ(back->GetButton(4)->command, 99);
  EXPECT_TRUE(back->IsActive());
  EXPECT_EQ(back->GetResultKind(), 2);

  CButton* other = CreateButtonSet(3, 0, nullptr);
  EXPECT_FALSE(RestoreButtonSet(*other, blob.data(), kButtonSetBlobSize - 1));
  std::vector<uint8_t> bad = blob;
  // The first word is the blob's own size and the second its slot count; both must match the
  // expected constants.
  StoreLe32(bad.data(), 10244);
  EXPECT_FALSE(RestoreButtonSet(*other, bad.data(), bad.size()));
  bad = blob;
  StoreLe32(bad.data() + 4, 254);
  EXPECT_FALSE(RestoreButtonSet(*other, bad.data(), bad.size()));
  // The refused blobs left the set as it was: slot 4 is still empty.
  EXPECT_EQ(other->GetButton(4), nullptr);
}

TEST_F(ButtonSet, ASavedNameIsCutAndMustBeSafe) {
  std::vector<uint8_t> blob(kButtonSetBlobSize, 0);
  // Only the two leading words are filled in, since this function reads the name without restoring
  // any button.
  StoreLe32(blob.data(), kButtonSetBlobSize);
  StoreLe32(blob.data() + 4, kButtonSlotCount);
  std::memset(blob.data() + 8, 'a', kButtonNameSize);  // no NUL in the field
  char name[kButtonNameSize];
  ASSERT_TRUE(GetSavedButtonSetName(blob.data(), blob.size(), name));
  // The last byte is kept for the terminator, so a field without one is cut by one character.
  EXPECT_EQ(std::strlen(name), kButtonNameSize - 1);
  // Ten bytes are the nine characters and the terminator, which hides the remaining "a"s.
  std::memcpy(blob.data() + 8, "menu/mask", 10);
  ASSERT_TRUE(GetSavedButtonSetName(blob.data(), blob.size(), name));
  EXPECT_STREQ(name, "menu/mask");
  std::memcpy(blob.data() + 8, "../../etc\0", 10);
  EXPECT_FALSE(GetSavedButtonSetName(blob.data(), blob.size(), name));
  // A refusal empties the output, so the name from the call before does not linger in it.
  EXPECT_STREQ(name, "");
}

TEST_F(ButtonSet, ThePointerNeitherHoversNorPressesADisabledButton) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  set->AddButton(0, Rect(0, 10));
  set->AddButton(1, Rect(20, 11));
  set->Activate(0);
  set->AddButton(2, Rect(40, 12));  // added to a shown set: hidden and disabled
  set->DisableButton(1);
  int32_t out[4] = {};
  // 25 lies on button 1 and 45 on button 2, both disabled for different reasons.
  for (int32_t x : {25, 45}) {
    SCOPED_TRACE(x);
    DispatchPointerMove(x, 5, 0);
    EXPECT_EQ(set->GetHoverIndex(), -1);
    EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedNone);
  }
  DispatchPointerMove(5, 5, 0);
  ASSERT_EQ(set->GetHoverIndex(), 0);
  // A direct confirm goes by the index given, not by the hover: button 1 is disabled and yields
  // -1, and button 0 stays hovered.
  EXPECT_EQ(set->Confirm(1), -1);  // not button 0's command either
  EXPECT_EQ(set->Confirm(9), -1);  // an empty slot
  EXPECT_EQ(set->GetButton(0)->state, kButtonHover);
  set->DisableButton(0);  // under the pointer
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedButton);
  // The set still has the focus, so the confirmation is reported as a button's, but with -1 in
  // place of a command and no press recorded.
  EXPECT_EQ(out[2], -1);
  EXPECT_EQ(set->GetPressedIndex(), -1);
}

TEST_F(ButtonSet, ARemovedButtonsAreaHitsNothingAndItsGraphicGoes) {
  CButton* set = CreateButtonSet(1, 0, nullptr);
  // The descriptor is kept because its object id is needed once the button is gone.
  ButtonDescriptor d = Rect(0, 10);
  set->AddButton(1, d);
  set->Activate(0);
  set->Select(1);
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 5, 5, 0), 1);
  set->RemoveButton(1);
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 5, 5, 0), -1);
  // The removed button was the hovered one, so the hover is cleared with it and no index to an
  // empty slot remains.
  EXPECT_EQ(set->GetHoverIndex(), -1);
  EXPECT_EQ(FindObjectById(d.objectId), nullptr);
}

}  // namespace
}  // namespace kirto
