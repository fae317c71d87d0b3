/*
 * Closes a frame by drawing through the installed hooks, or by ending a transition, and then
 * running the same three finishing steps. FinishFrame holds their order: the purge comes before
 * the snapshot, so the frame copy is taken after the deleted objects have been dealt with.
 */
#include "graphics/frame/frame_end.h"

#include "graphics/frame/transition_capture.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/image_buffer.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/transition.h"
#include "text/glyph_atlas.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

FrameEndHooks frame_hooks;

void FinishFrame() {
  PurgeDeletedObjects();
  SnapshotObjects();
  CollectDeletedGlyphSprites();
}

}  // namespace

void ClearObjectsForLoad() {
  if (!ObjectListStarted()) return;
  ObjectList& list = LiveObjectList();
  for (int32_t i = 0; i < list.count; i++) {
    GraphicObject* o = list.slots[i];
    if (o->layer < kSystemLayerBand && !IsSceneLayer(o->layer)) continue;
    // Marking alone leaves the list unchanged while it is walked; the purge below acts on the
    // marks afterwards.
    o->frame.life |= kLifeDeleted;
    // A partner is marked too, even on a layer that would itself be kept.
    if (o->partner) o->partner->frame.life |= kLifeDeleted;
  }
  PurgeDeletedObjects();
  SnapshotObjects();
  CollectDeletedGlyphSprites();
  FreeAllImageBuffers();
}

void SetFrameEndHooks(const FrameEndHooks& hooks) { frame_hooks = hooks; }

void AdvanceAnimsAndRedraw(int32_t steps) {
  if (!ObjectListStarted()) return;
  for (int32_t i = 0; i < steps; i++) AdvanceAnimations();
  if (frame_hooks.renderFrame) frame_hooks.renderFrame();
  FinishFrame();
}

void EndTransitionAndPurge() {
  if (!ObjectListStarted()) return;
  EndTransition();
  RemoveHitRegionsOf(kTransitionBlockOwner, -1);
  FinishFrame();
}

void RedrawAndPurge() {
  if (!ObjectListStarted()) return;
  if (frame_hooks.redrawFrame) frame_hooks.redrawFrame();
  FinishFrame();
}

}  // namespace kirto
