/*
 * Steps timed changes of position, scale, alpha and the like on scene objects and cameras. An
 * adder takes a slot in a controller's channel and stores its raw values; StartMotion lays the
 * slots on the clock; UpdateMotion then moves a cursor through each channel, has a total offset
 * computed for the current item and passes on just the difference from the previous total.
 * CaptureStart must run when an item's turn comes, before its first step. ApplyEnd closes an item
 * at its end offset, or back at zero with restore set. Items also count as references in their
 * target's referrer list, through which a dying object finds its controllers.
 */
#include "graphics/scene/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/geometry.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"

namespace kirto {

namespace {

constexpr float kPi = 3.1415925f;

MotionHooks motion_hooks;
MotionCameraHooks camera_hooks;
// Owned here: ReplaceScriptMotion frees the controller it takes out.
MotionController* script_motion = nullptr;
// The object whose referrer list is being detached: it is on its way out, so no end value
// is applied to it (a flash end would delete it a second time).
const GraphicObject* detaching = nullptr;

// Channel-major index without a bounds check, so callers check the channel first: channel 2, slot
// 3 is 2 * 20 + 3 = 43. Returns a reference so that a slot can be filled or nulled in place.
MotionItem*& Slot(MotionController* c, uint32_t channel, uint32_t slot) {
  return c->slots[channel * kMotionSlots + slot];
}
MotionItem* SlotAt(const MotionController* c, uint32_t channel, uint32_t slot) {
  return c->slots[channel * kMotionSlots + slot];
}

// As the Windows call: rounded to nearest, -1 for a zero divisor.
int32_t MulDiv(int32_t a, int32_t b, int32_t d) {
  if (d == 0) return -1;
  // The 64-bit product keeps a * b from overflowing. Rounding works on magnitudes and the sign is
  // put back last, so halves go away from zero: -5 * 1 / 2 gives (5 + 1) / 2 = 3, then -3.
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = (std::llabs(p) + std::llabs(d) / 2) / std::llabs(d);
  return static_cast<int32_t>(((p < 0) != (d < 0)) ? -q : q);
}

// fmod keeps the sign of its argument: 450 becomes 90 and -450 becomes -90, so the direction of a
// turn survives the reduction.
float ReduceDegrees(float degrees) { return std::fmod(degrees, 360.0f); }
float Radians(float degrees) { return ReduceDegrees(degrees) * kPi / 180.0f; }

// Kinds that need a graphic object. Text-box alpha (19), cameras (23-25), sound (26) and the
// negative kinds are left out and may be added with a null target.
bool IsObjectKind(int32_t kind) { return (kind >= 1 && kind <= 18) || kind == 20 || kind == 21 || kind == 22; }

// The listed state of a target: children stand in the list through their root.
bool TargetListed(const GraphicObject* o) {
  while (o->parent) o = o->parent;
  return IsObjectListed(o) != 0;
}

// Null when memory runs out, instead of an exception; the callers store that null in the slot,
// which simply stays empty.
MotionItem* NewItem() { return new (std::nothrow) MotionItem; }

// Gives back the one reference AddItem took for this item. The target is nulled afterwards, so a
// second call does nothing and the count can't drop twice.
void ReleaseTarget(MotionController* c, MotionItem* item) {
  if (item->target) ReleaseObjectReferrer(item->target->referrers, 1, c);
  item->target = nullptr;
}

// Drops the items without applying end values; callers that want those run ApplyEnd first. It
// scans all slots rather than stopping at the first empty one, and sets the cursor back so that a
// refilled channel begins at slot 0.
void ClearChannel(MotionController* c, uint32_t channel) {
  for (uint32_t s = 0; s < kMotionSlots; s++) {
    MotionItem*& item = Slot(c, channel, s);
    if (!item) continue;
    ReleaseTarget(c, item);
    delete item;
    item = nullptr;
  }
  c->cursors[channel] = 0;
}

// The offsets a kind applies, from its start values, at time t of T (ms): up to four.
void ValueAt(const MotionItem& m, uint32_t t, uint32_t T, std::array<float, 4>& out) {
  const auto& v = m.values;
  // A zero duration counts as complete, which avoids 0 / 0 and lands on the full offset at once.
  const float f = T == 0 ? 1.0f : static_cast<float>(static_cast<double>(t) / static_cast<double>(T));
  // Both times are capped for the signed MulDiv. An endless duration is 0xFFFFFFFF, which a plain
  // cast would turn into -1 and so reverse the direction of the change.
  const int32_t ti = static_cast<int32_t>(std::min<uint32_t>(t, 0x7FFFFFFF));
  const int32_t Ti = static_cast<int32_t>(std::min<uint32_t>(T, 0x7FFFFFFF));
  out = {};
  switch (m.kind) {
    case 1:
    case 21:
      out[0] = f * v[0];
      out[1] = f * v[1];
      break;
    case 2:
    case 11: {
      // Velocity and acceleration are per second and the path follows s * (v + a * s / 2), so T
      // plays no part here. Kind 2 brings its acceleration along; kind 11 uses the one
      // CaptureStart solved for.
      float s = static_cast<float>(t) / 1000.0f;
      float ax = m.kind == 2 ? v[2] : m.start[0], ay = m.kind == 2 ? v[3] : m.start[1];
      out[0] = s * (v[0] + ax * s / 2);
      out[1] = s * (v[1] + ay * s / 2);
      break;
    }
    case 3:
    case 12: {
      float degrees = m.kind == 3 ? v[2] : m.start[0];
      float th = Radians(f * degrees);
      // The values give the centre relative to the object, so the negated pair is the arm from
      // centre to object. The arm is turned and its old position subtracted. With centre (10, 0)
      // and 90 degrees the arm (-10, 0) becomes (0, 10), an offset of (10, 10).
      float vx = -v[0], vy = -v[1];
      out[0] = std::cos(th) * vx + std::sin(th) * vy - vx;
      out[1] = std::cos(th) * vy - std::sin(th) * vx - vy;
      break;
    }
    case 16:
      // A quadratic curve whose first point is the object's own start, (0, 0), so that term drops
      // out. End (100, 0) and control (50, 80) at f = 0.5 give 0.5 * 50 + 0.25 * 100 = 50 and 0.5
      // * 80 = 40.
      out[0] = 2 * f * (1 - f) * v[2] + f * f * v[0];
      out[1] = 2 * f * (1 - f) * v[3] + f * f * v[1];
      break;
    case 17: {
      // The cubic form, again with the start point at zero: values 2-3 and 4-5 are the two control
      // points and 0-1 the end.
      float g = 1 - f;
      out[0] = 3 * f * g * g * v[2] + 3 * f * f * g * v[4] + f * f * f * v[0];
      out[1] = 3 * f * g * g * v[3] + 3 * f * f * g * v[5] + f * f * f * v[1];
      break;
    }
    case 4:
    // Integer properties go through MulDiv so that each total is a whole number. The differences
    // ApplyDelta casts to int are then whole too, and no fractions get lost from frame to frame.
    case 19: out[0] = static_cast<float>(MulDiv(static_cast<int32_t>(v[0]), ti, Ti)); break;
    case 5:
    case 14:
    case 15:
    case 6:
    case 25: out[0] = f * v[0]; break;
    // The square of the scale moves linearly, so the covered area grows evenly. From scale 1 to 2
    // the squares run from 1 to 4; halfway is sqrt(2.5) = 1.58, an offset of 0.58 instead of 0.5.
    // The max keeps rounding from putting a negative number under the root.
    case 13: out[0] = std::sqrt(std::max(0.0f, m.start[1] + f * m.start[2])) - m.start[0]; break;
    case 9:
    case 23:
    case 24:
      out[0] = f * v[0];
      out[1] = f * v[1];
      out[2] = f * v[2];
      break;
    case 10:
      for (int i = 0; i < 4; i++) out[i] = static_cast<float>(MulDiv(static_cast<int32_t>(v[i]), ti, Ti));
      break;
    case 20:
      for (int i = 0; i < 3; i++) out[i] = static_cast<float>(MulDiv(static_cast<int32_t>(v[i]), ti, Ti));
      break;
    case 22:
      out[0] = f * v[0];
      out[1] = f * v[1];
      out[2] = static_cast<float>(MulDiv(static_cast<int32_t>(v[2]), ti, Ti));
      break;
    default: break;
  }
}

// The whole change of a kind (its end offset before the restore flag).
void FullChange(const MotionItem& m, std::array<float, 4>& out) {
  out = {};
  switch (m.kind) {
    case 2:
      // The travelled distance that CaptureStart worked out from the duration, which isn't passed
      // in here.
      out[0] = m.start[2];
      out[1] = m.start[3];
      break;
    case 11:
      out[0] = m.values[2];
      out[1] = m.values[3];
      break;
    case 12:
      out[0] = m.values[2];
      out[1] = m.values[3];
      break;
    case 7:
    case 18:
    case 8:
    case 26:
    case kMotionWait: break;
    case 16:
    case 17:
      out[0] = m.values[0];
      out[1] = m.values[1];
      break;
    case 13:
    case 14:
    case 15:
      out[0] = m.values[0];
      break;
    // t = 1 of T = 1 makes f exactly 1 and MulDiv return the stored value itself.
    default: ValueAt(m, 1, 1, out); break;
  }
}

// Applies offsets new - applied to the item's target through the relative setters.
void ApplyDelta(MotionController* c, MotionItem& m, const std::array<float, 4>& value) {
  std::array<float, 4> d{};
  // The value is a running total, the setters take a change. A move of 100 over 1000 ms has totals
  // 25 at 250 ms and 40 at 400 ms, so 25 and then 15 are sent. Since just differences are sent,
  // changes made by other motions in between are kept.
  for (int i = 0; i < 4; i++) d[i] = value[i] - m.applied[i];
  m.applied = value;
  GraphicObject* o = m.target;
  const int acc = c->accumulate;
  switch (m.kind) {
    case 1:
    case 2:
    case 3:
    case 11:
    case 12:
    case 16:
    case 17:
      if (o) OffsetObjectPosition(o, d[0], d[1], acc);
      break;
    case 7:
    case 18:
      if (o) {
        // The entry is looked up on every offset: an index kept in the item went stale as
        // soon as another controller's entry left the list.
        int32_t referrer = -1;
        // The index stays -1 when the object has no list or the list has no entry for this
        // controller.
        if (o->referrers) {
          if (ObjectReferrer* r = FindObjectReferrer(o->referrers, 1, c))
            referrer = static_cast<int32_t>(r - o->referrers->entries.data());
        }
        OffsetObjectChain(o, d[0], d[1], referrer, acc);
      }
      break;
    case 4:
      if (o) AddObjectAlpha(o, static_cast<int32_t>(d[0]), acc);
      break;
    case 5:
    case 13:
      if (o) AddObjectScale(o, d[0], acc);
      break;
    case 14:
      if (o) AddObjectScaleXY(o, d[0], 0, acc);
      break;
    case 15:
      if (o) AddObjectScaleXY(o, 0, d[0], acc);
      break;
    case 6:
      if (o) AddObjectRotation(o, d[0], acc);
      break;
    case 9:
      if (o) AddObjectRotationXYZ(o, d[0], d[1], d[2], acc);
      break;
    case 10:
      if (o) {
        AddObjectClipRect(o, Rect{static_cast<int32_t>(d[0]), static_cast<int32_t>(d[1]), static_cast<int32_t>(d[2]),
                                  static_cast<int32_t>(d[3])},
                          acc);
      }
      break;
    case 20:
      if (o) AddObjectTint(o, static_cast<int32_t>(d[0]), static_cast<int32_t>(d[1]), static_cast<int32_t>(d[2]), acc);
      break;
    case 21:
      if (o) AddObjectTextureOrigin(o, d[0], d[1]);
      break;
    case 22:
      if (o) AddObjectRaster(o, d[0], d[1], static_cast<int32_t>(d[2]), acc);
      break;
    // Cameras have no accumulators: the saved camera keeps the motion's offset, as a save
    // taken after the motion would.
    case 23:
      if (camera_hooks.move) camera_hooks.move(m.camera, 0, d[0], d[1], d[2]);
      break;
    case 24:
      if (camera_hooks.rotate) camera_hooks.rotate(m.camera, 0, d[0], d[1], d[2]);
      break;
    case 25:
      if (camera_hooks.intensity) camera_hooks.intensity(m.camera, 0, d[0]);
      break;
    // Text-box alpha (19) has no owner in the player yet: its items keep time and apply
    // nothing.
    default: break;
  }
}

// Runs as an item becomes current, not when it is added, because earlier items of the channel may
// have changed the object by then. Clearing applied makes the present state the new zero point for
// offsets.
void CaptureStart(MotionItem& m) {
  m.applied = {};
  m.lastPeriod = -1;
  m.shakeOver = 0;
  GraphicObject* o = m.target;
  if (m.kind == 13 && o) {
    float s0 = 0;
    GetObjectScaleXY(o, &s0, nullptr);
    float s1 = s0 + m.values[0];
    // Stores the scale, its square and the change of the square, as the kind 13 formula in ValueAt
    // expects them.
    m.start[0] = s0;
    m.start[1] = s0 * s0;
    m.start[2] = s1 * s1 - s0 * s0;
  } else if (m.kind == 2) {
    float s = static_cast<float>(m.duration) / 1000.0f;
    // The offset at the end of the duration, kept for FullChange. Velocity 10 and acceleration 5
    // over 2000 ms give 2 * (10 + 5 * 2 / 2) = 30.
    m.start[2] = s * (m.values[0] + m.values[2] * s / 2);
    m.start[3] = s * (m.values[1] + m.values[3] * s / 2);
  } else if (m.kind == 11) {
    // A zero duration has no acceleration to reach d: the end value puts it there.
    float T = static_cast<float>(m.duration) / 1000.0f;
    if (m.duration == 0 || m.duration == 0xFFFFFFFFu) {
      m.start[0] = m.start[1] = 0;
    } else {
      // Solves d = v * T + a * T * T / 2 for a. To cover 100 in 2 s from velocity 10: 2 * (100 / 2
      // - 10) / 2 = 40, and back again 2 * (10 + 40 * 2 / 2) = 100. An endless item has no end to
      // aim at and keeps its velocity.
      m.start[0] = 2 * (m.values[2] / T - m.values[0]) / T;
      m.start[1] = 2 * (m.values[3] / T - m.values[1]) / T;
    }
  } else if (m.kind == 12) {
    // The angle from the object to the second point, both seen from the centre.
    m.start[0] = AngleAtPoint(m.values[0], m.values[1], m.values[2], m.values[3]) +
                 static_cast<float>(m.values[4]) * 360.0f;
  }
}

void StepShake(MotionController* c, MotionItem& m, uint32_t t) {
  // A latch: once the amplitude has run out, the offset was already put back to zero and later
  // frames have nothing to do.
  if (m.shakeOver) return;
  const auto& v = m.values;
  const float ts = static_cast<float>(t) / 1000.0f;
  float amplitude = v[0];
  // Decay is in amplitude units per second: amplitude 5 with decay 2 drops below 1 just after 2000
  // ms. An endless shake doesn't decay.
  if (m.duration != 0xFFFFFFFFu) amplitude -= v[2] * ts;
  std::array<float, 4> value{};
  if (amplitude < 1) {
    m.shakeOver = 1;
    ApplyDelta(c, m, value);
    return;
  }
  // The two kinds differ in the unit of frequency. Kind 18 counts in thousandths of a hertz: 5000
  // reaches a full 2 pi after 200 ms, five swings a second. Kind 7 has the smaller factor 1 /
  // 6283.185 per ms.
  float phase = m.kind == 7 ? static_cast<float>(t) * v[1] / 6283.185f
                            : static_cast<float>(t) * v[1] * kPi / 500000.0f;
  float displacement = amplitude * std::sin(phase);
  // With a spin of -1 the direction is drawn anew on each step; otherwise it starts at the start
  // angle and turns by spin degrees per second.
  float angle = v[4] == -1 ? static_cast<float>(RandomBelow(0x8000)) * 360.0f / 0x7FFF : v[3] + v[4] * ts;
  float a = Radians(angle);
  value[0] = std::cos(a) * displacement;
  // The minus sign gives angles the same turning sense as the orbit in ValueAt.
  value[1] = -std::sin(a) * displacement;
  ApplyDelta(c, m, value);
}

void StepFlash(MotionItem& m, uint32_t t) {
  int32_t p = static_cast<int32_t>(m.values[1]);
  // A period of zero or less would break the division and the remainder below.
  if (!m.target || p <= 0) return;
  int32_t ti = static_cast<int32_t>(std::min<uint32_t>(t, 0x7FFFFFFF));
  int32_t k = ti / p;
  // The first step that lands in a new period shows full alpha however late it comes, so a slow
  // frame rate can't miss the bright part. Starting lastPeriod at -1 makes period 0 count as new.
  if (k > m.lastPeriod) {
    SetObjectAlpha(m.target, 255, 0);
    m.lastPeriod = k;
  } else {
    // Holds, fades, then stays dark. For a period of 100 ms: 25 ms gives 384 - 128 = 256, clamped
    // to 255; 50 ms gives 128; from 75 ms on it is 0.
    SetObjectAlpha(m.target, std::clamp(384 - MulDiv(ti % p, 512, p), 0, 255), 0);
  }
}

void StepItem(MotionController* c, MotionItem& m, uint32_t t) {
  // Waits and stopped items have negative kinds and just use up their time.
  if (m.kind < 0 || m.done) return;
  if (m.kind == 7 || m.kind == 18) return StepShake(c, m, t);
  if (m.kind == 8) return StepFlash(m, t);
  // A sound has nothing to show on the way; it is played by ApplyEnd, so the item's duration is
  // the delay before it.
  if (m.kind == 26) return;
  std::array<float, 4> value{};
  ValueAt(m, t, m.duration, value);
  ApplyDelta(c, m, value);
}

// Guarded by done, so an item that UpdateMotion has closed isn't applied again by FinishMotion or
// a stop. ApplyDelta subtracts what was already applied, which makes this right from any point of
// the motion, including before its first step.
void ApplyEnd(MotionController* c, MotionItem& m) {
  if (m.done) return;
  // These early returns leave done at 0: nothing was applied, and a later call may still do it
  // once the target is listed.
  if (m.target && (m.target == detaching || (!c->applyToUnlisted && !TargetListed(m.target)))) return;
  if (m.kind == 8) {
    if (m.target) {
      GraphicObject* flash = m.target;
      // The reference goes first, so the item no longer names the object when its deletion begins.
      ReleaseTarget(c, &m);
      DeleteObject(flash);
    }
  } else if (m.kind == 26) {
    if (motion_hooks.playSoundEffect) motion_hooks.playSoundEffect(m.soundId);
  } else if (m.kind > 0) {
    std::array<float, 4> end{};
    // With restore set the end stays all zero, and ApplyDelta takes back whatever was applied.
    if (!m.restore) FullChange(m, end);
    ApplyDelta(c, m, end);
  }
  m.done = 1;
}

// Common part of the adders: it checks, takes a slot, fills in the header and registers the
// controller with the target. The target check must come before AllocMotionItem, which may empty
// the channel; a bad call would otherwise wipe queued items.
MotionItem* AddItem(MotionController* c, uint32_t channel, int32_t kind, GraphicObject* o, int restore,
                    int32_t ownDuration, int append) {
  if (!c) return nullptr;
  if (IsObjectKind(kind) && kind != 8 && !o) return nullptr;
  MotionItem* m = AllocMotionItem(c, channel, append);
  if (!m) return nullptr;
  m->kind = kind;
  m->target = o;
  m->restore = restore;
  m->ownDuration = ownDuration;
  // One count per item, so the entry lasts until the last item of this controller lets go of the
  // object.
  if (o && o->referrers) AddObjectReferrer(o->referrers, 1, c);
  return m;
}

// Fills values from index 0 and leaves the rest at zero. There is no bounds check: values has six
// places, and the cubic curve uses them all.
template <typename... V>
void SetValues(MotionItem* m, V... v) {
  float values[] = {static_cast<float>(v)...};
  for (size_t i = 0; i < sizeof...(V); i++) m->values[i] = values[i];
}

// A fraction given as two integers: 3 and 4 give 0.75. A zero divisor yields the numerator itself,
// so 3 and 0 give 3.
float Ratio(int32_t a, int32_t b) { return b != 0 ? static_cast<float>(a) / static_cast<float>(b) : static_cast<float>(a); }

// Shakes start at once in a running controller, over the whole motion.
void StartShakeIfRunning(MotionController* c, MotionItem* m) {
  if (!c->running) return;
  m->start_time = c->startTime;
  m->duration = static_cast<uint32_t>(c->duration);
  CaptureStart(*m);
}

}  // namespace

void SetMotionHooks(const MotionHooks& hooks) { motion_hooks = hooks; }
void SetMotionCameraHooks(const MotionCameraHooks& hooks) { camera_hooks = hooks; }

void InitMotionController(MotionController* c) { InitMotionControllerFlag(c, 0); }

// Expects a constructed controller, as the old slots are deleted before the fields are reset. No
// end values are applied.
void InitMotionControllerFlag(MotionController* c, int32_t accumulate) {
  if (!c) return;
  for (MotionItem*& item : c->slots) {
    delete item;
    item = nullptr;
  }
  *c = MotionController{};
  c->accumulate = accumulate;
}

MotionController* NewMotionController(int32_t accumulate) {
  auto* c = new (std::nothrow) MotionController;
  if (c) c->accumulate = accumulate;
  return c;
}

void FreeMotionController(MotionController* c) {
  if (!c) return;
  // Must precede the delete: the items' targets hold this controller's address in their referrer
  // lists, and destroying the motion removes it.
  DestroyMotion(c);
  delete c;
}

MotionItem* AllocMotionItem(MotionController* c, uint32_t channel, int append) {
  if (!c) return nullptr;
  // A channel of 64 or more means any. The first channel with an empty slot 0 wins; append has no
  // effect on this path, and the caller isn't told which channel it got.
  if (channel >= kMotionChannels) {
    channel = kMotionChannels;
    for (uint32_t k = 0; k < kMotionChannels; k++) {
      if (!SlotAt(c, k, 0)) {
        channel = k;
        break;
      }
    }
    if (channel == kMotionChannels) {
      // Second choice when all channels are in use: the first one holding nothing but waits and
      // stopped items. Its contents can be dropped without end values, since negative kinds have
      // none. If each channel has live work, the add fails.
      for (uint32_t k = 0; k < kMotionChannels && channel == kMotionChannels; k++) {
        bool idle = true;
        for (uint32_t s = 0; s < kMotionSlots && SlotAt(c, k, s); s++) idle = idle && SlotAt(c, k, s)->kind < 0;
        if (idle) channel = k;
      }
      if (channel == kMotionChannels) return nullptr;
      StopMotionChannel(c, channel, 0);
    }
    MotionItem* m = NewItem();
    Slot(c, channel, 0) = m;
    return m;
  }
  // Appending queues behind the last item and fails at 20. Without append the channel is emptied
  // first, so its running items vanish where they stand.
  if (append) {
    for (uint32_t s = 0; s < kMotionSlots; s++) {
      if (!SlotAt(c, channel, s)) {
        MotionItem* m = NewItem();
        Slot(c, channel, s) = m;
        return m;
      }
    }
    return nullptr;
  }
  ClearChannel(c, channel);
  MotionItem* m = NewItem();
  Slot(c, channel, 0) = m;
  return m;
}

int AddMotionMove(MotionController* c, uint32_t ch, GraphicObject* o, float dx, float dy, int restore, int32_t own,
                  int append) {
  MotionItem* m = AddItem(c, ch, 1, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, dx, dy);
  return 1;
}

int AddMotionMoveToStandPosition(MotionController* c, uint32_t ch, GraphicObject* o, int32_t code, int restore,
                                 int32_t own, int append) {
  if (!o) return 0;
  float x = 0, y = 0;
  GetObjectStandPosition(o, code, &x, &y);
  // The target position becomes an offset at the time of the call, not when the item starts. Moves
  // queued ahead of it in the channel therefore shift the place where it ends.
  return AddMotionMove(c, ch, o, x - o->live.x, y - o->live.y, restore, own, append);
}

int AddMotionAccelMove(MotionController* c, uint32_t ch, GraphicObject* o, float vx, float vy, float ax, float ay,
                       int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 2, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, vx, vy, ax, ay);
  return 1;
}

int AddMotionOrbit(MotionController* c, uint32_t ch, GraphicObject* o, float cx, float cy, float degrees, int restore,
                   int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 3, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, cx, cy, degrees);
  return 1;
}

// The second point fixes both the angle and the exact end offset; turns adds full circles on the
// way there.
int AddMotionOrbitFromPoints(MotionController* c, uint32_t ch, GraphicObject* o, float cx, float cy, float px,
                             float py, int32_t turns, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 12, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, cx, cy, px, py, turns);
  return 1;
}

// Start velocity and total distance are given; the acceleration between them is solved once the
// duration is known.
int AddMotionVelocityMove(MotionController* c, uint32_t ch, GraphicObject* o, float vx, float vy, float dx, float dy,
                          int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 11, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, vx, vy, dx, dy);
  return 1;
}

int AddMotionQuadBezier(MotionController* c, uint32_t ch, GraphicObject* o, float ex, float ey, float cx, float cy,
                        int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 16, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, ex, ey, cx, cy);
  return 1;
}

int AddMotionCubicBezier(MotionController* c, uint32_t ch, GraphicObject* o, float ex, float ey, float c1x, float c1y,
                         float c2x, float c2y, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 17, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, ex, ey, c1x, c1y, c2x, c2y);
  return 1;
}

int AddMotionAlpha(MotionController* c, uint32_t ch, GraphicObject* o, int32_t delta, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 4, o, 0, own, append);
  if (!m) return 0;
  SetValues(m, delta);
  return 1;
}

int AddMotionScale(MotionController* c, uint32_t ch, GraphicObject* o, int32_t delta, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 5, o, 0, own, append);
  if (!m) return 0;
  SetValues(m, delta);
  return 1;
}

int AddMotionScaleSquared(MotionController* c, uint32_t ch, GraphicObject* o, int32_t a, int32_t b, int32_t own,
                          int append) {
  MotionItem* m = AddItem(c, ch, 13, o, 0, own, append);
  if (!m) return 0;
  SetValues(m, Ratio(a, b));
  return 1;
}

int AddMotionScaleAxis(MotionController* c, uint32_t ch, GraphicObject* o, int32_t axis, int32_t a, int32_t b,
                       int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, axis == 0 ? 14 : 15, o, 0, own, append);
  if (!m) return 0;
  SetValues(m, Ratio(a, b));
  return 1;
}

int AddMotionRotation(MotionController* c, uint32_t ch, GraphicObject* o, float degrees, int restore, int32_t own,
                      int append) {
  MotionItem* m = AddItem(c, ch, 6, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, degrees);
  return 1;
}

int AddMotionRotationXYZ(MotionController* c, uint32_t ch, GraphicObject* o, float dx, float dy, float dz,
                         int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 9, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, dx, dy, dz);
  return 1;
}

int AddMotionClipRect(MotionController* c, uint32_t ch, GraphicObject* o, int32_t dl, int32_t dt, int32_t dr,
                      int32_t db, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 10, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, dl, dt, dr, db);
  return 1;
}

int AddMotionTint(MotionController* c, uint32_t ch, GraphicObject* o, int32_t dr, int32_t dg, int32_t db, int restore,
                  int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 20, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, dr, dg, db);
  return 1;
}

int AddMotionTextureOrigin(MotionController* c, uint32_t ch, GraphicObject* o, float dx, float dy, int restore,
                           int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 21, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, dx, dy);
  return 1;
}

int AddMotionRaster(MotionController* c, uint32_t ch, GraphicObject* o, int32_t amplitude, float step, int32_t speed,
                    int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 22, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, amplitude, step, speed);
  return 1;
}

int AddMotionShake(MotionController* c, uint32_t ch, GraphicObject* o, float amplitude, float frequency, float decay,
                   float startAngle, float spin, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 7, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, amplitude, frequency, decay, startAngle, spin);
  StartShakeIfRunning(c, m);
  return 1;
}

int AddMotionShakeHz(MotionController* c, uint32_t ch, GraphicObject* o, float amplitude, float frequency, float decay,
                     float startAngle, float spin, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 18, o, restore, own, append);
  if (!m) return 0;
  SetValues(m, amplitude, frequency, decay, startAngle, spin);
  StartShakeIfRunning(c, m);
  return 1;
}

int32_t AddMotionFlash(MotionController* c, uint32_t ch, int32_t count, int32_t period, uint32_t rgb, int32_t own,
                       int append) {
  // Checked ahead of AddItem's own test, because a colour object would already have been created
  // by then.
  if (!c) return 0;
  GraphicObject* flash = FindObjectById(AddColorObject(0, rgb | 0xFF000000u, kLayerAllFilter, 0));
  if (!flash) return 0;
  MotionItem* m = AddItem(c, ch, 8, flash, 0, own, append);
  if (!m) {
    // No item took over the new object, so it has to be deleted here. Once added, it is deleted by
    // ApplyEnd.
    DeleteObject(flash);
    return 0;
  }
  SetValues(m, count, period);
  // Three flashes of 200 ms return 600, a length the caller can use to time the motion. The item's
  // own duration isn't set from it, and a zero count or period returns 0 although the item was
  // added.
  return static_cast<int32_t>(static_cast<int64_t>(count) * period);
}

int AddMotionTextBoxAlpha(MotionController* c, uint32_t ch, void* box, int32_t delta, int restore, int32_t own,
                          int append) {
  if (!box) return 0;
  MotionItem* m = AddItem(c, ch, 19, nullptr, restore, own, append);
  if (!m) return 0;
  m->textBox = box;
  SetValues(m, delta);
  return 1;
}

int AddMotionCameraPosition(MotionController* c, uint32_t ch, int32_t camera, float dx, float dy, float dz, int restore,
                            int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 23, nullptr, restore, own, append);
  if (!m) return 0;
  m->camera = camera;
  SetValues(m, dx, dy, dz);
  return 1;
}

int AddMotionCameraRotation(MotionController* c, uint32_t ch, int32_t camera, float ax, float ay, float az, int restore,
                            int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 24, nullptr, restore, own, append);
  if (!m) return 0;
  m->camera = camera;
  // Tenths of a degree to radians: 900 * 2 pi / 3600 is about 1.571, a quarter turn.
  constexpr float k = 6.2831855f / 3600.0f;
  SetValues(m, ax * k, ay * k, az * k);
  return 1;
}

int AddMotionCameraIntensity(MotionController* c, uint32_t ch, int32_t camera, int32_t value, int restore, int32_t own,
                             int append) {
  MotionItem* m = AddItem(c, ch, 25, nullptr, restore, own, append);
  if (!m) return 0;
  m->camera = camera;
  SetValues(m, static_cast<float>(value) / 255.0f);
  return 1;
}

int AddMotionSoundEffect(MotionController* c, uint32_t ch, int32_t id, int restore, int32_t own, int append) {
  MotionItem* m = AddItem(c, ch, 26, nullptr, restore, own, append);
  if (!m) return 0;
  m->soundId = id;
  return 1;
}

int AddMotionWait(MotionController* c, uint32_t ch, int32_t own, int append) {
  return AddItem(c, ch, kMotionWait, nullptr, 0, own, append) ? 1 : 0;
}

// Can be called again with the same items, since times, done flags and cursors are set afresh.
int StartMotion(MotionController* c, int32_t start, int32_t end) {
  if (!c) return 0;
  c->startTime = start;
  c->endTime = end;
  c->duration = end - start;
  for (uint32_t ch = 0; ch < kMotionChannels; ch++) {
    // Items with their own duration follow one another on this clock, while one with 0 starts with
    // the motion and spans all of it. Own durations 300, 0, 200 from start 0 run 0-300, the whole
    // motion, and 300-500.
    int32_t clock = start;
    for (uint32_t s = 0; s < kMotionSlots; s++) {
      MotionItem* m = SlotAt(c, ch, s);
      if (!m) break;
      if (m->ownDuration != 0) {
        m->start_time = clock;
        m->duration = static_cast<uint32_t>(m->ownDuration);
        clock += m->ownDuration;
      } else {
        m->start_time = start;
        m->duration = static_cast<uint32_t>(c->duration);
      }
      m->done = 0;
    }
    c->cursors[ch] = 0;
    // The first item alone is captured; the others wait until the cursor reaches them, as their
    // starting state depends on what ran before.
    if (MotionItem* first = SlotAt(c, ch, 0)) CaptureStart(*first);
  }
  c->finished = 0;
  c->running = 1;
  return 1;
}

// Returns 1 for a null controller too, so a loop waiting for the end doesn't hang on it.
int UpdateMotion(MotionController* c, int32_t now) {
  if (!c) return 1;
  if (c->finished) return 1;
  if (!(c->duration == -1 || now - c->startTime < c->duration)) {
    FinishMotion(c);
    return 1;
  }
  for (uint32_t ch = 0; ch < kMotionChannels; ch++) {
    // A loop, so a long frame can pass through several items. With items of 100 and 200 ms and 150
    // ms elapsed, the first gets its end value, the second is captured after that and then stepped
    // at t = 50.
    while (c->cursors[ch] < kMotionSlots) {
      MotionItem* m = SlotAt(c, ch, static_cast<uint32_t>(c->cursors[ch]));
      if (!m) break;
      // Unsigned, so an endless duration of 0xFFFFFFFF compares as larger than practically any t.
      // A now before the item's start wraps to a huge t and ends a timed item.
      uint32_t t = static_cast<uint32_t>(now) - static_cast<uint32_t>(m->start_time);
      if (t < m->duration) {
        StepItem(c, *m, t);
        break;
      }
      ApplyEnd(c, *m);
      c->cursors[ch]++;
      if (c->cursors[ch] < kMotionSlots) {
        if (MotionItem* next = SlotAt(c, ch, static_cast<uint32_t>(c->cursors[ch]))) CaptureStart(*next);
      }
    }
  }
  return 0;
}

// Covers items still waiting their turn as well as current ones, in channel and slot order. The
// finished flag makes a second call harmless to values already set.
void FinishMotion(MotionController* c) {
  if (!c || c->finished) return;
  for (MotionItem* m : c->slots) {
    if (m) ApplyEnd(c, *m);
  }
  c->running = 0;
  c->finished = 1;
}

// The slot stays occupied, and its times stay as they are, so the items behind it keep their
// schedule and the channel has no gap. The stopped kind then just lets its time pass.
void StopMotionItem(MotionController* c, uint32_t channel, uint32_t slot) {
  if (!c || channel >= kMotionChannels || slot >= kMotionSlots) return;
  MotionItem* m = SlotAt(c, channel, slot);
  if (!m) return;
  if (!m->done) {
    ApplyEnd(c, *m);
    m->kind = kMotionStopped;
    m->done = 0;
  }
  ReleaseTarget(c, m);
}

void StopMotionChannel(MotionController* c, uint32_t channel, int apply) {
  if (!c || channel >= kMotionChannels) return;
  for (uint32_t s = 0; s < kMotionSlots; s++) {
    MotionItem* m = SlotAt(c, channel, s);
    if (m && apply && !m->done) ApplyEnd(c, *m);
  }
  // Frees the items whether or not their end values were applied.
  ClearChannel(c, channel);
}

void RemoveObjectMotionItems(MotionController* c, GraphicObject* object) {
  if (!c) return;
  for (uint32_t ch = 0; ch < kMotionChannels; ch++) {
    // No object means all items, which are freed; with an object, matching items are stopped but
    // stay in their slots.
    if (!object) {
      StopMotionChannel(c, ch, 1);
      continue;
    }
    for (uint32_t s = 0; s < kMotionSlots; s++) {
      MotionItem* m = SlotAt(c, ch, s);
      if (m && m->target == object) StopMotionItem(c, ch, s);
    }
  }
}

void DestroyMotion(MotionController* c) {
  if (!c) return;
  FinishMotion(c);
  for (uint32_t ch = 0; ch < kMotionChannels; ch++) {
    // FinishMotion does nothing on a finished controller, so items added after the end get their
    // end values here. Clearing then frees them and leaves an empty controller.
    for (uint32_t s = 0; s < kMotionSlots; s++) StopMotionItem(c, ch, s);
    ClearChannel(c, ch);
  }
}

GraphicObject* FindMotionTargetByLayer(const MotionController* c, int32_t layer) {
  if (!c) return nullptr;
  for (const MotionItem* m : c->slots) {
    if (m && m->target && m->target->layer == layer) return m->target;
  }
  return nullptr;
}

// One entry per kind and controller with a count, not one per item. Returns its index, or -1
// without a list or memory. A new entry may move the storage, so pointers from FindObjectReferrer
// shouldn't be kept across this call.
int32_t AddObjectReferrer(ReferrerList* list, int32_t kind, void* controller) {
  if (!list) return -1;
  for (size_t i = 0; i < list->entries.size(); i++) {
    ObjectReferrer& r = list->entries[i];
    if (r.kind == kind && r.controller == controller) {
      r.refCount++;
      return static_cast<int32_t>(i);
    }
  }
  try {
    if (list->entries.size() == list->entries.capacity()) list->entries.reserve(list->entries.size() + 10);
    list->entries.push_back(ObjectReferrer{controller, kind, 1, 0, 0});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(list->entries.size() - 1);
}

void ReleaseObjectReferrer(ReferrerList* list, int32_t kind, void* controller) {
  // Frozen while DetachObjectMotions is at work, which discards the entries itself.
  if (!list || list->frozen) return;
  for (auto it = list->entries.begin(); it != list->entries.end(); ++it) {
    if (it->kind == kind && it->controller == controller) {
      if (--it->refCount <= 0) list->entries.erase(it);
      // Leaving at once matters after an erase, which invalidates the iterator.
      return;
    }
  }
}

ObjectReferrer* FindObjectReferrer(ReferrerList* list, int32_t kind, const void* controller) {
  if (!list) return nullptr;
  for (ObjectReferrer& r : list->entries) {
    if (r.kind == kind && r.controller == controller) return &r;
  }
  return nullptr;
}

// The list must have an owner: a null one would make RemoveObjectMotionItems empty every channel
// of each controller. Counts are ignored, because one call stops all of a controller's items on
// the owner.
void DetachObjectMotions(ReferrerList* list) {
  if (!list) return;
  const GraphicObject* before = detaching;
  detaching = list->owner;
  // A copy: the walk must not depend on the list while controllers let go of the owner.
  std::vector<ObjectReferrer> entries;
  entries.swap(list->entries);
  for (const ObjectReferrer& r : entries) {
    if (r.kind == 1) {
      list->frozen = 1;
      RemoveObjectMotionItems(static_cast<MotionController*>(r.controller), list->owner);
      list->frozen = 0;
    }
    if (r.kind == 2 && motion_hooks.removeButtonBySprite) motion_hooks.removeButtonBySprite(r.controller, list->owner);
  }
  list->entries.clear();
  // Put back rather than nulled, so that a detach nested inside another leaves the outer one's
  // object protected.
  detaching = before;
}

// The applied offsets are untouched, so running motions go on smoothly with the new object.
// Entries and counts stay in this list, so newOwner has to be the object that holds it afterwards,
// or later releases would look in the wrong place.
void RetargetObjectMotions(ReferrerList* list, GraphicObject* newOwner) {
  if (!list) return;
  GraphicObject* old = list->owner;
  for (const ObjectReferrer& r : list->entries) {
    if (r.kind != 1) continue;
    auto* c = static_cast<MotionController*>(r.controller);
    for (MotionItem* m : c->slots) {
      if (m && m->target == old) m->target = newOwner;
    }
  }
  list->owner = newOwner;
}

MotionController* GetScriptMotion() { return script_motion; }

// Takes ownership of the new controller, which must not be the current one, as that is freed here.
// The pointer is switched first, so anything called during the teardown already sees the new
// motion.
void ReplaceScriptMotion(MotionController* controller) {
  MotionController* old = script_motion;
  script_motion = controller;
  FreeMotionController(old);
}

void ClearScriptMotion() { ReplaceScriptMotion(nullptr); }
void DestroyScriptMotion() { ReplaceScriptMotion(nullptr); }

// Lets the object records reach the motions through function pointers.
void InstallMotionObjectHooks(ObjectHooks& hooks) {
  hooks.detachMotions = DetachObjectMotions;
  hooks.retargetMotions = RetargetObjectMotions;
}

}  // namespace kirto
