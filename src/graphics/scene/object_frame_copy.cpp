/*
 * Copies the live list and each listed object's state tree into the frame copy, and keeps a busy
 * count that, together with a separate screen flag, answers IsScreenBusy.
 */
#include "graphics/scene/object_frame_copy.h"

#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace kirto {
namespace {

int busy_count = 0;
int screen_busy = 0;

}  // namespace

void SnapshotObjectTree(GraphicObject* object) {
  if (!object) return;
  for (GraphicObject* child : object->children) SnapshotObjectTree(child);
  object->frame = object->live;
}

void SnapshotObjects() {
  ObjectList& live = LiveObjectList();
  FrameCopyObjectList() = live;
  for (int32_t i = 0; i < live.count; i++) SnapshotObjectTree(live.slots[i]);
  // The overlay's objects are not listed, but transitions draw them from the frame copy too.
  for (int i = 0; i < kFrameOverlayObjects; ++i)
    if (GraphicObject* o = FrameOverlayObject(i)) SnapshotObjectTree(o);
  // Runs after the frame-copy list has been replaced: only then do objects emptied out of the live
  // list stand in neither list, so the next purge may free them.
  NoteFrameCopyTaken();
}

void MarkObjectBusy(GraphicObject* object) {
  if (!object) return;
  busy_count++;
  object->functionPass |= kPassBusy;
}

void ReleaseBusyMark(GraphicObject* object) {
  // Clearing the bit makes a second release do nothing, so an object marked once is counted down
  // once.
  if (!object || !(object->functionPass & kPassBusy) || busy_count <= 0) return;
  object->functionPass &= ~kPassBusy;
  busy_count--;
}

void ResetBusyCount() { busy_count = 0; }
int BusyObjectCount() { return busy_count; }
void SetScreenBusy() { screen_busy = 1; }
void ClearScreenBusy() { screen_busy = 0; }
bool IsScreenBusy() { return screen_busy != 0 || busy_count > 0; }

}  // namespace kirto
