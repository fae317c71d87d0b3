// The message-window and part-graphics commands (families 0x8002 and 0x8006) and the
// system menu's three commands of 0x8003.
#include "common/frame_clock.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/command_list.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/operands.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/system_menu.h"
#include "script/system_values.h"
#include "script/waits.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// Carries out the commands that add, show, fade and remove the message window's graphics, face
// parts, name plates and indicators, and those that open and close the system menu.
// MessageWindowCommand picks a case by opcode, puts the id of a made object in ResultRegister,
// sets WaitState where the interpreter has to pause, and returns the position to run next.
// Graphics are found again by layer number, not by a stored id, so adding, restyling and deleting
// must agree on the layers. Fades take over the shared script motion.
bool TransitionsOn() { return (GetSystemSettings().configFlags & kConfigEffectsOn) != 0; }

// The object joins only at UI level 0, with bit 0 of EffectFlags set and a group motion present;
// otherwise it stays outside the group.
void JoinIfGrouped(uint32_t id) {
  if (UiLevel == 0 && (EffectFlags & 1) && GetGroupMotionController() != nullptr) {
    JoinGroupMotion(FindObjectById(id));
  }
}

// A hidden graphic of the window from a file-name index; its id, 0 on failure.
uint32_t AddWindowObject(uint32_t index, int32_t layer, bool opacity) {
  const char* name = GetFileNameEntry(static_cast<int32_t>(index));
  if (name == nullptr) return 0;
  const uint32_t made = AddObjectWithDefinition(name, -1, layer, 0, nullptr);
  if (made == 0) return 0;
  GraphicObject* o = FindObjectById(made);
  // Only the bit under mask 0x4 is cleared here; showing and hiding face parts works on mask 3, so
  // the two do not undo each other.
  SetObjectShowBits(o, 0, 0x4);
  if (opacity) {
    // Graphics made without this step do not follow the saved opacity, and SetOpacity leaves their
    // layers out as well.
    EnableObjectMasterAlpha(o);
    SetObjectMasterAlpha(o, GetSystemSettings().messageWindowOpacity);
  }
  return made;
}

// Deletes what lies on layers low to high, both included: 24, 24 clears one layer. With
// leaveGroup, an object's motion items are removed while its pointer is still valid, before the
// delete.
void DeleteLayers(int32_t low, int32_t high, bool leaveGroup) {
  MotionController* group = GetGroupMotionController();
  int32_t position = 0;
  while (GraphicObject* o = FindNextObjectInLayerRange(low, high, &position)) {
    if (leaveGroup && (EffectFlags & 1) && group != nullptr) RemoveObjectMotionItems(group, o);
    DeleteObject(o);
    // The deletion changes the list being walked, so the search starts over; the loop ends when
    // the range is empty.
    position = 0;
  }
}

// The fade-out into a new script motion; no motion means a one-frame wait.
void FadeOut(int32_t duration) {
  // This replaces whatever script motion the scenario had been building. The new one has to be in
  // place before the fade is set up and is started last.
  ReplaceScriptMotion(NewMotionController(1));
  StartMessageWindowFade(1, duration);
  MotionController* motion = GetScriptMotion();
  if (motion == nullptr) {
    WaitState = kWaitRedrawThenRun;
    return;
  }
  const int32_t now = GetFrameTime();
  // Both ends come from one reading of the clock: at time 5000 a duration of 300 runs from 5000 to
  // 5300.
  StartMotion(motion, now, now + duration);
  WaitState = kWaitMessageWindowFade;
}

// Layers 11, 13 and 15 are the ones whose graphics were given a master alpha. Storing the value
// first lets graphics added later pick it up too.
void SetOpacity(int32_t opacity) {
  GetSystemSettings().messageWindowOpacity = opacity;
  for (int32_t layer : {11, 13, 15}) {
    int32_t position = 0;
    while (GraphicObject* o = FindNextObjectInLayer(layer, &position)) SetObjectMasterAlpha(o, opacity);
  }
}

uint32_t AddFace(Command& c, int32_t autoRelease) {
  // Old face parts go first, even if the new name turns out to be missing; the result is then the
  // 0 set below.
  DeleteLayers(17, 19, true);
  ResultRegister = 0;
  const int32_t index = c.args[1];
  const char* name = GetFileNameEntry(index);
  if (name == nullptr) return c.next;
  const uint32_t made = AddFacePart(name, c.args[0], c.args[2], autoRelease, EffectFlags);
  if (made != 0 && autoRelease) AddAutoRelease(static_cast<int32_t>(made), 1, 1, 1);
  if (!IsFileUsed(index)) MarkFileUsed(index);
  ResultRegister = static_cast<int32_t>(made);
  return c.next;
}

void SetFaceShowBits(int on) {
  int32_t position = 0;
  while (GraphicObject* o = FindNextObjectInLayerRange(17, 19, &position)) SetObjectShowBits(o, on, 3);
  SetFacePartVisible(1, on);
}

}  // namespace

// The window code receives the addresses of the script's variables, so a change made on either
// side is seen by the other.
void InstallMessageWindowHooks() {
  MessageWindowHooks h;
  h.uiLevel = &UiLevel;
  h.effectFlags = &EffectFlags;
  h.waitState = &WaitState;
  h.lineFlags = &MessageLineFlags;
  h.setClickWaitIcon = SetClickWaitIcon;
  h.hasClickWaitIcon = HasClickWaitIcon;
  SetMessageWindowHooks(h);
}

uint32_t MessageWindowCommand(Command& c) {
  switch (c.opcode) {
    case kOpAddWindowGraphic:
      ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), 13, true));
      JoinIfGrouped(static_cast<uint32_t>(ResultRegister));
      return c.next;
    case kOpAddWindowGraphicOfKind: {
      // Kind 0 goes to layer 11, kind 2 to 15 and any other value to 13.
      const int32_t layer = c.args[1] == 0 ? 11 : c.args[1] == 2 ? 15 : 13;
      ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), layer, true));
      return c.next;
    }
    case kOpShowMessageWindow:
      ShowMessageLayer(1, 1, 0);
      WaitState = kWaitRedrawThenRun;
      return c.next;
    case kOpShowThenFadeOutMessageWindow:
      ShowMessageLayer(1, 1, 0);
      // A negative duration shows the window without setting a wait; 0, or effects switched off,
      // waits for one redraw instead of fading.
      if (c.args[0] < 0) return c.next;
      if (c.args[0] == 0 || !TransitionsOn()) {
        WaitState = kWaitRedrawThenRun;
        return c.next;
      }
      FadeOut(c.args[0]);
      return c.next;
    case kOpHideMessageWindow:
      ShowMessageLayer(0, 1, 0);
      WaitState = kWaitRedrawThenRun;
      return c.next;
    case kOpSetClickWaitIcon: GetSystemSettings().clickIconId = c.args[0]; return c.next;
    case kOpSetAutoClickWaitIcon: GetSystemSettings().autoClickIconId = c.args[0]; return c.next;
    case kOpSetMessageWindowButtonSet: SetMessageWindowButtonSetSlot(c.args[0]); return c.next;
    case kOpRemoveMessageWindow:
      ShowMessageLayer(0, 0, 0);
      // The range takes in the window graphics, their parts and the face parts, but not the
      // indicators on 24 and 25 or the name plates on 26 and 27.
      DeleteLayers(11, 20, false);
      return c.next;
    case kOpAddSkipIndicator: ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), 24, false)); return c.next;
    case kOpRemoveSkipIndicator: DeleteLayers(24, 24, false); return c.next;
    case kOpAddAutoIndicator: ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), 25, false)); return c.next;
    case kOpRemoveAutoIndicator: DeleteLayers(25, 25, false); return c.next;
    case kOpFadeOutMessageWindow:
      ClickSkipsWait = 1;
      if (!TransitionsOn()) {
        ShowMessageLayer(0, 1, 0);
        WaitState = kWaitRedrawThenRun;
        return c.next;
      }
      FadeOut(c.args[0]);
      return c.next;
    case kOpSetMessageWindowOpacity: SetOpacity(c.args[0]); return c.next;
    case kOpAddWindowPart: {
      // Parts sit one layer above the graphic of the same kind: 0 gives 12, 2 gives 16, others 14.
      const int32_t layer = c.args[1] == 0 ? 12 : c.args[1] == 2 ? 16 : 14;
      ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), layer, false));
      JoinIfGrouped(static_cast<uint32_t>(ResultRegister));
      return c.next;
    }
    case kOpGetMessageWindowOpacity: ResultRegister = GetSystemSettings().messageWindowOpacity; return c.next;
    // Unlike the skippable form, this one does not look at the effects setting and goes to the
    // fade directly.
    case kOpFadeOutMessageWindowNoSkip:
      ClickSkipsWait = 0;
      FadeOut(c.args[0]);
      return c.next;
    case kOpAddNamePlate:
      ResultRegister = static_cast<int32_t>(AddWindowObject(c.Raw(0), c.args[1] != 0 ? 26 : 27, false));
      return c.next;
    case kOpRemoveNamePlates: DeleteLayers(26, 27, false); return c.next;
    case kOpAddFacePart: return AddFace(c, 0);
    case kOpAddFacePartAutoRelease: return AddFace(c, 1);
    case kOpShowFaceParts: SetFaceShowBits(1); return c.next;
    case kOpHideFaceParts: SetFaceShowBits(0); return c.next;
    case kOpRemoveFaceParts: DeleteLayers(17, 19, true); return c.next;
    // The menu is handed the position after this command. If it opens, ProgramCounter is read
    // after the call and decides where the script goes on.
    case kOpOpenSystemMenu: return OpenSystemMenu(c.next) ? ProgramCounter : c.next;
    case kOpCloseSystemMenu:
    case kOpCloseSystemMenu2:
      if (!IsSystemMenuOpen()) return c.next;
      CloseSystemMenu();
      return ProgramCounter;
    default: return c.next;
  }
}

}  // namespace kirto
