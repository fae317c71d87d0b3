// The button-set commands (family 0x0102). A set index of 32 or more means "the first free
// set from 1" to the adding commands, "every set" to the four commands that say so, and
// no set to the rest.
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_properties.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/button_set.h"
#include "ui/cursor.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// Bit 0x200 of the message options: skipping goes on past choices.
constexpr uint32_t kMessageOptionChoiceSkip = 0x200;

// Both ends of the range count as skip commands. The two hooks below treat every other command as
// the auto button's, with no check of their own.
bool IsSkipCommand(int32_t command) { return command >= kButtonSkipFirst && command <= kButtonSkipLast; }

// Hands a mode button to its state machine in a fixed order: the set through the typed setter,
// since command 1 does not go through the 32-bit value, then the button's index, its command, and
// a closing update once all three are known.
void RegisterModeButton(CButton* set, int32_t index, int32_t command) {
  if (IsSkipCommand(command)) {
    SetSkipButtonSet(set);
    UpdateSkipMode(2, index);
    UpdateSkipMode(3, command);
    UpdateSkipMode(15, 0);
  } else {
    SetAutoButtonSet(set);
    UpdateAutoMode(2, index);
    UpdateAutoMode(3, command);
    UpdateAutoMode(7, 0);
  }
}

// Sends only command 3 with 0, so the button's command is what gets cleared; the set and index are
// not sent again.
void ForgetModeButton(int32_t command) {
  if (IsSkipCommand(command)) {
    UpdateSkipMode(3, 0);
  } else {
    UpdateAutoMode(3, 0);
  }
}

// The hooks go in before each creation, so they are in place before a set can receive a mode
// button. Installing them again is harmless, as the same two functions are passed each time. The
// set is created at the current UiLevel.
CButton* NewSet(int32_t slot, const char* name) {
  ButtonSetHooks h;
  h.registerModeButton = RegisterModeButton;
  h.forgetModeButton = ForgetModeButton;
  SetButtonSetHooks(h);
  return CreateButtonSet(slot, UiLevel, name);
}

// The set a type-0 adding command fills, made when missing.
CButton* SetForAdding(int32_t slot) {
  if (slot < 0) return nullptr;
  if (slot >= kButtonSetSlotCount) {
    // The search starts at 1 because set 0 is the one that makes the scenario wait. With sets 1
    // and 2 in use, an index of 40 creates set 3; with every slot from 1 taken, nothing is added.
    for (int32_t i = 1; i < kButtonSetSlotCount; ++i) {
      if (GetButtonSet(i) == nullptr) return NewSet(i, nullptr);
    }
    return nullptr;
  }
  if (CButton* set = GetButtonSet(slot)) return set;
  return NewSet(slot, nullptr);
}

// A negative index means no button was added. The sprite joins the group motion only at level 0
// and while bit 0 of EffectFlags is set.
void Added(CButton* set, int32_t index) {
  if (index < 0 || UiLevel != 0 || (EffectFlags & 1) == 0) return;
  if (GraphicObject* g = set->GetButtonSprite(index)) JoinGroupMotion(g);
}

// Operands 0 to 5 mean the same in all three rectangle forms; the layout differs from operand 6
// on, so the caller picks those out.
void AddRectButton(const Command& c, int32_t value, int32_t graphic, int32_t command, int32_t param) {
  const int32_t* a = c.args;
  CButton* set = SetForAdding(a[0]);
  if (set == nullptr) return;
  ButtonDescriptor d;
  d.type = 0;
  d.graphicName = GetFileNameEntry(graphic);
  d.x1 = a[2];
  d.y1 = a[3];
  d.x2 = a[4];
  d.y2 = a[5];
  d.value = value;
  d.command = command;
  d.param = param;
  Added(set, set->AddButton(a[1], d));
}

// Unlike the rectangle form, this needs a set that already exists and never creates one. The
// descriptor's rectangle keeps its defaults.
void AddMaskButton(const Command& c, int32_t value, int32_t graphic, int32_t command) {
  const int32_t* a = c.args;
  CButton* set = GetButtonSet(a[0]);
  if (set == nullptr) return;
  ButtonDescriptor d;
  d.type = 1;
  d.graphicName = GetFileNameEntry(graphic);
  d.value = value;
  d.command = command;
  Added(set, set->AddButton(a[1], d));
}

void Activate(int32_t slot, int32_t kind, bool tellSkip) {
  CButton* set = GetButtonSet(slot);
  // Leaving here also keeps WaitState unchanged, so the scenario does not wait on a set that is
  // not there.
  if (set == nullptr) return;
  if (slot == 0) {
    if (tellSkip) {
      const bool chosenSkip = (GetSystemSettings().messageOptionFlags & kMessageOptionChoiceSkip) != 0;
      UpdateSkipMode(chosenSkip ? 8 : 7, 0);
    }
    set->Activate(kind);
    WaitState = kWaitButtonSet0;
  } else {
    set->Activate(kind);
  }
}

void Deactivate(int32_t slot) {
  if (CButton* set = GetButtonSet(slot)) set->Deactivate();
  // Outside the test above, so the wait ends even when set 0 is already gone. A wait of another
  // kind is left alone.
  if (slot == 0 && WaitState == kWaitButtonSet0) WaitState = kWaitNone;
}

}  // namespace

uint32_t ButtonSetCommand(Command& c) {
  const int32_t* a = c.args;
  const int32_t slot = a[0];
  const bool every = slot >= kButtonSetSlotCount;
  switch (c.opcode) {
    case kOpNewButtonSet:
      for (int32_t i = 0; i < kButtonSetSlotCount; ++i) {
        // Only slots already holding a set are renewed; an empty slot stays empty.
        if ((every || i == slot) && GetButtonSet(i) != nullptr) NewSet(i, nullptr);
      }
      break;
    case kOpNewNamedButtonSet:
      // For every set this command deletes and creates nothing, and the name operand goes unread.
      if (every) {
        for (int32_t i = 0; i < kButtonSetSlotCount; ++i) DeleteButtonSet(i);
      } else if (slot >= 0) {
        const char* name = GetFileNameEntry(a[1]);
        NewSet(slot, name != nullptr ? name : "");
      }
      break;
    case kOpAddButton: AddRectButton(c, 0, a[6], a[7], 0); break;
    // The value sits at operand 6 here and moves graphic and command up by one; in the form with a
    // parameter, the extra word comes last, at operand 8.
    case kOpAddButtonWithValue: AddRectButton(c, a[6], a[7], a[8], 0); break;
    case kOpAddButtonWithParam: AddRectButton(c, 0, a[6], a[7], a[8]); break;
    case kOpAddMaskButton: AddMaskButton(c, 0, a[2], a[3]); break;
    case kOpAddMaskButtonWithValue: AddMaskButton(c, a[2], a[3], a[4]); break;
    case kOpActivateButtonSet:
      if (every) {
        // Set 0 still starts the scenario's wait here, but the skip mode is not told.
        Activate(0, a[1], false);
        for (int32_t i = 1; i < kButtonSetSlotCount; ++i) Activate(i, a[1], false);
      } else {
        Activate(slot, a[1], true);
      }
      break;
    case kOpSetButtonMode:
      if (CButton* set = GetButtonSet(slot)) {
        // 0 disables, 1 enables, 2 enables and then selects; other values change nothing.
        if (a[2] == 0) {
          set->DisableButton(a[1]);
        } else if (a[2] == 1 || a[2] == 2) {
          set->EnableButton(a[1]);
          if (a[2] == 2) set->Select(a[1]);
        }
      }
      break;
    case kOpDeactivateButtonSet:
      if (every) {
        for (int32_t i = 0; i < kButtonSetSlotCount; ++i) Deactivate(i);
      } else {
        Deactivate(slot);
      }
      break;
    case kOpIsButtonSetActive: {
      const CButton* set = GetButtonSet(slot);
      ResultRegister = set != nullptr && set->IsActive() ? 1 : 0;
      break;
    }
    case kOpButtonSetExists: ResultRegister = GetButtonSet(slot) != nullptr ? 1 : 0; break;
    case kOpRemoveButton:
      if (CButton* set = GetButtonSet(slot)) set->RemoveButton(a[1]);
      break;
    case kOpMoveButtonTo:
      if (CButton* set = GetButtonSet(slot)) set->MoveButtonTo(a[1], a[2], a[3]);
      break;
    case kOpMoveButtonBy:
      if (CButton* set = GetButtonSet(slot)) set->MoveButtonBy(a[1], a[2], a[3]);
      break;
    case kOpSetButtonAlpha:
      if (CButton* set = GetButtonSet(slot)) {
        if (GraphicObject* g = set->GetButtonSprite(a[1])) SetObjectAlpha(g, a[2], 0);
      }
      break;
    case kOpGlideCursorToButton:
      if (CButton* set = GetButtonSet(slot)) {
        int32_t x = 0, y = 0;
        // Without a centre the cursor stays put instead of gliding to 0, 0.
        if (set->GetButtonCenter(a[1], &x, &y)) StartCursorGlide(x, y);
      }
      break;
    case kOpAttachButtonGraphic:
      if (CButton* set = GetButtonSet(slot)) {
        GraphicObject* g = set->GetButtonSprite(a[1]);
        const char* name = GetFileNameEntry(a[2]);
        if (g != nullptr && name != nullptr) {
          CreateObjectFromName(name, 0, g, static_cast<uint32_t>(a[3]), 1, nullptr);
        }
      }
      break;
    case kOpSetButtonSetClipRect:
      if (CButton* set = GetButtonSet(slot)) set->SetClipRect(Rect{a[1], a[2], a[3], a[4]});
      break;
    default: break;
  }
  // Activating set 0 also returns the next command's offset: the pause comes from WaitState, not
  // from running this command again.
  return c.next;
}

}  // namespace kirto
