// The backlog-screen and backlog-button commands (families 0x8003 and 0xF002): the screen's
// setup and layout, its graphics, the reset of the backlog, and the jump back to a line.
#include <vector>

#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "script/call_stack.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/sound_commands.h"
#include "script/system_menu.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

constexpr int32_t kBacklogGraphicLayer = 22;
constexpr uint32_t kShowBit = 0x4;
// The group motion, snow, rain and falling sprites.
constexpr int32_t kRestartAllEffects = 0xF;
// The message window whose text box lends backlog lines its ruby look.
constexpr int kFontWindow = 1;

const char* NameOrNone(uint32_t index) {
  return index != 0 ? GetFileNameEntry(static_cast<int32_t>(index)) : nullptr;
}

void SetUp(const Command& c, bool with_backdrop, bool with_overlay) {
  BacklogSetup s;
  s.mode = c.args[0];
  s.word = c.args[1];
  s.brightness = c.args[2];
  s.control = c.args[3];
  s.backdrop = with_backdrop ? c.args[4] : -1;
  s.overlay = with_overlay ? c.args[5] : -1;
  SetBacklogSetup(s);
}

uint32_t AddBacklogGraphic(const Command& c) {
  const char* name = NameOrNone(c.Raw(0));
  uint32_t id = name != nullptr ? AddObjectWithDefinition(name, 0, kBacklogGraphicLayer, 0, nullptr) : 0;
  if (GraphicObject* o = id != 0 ? FindObjectById(id) : nullptr) SetObjectShowBits(o, 0, kShowBit);
  ResultRegister = static_cast<int32_t>(id);
  return c.next;
}

// Back to the selected line: the screen closes, the game is restored from the line's copy
// of the save image, the line and every newer one leave the backlog, and the scenario goes
// on at the line (behind a call to the recovery code when one is given).
uint32_t JumpBack(const Command& c) {
  const std::vector<uint8_t>* copy = GetSelectedBacklogExtraData();
  if (copy == nullptr) return c.next;
  const int32_t serial = GetSelectedBacklogSerial();
  // The copy belongs to an entry the truncation frees.
  const std::vector<uint8_t> image(*copy);
  CloseSystemMenu();
  FreeScriptLists();
  InitScriptLists();
  if (!RestoreSaveImage(image.data(), image.size())) return ProgramCounter;
  TruncateBacklogFrom(serial);
  UiLevel = 0;
  EffectFlags = RestartEffectsAfterLoad(kRestartAllEffects, 0);
  RestartSoundAfterLoad();
  MarkSystemMenuClosed();
  SetMessageWindowShownAtHide(true);
  const uint32_t line = FindInstructionById(CurrentSaveTextId());
  if (c.Raw(0) != 0) {
    const uint32_t target = CheckedCodeTarget(c.Raw(0));
    if (target != 0 && PushCallFrame(static_cast<int32_t>(line), 0, 0, 0)) return target;
  }
  return line;
}

}  // namespace

void InstallBacklogHooks() {
  BacklogHooks h;
  h.copySaveImage = CopySaveImage;
  h.fileName = GetFileNameEntry;
  SetBacklogHooks(h);
  InitBacklog();
}

uint32_t BacklogScreenCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpSetUpBacklog: SetUp(c, false, false); break;
    case kOpSetUpBacklogWithBackdrop: SetUp(c, true, false); break;
    case kOpSetUpBacklogWithOverlay: SetUp(c, true, true); break;
    case kOpBacklogLineUp:
      if (IsSystemMenuOpen()) WaitState = kWaitBacklogLineUp;
      break;
    case kOpBacklogLineDown:
      if (IsSystemMenuOpen()) WaitState = kWaitBacklogLineDown;
      break;
    case kOpAddBacklogGraphic: return AddBacklogGraphic(c);
    case kOpRemoveBacklogGraphic: DeleteObjectsInLayer(kBacklogGraphicLayer); break;
    case kOpIsBacklogOpen: ResultRegister = IsSystemMenuOpen() ? 1 : 0; break;
    case kOpResetBacklog: ResetBacklog(); break;
    case kOpBacklogLayout:
      SetBacklogLayoutWords(a, 19);
      SetBacklogFontFromTextBox(MessageTextBox[kFontWindow]);
      break;
    case kOpBacklogLayoutLong:
      SetBacklogLayoutWords(a, 20);
      SetBacklogFontFromTextBox(MessageTextBox[kFontWindow]);
      break;
    case kOpSetBacklogEntryGraphic:
      SetBacklogEntryGraphic(NameOrNone(c.Raw(0)), a[1], static_cast<float>(a[2]), static_cast<float>(a[3]));
      break;
    case kOpBacklogLayoutMore: SetBacklogMoreWords(a); break;
    case kOpBacklogButtonLayout: SetBacklogLayoutWords(a, 14); break;
    case kOpClearBacklogButtons: ClearBacklogButtons(); break;
    case kOpDefineBacklogButton:
      DefineBacklogButton(a[0], a[1], a[2], a[3], a[4], NameOrNone(c.Raw(5)), NameOrNone(c.Raw(6)), a[7]);
      break;
    case kOpBacklogJumpBack: return JumpBack(c);
    case kOpSetBacklogButtonClipRect: SetBacklogButtonClip(Rect{a[0], a[1], a[2], a[3]}); break;
    default: break;  // 0x80030E02: its two words are read and unused
  }
  return c.next;
}

}  // namespace kirto
