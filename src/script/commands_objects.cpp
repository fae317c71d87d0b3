// The object commands: making, placing, changing and deleting graphic objects (family
// 0x0400), their frame animations (0x0405) and movie objects (0x0406). None sets a wait;
// a missing object makes a command do nothing.
#include "graphics/effects/movie_object.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "save/system_file.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// Maps the object commands onto the scene's functions, mostly one call to a command, with
// ObjectCommand as the entry for all three families. Operand 0 usually holds the target's id, and
// commands that make or replace something report through ResultRegister, with 0 for failure. New
// objects are placed relative to the current UI level, each level having a band of 40 layers, so
// level 1 starts at layer 40. Deleting also has to take an object's items out of the group motion.
constexpr int32_t kLevelLayerBand = 40;

// The lookup is made afresh for each command, so no object pointer is kept from one command to the
// next.
GraphicObject* Obj(const Command& c) { return FindObjectById(c.Raw(0)); }

// The running group motion when the effect word marks it, else null.
MotionController* MarkedGroupMotion() { return (EffectFlags & 1) ? GetGroupMotionController() : nullptr; }

// A deleted object's shake would go on moving nothing; with null every item goes.
void LeaveGroupMotion(GraphicObject* o) {
  if (MotionController* group = MarkedGroupMotion()) RemoveObjectMotionItems(group, o);
}

// Lets the scenario express fractions in whole numbers: 45 with divisor 10 gives 4.5. A divisor of
// 0 means no scaling, so 45 stays 45.
float Divided(int32_t value, int32_t divisor) {
  return divisor != 0 ? static_cast<float>(value) / static_cast<float>(divisor) : static_cast<float>(value);
}

// 1 sepia and 9 mono are the scenario's colour codes; 0 and 2 are passed on as they are.
int32_t RecolourType(int32_t colour) {
  // Each code is translated once and returned at once, so 1 and 2 both end as 2, while 9 becomes
  // 1.
  if (colour == 1) return 2;
  if (colour == 9) return 1;
  return colour;
}

// 0x0406: the clip controls of movie objects (other objects ignore them).
uint32_t MovieObjectCommand(Command& c) {
  GraphicObject* o = Obj(c);
  if (o == nullptr) return c.next;
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpEndObjectMovieLoop: EndObjectMovieLoop(o, a[1]); break;
    case kOpJumpObjectMovieClip: JumpObjectMovieClip(o, a[1], a[2]); break;
    default: break;  // 0x04060203 carries a value that nothing reads
  }
  return c.next;
}

// 0x0405: the frame animations of an object's slots.
uint32_t ObjectAnimCommand(Command& c) {
  GraphicObject* o = Obj(c);
  if (o == nullptr) return c.next;
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpLoadObjectAnim:
      // The slot is a[1] and the file index a[2]; an index without a name leaves the slot as it
      // was.
      if (const char* name = GetFileNameEntry(a[2])) LoadObjectAnim(o, a[1], name);
      break;
    // Slot -1 stands for the object's animations as a whole and takes the restart call instead of
    // naming one slot.
    case kOpPlayObjectAnim:
      // The command carries no stop mode: the animated state is kept when stopped.
      if (a[1] == -1) RestartObjectAnims(o, 0);
      else PlayObjectAnim(o, a[1], 0, 0);
      break;
    case kOpStopObjectAnim: StopObjectAnim(o, a[1]); break;
    default: break;
  }
  return c.next;
}

}  // namespace

uint32_t ObjectCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpAddObject: {
      const char* name = GetFileNameEntry(a[1]);
      GraphicObject* o = name != nullptr ? AddObjectPtr(name, a[2], c.Raw(0), UiLevel * kLevelLayerBand) : nullptr;
      // The result is read from the object itself, not copied from the id that was asked for.
      ResultRegister = o != nullptr ? static_cast<int32_t>(o->id) : 0;
      // A failed add stops here, so nothing joins the group motion and the file is not marked as
      // used.
      if (o == nullptr) break;
      if (UiLevel == 0 && MarkedGroupMotion() != nullptr) JoinGroupMotion(o);
      MarkFileUsed(a[1]);
      break;
    }
    case kOpDeleteObject:
      // The id -1 means all objects; it is tested first, so it is never looked up as an ordinary
      // id.
      if (a[0] == -1) {
        LeaveGroupMotion(nullptr);
        DeleteAllObjects();
      } else if (GraphicObject* o = Obj(c)) {
        // The motion items are found by the object's pointer, so they have to go while the object
        // still exists.
        LeaveGroupMotion(o);
        DeleteObject(o);
      }
      break;
    case kOpDeleteAllObjects:
      DeleteAllObjects();
      // Here the order is free, because null names no particular object and no deleted pointer is
      // used.
      LeaveGroupMotion(nullptr);
      break;
    case kOpSetObjectPosition: SetObjectPosition(Obj(c), static_cast<float>(a[1]), static_cast<float>(a[2]), 0); break;
    case kOpSetObjectStandPosition:
      if (GraphicObject* o = Obj(c)) SetObjectStandPosition(o, a[1], 0);
      break;
    case kOpSetObjectAlpha: SetObjectAlpha(Obj(c), a[1], 0); break;
    case kOpSetObjectRotation: SetObjectRotation(Obj(c), static_cast<float>(a[1]), 0); break;
    case kOpSetObjectRotationXYZ:
      // One divisor, a[4], serves all three angles: 450, 900 and 0 with divisor 10 become 45, 90
      // and 0.
      SetObjectRotationXYZ(Obj(c), Divided(a[1], a[4]), Divided(a[2], a[4]), Divided(a[3], a[4]), 0);
      break;
    case kOpSetObjectScale: SetObjectScale(Obj(c), static_cast<float>(a[1]), 0); break;
    case kOpSetObjectCenter: SetObjectCenter(Obj(c), static_cast<float>(a[1]), static_cast<float>(a[2])); break;
    case kOpIsFileUsed: ResultRegister = IsFileUsed(a[0]) ? 1 : 0; break;
    case kOpWarpObjectMesh: WarpObjectMesh(Obj(c), a + 1); break;
    case kOpAddScreenCapture: {
      // A count of 0 stands for 11. At UI level 1 that gives low = 40 and a range from 40 to 51.
      const int32_t n = a[1] == 0 ? 11 : a[1];
      const int32_t low = UiLevel * kLevelLayerBand;
      // The objects must be drawn before they are deleted, or nothing of them would be left to
      // draw. The capture object comes last because it is placed on layer low, inside the range
      // just cleared.
      DrawObjectLayers(low, low + n);
      DeleteObjectsInLayerRange(low, low + n);
      ResultRegister = static_cast<int32_t>(AddScreenCaptureObject(c.Raw(0), low));
      break;
    }
    case kOpSetObjectClipRect: SetObjectClipRect(Obj(c), Rect{a[1], a[2], a[3], a[4]}, 0); break;
    case kOpSetObjectScaleXY: SetObjectScaleXY(Obj(c), static_cast<float>(a[1]), static_cast<float>(a[2]), 0); break;
    // Mask 3 limits the change to the two lowest show bits; bit 0x4, which hides new
    // message-window graphics, is not touched.
    case kOpSetObjectShowBits: SetObjectShowBits(Obj(c), a[1], 3); break;
    case kOpMoveObjectInLayer:
      if (a[1] != 0) MoveObjectInLayer(c.Raw(0), a[1]);
      break;
    case kOpSetObjectLayer:
      if (GraphicObject* o = Obj(c)) SetObjectLayer(o, a[1]);
      break;
    case kOpSetObjectTint: SetObjectTint(Obj(c), a[1], a[2], a[3], 0); break;
    case kOpSetObjectTextureOrigin: SetObjectTextureOrigin(Obj(c), static_cast<float>(a[1]), static_cast<float>(a[2])); break;
    case kOpSetObjectRaster: SetObjectRaster(Obj(c), static_cast<float>(a[1]), Divided(a[2], a[3]), a[4], 0); break;
    case kOpReplaceObjectGraphic: {
      const char* name = GetFileNameEntry(a[1]);
      // A missing name skips the replacement. On success the result is the same id the command
      // named, since the object keeps it.
      bool ok = name != nullptr && ReplaceObjectGraphic(c.Raw(0), name, a[2]);
      if (ok) MarkFileUsed(a[1]);
      ResultRegister = ok ? a[0] : 0;
      break;
    }
    case kOpOffsetObjectPosition: OffsetObjectPosition(Obj(c), static_cast<float>(a[1]), static_cast<float>(a[2]), 0); break;
    case kOpSetObjectOffset: SetObjectOffset(Obj(c), a[1], a[2], 0); break;
    case kOpAddClonedObject:
    case kOpAddClonedObjectWithFlags: {
      // The source's id is operand 1, while operand 0 is the id for the copy. Operand 3 is read
      // only in the form with flags.
      GraphicObject* source = FindObjectById(c.Raw(1));
      uint32_t flags = c.opcode == kOpAddClonedObjectWithFlags ? c.Raw(3) : 0;
      ResultRegister = source != nullptr ? static_cast<int32_t>(AddClonedObject(source, c.Raw(0), a[2], flags)) : 0;
      break;
    }
    case kOpRecolorObject: ResultRegister = RecolorObject(c.Raw(0), RecolourType(a[1])); break;
    // The animation and movie families are passed on whole, and their handlers return the next
    // position themselves.
    case kOpLoadObjectAnim:
    case kOpPlayObjectAnim:
    case kOpStopObjectAnim: return ObjectAnimCommand(c);
    case kOpEndObjectMovieLoop:
    case kOpObjectMovieUnused:
    case kOpJumpObjectMovieClip: return MovieObjectCommand(c);
    default: break;
  }
  return c.next;
}

}  // namespace kirto
