// Button sets: groups of up to 255 buttons the scenario builds from graphics, shows and
// waits on, kept in a table of 32 slots that the scenario names by index. Each button is a
// graphic object whose frame animations show its state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/geometry.h"

namespace kirto {

struct GraphicObject;
struct HitRegion;

constexpr int32_t kButtonSetSlotCount = 32;
constexpr int32_t kButtonSlotCount = 255;
constexpr size_t kButtonNameSize = 32;
constexpr size_t kButtonSlotRecordSize = 40;
constexpr size_t kButtonSetBlobSize = 8 + kButtonNameSize + kButtonSlotCount * kButtonSlotRecordSize + 8;
static_assert(kButtonSetBlobSize == 10248);

// The commands of the system buttons: the skip buttons of modes 1 to 4 and the auto button.
constexpr int32_t kButtonSkipFirst = static_cast<int32_t>(0xFFFF0001u);
constexpr int32_t kButtonSkipLast = static_cast<int32_t>(0xFFFF0004u);
constexpr int32_t kButtonAuto = static_cast<int32_t>(0xFFFF0101u);
constexpr uint32_t kButtonFlagSystem = 0x80000000u;
constexpr uint32_t kButtonFlagToggled = 0x1u;

enum ButtonState : int32_t {
  kButtonDisabled = 0,
  kButtonNormal = 1,
  kButtonHover = 2,
  kButtonLeavingHover = 3,
  kButtonPressed = 4,
  kButtonAppearing = 5,
  kButtonTogglingOn = 6,
  kButtonToggledNormal = 7,
  kButtonToggledHover = 8,
  kButtonToggledLeaving = 9,
  kButtonTogglingOff = 10,
};

struct ButtonRecord {
  int32_t type = 0;  // 0 its own hit rectangle; other the set's mask decides
  uint32_t flags = 0;
  Rect rect{};
  int32_t value = 0;
  int32_t command = 0;
  int32_t param = 0;
  GraphicObject* graphic = nullptr;
  int32_t state = kButtonDisabled;
  char graphicName[kButtonNameSize] = {};
  int32_t highlightKind = 0;  // 0 none, 1 a text box, 2 a backlog line
  int32_t highlightTarget = 0;
  uint32_t highlightColours[4] = {};  // first run normal, hover; the rest normal, hover
};

struct ButtonDescriptor {
  int32_t type = 0;
  const char* graphicName = nullptr;
  uint32_t objectId = 0;  // used instead of the name when not 0
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t value = 0;
  int32_t command = 0;
  int32_t param = 0;
};

// What the sets tell the skip and auto modes, which live above them: a system button
// registered when its set is shown, and forgotten when it is removed.
struct ButtonSetHooks {
  void (*registerModeButton)(class CButton* set, int32_t index, int32_t command) = nullptr;
  void (*forgetModeButton)(int32_t command) = nullptr;
};
void SetButtonSetHooks(const ButtonSetHooks& hooks);

class CButton {
 public:
  // A named set hits through the byte mask of the image of that name.
  CButton(int32_t id, int32_t level, const char* name);
  CButton(const CButton&) = delete;
  CButton& operator=(const CButton&) = delete;
  virtual ~CButton();
  // The slot used, -1 when none is free or there is no graphic.
  virtual int32_t AddButton(int32_t slot, const ButtonDescriptor& d);
  virtual void Activate(int32_t resultKind);
  // Enter, Space and the arrows while the set is active: the pressed button's command, -1
  // for none; *pressed (when given) says whether a plain button's press animation plays.
  virtual int32_t OnKey(int32_t key, int32_t* pressed);

  void RemoveButton(int32_t index);
  // The graphic is already being removed: only the button goes.
  void RemoveButtonBySprite(const GraphicObject* object);

  // Mode 1: shown and neither hidden nor locked.
  bool IsActive() const;
  int32_t GetMode() const { return mode_; }
  // The UiLevel the set was made at.
  int32_t GetLevel() const;
  // The confirm mode stored by the last activation (0 to 3).
  int32_t GetResultKind() const;
  void Lock();
  void Deactivate();
  int32_t SetButtonState(int32_t index, int32_t state, int apply);
  // -1 hovers nothing; -2 the first selectable button when nothing is hovered.
  void Select(int32_t index);
  bool HasSelection() const;
  // The hovered button pressed (-2) or the one named; its command, -1 for none.
  int32_t Confirm(int32_t index);
  int32_t PressButton(int32_t index);
  void MoveHover(int32_t from, int32_t to);
  void SetButtonHighlight(int32_t index, int32_t kind, int32_t target, const uint32_t colours[4]);
  int32_t GetHoverIndex() const;
  int32_t GetPressedIndex() const { return pressed_; }
  int32_t GetSetId() const;
  const char* GetName() const { return name_; }
  const ButtonRecord* GetButton(int32_t index) const;
  GraphicObject* GetButtonSprite(int32_t index) const;
  bool GetButtonCenter(int32_t index, int32_t* x, int32_t* y) const;
  int32_t GetButtonParam(int32_t index) const;
  // The hovered button's graphic loses its children (a reset focus).
  void ClearHoverChildren();
  // 1 unless the pressed button's graphic still runs an animation.
  bool IsPressFinished() const;
  // The param of the first button with that command, 0 when none has it.
  int32_t FindParamByCommand(int32_t command) const;
  void SetToggleOn(int32_t index);
  void SetToggleOff(int32_t index);
  void FlipToggle(int32_t index);
  void EnableButton(int32_t index);
  void DisableButton(int32_t index);
  // Only buttons with their own rectangle move; an index above 254 moves every one.
  void MoveButtonTo(int32_t index, int32_t x, int32_t y);
  void MoveButtonBy(int32_t index, int32_t dx, int32_t dy);
  void SetClipRect(const Rect& clip) { clip_ = clip; }
  HitRegion* GetRegion() const { return region_; }
  // A state animation has ended: kind 1 returns the button to state 1.
  void OnStateAnimEnd(int32_t kind, int32_t index);

 private:
  ButtonRecord* Slot(int32_t index) const;
  bool IsSelectable(int32_t index) const;
  void FreeButton(int32_t index, bool releaseReferrer);
  void MoveButton(int32_t index, int32_t dx, int32_t dy);
  void ApplyHighlight(const ButtonRecord& b, bool hover);

  std::array<ButtonRecord*, kButtonSlotCount> buttons_{};
  int32_t hover_ = -1;
  int32_t pressed_ = -1;
  int32_t id_ = 0;
  HitRegion* region_ = nullptr;
  Rect clip_{0, 0, 1024, 640};
  int32_t mode_ = 0;  // bit 0 shown, bit 1 locked
  int32_t resultKind_ = 0;
  int32_t level_ = 0;
  char name_[kButtonNameSize] = {};
};

// The set in a slot, null for an empty slot or one outside the table.
CButton* GetButtonSet(int32_t slot);
// A new set in the slot, replacing the one there; null for a slot outside the table.
CButton* CreateButtonSet(int32_t slot, int32_t level, const char* name);
// Deletes the set and empties its slot.
void DeleteButtonSet(int32_t slot);

// The save form of one set: kButtonSetBlobSize bytes written into out when it is not null.
size_t SaveButtonSet(const CButton& set, uint8_t* out);
// Adds the saved buttons to the set and shows or locks it as saved; false for a blob that
// is not a whole one.
bool RestoreButtonSet(CButton& set, const uint8_t* blob, size_t size);
// The name inside a blob, cut at 31 bytes; false when the blob is damaged or the name
// is not a safe data name.
bool GetSavedButtonSetName(const uint8_t* blob, size_t size, char (&name)[kButtonNameSize]);

// The animation finish notice of a button's state stream.
void ReportButtonStateAnim(int32_t kind, void* control, int32_t index);

}  // namespace kirto
