// Deletion of graphic objects is deferred: a delete marks the live state, the frame copy
// taken after the next drawn frame carries the mark, and the purge after the frame that
// follows frees the object, so that the previous frame can still be drawn from the frame
// copy. Children never stand in the list and are destroyed at once. Also the clearing
// before a saved game is restored and the three frame ends that draw, purge and copy.
#pragma once

#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

// 0 when refused (a capture that serves a filter), else 1. A filter takes its capture
// with it; a child is destroyed at once.
int MarkObjectDeleted(GraphicObject* object);
// Marks the object when it stands in the list; nothing otherwise.
void DeleteObject(GraphicObject* object);
void DeleteObjectsInLayer(int32_t layer);
void DeleteObjectsFromLayer(int32_t layer);
// low <= layer < high.
void DeleteObjectsInLayerRange(int32_t low, int32_t high);
// Marks every listed object and empties the list at once; the objects are freed by the
// first purge after the next frame copy.
void DeleteAllObjects();
// Marks every listed object that has a partner (the colour-filter pair).
void DeleteFilterPairs();
// Marks the children of a top-level object (freed by the purge), or destroys the
// children of a child at once.
void DeleteObjectChildren(GraphicObject* object);

// all != 0 frees the object with everything it owns; all = 0 frees only its descendants
// whose frame copy is marked. 1 when the object itself was freed.
int DestroyObject(GraphicObject* object, int all);
// Frees the listed objects whose frame copy is marked, and the objects emptied out of
// the list that a frame copy has since left behind.
void PurgeDeletedObjects();
// For SnapshotObjects: the objects emptied out of the list have now left the frame copy.
void NoteFrameCopyTaken();
// Frees every object at once (shutdown).
void DestroyAllObjects();

}  // namespace kirto
