// Button sets: groups of up to 255 buttons the scenario builds from graphics, shows and
// waits on, kept in a table of 32 slots that the scenario names by index.
#pragma once

#include <cstdint>

namespace kirto {

constexpr int32_t kButtonSetSlotCount = 32;

class CButton {
 public:
  virtual ~CButton();
  // Enter, Space and the arrows while the set is active: the pressed button's command, -1
  // for none; *pressed (when given) says whether a plain button's press animation plays.
  virtual int32_t OnKey(int32_t key, int32_t* pressed);

  // Mode 1: shown and neither hidden nor locked.
  bool IsActive() const;
  // The UiLevel the set was made at.
  int32_t GetLevel() const;
  // The confirm mode stored by the last activation (0 to 3).
  int32_t GetResultKind() const;
  void Lock();
  void Deactivate();
  // -1 hovers nothing; -2 the first selectable button when nothing is hovered.
  void Select(int32_t index);
  bool HasSelection() const;
  // The hovered button pressed (-2) or the one named; its command, -1 for none.
  int32_t Confirm(int32_t index);
  int32_t GetHoverIndex() const;
  int32_t GetSetId() const;
  int32_t GetButtonParam(int32_t index) const;
  // The hovered button's graphic loses its children (a reset focus).
  void ClearHoverChildren();
  // 1 unless the pressed button's graphic still runs an animation.
  bool IsPressFinished() const;
  // The param of the first button with that command, 0 when none has it.
  int32_t FindParamByCommand(int32_t command) const;
  void SetToggleOn(int32_t index);
  void SetToggleOff(int32_t index);
  void EnableButton(int32_t index);
  void DisableButton(int32_t index);
};

// The set in a slot, null for an empty slot or one outside the table.
CButton* GetButtonSet(int32_t slot);
// Deletes the set and empties its slot.
void DeleteButtonSet(int32_t slot);

}  // namespace kirto
