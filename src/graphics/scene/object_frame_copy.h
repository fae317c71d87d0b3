// The frame copy: after each drawn frame the list and every listed object's state tree
// are copied, so that the next frame's transitions and the deferred deletion see the
// picture that was last drawn. Also the screen-busy marks that keep a save from being
// built while a screen capture is in the making.
#pragma once

#include "graphics/scene/graphic_object.h"

namespace kirto {

// Copies the live list into the frame-copy list and every listed object's live state into
// its frame copy, children first.
void SnapshotObjects();
// One object's state tree (for objects that stand outside the list, such as the frame
// overlay's).
void SnapshotObjectTree(GraphicObject* object);

void MarkObjectBusy(GraphicObject* object);
// Clears the object's busy mark when it has one and the count is above 0.
void ReleaseBusyMark(GraphicObject* object);
void ResetBusyCount();
int BusyObjectCount();
void SetScreenBusy();
void ClearScreenBusy();
// The busy flag is set or an object is busy.
bool IsScreenBusy();

}  // namespace kirto
