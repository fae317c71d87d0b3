/*
 * Runs the animation commands of ANM files on graphic objects, one step a frame. Loading gives a
 * player the file's bytes, its stream offsets and the names or images of its slots; starting a
 * stream gives it a track, with a node in one run list that the tracks of all players share.
 * AdvanceAnimations walks that list: a track reads commands until one yields or sets a tween, then
 * adds the tween's change since the previous step to the owner. These changes are also summed with
 * the opposite sign, so that StopAnimation can take them back in stop mode 2.
 */
#include "graphics/scene/anm_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "common/geometry.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_file.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_properties.h"

namespace kirto {

// Links a registered track into the run list, where older leads towards run_head and newer towards
// run_tail. The node belongs to the list, not to the track, so either side must clear its pointer
// when the other goes.
struct AnmRunNode {
  AnmRunNode* newer = nullptr;
  AnmRunNode* older = nullptr;
  AnmTrack* track = nullptr;
  // Set once the node has had its turn this frame. The walk starts again at the head after a
  // removal, and without this mark the tracks there would run twice.
  int32_t stepped = 0;
};

namespace {

constexpr float kPi = 3.1415925f;

// Step results beside 0 (go on).
constexpr uint32_t kFinished = 0x10002;
constexpr uint32_t kFreeOwner = 0x10003;
// This code, kWaitSignal and kHalted are also stored as a track's mode, so they must stay clear of
// the tween and wait numbers 1 to 21 and of kAnmModeIdle.
constexpr uint32_t kWaitShown = 0x10004;
constexpr uint32_t kDeleteChildren = 0x10005;
constexpr uint32_t kWaitSignal = 0x10006;
constexpr uint32_t kHalted = 0x10007;  // opcode 0x10000000: stays until stopped
constexpr uint32_t kYield = 0x20000;

AnmHooks anm_hooks;
AnmRunNode* run_head = nullptr;
AnmRunNode* run_tail = nullptr;
int32_t run_count = 0;
// Raised whenever a node leaves the list, so that a walk knows its next node may be gone.
uint32_t run_removals = 0;
// Shared by the tracks of all players. Opcode 0x10000003 parks a track until its word is nonzero;
// nothing here sets a word back to 0, so a word left nonzero lets later waits end on their first
// step.
std::array<int32_t, kAnmSignals> signal_words{};

// The size of each opcode with its operands, 0 for an opcode outside the table.
uint32_t OpcodeSize(uint32_t op) {
  // Bytes including the opcode word, so the operand count is size / 4 - 1. Opcode 7 takes 16 bytes
  // and thus three operands: x, y and the milliseconds. ExecuteCommand and IsAnmGraphicShareable
  // both advance by these sizes, so a wrong entry would make them read operands as opcodes.
  static constexpr uint8_t kSizes[51] = {
      4,  4,  8,  4,  12, 8,  32, 16, 12, 12,  // 0-9
      8,  4,  12, 24, 20, 12, 8,  8,  8,  4,   // 10-19
      4,  4,  4,  8,  32, 20, 12, 4,  12, 8,   // 20-29
      28, 24, 28, 16, 16, 16, 24, 32, 20, 20,  // 30-39
      8,  36, 36, 24, 4,  24, 16, 4,  20, 8,   // 40-49
      8};
  if (op < 51) return kSizes[op];
  switch (op) {
    case 0x10000000: return 16;
    case 0x10000001: return 64;
    // The block is 72 bytes with its opcode word.
    case 0x10000002: return 72;
    case 0x10000003: return 8;
    default: return 0;
  }
}

// The number of stream offsets that follow the 8-byte header for each file type. Offsets a type
// lacks stay 0 in the player, which the starting functions take as no stream.
int StreamCount(int32_t type) {
  switch (type) {
    case 1: return 2;
    case 2:
    case 3: return 6;
    case 4: return 10;
    default: return 0;
  }
}

// ---- The run list ---------------------------------------------------------------------------

void Register(AnmTrack* t) {
  // A track that already has a node keeps its place in the list, so BeginStream may call this on a
  // reused track. When memory runs out the track stays in its player's chain but is not stepped.
  if (t->node) return;
  auto* n = new (std::nothrow) AnmRunNode;
  if (!n) return;
  n->track = t;
  n->older = run_tail;
  if (run_tail) run_tail->newer = n;
  else run_head = n;
  run_tail = n;
  t->node = n;
  run_count++;
}

// Removes the node only; the track lives on with its back pointer cleared. The raised removal
// count makes AdvanceAnimations give up the next pointer it would otherwise follow.
void Unregister(AnmRunNode* n) {
  if (!n) return;
  if (n->older) n->older->newer = n->newer;
  else run_head = n->newer;
  if (n->newer) n->newer->older = n->older;
  else run_tail = n->older;
  if (n->track) n->track->node = nullptr;
  delete n;
  run_count--;
  run_removals++;
}

// ---- Tracks ---------------------------------------------------------------------------------

int32_t TrackCount(const AnmPlayer* p) {
  int32_t n = 0;
  for (const AnmTrack* t = p->firstTrack; t; t = t->newer) n++;
  return n;
}

AnmTrack* NewestTrack(const AnmPlayer* p) {
  AnmTrack* t = p->firstTrack;
  while (t && t->newer) t = t->newer;
  return t;
}

// The revert sums come from values in the file: the whole ones saturate instead of
// overflowing.
void AddSaturating(int32_t& into, int64_t v) {
  into = static_cast<int32_t>(std::clamp<int64_t>(int64_t{into} + v, INT32_MIN, INT32_MAX));
}

// Converts by cutting the fraction, 2.9 to 2 and -2.9 to -2. Casting a float outside the int32_t
// range is undefined, hence the limits; 2147483647.0f is rounded to 2147483648, so the second test
// must include equality.
int32_t WholeOf(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;  // NaN too
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void AddRevert(AnmRevert& into, const AnmRevert& r) {
  into.x += r.x;
  into.y += r.y;
  AddSaturating(into.alpha, r.alpha);
  into.rotX += r.rotX;
  into.rotY += r.rotY;
  into.rotZ += r.rotZ;
  into.scaleX += r.scaleX;
  into.scaleY += r.scaleY;
  AddSaturating(into.red, r.red);
  AddSaturating(into.green, r.green);
  AddSaturating(into.blue, r.blue);
  into.rasterAmplitude += r.rasterAmplitude;
  into.rasterStep += r.rasterStep;
  AddSaturating(into.rasterSpeed, r.rasterSpeed);
}

void FoldLastIntoRevert(AnmTrack* t);

// Takes the track out of its player's chain and frees it; what it has applied stays
// recorded in the player's revert transform.
void FreeTrack(AnmTrack* t) {
  // The running tween's part still sits in last, so it has to be folded before the sums go to the
  // player; otherwise a stop in mode 2 would leave that part on the object.
  FoldLastIntoRevert(t);
  if (AnmPlayer* p = t->player) {
    AddRevert(p->revert, t->revert);
    if (p->firstTrack == t) p->firstTrack = t->newer;
    // Other tracks may be watching this one. A pointer left behind could later match a new track
    // allocated at the same address, so ReportWatchers has to run before this when the end is to
    // be reported.
    for (AnmTrack* o = p->firstTrack; o; o = o->newer) {
      if (o->report.watched == t) o->report.watched = nullptr;
    }
  }
  if (t->older) t->older->newer = t->newer;
  if (t->newer) t->newer->older = t->older;
  Unregister(t->node);
  delete t;
}

// A new track at the newest end of the player's chain; null at the limit or without memory.
AnmTrack* AppendTrack(AnmPlayer* p) {
  // A stream that starts itself again on a parallel track would otherwise multiply its
  // tracks without end within one step.
  if (TrackCount(p) >= kAnmMaxTracks) return nullptr;
  // The new track has no node yet and does nothing until BeginStream registers it.
  auto* t = new (std::nothrow) AnmTrack;
  if (!t) return nullptr;
  t->player = p;
  t->owner = p->owner;
  if (AnmTrack* newest = NewestTrack(p)) {
    newest->newer = t;
    t->older = newest;
  } else {
    p->firstTrack = t;
  }
  return t;
}

// Reuses or starts a track at start, while jump offsets count from base. The two differ for a
// parallel track, which begins in the middle of its parent's stream but jumps relative to the same
// beginning. Links, node, report and revert sums outlive the reset; counters, mode and hold do
// not.
void BeginStream(AnmTrack* t, uint32_t start, uint32_t base) {
  AnmTrack* older = t->older;
  AnmTrack* newer = t->newer;
  AnmRunNode* node = t->node;
  AnmPlayer* p = t->player;
  AnmControlReport report = t->report;
  // Must come before the reset, which wipes both the mode and the last values the fold needs.
  FoldLastIntoRevert(t);
  AnmRevert revert = t->revert;
  *t = AnmTrack{};
  t->older = older;
  t->newer = newer;
  t->node = node;
  t->player = p;
  t->owner = p ? p->owner : nullptr;
  t->report = report;
  t->revert = revert;
  t->pc = start;
  t->restart = start;
  t->streamStart = base;
  Register(t);
}

// ---- Tweens ---------------------------------------------------------------------------------

// Which revert field each value of a tween goes to: 0 none, else 1 + the field.
enum Field : uint8_t { kNone, kX, kY, kAlpha, kRotX, kRotY, kRotZ, kScaleX, kScaleY, kRed, kGreen, kBlue,
                       kRasterAmp, kRasterStep, kRasterSpeed, kClip };

struct TweenShape {
  Field fields[6];
};

// The position of each field has to match the order in which TweenValue fills its array and
// ApplyDelta reads it. Modes 13 and 14 both use index 0, once for the X scale and once for the Y
// scale. Waits and idle modes give an empty shape, so folding them changes nothing.
TweenShape ShapeOf(uint32_t tween) {
  switch (tween) {
    case 2:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 15:
    case 16: return {{kX, kY}};
    case 3:
    case 12:
    case 18: return {{kScaleX, kScaleY}};
    case 13: return {{kScaleX}};
    case 14: return {{kScaleY}};
    case 4: return {{kRotZ}};
    case 5: return {{kAlpha}};
    case 8: return {{kRotX, kRotY, kRotZ}};
    case 17: return {{kRed, kGreen, kBlue}};
    case 19: return {{kRasterAmp, kRasterStep, kRasterSpeed}};
    case 21: return {{kClip, kClip, kClip, kClip}};
    default: return {};
  }
}

// How far the point (0, 0) moves when turned about (cx, cy): the vector from the centre to the
// point is turned, then its old value subtracted. With 90 degrees about (10, 0) the vector (-10,
// 0) becomes (0, 10), so the displacement is (10, 10).
void Rotate(float degrees, float cx, float cy, float* ox, float* oy) {
  float th = std::fmod(degrees, 360.0f) * kPi / 180.0f;
  float vx = -cx, vy = -cy;
  *ox = std::cos(th) * vx + std::sin(th) * vy - vx;
  *oy = std::cos(th) * vy - std::sin(th) * vx - vy;
}

// The tween's values at its counter; at the end, the full change.
void TweenValue(AnmTrack* t, bool end, std::array<float, 6>& v) {
  // Values are totals since the tween began, not steps; ApplyDelta makes the differences. Each is
  // computed from the counter alone, so rounding does not pile up over the frames.
  const auto& w = t->tween;
  // With a frame count of 0, StepTween passes end on the very first step, which keeps the zero out
  // of this division.
  const float f = end ? 1.0f : static_cast<float>(t->counter) / static_cast<float>(t->frames);
  const int32_t counter = end ? t->frames : t->counter;
  // Seconds since the start, counted as 17 ms a frame whatever the real frame time was.
  const float s = static_cast<float>(counter) * 17.0f / 1000.0f;
  v = {};
  switch (t->mode) {
    case 2:
      v[0] = f * w[0];
      v[1] = f * w[1];
      break;
    case 3:
      v[0] = v[1] = f * w[0];
      break;
    case 4:
    case 13:
    case 14: v[0] = f * w[0]; break;
    // Cutting the total rather than each step keeps the sum exact: 100 over three frames gives
    // totals 33, 66 and 100, so steps of 33, 33 and 34.
    case 5: v[0] = static_cast<float>(WholeOf(f * w[0])); break;
    case 6:
    case 10:
      // Distance under constant acceleration, v * s + a * s * s / 2, with w[0] and w[1] the speeds
      // per second and w[2] and w[3] the accelerations. Mode 10 puts the exact target in place of
      // the last value, so that rounding leaves no remainder.
      v[0] = s * (w[0] + w[2] * s / 2);
      v[1] = s * (w[1] + w[3] * s / 2);
      if (end && t->mode == 10) {
        v[0] = w[4];
        v[1] = w[5];
      }
      break;
    case 7: Rotate(f * w[2], w[0], w[1], &v[0], &v[1]); break;
    case 11:
      // The last step takes the target itself instead of a turn by the full angle, which could
      // miss it by a rounding error.
      if (end) {
        v[0] = w[2];
        v[1] = w[3];
      } else {
        Rotate(f * w[4], w[0], w[1], &v[0], &v[1]);
      }
      break;
    case 8:
      for (int i = 0; i < 3; i++) v[i] = f * w[i];
      break;
    // A swing around the starting place: the amplitude w[0] shrinks by w[2] a second and stops at
    // 0. A speed w[1] of 5000 makes the sine's argument 10 pi after one second, which is five full
    // swings. With w[4] at -1 the direction is drawn afresh at each step; otherwise it starts at
    // w[3] and turns by w[4] degrees a second.
    case 9: {
      // Leaves the values at 0, so the last step puts the object back where the swing began.
      if (end) break;
      float amplitude = std::max(0.0f, w[0] - w[2] * s);
      float displacement = amplitude * std::sin(w[1] * s * kPi / 500.0f);
      float angle = w[4] == -1 ? static_cast<float>(RandomBelow(0x8000)) * 360.0f / 0x7FFF : w[3] + w[4] * s;
      float a = std::fmod(angle, 360.0f) * kPi / 180.0f;
      v[0] = std::cos(a) * displacement;
      v[1] = -std::sin(a) * displacement;
      break;
    }
    // The square of the scale grows evenly, not the scale itself. From 1 to 2, SetTween stores 1,
    // 1 and 3 in w[1] to w[3]; halfway this gives sqrt(2.5) - 1, about 0.58, and at the end
    // sqrt(4) - 1 = 1.
    case 12: v[0] = v[1] = std::sqrt(std::max(0.0f, w[2] + f * w[3])) - w[1]; break;
    // A quadratic curve from (0, 0) to (w[0], w[1]) with the control point (w[2], w[3]). Halfway
    // the result is half the control point plus a quarter of the end point.
    case 15: {
      v[0] = 2 * f * (1 - f) * w[2] + f * f * w[0];
      v[1] = 2 * f * (1 - f) * w[3] + f * f * w[1];
      break;
    }
    // The cubic form, with control points (w[2], w[3]) and (w[4], w[5]) and the end again in w[0]
    // and w[1].
    case 16: {
      float g = 1 - f;
      v[0] = 3 * f * g * g * w[2] + 3 * f * f * g * w[4] + f * f * f * w[0];
      v[1] = 3 * f * g * g * w[3] + 3 * f * f * g * w[5] + f * f * f * w[1];
      break;
    }
    case 18:
      v[0] = f * w[0];
      v[1] = f * w[1];
      break;
    case 17:
      for (int i = 0; i < 3; i++) v[i] = static_cast<float>(WholeOf(f * w[i]));
      break;
    case 19:
      v[0] = f * w[0];
      v[1] = f * w[1];
      v[2] = static_cast<float>(WholeOf(f * w[2]));
      break;
    case 21:
      for (int i = 0; i < 4; i++) v[i] = static_cast<float>(WholeOf(f * w[i]));
      break;
    default: break;
  }
}

// Adds only what changed since the previous step, so several tracks and other code can move the
// same object at once without overwriting each other.
void ApplyDelta(AnmTrack* t, const std::array<float, 6>& value) {
  std::array<float, 6> d{};
  for (int i = 0; i < 6; i++) d[i] = value[i] - t->last[i];
  // Recorded even without an owner, so the next difference still starts from the right value.
  t->last = value;
  GraphicObject* o = t->owner;
  if (!o) return;
  switch (t->mode) {
    case 2:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 15:
    case 16: OffsetObjectPosition(o, d[0], d[1], 1); break;
    case 3:
    case 12:
    case 18: AddObjectScaleXY(o, d[0], d[1], 1); break;
    case 13: AddObjectScaleXY(o, d[0], 0, 1); break;
    case 14: AddObjectScaleXY(o, 0, d[0], 1); break;
    case 4: AddObjectRotation(o, d[0], 1); break;
    case 5: AddObjectAlpha(o, WholeOf(d[0]), 1); break;
    case 8: AddObjectRotationXYZ(o, d[0], d[1], d[2], 1); break;
    case 17: AddObjectTint(o, WholeOf(d[0]), WholeOf(d[1]), WholeOf(d[2]), 1); break;
    case 19: AddObjectRaster(o, d[0], d[1], WholeOf(d[2]), 1); break;
    case 21:
      AddObjectClipRect(o, Rect{WholeOf(d[0]), WholeOf(d[1]), WholeOf(d[2]), WholeOf(d[3])}, 1);
      break;
    default: break;
  }
}

// Moves what the tween has applied so far into the revert sums with its sign turned: a move of 30
// leaves r.x lower by 30. The mode must still name the tween when this runs. Clearing last at the
// end makes a second call add nothing. Clip values have no field in the sums and are passed over,
// so a stop does not take them back.
void FoldLastIntoRevert(AnmTrack* t) {
  TweenShape shape = ShapeOf(t->mode);
  AnmRevert& r = t->revert;
  for (int i = 0; i < 6; i++) {
    float v = t->last[i];
    switch (shape.fields[i]) {
      case kX: r.x -= v; break;
      case kY: r.y -= v; break;
      case kAlpha: AddSaturating(r.alpha, -int64_t{WholeOf(v)}); break;
      case kRotX: r.rotX -= v; break;
      case kRotY: r.rotY -= v; break;
      case kRotZ: r.rotZ -= v; break;
      case kScaleX: r.scaleX -= v; break;
      case kScaleY: r.scaleY -= v; break;
      case kRed: AddSaturating(r.red, -int64_t{WholeOf(v)}); break;
      case kGreen: AddSaturating(r.green, -int64_t{WholeOf(v)}); break;
      case kBlue: AddSaturating(r.blue, -int64_t{WholeOf(v)}); break;
      case kRasterAmp: r.rasterAmplitude -= v; break;
      case kRasterStep: r.rasterStep -= v; break;
      case kRasterSpeed: AddSaturating(r.rasterSpeed, -int64_t{WholeOf(v)}); break;
      default: break;
    }
  }
  t->last = {};
}

// Sets a tween of ms milliseconds going. A tween shorter than one frame applies its whole
// change on its first step (a frame count of 0 would divide by zero).
void SetTween(AnmTrack* t, uint32_t tween, int32_t ms, std::initializer_list<float> values) {
  t->mode = tween;
  // Whole frames of 17 ms, rounded down: 40 ms makes 2 frames. Anything below 17, negative times
  // included, gives 0.
  t->frames = ms >= 17 ? ms / 17 : 0;
  t->counter = 0;
  t->last = {};
  // Operands the command does not give must read as 0. The list may hold at most the six values
  // TweenValue knows, since the copy below does not check.
  t->tween = {};
  size_t i = 0;
  for (float v : values) t->tween[i++] = v;
  if (tween == 12 && t->owner) {
    // Only the X scale is read, and the change worked out from it is later added to both axes.
    float s0 = 0;
    GetObjectScaleXY(t->owner, &s0, nullptr);
    float s1 = s0 + t->tween[0];
    t->tween[1] = s0;
    t->tween[2] = s0 * s0;
    t->tween[3] = s1 * s1 - s0 * s0;
  } else if (tween == 10) {
    // Moves by d, starting at v: the acceleration that ends exactly on d.
    float T = static_cast<float>(t->frames) * 17.0f / 1000.0f;
    float dx = t->tween[0], dy = t->tween[1];
    t->tween[4] = dx;
    t->tween[5] = dy;
    t->tween[0] = t->tween[2];
    t->tween[1] = t->tween[3];
    // Solves d = v * T + a * T * T / 2 for a. For 1700 ms there are 100 frames and T is 1.7; with
    // d = 34 and v = 10 the average speed must be 20, so a = 2 * (20 - 10) / 1.7, about 11.76.
    t->tween[2] = T > 0 ? 2 * (dx / T - t->tween[0]) / T : 0;
    t->tween[3] = T > 0 ? 2 * (dy / T - t->tween[1]) / T : 0;
  } else if (tween == 11) {
    // The last operand counts extra turns: 2 adds 720 degrees to the angle AngleAtPoint gives, so
    // the object circles the centre before it arrives.
    t->tween[4] = AngleAtPoint(t->tween[0], t->tween[1], t->tween[2], t->tween[3]) + t->tween[4] * 360.0f;
  }
}

// One step of the running tween or wait; true when it has ended.
bool StepTween(AnmTrack* t) {
  switch (t->mode) {
    case 1:
      t->counter++;
      return t->counter >= t->frames;
    // Ends as soon as the frame time differs from the one stored when the command ran.
    case 20: return GetFrameTime() != t->frameTime;
    // Needs bits 0 and 2 of show together. Without an owner the wait does not end by itself.
    case kWaitShown: return t->owner && (t->owner->live.show & 5) == 5;
    case kWaitSignal: return signal_words[static_cast<size_t>(t->signal)] != 0;
    case kHalted:
    case kAnmModeIdle: return false;
    default: break;
  }
  std::array<float, 6> v{};
  // Counted before the value is taken, so the first step already moves the object, and a tween of
  // n frames ends on its nth step.
  t->counter++;
  bool end = t->counter >= t->frames;
  TweenValue(t, end, v);
  ApplyDelta(t, v);
  return end;
}

// ---- Commands -------------------------------------------------------------------------------

bool Word(const AnmPlayer* p, uint64_t pos, int32_t* out) {
  // The position is 64 bits wide, so adding 4 to an offset near the 32-bit limit cannot wrap round
  // to a small number and pass the test.
  if (pos + 4 > p->file.size()) return false;
  *out = static_cast<int32_t>(LoadLe32(p->file.data() + pos));
  return true;
}

// The image slot of an operand; false (ending the track) outside 0-9.
bool Slot(int32_t v, size_t* slot) {
  if (v < 0 || v >= kAnmImages) return false;
  *slot = static_cast<size_t>(v);
  return true;
}

// A jump inside the file: false ends the track.
bool JumpTo(AnmTrack* t, int32_t offset) {
  // Offsets count from the beginning of the stream, not from the jump, and negative ones are
  // refused. Only room for the opcode word is checked here; ExecuteCommand checks the operands
  // when it gets there.
  uint64_t target = static_cast<uint64_t>(t->streamStart) + static_cast<uint32_t>(offset);
  if (offset < 0 || target + 4 > t->player->file.size()) return false;
  t->pc = static_cast<uint32_t>(target);
  return true;
}

// Copies the rectangle of a slot image into the owner's graphic, the source clipped to
// the image: the destination bounds alone would let a rectangle read past the image.
void CopyImageRect(AnmTrack* t, const GraphicCacheEntry* image, const int32_t* a) {
  GraphicObject* o = t->owner;
  if (!o || !o->graphic || !image) return;
  int64_t dx = a[1], dy = a[2], w = a[3], h = a[4], sx = a[5], sy = a[6];
  // A source that begins left of the image loses that part, and the destination moves along with
  // it: sx = -5 with w = 20 and dx = 100 becomes sx = 0, w = 15 and dx = 105. The rows below do
  // the same.
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  w = std::min<int64_t>(w, image->width - sx);
  h = std::min<int64_t>(h, image->height - sy);
  if (w <= 0 || h <= 0) return;
  dx += o->live.offsetX;
  dy += o->live.offsetY;
  // The sums were made in 64 bits because operands and offsets come from data; a place that does
  // not fit 32 bits is dropped rather than wrapped.
  if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return;
  CopyGraphicRect(o->graphic, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(w),
                  static_cast<int32_t>(h), image, static_cast<int32_t>(sx), static_cast<int32_t>(sy));
}

// Lets whole operands carry fractions: 150 with divisor 100 is 1.5. A divisor of 0 means the value
// is taken as it is.
float Divided(int32_t v, int32_t divisor) {
  return divisor != 0 ? static_cast<float>(v) / static_cast<float>(divisor) : static_cast<float>(v);
}

// Runs one command; returns 0 to go on, kYield, a finish code, or a tween (the mode set).
uint32_t ExecuteCommand(AnmTrack* t) {
  // All operands are read before anything takes effect, so a command cut off by the end of the
  // file ends the track without being half carried out. Commands that start a tween or wait return
  // its number, but StepTrack tells that case by the mode they set.
  AnmPlayer* p = t->player;
  int32_t word = 0;
  if (!p || !Word(p, t->pc, &word)) return kFinished;
  const uint32_t op = static_cast<uint32_t>(word);
  const uint32_t size = OpcodeSize(op);
  if (size == 0) return kFinished;
  // Seventeen operands is the longest case: 72 bytes for opcode 0x10000002 less its opcode word.
  int32_t a[17] = {};
  const int n = static_cast<int>(size / 4) - 1;
  for (int i = 0; i < n; i++) {
    if (!Word(p, uint64_t{t->pc} + 4 + 4 * static_cast<uint64_t>(i), &a[i])) return kFinished;
  }
  const uint32_t next = t->pc + size;
  // Moved on before the command runs, because a jump then simply replaces it.
  t->pc = next;
  GraphicObject* o = t->owner;
  auto F = [&](int i) { return static_cast<float>(a[i]); };
  size_t slot = 0;
  switch (op) {
    case 0:
    case 1:
    case 49: return kFinished;
    case 2: return JumpTo(t, a[0]) ? kYield : kFinished;
    // For a parallel track this is the beginning of its parent's stream, not the place where the
    // track itself started.
    case 3: t->pc = t->streamStart; return kYield;
    case 4:
      // A chance in percent: with 30, draws below 30 jump and the others go on with the next
      // command. The step ends in both cases, so a loop built on this opcode takes at least a
      // frame per round.
      if (static_cast<int32_t>(RandomBelow(100)) < a[0] && !JumpTo(t, a[1])) return kFinished;
      return kYield;
    case 5: SetTween(t, 1, a[0], {}); return 1;
    // Opcodes 6 and 24 make the same copy, but 6 ends the track's step while 24 lets the next
    // command run in the same step. The pairs 10 and 29, 15 and 28, and 41 and 42 differ in the
    // same way.
    case 6:
    case 24:
      if (!Slot(a[0], &slot)) return kFinished;
      // A name-only or unloaded slot has nothing to copy.
      if (p->images[slot]) CopyImageRect(t, p->images[slot], a);
      return op == 6 ? kYield : 0;
    case 7: SetTween(t, 2, a[2], {F(0), F(1)}); return 2;
    case 48: SetTween(t, 2, a[3], {Divided(a[0], a[2]), Divided(a[1], a[2])}); return 2;
    case 8: SetTween(t, 3, a[1], {F(0)}); return 3;
    case 9: SetTween(t, 4, a[1], {F(0)}); return 4;
    case 10:
    case 29: {
      uint64_t target = uint64_t{t->streamStart} + static_cast<uint32_t>(a[0]);
      if (a[0] < 0 || target + 4 > p->file.size()) return kFinished;
      // At the track limit the parallel stream is left out and this track goes on. A new track
      // joins the tail of the run list, so it takes its first step in the same frame if the
      // command budget lasts.
      if (AnmTrack* parallel = AppendTrack(p)) BeginStream(parallel, static_cast<uint32_t>(target), t->streamStart);
      return op == 10 ? kYield : 0;
    }
    case 11:
    case 18:
    case 20:
    case 21: return kYield;
    case 47: return 0;
    case 12: SetTween(t, 5, a[1], {F(0)}); return 5;
    case 13: SetTween(t, 6, a[4], {F(0), F(1), F(2), F(3)}); return 6;
    case 14: SetTween(t, 7, a[3], {F(0), F(1), F(2)}); return 7;
    case 15:
    case 28:
      if (!Slot(a[0], &slot)) return kFinished;
      // Only the slot's name is needed, so this also works for entries whose image was not loaded.
      if (o && p->imageNames[slot][0]) CreateObjectInBand(o, p->imageNames[slot], a[1]);
      return op == 15 ? kYield : 0;
    case 16:
    case 50:
      if (!Slot(a[0], &slot)) return kFinished;
      if (anm_hooks.playSoundEffect && p->imageNames[slot][0])
        anm_hooks.playSoundEffect(p->imageNames[slot], op == 50 ? 1 : 0);
      return kYield;
    case 17:
      // The named volume table decides whether the voice plays; it has no owner yet.
      if (!Slot(a[0], &slot)) return kFinished;
      return kYield;
    case 40:
      if (!Slot(a[0], &slot)) return kFinished;
      if (anm_hooks.playVoice && p->imageNames[slot][0]) anm_hooks.playVoice(p->imageNames[slot]);
      return kYield;
    case 19: return kFreeOwner;
    case 22: return kDeleteChildren;
    case 23:
      if (o) SetObjectShowBits(o, a[0], 1);
      return kYield;
    case 25: SetTween(t, 8, a[3], {F(0), F(1), F(2)}); return 8;
    case 26:
      if (o) SetObjectOffset(o, a[0], a[1], 1);
      return kYield;
    case 27: t->mode = kWaitShown; return kWaitShown;
    case 30: SetTween(t, 9, a[5], {F(0), F(1), F(2), F(3), F(4)}); return 9;
    case 31: SetTween(t, 10, a[4], {F(0), F(1), F(2), F(3)}); return 10;
    case 32: SetTween(t, 11, a[5], {F(0), F(1), F(2), F(3), F(4)}); return 11;
    case 33: SetTween(t, 12, a[2], {Divided(a[0], a[1])}); return 12;
    case 34: SetTween(t, 13, a[2], {Divided(a[0], a[1])}); return 13;
    case 35: SetTween(t, 14, a[2], {Divided(a[0], a[1])}); return 14;
    case 36: SetTween(t, 15, a[4], {F(0), F(1), F(2), F(3)}); return 15;
    case 37: SetTween(t, 16, a[6], {F(0), F(1), F(2), F(3), F(4), F(5)}); return 16;
    case 38: SetTween(t, 17, a[3], {F(0), F(1), F(2)}); return 17;
    case 39: SetTween(t, 18, a[3], {Divided(a[0], a[2]), Divided(a[1], a[2])}); return 18;
    case 41:
    case 42:
      if (!Slot(a[0], &slot)) return kFinished;
      if (o && p->images[slot]) BlendRectToObjectGraphic(o, a[1], a[2], a[3], a[4], p->images[slot], a[5], a[6], a[7]);
      return op == 41 ? kYield : 0;
    case 43: SetTween(t, 19, a[4], {F(0), Divided(a[1], a[2]), F(3)}); return 19;
    case 44:
      t->mode = 20;
      // Stored so that StepTween can notice the next change of the frame time.
      t->frameTime = GetFrameTime();
      return 20;
    case 45: SetTween(t, 21, a[4], {F(0), F(1), F(2), F(3)}); return 21;
    case 46: return kYield;  // the next BGM: the music streams take it once they offer it
    case 0x10000000: t->mode = kHalted; return kHalted;
    case 0x10000001: {
      if (!o) return kYield;
      const uint32_t flags = static_cast<uint32_t>(a[0]);
      // One divisor serves position, scale and rotation; alpha, tint and offset are taken whole.
      // The flag bits choose which groups are set, and bit 0x1, an absolute position, wins over
      // bit 0x2, an offset. These changes bypass ApplyDelta, so they do not enter the revert sums.
      const int32_t div = a[14];
      if (flags & 0x1) SetObjectPosition(o, Divided(a[1], div), Divided(a[2], div), 0);
      else if (flags & 0x2) OffsetObjectPosition(o, Divided(a[1], div), Divided(a[2], div), 0);
      if (flags & 0x4) SetObjectScaleXY(o, Divided(a[3], div), Divided(a[4], div), 0);
      if (flags & 0x8) SetObjectRotationXYZ(o, Divided(a[5], div), Divided(a[6], div), Divided(a[7], div), 0);
      if (flags & 0x10) SetObjectAlpha(o, a[8], 0);
      if (flags & 0x20) SetObjectTint(o, a[9], a[10], a[11], 0);
      if (flags & 0x40) SetObjectOffset(o, a[12], a[13], 0);
      return kYield;
    }
    case 0x10000002: return kYield;
    case 0x10000003:
      // Checked here because StepTween uses the stored number as an index without another test.
      if (a[0] < 0 || a[0] >= kAnmSignals) return kFinished;
      t->signal = a[0];
      t->mode = kWaitSignal;
      return kWaitSignal;
    default: return kFinished;
  }
}

// Codes that must leave StepTrack at once, since AdvanceAnimations acts on them by changing
// objects or the run list. After kDeleteChildren the track itself goes on in the next frame.
bool IsFinishCode(uint32_t code) { return code == kFinished || code == kFreeOwner || code == kDeleteChildren; }

// The commands all tracks may run between two frames. A track that starts another and ends
// (opcode 29) can chain without end inside one frame while never holding more than the
// player's 64 tracks; real streams run a few commands a frame.
constexpr uint32_t kFrameCommandBudget = 1u << 13;
// One budget for all tracks, refilled by AdvanceAnimations at the start of each frame.
uint32_t frame_commands_left = kFrameCommandBudget;

// One step of a track: commands while nothing runs, then the running tween.
uint32_t StepTrack(AnmTrack* t) {
  if (t->held || t->mode == kAnmModeIdle) return 0;
  // A command stream without a tween or yield would loop forever within one step.
  for (int guard = 0; t->mode == 0 && guard < 4096 && frame_commands_left > 0; guard++) {
    frame_commands_left--;
    uint32_t code = ExecuteCommand(t);
    if (IsFinishCode(code)) return code;
    if (code == kYield) return 0;
  }
  // Reached when the guard or the budget ran out. The track keeps its place in the stream and goes
  // on from there in a later step.
  if (t->mode == 0) return 0;
  // A tween set by the loop above takes its first step right away. When one ends, its total goes
  // into the revert sums while the mode still names it, and the next command waits for the next
  // step.
  if (StepTween(t)) {
    FoldLastIntoRevert(t);
    t->mode = 0;
  }
  return 0;
}

// The player among the owner's ten that holds the track, or null.
AnmPlayer* HolderOf(const AnmTrack* t) {
  // The track's player pointer is only compared until one of the owner's slots matches it, and the
  // chain is then searched for the track. A player that is in none of the slots counts as no
  // holder.
  AnmPlayer* p = t->player;
  if (!p || !t->owner) return nullptr;
  for (AnmPlayer* q : t->owner->players) {
    if (q != p) continue;
    for (const AnmTrack* x = q->firstTrack; x; x = x->newer) {
      if (x == t) return q;
    }
  }
  return nullptr;
}

// Tells the control that the track it waited for has run out, once, as the report is cleared
// afterwards. It is called only for tracks that finish in AdvanceAnimations; a track freed by
// StopAnimation is not reported.
void ReportWatchers(AnmPlayer* p, const AnmTrack* finished) {
  for (AnmTrack* x = p->firstTrack; x; x = x->newer) {
    if (x->report.kind != 0 && x->report.watched == finished) {
      if (anm_hooks.reportControlState) anm_hooks.reportControlState(x->report.kind, x->report.control, x->report.index);
      x->report = AnmControlReport{};
    }
  }
}

void FreeImages(AnmPlayer* p) {
  // Each filled slot holds one reference. Clearing it at once keeps a second call from releasing
  // the same entry again.
  for (GraphicCacheEntry*& g : p->images) {
    if (g) ReleaseGraphic(g);
    g = nullptr;
  }
}

// Both texts must have at least n characters, as no terminator is looked for.
bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Nine digits at most, so the largest result, 999999999, fits. An empty number fails, and the
// output is written only on success.
bool ParseCount(const std::string& s, size_t from, int32_t* n) {
  if (from >= s.size() || s.size() - from > 9) return false;
  int32_t v = 0;
  for (size_t i = from; i < s.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *n = v;
  return true;
}

// One field between two % signs; false fails the template.
bool ExpandField(const std::string& f, const ObjectPartDescriptor& d, std::string& out) {
  // DEF stands for the whole parameter, DEFL3 for its first three bytes and DEFR3 for its last
  // three; a longer count takes all there is. The parameter may fill its array without a
  // terminator, hence the bounded length.
  const size_t len = strnlen(d.templateParam.data(), d.templateParam.size());
  const std::string param(d.templateParam.data(), len);
  if (f.size() >= 3 && SameLetters(f.c_str(), "DEF", 3)) {
    if (f.size() == 3) {
      out += param;
      return true;
    }
    int32_t n = 0;
    char side = static_cast<char>(std::toupper(static_cast<unsigned char>(f[3])));
    if ((side != 'L' && side != 'R') || !ParseCount(f, 4, &n)) return false;
    size_t k = std::min<size_t>(static_cast<size_t>(n), param.size());
    out += side == 'L' ? param.substr(0, k) : param.substr(param.size() - k);
    return true;
  }
  if (f.size() < 2 || std::toupper(static_cast<unsigned char>(f[0])) != 'P') return false;
  // P1 to P9 name the first nine values and P: the tenth, the colon being the character after 9 in
  // ASCII.
  int k = f[1] == ':' ? 10 : (f[1] >= '1' && f[1] <= '9' ? f[1] - '0' : 0);
  if (k == 0) return false;
  const int64_t value = d.values[static_cast<size_t>(k - 1)];
  if (f.size() == 2) {
    // A value on its own may have at most nine digits; a longer one fails the template.
    if (value >= 1000000000 || value <= -1000000000) return false;
    out += std::to_string(value);
    return true;
  }
  char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(f[2])));
  int32_t n = 0;
  if ((mode != 'D' && mode != 'U') || !ParseCount(f, 3, &n) || n < 1 || n > 9) return false;
  int64_t v = value < 0 ? -value : value;
  int64_t limit = 1;
  for (int i = 0; i < n; i++) limit *= 10;
  // D keeps the last n digits and U the first n, both padded with zeros and without a sign. For
  // 1234, D3 gives 234 and U3 gives 123; 7 becomes 007 either way.
  if (mode == 'D') v %= limit;
  else while (v >= limit) v /= 10;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(n), static_cast<long long>(v));
  out += buf;
  return true;
}

// Longer names are cut so that the terminator always fits.
void CopyName(char (&to)[kAnmNameSize], const std::string& from) {
  size_t n = std::min(from.size(), kAnmNameSize - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

void SetAnmHooks(const AnmHooks& hooks) { anm_hooks = hooks; }

// A writable view of kAnmSignals words that stays valid for the whole run of the program; storing
// a nonzero value releases the tracks waiting on that word.
int32_t* AnmSignalWords() { return signal_words.data(); }

// Text outside the percent signs is copied, fields between them are replaced: part%P1D2% with a
// first value of 7 becomes part07. An unpaired sign or an empty field fails the whole text, and
// out is then left untouched.
bool ExpandAnmNameTemplate(const char* text, const ObjectPartDescriptor& d, char (&out)[kAnmNameSize]) {
  std::string result;
  for (const char* c = text; *c;) {
    if (*c != '%') {
      result += *c++;
      continue;
    }
    const char* end = std::strchr(c + 1, '%');
    if (!end) return false;
    if (!ExpandField(std::string(c + 1, end), d, result)) return false;
    c = end + 1;
  }
  CopyName(out, result);
  return true;
}

// Answers 0 when a stream holds a command that draws into the owner's graphic (6, 24, 41 or 42),
// since another user of that graphic would see the change. The scan reads straight on without
// following jumps, until an opcode 0, an unknown opcode or the end of the file. Files that are not
// ANM count as shareable.
int32_t IsAnmGraphicShareable(const std::vector<uint8_t>& file) {
  if (file.size() < 8 || std::memcmp(file.data(), "ANM", 3) != 0) return 1;
  const int streams = StreamCount(file[3] - '0');
  for (int s = 0; s < streams; s++) {
    uint64_t at = 8 + 4 * static_cast<uint64_t>(s);
    if (at + 4 > file.size()) break;
    uint64_t pos = LoadLe32(file.data() + at);
    if (pos == 0) continue;
    while (pos + 4 <= file.size()) {
      uint32_t op = LoadLe32(file.data() + pos);
      if (op == 0) break;
      if (op == 6 || op == 24 || op == 41 || op == 42) return 0;
      uint32_t size = OpcodeSize(op);
      if (size == 0) break;
      pos += size;
    }
  }
  return 1;
}

// Expects a player that has already been constructed. Tracks and image references go first,
// because the assignment would only forget them.
void InitAnmPlayer(AnmPlayer* p) {
  if (!p) return;
  StopAnimation(p);
  FreeImages(p);
  *p = AnmPlayer{};
}

// The result is the shareable flag, not success: a missing or malformed file also gives 1. An
// empty name changes only the owner and keeps what is loaded.
int32_t LoadAnmPlayer(AnmPlayer* p, GraphicObject* owner, const char* name, int32_t colourType,
                      const ObjectPartDescriptor* descriptor) {
  if (!p) return 1;
  if (!name || !name[0]) {
    p->owner = owner;
    return p->shareable;
  }
  std::vector<uint8_t> bytes;
  if (!ReadGraphFolderFile(name, &bytes)) {
    p->owner = owner;
    return 1;
  }
  int32_t r = LoadAnmPlayerFromBytes(p, owner, std::move(bytes), colourType, descriptor);
  // Set after the call whether or not the bytes could be used, so the player still knows which
  // file it was asked for.
  CopyName(p->fileName, name);
  return r;
}

int32_t LoadAnmPlayerFromBytes(AnmPlayer* p, GraphicObject* owner, std::vector<uint8_t> bytes, int32_t colourType,
                               const ObjectPartDescriptor* descriptor) {
  if (!p) return 1;
  p->owner = owner;
  ByteReader r(bytes.data(), bytes.size());
  uint8_t magic[4] = {};
  uint32_t count = 0;
  r.Bytes(magic, 4);
  count = r.U32();
  if (!r.ok() || std::memcmp(magic, "ANM", 3) != 0 || magic[3] < '1' || magic[3] > '4') return 1;
  const int32_t type = magic[3] - '0';
  std::array<uint32_t, kAnmStreams> streams{};
  for (int s = 0; s < StreamCount(type); s++) {
    streams[static_cast<size_t>(s)] = r.U32();
  }
  if (!r.ok()) return 1;
  // The old contents go only now, once header and stream offsets have been read. A file rejected
  // above leaves the player as it was, apart from its owner.
  StopAnimation(p);
  FreeImages(p);
  std::memset(p->imageNames, 0, sizeof p->imageNames);
  p->anmType = type;
  p->streams = streams;
  // Entries past the end of the file are not there, whatever the count says.
  for (uint32_t i = 0; i < count; i++) {
    uint8_t entry[32];
    if (!r.Bytes(entry, 32)) break;
    // The low four bits choose the slot, and 10 to 15 are passed over. Any high bit set means the
    // name alone is kept, for commands such as 16 that use no image.
    const size_t slot = entry[0] & 0x0F;
    if (slot >= kAnmImages) continue;
    // The name need not end inside the entry: at most its 31 bytes.
    std::string text(reinterpret_cast<const char*>(entry + 1), strnlen(reinterpret_cast<const char*>(entry + 1), 31));
    char expanded[kAnmNameSize] = {};
    if (descriptor) {
      // One bad template ends the reading of images, but the streams are still taken; commands on
      // the slots left empty find nothing to copy.
      if (!ExpandAnmNameTemplate(text.c_str(), *descriptor, expanded)) break;
    } else {
      CopyName(expanded, text);
    }
    std::memcpy(p->imageNames[slot], expanded, kAnmNameSize);
    if ((entry[0] & 0xF0) == 0 && expanded[0]) {
      // Two entries may name the same slot. The later one wins, and the earlier reference has to
      // be given back first.
      if (p->images[slot]) ReleaseGraphic(p->images[slot]);
      void* pixels = nullptr;
      int32_t w = 0, h = 0, bpp = 0, tiles = 0, tw = 0, th = 0;
      p->images[slot] = LoadGraphic(kGraphicShared | kGraphicNoBorder, expanded, &pixels, &w, &h, &bpp, &tiles, &tw,
                                    &th, static_cast<uint32_t>(colourType), 0, nullptr);
    }
  }
  // Moved only after the last read, as the reader works on a pointer into these bytes.
  p->file = std::move(bytes);
  p->shareable = IsAnmGraphicShareable(p->file);
  p->playType = 0;
  return p->shareable;
}

// Freeing each track adds its sums to the player's revert transform. In stop mode 2 the total is
// then applied, so an object that was moved by 30 goes back by 30; in other modes the object stays
// as it is.
void StopAnimation(AnmPlayer* p) {
  if (!p) return;
  while (AnmTrack* newest = NewestTrack(p)) FreeTrack(newest);
  p->firstTrack = nullptr;
  if (p->stopMode == 2 && p->owner) {
    const AnmRevert& r = p->revert;
    GraphicObject* o = p->owner;
    OffsetObjectPosition(o, r.x, r.y, 1);
    AddObjectAlpha(o, r.alpha, 1);
    AddObjectScaleXY(o, r.scaleX, r.scaleY, 1);
    AddObjectRotationXYZ(o, r.rotX, r.rotY, r.rotZ, 1);
    AddObjectTint(o, r.red, r.green, r.blue, 1);
    AddObjectRaster(o, r.rasterAmplitude, r.rasterStep, r.rasterSpeed, 1);
  }
  // Cleared in every mode, otherwise the next stop would take the same changes back again.
  p->revert = AnmRevert{};
}

// Empties the player but does not delete it; that is left to the caller, as in FreeForSlot.
void FreeAnmPlayer(AnmPlayer* p) {
  if (!p) return;
  StopAnimation(p);
  FreeImages(p);
  p->file.clear();
  p->file.shrink_to_fit();
}

void StartAnim(AnmPlayer* p, int32_t stopMode) {
  if (!p || p->anmType == 0) return;
  // Stops under the old stop mode, since that run decides whether its changes are taken back; the
  // new mode is stored only afterwards.
  StopAnimation(p);
  p->stopMode = stopMode;
  AnmTrack* t = AppendTrack(p);
  if (!t) return;
  if (p->anmType == 1 && p->streams[0] != 0) {
    BeginStream(t, p->streams[0], p->streams[0]);
  } else {
    // Other file types, and a type 1 file without a stream, get an idle track. It has no node, so
    // it is not stepped and ObjectPlaysAnims does not count it.
    t->mode = kAnmModeIdle;
  }
}

// Plays files of types 2 to 4, where the request number selects a stream. False means the player
// or number does not fit and nothing was touched; true can also mean that the running animation
// was stopped and no stream was there to replace it.
bool PlayAnimByType(AnmPlayer* p, int32_t type) {
  if (!p || p->anmType <= 1) return false;
  struct Choice {
    int32_t stream, fallback, stopMode;
  };
  Choice c{};
  switch (type) {
    case 1:
    case 12: c = {0, -1, 0}; break;
    case 2: c = {1, -1, 0}; break;
    case 3:
    case 14: c = {2, -1, 2}; break;
    case 4:
    case 15: c = {3, -1, 2}; break;
    case 5:
    case 6:
    case 16: c = {4, -1, 2}; break;
    // When stream 6 has offset 0, stream 1 plays instead; the next three cases fall back in the
    // same way.
    case 7: c = {6, 1, 2}; break;
    case 8: c = {7, 2, 2}; break;
    case 9: c = {8, 3, 2}; break;
    case 10: c = {9, 4, 2}; break;
    case 11:
    case 17: c = {5, -1, 2}; break;
    case 13: c = {1, -1, 2}; break;
    default: return false;
  }
  StopAnimation(p);
  p->playType = type;
  p->stopMode = c.stopMode;
  uint32_t start = p->streams[static_cast<size_t>(c.stream)];
  if (start == 0 && c.fallback >= 0) start = p->streams[static_cast<size_t>(c.fallback)];
  if (start == 0) return true;
  if (AnmTrack* t = AppendTrack(p)) BeginStream(t, start, start);
  return true;
}

// Adds a track beside those already running instead of stopping them. Files of types other than 2
// and 4, kinds outside 1 to 9 and absent streams are ignored.
void StartAnmStateStream(AnmPlayer* p, int32_t kind, void* control, int32_t index) {
  if (!p || (p->anmType != 2 && p->anmType != 4)) return;
  int stream = -1;
  if (kind == 5 || kind == 6) stream = 6;
  else if (kind >= 7 && kind <= 9) stream = 2;
  else if (kind >= 1 && kind <= 4) stream = 1;
  if (stream < 0) return;
  uint32_t start = p->streams[static_cast<size_t>(stream)];
  if (start == 0) return;
  // Taken before the new track is appended, or the track would watch itself.
  AnmTrack* watched = NewestTrack(p);
  AnmTrack* t = AppendTrack(p);
  if (!t) return;
  // Set before BeginStream, which carries the report over its reset.
  t->report = AnmControlReport{kind, watched, control, index};
  BeginStream(t, start, start);
}

// Steps each track at most once a frame. Steps can free tracks, objects and so nodes, so the walk
// does not trust its position after a removal: it returns to the head and passes over the nodes
// already marked.
void AdvanceAnimations() {
  for (AnmRunNode* n = run_head; n; n = n->newer) n->stepped = 0;
  frame_commands_left = kFrameCommandBudget;
  AnmRunNode* n = run_head;
  // Once the frame's commands are spent, the tracks not stepped yet wait for the next frame.
  while (n && frame_commands_left > 0) {
    if (n->stepped) {
      n = n->newer;
      continue;
    }
    n->stepped = 1;
    AnmTrack* t = n->track;
    const uint32_t removals = run_removals;
    const uint32_t code = t ? StepTrack(t) : kFinished;
    if (code == kFinished) {
      if (!t) {
        Unregister(n);
      } else if (AnmPlayer* p = HolderOf(t)) {
        // Watchers are told while the finished track still exists, because FreeTrack clears their
        // pointers to it.
        ReportWatchers(p, t);
        FreeTrack(t);
      } else {
        // A track no player holds any more: its node alone goes.
        t->node = nullptr;
        n->track = nullptr;
        Unregister(n);
      }
      n = run_head;
      continue;
    }
    if (code == kFreeOwner) {
      // Destroying a child frees its players and with them this track and its node:
      // neither is touched after this.
      GraphicObject* owner = t->owner;
      if (owner) {
        // A child is only marked here, while any other object is deleted at once. In either case
        // the walk starts again without looking at the node.
        if (owner->flags & kObjectChild) MarkObjectDeleted(owner);
        else DeleteObject(owner);
      }
      n = run_head;
      continue;
    }
    if (code == kDeleteChildren) {
      t->mode = 0;
      if (t->owner) DeleteObjectChildren(t->owner);
      n = run_head;
      continue;
    }
    // Commands and hooks can remove nodes even when the track goes on, perhaps this very node, so
    // n is followed only when the count has not changed.
    n = run_removals != removals ? run_head : n->newer;
  }
}

// Frees the nodes alone. The tracks remain in their players but are not stepped until BeginStream
// registers them again.
void FreeAnimationRunList() {
  while (run_head) {
    if (run_head->track) run_head->track->node = nullptr;
    Unregister(run_head);
  }
}

int32_t CountRunningAnmTracks() { return run_count; }

// Copies a player in mid-run: position, counter and last values come along, so the clone carries
// on from the same point of its tweens. The caller owns the result.
AnmPlayer* CloneAnmPlayer(const AnmPlayer* src, GraphicObject* newOwner) {
  if (!src) return nullptr;
  auto* p = new (std::nothrow) AnmPlayer;
  if (!p) return nullptr;
  std::memcpy(p->fileName, src->fileName, sizeof p->fileName);
  std::memcpy(p->imageNames, src->imageNames, sizeof p->imageNames);
  p->anmType = src->anmType;
  p->streams = src->streams;
  // Copied before any image reference is taken, so a failure here can simply delete the player
  // with nothing to release.
  try {
    p->file = src->file;
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  for (size_t i = 0; i < p->images.size(); i++) {
    // A slot stays empty when no further reference can be had, since the clone will release each
    // image it holds.
    if (src->images[i] && AddGraphicReference(src->images[i])) p->images[i] = src->images[i];
  }
  p->owner = newOwner;
  p->playType = src->playType;
  p->stopMode = src->stopMode;
  p->shareable = src->shareable;
  p->revert = src->revert;
  for (const AnmTrack* t = src->firstTrack; t; t = t->newer) {
    AnmTrack* c = AppendTrack(p);
    if (!c) break;
    AnmTrack* older = c->older;
    *c = *t;
    c->older = older;
    c->newer = nullptr;
    c->node = nullptr;
    c->player = p;
    c->owner = newOwner;
    // The source track still carries the report; a copy would watch a track in another player's
    // chain.
    c->report = AnmControlReport{};
    if (t->node) Register(c);
  }
  return p;
}

// Each new image is made before the old one is released, so a failure leaves valid entries
// throughout: those already converted in the new colour type, the rest in the old. A result of 0
// can therefore mean a partly converted player.
int ConvertAnmPlayerColor(AnmPlayer* p, int32_t colourType) {
  if (!p) return 0;
  for (GraphicCacheEntry*& g : p->images) {
    if (!g) continue;
    void* pixels = nullptr;
    GraphicCacheEntry* n = CreateRecolouredGraphic(g, &pixels, static_cast<uint32_t>(colourType));
    if (!n) return 0;
    ReleaseGraphic(g);
    g = n;
  }
  return 1;
}

// ---- Object-level operations ----------------------------------------------------------------

void LoadObjectAnim(GraphicObject* object, int32_t slot, const char* name) {
  // Replaces the slot's player without starting it; PlayObjectAnim or RestartObjectAnims does
  // that. The player is kept even when the file could not be read, and then has nothing to play.
  if (!object || slot < 0 || slot >= kObjectPartSlots || !name) return;
  AnmPlayer*& held = object->players[static_cast<size_t>(slot)];
  if (held) {
    FreeAnmPlayer(held);
    delete held;
    held = nullptr;
  }
  auto* p = new (std::nothrow) AnmPlayer;
  if (!p) return;
  LoadAnmPlayer(p, object, name, object->colourType, nullptr);
  held = p;
  if (ObjectPartSlots* parts = object->parts.Edit()) {
    ObjectPartDescriptor& d = parts->anim[static_cast<size_t>(slot)];
    d.used = 1;
    // Filling with zeros and copying at most one byte less than the size keeps the name
    // terminated, however long it is.
    d.file.fill('\0');
    std::strncpy(d.file.data(), name, d.file.size() - 1);
  }
}

void PlayObjectAnim(GraphicObject* object, int32_t slot, int recurse, int32_t mode) {
  if (!object) return;
  // The object's slots are all stopped, not just the one to play, so a slot outside the range
  // serves to stop everything. With recurse this reaches the direct children but not theirs.
  for (AnmPlayer* p : object->players) StopAnimation(p);
  if (recurse) {
    for (GraphicObject* c : object->children) {
      for (AnmPlayer* p : c->players) StopAnimation(p);
    }
  }
  if (slot >= 0 && slot < kObjectPartSlots) StartAnim(object->players[static_cast<size_t>(slot)], mode);
}

void RestartObjectAnims(GraphicObject* object, int32_t mode) {
  if (!object) return;
  for (AnmPlayer* p : object->players) StartAnim(p, mode);
  // Children run in stop mode 2 whatever mode the parent got, so their changes are taken back when
  // they stop.
  for (GraphicObject* c : object->children) RestartObjectAnims(c, 2);
}

void StopObjectAnim(GraphicObject* object, int32_t slot) {
  if (!object) return;
  // The cast turns negative numbers into large ones, so -1 also means all slots, and then the
  // children are stopped as well.
  if (static_cast<uint32_t>(slot) > 9) {
    StopObjectAnims(object);
    return;
  }
  StopAnimation(object->players[static_cast<size_t>(slot)]);
}

void StopObjectAnims(GraphicObject* object) {
  if (!object) return;
  for (AnmPlayer* p : object->players) StopAnimation(p);
  for (GraphicObject* c : object->children) StopObjectAnims(c);
}

// Acts on the tracks that exist now. One started later is not held, as BeginStream begins with a
// fresh track; a held one keeps its node and its place and goes on where it was.
void HoldObjectAnims(GraphicObject* object, int held, int recurse) {
  if (!object) return;
  for (AnmPlayer* p : object->players) {
    if (!p) continue;
    for (AnmTrack* t = p->firstTrack; t; t = t->newer) t->held = held;
  }
  if (recurse) {
    for (GraphicObject* c : object->children) HoldObjectAnims(c, held, recurse);
  }
}

void PlayObjectAnimByType(GraphicObject* object, int32_t type) {
  if (!object) return;
  for (AnmPlayer* p : object->players) PlayAnimByType(p, type);
  for (GraphicObject* c : object->children) PlayObjectAnimByType(c, type);
}

void StartObjectStateAnim(GraphicObject* object, int32_t kind, void* control, int32_t index) {
  if (!object) return;
  for (AnmPlayer* p : object->players) StartAnmStateStream(p, kind, control, index);
  // Children get no control pointer, so a report from their tracks reaches the hook with null in
  // its place.
  for (GraphicObject* c : object->children) StartObjectStateAnim(c, kind, nullptr, index);
}

// Tells whether something is loaded, running or not, and looks at the object's own slots only.
bool ObjectHasAnims(const GraphicObject* object) {
  if (!object) return false;
  for (const AnmPlayer* p : object->players) {
    if (p && p->anmType != 0) return true;
  }
  return false;
}

// A track counts as playing while it has a node, which includes tracks that are held, waiting or
// halted.
bool ObjectPlaysAnims(const GraphicObject* object) {
  if (object == nullptr) return false;
  for (const AnmPlayer* p : object->players) {
    if (p == nullptr) continue;
    for (const AnmTrack* t = p->firstTrack; t != nullptr; t = t->newer) {
      if (t->node != nullptr) return true;
    }
  }
  return false;
}

// ---- Hooks ----------------------------------------------------------------------------------

namespace {

AnmPlayer* CreateForSlot(GraphicObject* owner, const ObjectPartDescriptor& slot, int32_t colourType, int32_t* type,
                         bool* shareable) {
  auto* p = new (std::nothrow) AnmPlayer;
  if (!p) return nullptr;
  // One byte longer than the field, which may be filled to its last byte without a terminator.
  char name[sizeof slot.file + 1] = {};
  std::memcpy(name, slot.file.data(), slot.file.size());
  int32_t share = LoadAnmPlayer(p, owner, name, colourType, &slot);
  if (type) *type = p->anmType;
  if (shareable) *shareable = share != 0;
  return p;
}

void StartForSlot(AnmPlayer* p) { StartAnim(p, 0); }

// Tracks carry their own copy of the owner, which tweens and commands use, so changing the player
// alone would leave them working on the former object.
void Rebind(AnmPlayer* p, GraphicObject* owner) {
  p->owner = owner;
  for (AnmTrack* t = p->firstTrack; t; t = t->newer) t->owner = owner;
}

bool Recolour(AnmPlayer* p, int32_t colourType) { return ConvertAnmPlayerColor(p, colourType) != 0; }

void FreeForSlot(AnmPlayer* p) {
  FreeAnmPlayer(p);
  delete p;
}

}  // namespace

// Fills in only the animation entries and leaves the other hooks alone. Players made through
// createAnimation or cloneAnimation are to be given back through freeAnimation, which stops them,
// releases their images and deletes them.
void InstallAnmObjectHooks(ObjectHooks& hooks) {
  hooks.createAnimation = CreateForSlot;
  hooks.startAnimation = StartForSlot;
  hooks.cloneAnimation = CloneAnmPlayer;
  hooks.rebindAnimation = Rebind;
  hooks.recolourAnimation = Recolour;
  hooks.freeAnimation = FreeForSlot;
}

}  // namespace kirto
