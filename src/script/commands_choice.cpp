// The choice commands (family 0x0101): the two styles go into the choice-style settings,
// a list is made with both, filled, shown with wait 11 and deleted. Commands that need a
// list do nothing without one.
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/choice.h"

namespace kirto {

namespace {

constexpr uint32_t kMessageOptionChoiceSkip = 0x200;

// One style record: the frames (raw file indexes), the three colours, and the sounds
// when the form has them.
void SetStyleRecord(int32_t record, const Command& c, bool hover, bool sounds) {
  int32_t* w = ChoiceStyleWords().data() + record;
  const int32_t* a = c.args;
  w[1] = a[0];
  w[0] = hover ? a[1] : 0;
  const int32_t* colours = a + (hover ? 2 : 1);
  w[2] = colours[0];
  w[3] = colours[1];
  w[4] = colours[2];
  w[5] = sounds ? a[5] : 0;
  w[6] = sounds ? a[6] : 0;
  w[7] = sounds ? a[7] : 0;
}

// An item needs a list and a text the offset really names.
void AddItem(const Command& c, int32_t flag) {
  CTextBrunch* list = GetTextBrunch();
  const int32_t offset = c.args[0];
  const char* text = offset != 0 ? GetPoolText(offset) : nullptr;
  if (list == nullptr || text == nullptr) return;
  list->AddItem(text, c.args[1], flag);
}

}  // namespace

uint32_t ChoiceCommand(Command& c) {
  switch (c.opcode) {
    case kOpChoiceStyle: SetStyleRecord(kChoiceNormalRecord, c, false, false); break;
    case kOpChoiceStyleWithHover: SetStyleRecord(kChoiceNormalRecord, c, true, false); break;
    case kOpChoiceStyleWithSounds: SetStyleRecord(kChoiceNormalRecord, c, true, true); break;
    case kOpChosenChoiceStyle: SetStyleRecord(kChoiceChosenRecord, c, false, false); break;
    case kOpChosenChoiceStyleWithHover: SetStyleRecord(kChoiceChosenRecord, c, true, false); break;
    case kOpChosenChoiceStyleWithSounds: SetStyleRecord(kChoiceChosenRecord, c, true, true); break;
    case kOpNewChoice: NewTextBrunch(GetFileNameEntry); break;
    case kOpAddChoiceItem: AddItem(c, 0); break;
    // The choice flag is the third operand.
    case kOpAddChoiceItemWithFlag: AddItem(c, c.args[2]); break;
    case kOpOpenChoice:
      if (CTextBrunch* list = GetTextBrunch()) {
        const bool chosenSkip = (GetSystemSettings().messageOptionFlags & kMessageOptionChoiceSkip) != 0;
        UpdateSkipMode(chosenSkip ? 8 : 7, 0);
        list->Show();
        WaitState = kWaitChoice;
      }
      break;
    case kOpDeleteChoice:
      DeleteTextBrunch();
      if (WaitState == kWaitChoice) WaitState = kWaitNone;
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
