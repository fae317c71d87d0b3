// The screen-transition commands (families 0x8001 and 0xFF01): transitions by type, in and
// out through a colour object, rule transitions, the star wipe and the cross-fade; the
// background and character images put into place before a transition, and the walk of the
// characters to their stand positions.
#include "common/frame_clock.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "graphics/scene/transition.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

// Each level owns a band of 40 layers: at level 2 the background is layer 2 * 40 + 1 = 81 and the
// characters are on layer 84.
constexpr int32_t kLevelLayerBand = 40;
constexpr int32_t kBackgroundLayer = 1;
constexpr int32_t kCharacterLayer = 4;

bool TransitionsOn() { return (GetSystemSettings().configFlags & kConfigEffectsOn) != 0; }
// Reads ClickSkipsWait, so a command that carries its own flags has to call SetClickSkips before
// this test.
bool SkipStartsNothing() { return IsSkippingNow(AdvanceModeFlags) && ClickSkipsWait; }

// A level outside 0 to 4 is treated as 0, which keeps the index into the per-level flag arrays in
// range.
int32_t Level() { return UiLevel >= 0 && UiLevel < 5 ? UiLevel : 0; }

// Nothing is deleted yet: the flags make the next PlaceImage clear the old images, which therefore
// stay on screen until their replacement is placed.
void MarkBothFlags() {
  ReplaceCharacterFlags[Level()] = 1;
  ReplaceBackgroundFlags[Level()] = 1;
}

// Bit 4 of the flags keeps the present images, so that the next one is added to them instead of
// replacing them.
void MarkUnlessKept(int32_t flags) {
  if (!(flags & 4)) MarkBothFlags();
}

// Bit 1 of the flags makes the wait one that a click cannot cut short.
void SetClickSkips(int32_t flags) { ClickSkipsWait = (flags & 1) ? 0 : 1; }

// The wait of a started transition, or the one-frame wait of one that did not start.
void WaitFor(bool started, int32_t start) {
  if (started) {
    LevelWaitStart.Set(UiLevel, start);
    WaitState = kWaitTransition;
  } else {
    WaitState = kWaitRedrawThenRun;
  }
}

// The search restarts from position 0 after every deletion, because the list has changed under it.
// The object's items leave the group motion first, so that the controller is not left with items
// for a deleted object.
void DeleteLayer(int32_t layer) {
  MotionController* group = GetGroupMotionController();
  int32_t position = 0;
  while (GraphicObject* o = FindNextObjectInLayer(layer, &position)) {
    if ((EffectFlags & 1) && group != nullptr) RemoveObjectMotionItems(group, o);
    DeleteObject(o);
    position = 0;
  }
}

void JoinGroupTransition(GraphicObject* o) {
  if (o != nullptr && Level() == 0 && (EffectFlags & 1) && GetGroupMotionController() != nullptr) JoinGroupMotion(o);
}

// The flag is dropped once its layer is emptied, so of two characters placed after one transition
// the first clears the layer and the second joins it. Placing a character leaves a pending
// background flag for the next background.
void ClearFlaggedLayers(bool background) {
  const int32_t level = Level();
  if (ReplaceCharacterFlags[level]) {
    DeleteLayer(level * kLevelLayerBand + kCharacterLayer);
    ReplaceCharacterFlags[level] = 0;
  }
  if (background && ReplaceBackgroundFlags[level]) {
    DeleteLayer(level * kLevelLayerBand + kBackgroundLayer);
    ReplaceBackgroundFlags[level] = 0;
  }
}

// Background (layer 1 of the level) or character (layer 4) from a file-name index.
void PlaceImage(int32_t index, int32_t code, uint32_t id, bool background, bool move, float x, float y) {
  // The result stays 0 unless an object is made. The flagged layers are cleared before the name is
  // looked up, so an index without a name still empties them.
  ResultRegister = 0;
  ClearFlaggedLayers(background);
  const char* name = GetFileNameEntry(index);
  if (name == nullptr) return;
  const int32_t layer = Level() * kLevelLayerBand + (background ? kBackgroundLayer : kCharacterLayer);
  const uint32_t made = AddObjectWithDefinition(name, code, layer, id, nullptr);
  if (made == 0) return;
  ResultRegister = static_cast<int32_t>(made);
  GraphicObject* o = FindObjectById(made);
  if (move && o != nullptr) MoveObjectCenterTo(o, x, y, 0);
  JoinGroupTransition(o);
  // Marking happens once per file, and the system file is written only when a background at level
  // 0 is seen for the first time.
  if (!IsFileUsed(index)) {
    MarkFileUsed(index);
    if (background && Level() == 0) WriteSystemFile();
  }
}

void ByType(int32_t type, int32_t duration, int32_t flags) {
  MarkUnlessKept(flags);
  SetClickSkips(flags);
  // A type of 100 or more is a cross-fade of that many milliseconds.
  if (static_cast<uint32_t>(type) >= 100) {
    // The given duration is replaced: type 500 with duration 200 runs as type 1 for 500 ms.
    duration = type;
    type = 1;
  }
  // Tested after the marking above, so with effects switched off the next image still replaces the
  // old one.
  if (!TransitionsOn()) return WaitFor(false, 0);
  if (type == 0) {
    if (flags & 2) ResyncFrameClock();
    return WaitFor(false, 0);
  }
  if (SkipStartsNothing()) return WaitFor(false, 0);
  WaitFor(true, BeginTransition(type, duration, UiLevel, flags));
}

// These commands carry no flags operand, so both layers are always marked for replacement.
void InOut(bool in, int32_t type, int32_t duration, uint32_t colour) {
  MarkBothFlags();
  if (!TransitionsOn() || type == 0 || SkipStartsNothing()) return WaitFor(false, 0);
  WaitFor(true, in ? BeginTransitionIn(type, duration, colour) : BeginTransitionOut(type, duration, colour));
}

void Rule(uint32_t index, int32_t duration, int32_t flags) {
  MarkUnlessKept(flags);
  SetClickSkips(flags);
  if (!TransitionsOn()) return WaitFor(false, 0);
  if (index == 0) {
    if (flags & 2) ResyncFrameClock();
    return WaitFor(false, 0);
  }
  // The same condition as SkipStartsNothing, since SetClickSkips has just derived ClickSkipsWait
  // from this very bit.
  if (IsSkippingNow(AdvanceModeFlags) && !(flags & 1)) return WaitFor(false, 0);
  const char* name = GetFileNameEntry(static_cast<int32_t>(index));
  // A rule that fails to load still waits one transition wait, which ends at once.
  WaitFor(true, name != nullptr ? BeginRuleTransition(name, duration, flags) : 0);
}

// Serves both the star wipe and the colour cross-fade, which differ only in the type passed. A
// duration of 0 starts nothing and, with bit 2 set, resynchronises the frame clock.
void Coloured(uint32_t colour, int32_t duration, int32_t flags, int32_t type) {
  MarkUnlessKept(flags);
  SetClickSkips(flags);
  if (!TransitionsOn()) return WaitFor(false, 0);
  if (duration == 0) {
    if (flags & 2) ResyncFrameClock();
    return WaitFor(false, 0);
  }
  if (IsSkippingNow(AdvanceModeFlags) && !(flags & 1)) return WaitFor(false, 0);
  // Has to come before the start, because BeginTransition takes no colour argument.
  SetTransitionColour(colour);
  WaitFor(true, BeginTransition(type, duration, UiLevel, flags));
}

void StandPositions(uint32_t id, int32_t code, int32_t duration) {
  // The current motion sequence gives way to a new one, as the motion commands' own.
  ReplaceScriptMotion(NewMotionController(1));
  MotionController* motion = GetScriptMotion();
  if (motion != nullptr) {
    // Id 0 moves every object on layer 4, the character layer of level 0, each on its own channel
    // so that they walk at the same time. A given id moves that object alone, on channel 0.
    if (id != 0) {
      if (GraphicObject* o = FindObjectById(id)) AddMotionMoveToStandPosition(motion, 0, o, code, 0, 0, 0);
    } else {
      uint32_t channel = 0;
      int32_t position = 0;
      while (GraphicObject* o = FindNextObjectInLayer(kCharacterLayer, &position)) {
        AddMotionMoveToStandPosition(motion, channel++, o, code, 0, 0, 0);
      }
    }
    // Start and end are both taken from a single reading of the frame time, so the motion spans
    // exactly the given duration.
    const int32_t now = GetFrameTime();
    StartMotion(motion, now, now + duration);
  }
  // With effects off the motion is updated once here and the script waits for a redraw only, not
  // for the motion's end.
  if (!TransitionsOn()) {
    if (motion != nullptr) UpdateMotion(motion, -1);
    WaitState = kWaitRedrawThenRun;
    return;
  }
  WaitState = kWaitMotion;
}

}  // namespace

uint32_t TransitionCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpTransition:
    case kOpTransition2:
    case kOpTransition3: ByType(a[0], a[1], a[2]); break;
    case kOpTransitionIn: InOut(true, a[0], a[1], c.Raw(2)); break;
    case kOpTransitionOut: InOut(false, a[0], a[1], c.Raw(2)); break;
    case kOpRuleTransition:
    case kOpRuleTransition2: Rule(c.Raw(0), a[1], a[2]); break;
    case kOpColorTransition: Coloured(c.Raw(0), a[1], a[2], static_cast<int32_t>(kTransitionStarWipe)); break;
    case kOpColorCrossFade: Coloured(c.Raw(0), a[1], a[2], static_cast<int32_t>(kTransitionColourCrossFade)); break;
    // The short form supplies code -1 and id 0 itself; the object form takes both from the script.
    case kOpTransitionToBackground: PlaceImage(a[0], -1, 0, true, false, 0, 0); break;
    case kOpTransitionToBackgroundObject: PlaceImage(a[1], a[2], c.Raw(0), true, false, 0, 0); break;
    case kOpTransitionToCharacter: PlaceImage(a[1], a[2], c.Raw(0), false, false, 0, 0); break;
    case kOpTransitionToCharacterAt:
      PlaceImage(a[1], -1, c.Raw(0), false, true, static_cast<float>(a[2]), static_cast<float>(a[3]));
      break;
    case kOpTransitionToStandPosition: StandPositions(c.Raw(0), a[1], a[2]); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
