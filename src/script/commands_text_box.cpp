// The text-box commands (family 0x0300), the player-name commands (0x0301, the name dialog
// aside) and the message-line flag commands (0x8004). A command naming a missing box does
// nothing.
#include <algorithm>
#include <cstring>

#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/system_values.h"
#include "text/text_box.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

constexpr uint32_t kDefaultOutlineColour = 0x513974;
constexpr size_t kNameField = 32;

// Returns false for a missing table or an index outside it and then leaves *value untouched, so
// the caller must test the result first.
bool ReadGameVariable(int32_t index, int32_t* value) {
  VariableTable* table = GetVariableTable(1);
  if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->size()) return false;
  *value = (*table)[static_cast<size_t>(index)];
  return true;
}

// The variables live above the text module, which reads them through this reader.
const bool kReaderInstalled = (SetTextVariableReader(&ReadGameVariable), true);

TextBox* Box(const Command& c) { return FindTextBox(c.args[0]); }

// Colours are held as four entries; the commands with a single colour operand repeat it in all of
// them.
void Fill4(uint32_t* out, uint32_t colour) {
  for (int i = 0; i < 4; ++i) out[i] = colour;
}

// A name copied into its 32-byte field: at most 31 bytes, always terminated.
void CopyName(char* field, const char* text, size_t limit = kNameField - 1) {
  // A null text counts as length 0 and gives an empty name. A text of 40 bytes is cut to 31, and
  // clearing the whole field first leaves the last byte as the terminator and no remains of a
  // longer old name.
  size_t n = text != nullptr ? strnlen(text, limit) : 0;
  std::memset(field, 0, kNameField);
  std::memcpy(field, text, n);
}

}  // namespace

// Dispatches on the opcode; for the box commands operand 0 is the box id, looked up anew through
// Box on each command. Colours and flags are taken with c.Raw as unsigned words.
uint32_t TextBoxCommand(Command& c) {
  (void)kReaderInstalled;
  const int32_t* a = c.args;
  PlayerNameBlock& names = GetPlayerNameBlock();
  switch (c.opcode) {
    case kOpAddTextBox: {
      TextBoxDefinition d;
      d.id = a[0];
      d.x = a[1];
      d.y = a[2];
      d.width = a[3];
      d.height = a[4];
      d.size = a[5];
      d.pitch = a[6];
      d.linePitch = a[7];
      Fill4(d.textColours, c.Raw(8));
      Fill4(d.outlineColours, kDefaultOutlineColour);
      d.style = static_cast<FontStyle>(a[9]);
      ResultRegister = AddTextBox(d, UiLevel);
      break;
    }
    case kOpRemoveTextBox:
      // Id -1 stands for all boxes and must be tested before the lookup, which would treat it as
      // an ordinary id.
      if (a[0] == -1) {
        RemoveAllTextBoxes();
      } else {
        RemoveTextBox(Box(c));
      }
      break;
    case kOpClearTextBox: ClearTextBox(Box(c)); break;
    case kOpPutTextBoxString:
      if (TextBox* box = Box(c)) PutTextBoxString(box, GetPoolText(a[1]), 1);
      break;
    case kOpPutTextBoxNumber: PutTextBoxNumber(Box(c), a[1], 1); break;
    case kOpSetTextBoxVisible: SetTextBoxVisible(Box(c), a[1]); break;
    case kOpSetTextBoxCursor: SetTextBoxCursor(Box(c), a[1], a[2]); break;
    case kOpTextBoxBackspace: TextBoxBackspace(Box(c)); break;
    case kOpIsTextRead:
      // Out-of-range ids read as not read: the bitmap tests its own bounds.
      ResultRegister = a[0] >= 0 && IsTextRead(a[0]) ? 1 : 0;
      break;
    case kOpRevealTextBox:
      // With operand 1 at 0 the script waits for one redraw, whether or not the box exists.
      // Otherwise the reveal is started and waited for, and a missing box sets no wait at all,
      // since no reveal would ever end it.
      if (a[1] == 0) {
        WaitState = kWaitRedrawThenRun;
      } else if (TextBox* box = Box(c)) {
        StartTextReveal(box);
        WaitState = kWaitRevealEnd;
      }
      break;
    case kOpSelectDefaultFont:
      SelectDefaultFont(static_cast<FontStyle>(a[0]), a[1]);
      SelectedDefaultFont = DefaultFontChoice{a[0], a[1]};
      break;
    case kOpSetTextBoxColor: {
      uint32_t k[4];
      Fill4(k, c.Raw(1));
      SetTextBoxColors(Box(c), k);
      break;
    }
    case kOpSetTextBoxColors: {
      const uint32_t k[4] = {c.Raw(1), c.Raw(2), c.Raw(3), c.Raw(4)};
      SetTextBoxColors(Box(c), k);
      break;
    }
    case kOpSetTextBoxFontStyle: SetTextBoxFontStyle(Box(c), static_cast<FontStyle>(a[1])); break;
    case kOpSetTextBoxFlags: SetTextBoxFlags(Box(c), c.Raw(1)); break;
    case kOpSetTextBoxOutlineColor: {
      uint32_t k[4];
      Fill4(k, c.Raw(1));
      SetTextBoxOutlineColors(Box(c), k);
      break;
    }
    case kOpSetTextBoxOutlineColors: {
      const uint32_t k[4] = {c.Raw(1), c.Raw(2), c.Raw(3), c.Raw(4)};
      SetTextBoxOutlineColors(Box(c), k);
      break;
    }
    case kOpSetTextBoxPos: SetTextBoxPos(Box(c), a[1], a[2]); break;
    case kOpSetTextBoxRubyFont: SetTextBoxRubyFont(Box(c), a[1], a[2]); break;
    case kOpPutPlayerName:
      if (TextBox* box = Box(c)) PutTextBoxString(box, GetPlayerName(), 1);
      break;
    case kOpMoveTextBox: MoveTextBox(Box(c), a[1], a[2]); break;
    case kOpSetDefaultName: {
      const char* text = GetPoolText(a[0]);
      // The whole block is reset before both names get the same text. names[0] is the default and
      // names[1] the current name, and flag 1 records that they agree.
      names = PlayerNameBlock{};
      CopyName(names.names[0], text);
      CopyName(names.names[1], text);
      names.flag = 1;
      break;
    }
    case kOpClearName:
      // Two empty names are equal too, so the flag is set as it is for a new default.
      CopyName(names.names[1], "");
      CopyName(names.names[0], "");
      names.flag = 1;
      break;
    case kOpNameFromTextBox:
      if (TextBox* box = Box(c)) {
        // The text buffer has no terminator of its own: the copy stops at the cell count.
        size_t limit = std::min(kNameField - 1, box->text.size());
        // Zero-filled and given at most 31 bytes, the copy always ends in a zero, whatever the box
        // holds.
        char copy[kNameField] = {};
        std::memcpy(copy, box->text.data(), limit);
        CopyName(names.names[1], copy);
        // The flag is worked out anew from the two names, so typing the default name by hand also
        // counts as the default.
        names.flag = std::strncmp(names.names[1], names.names[0], kNameField) == 0 ? 1 : 0;
      }
      break;
    case kOpIsDefaultName: ResultRegister = names.flag != 0 ? 1 : 0; break;
    // Only bit 0 is the continuation mode; setting and clearing it leave the other message-line
    // flags alone.
    case kOpSetContinuationMode: MessageLineFlags |= 1; break;
    case kOpClearContinuationMode: MessageLineFlags &= ~1; break;
    case kOpClearMessageBoxes:
      // Each of the five message windows has a name box and a text box, and both are emptied; the
      // boxes themselves remain.
      for (int w = 0; w < 5; ++w) {
        ClearTextBox(FindTextBox(MessageNameBox[w]));
        ClearTextBox(FindTextBox(MessageTextBox[w]));
      }
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
