// The motion commands (family 0x0401): the script motion is built item by item, then
// started, and the interpreter waits for it. Short forms replace the channel (own duration
// 0); long forms take an own duration as their last operand and queue behind the channel's
// other items. A missing script motion, object or camera makes a command do nothing.
#include "common/frame_clock.h"
#include "graphics/effects/particles.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_list.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {

namespace {

// Turns motion commands into items on the shared script motion, which has to be in place before
// items are added and gets its time span from the start command. MotionCommand handles the
// controller, wait, sound and camera commands in a first switch and returns from there. What
// remains acts on a graphic object: Operands gathers the shared fields, and a chain of branches
// calls the adder for that kind of motion. Whole-number operands become floats where an adder
// needs them.
float F(int32_t v) { return static_cast<float>(v); }

// The adder operands of one command: channel, object and the values; the long form's
// own duration and append flag.
struct Adder {
  MotionController* m;
  uint32_t channel;
  GraphicObject* o;
  // Points into the command's own operands, so an Adder must not outlive the command it was built
  // from.
  const int32_t* v;  // the values after channel and id
  int32_t own;
  int append;
};

// The count of values matters only to the long form, whose own duration follows them directly:
// with 2 values it is a[4], after the channel, the id and a[2] to a[3]. The motion and object may
// come back null, and the caller has to test both.
Adder Operands(const Command& c, int values, bool queued) {
  const int32_t* a = c.args;
  return Adder{GetScriptMotion(), static_cast<uint32_t>(a[0]), FindObjectById(static_cast<uint32_t>(a[1])), a + 2,
               queued ? a[2 + values] : 0, queued ? 1 : 0};
}

void Start(const Command& c) {
  MotionController* m = GetScriptMotion();
  if (!m) return;
  // The clock is read once so that the span is exact: at 2000 a duration of 500 ends at 2500, and
  // -1 ends at 1999.
  const int32_t now = GetFrameTime();
  const int32_t duration = c.args[0];
  // -1 gives an end before the start: the duration -1 of an endless motion.
  StartMotion(m, now, now + duration);
  // A second operand of 0 lets a click cut the wait short; any other value makes the player sit it
  // out.
  ClickSkipsWait = c.args[1] == 0 ? 1 : 0;
  if (GetSystemSettings().configFlags & kConfigEffectsOn) {
    WaitState = kWaitMotion;
  } else {
    // With effects off the motion is updated once, here, and the script waits for a redraw instead
    // of for the motion's span.
    UpdateMotion(m, -1);
    WaitState = kWaitRedrawThenRun;
  }
}

// Camera items name their camera by id rather than by pointer, so the id is looked up among the
// existing cameras before an item is added.
bool CameraExists(int32_t id) {
  for (const ParticleCamera& camera : GetParticleCameras()) {
    if (camera.id == id) return true;
  }
  return false;
}

// The camera items always queue behind their channel's others; the long form adds an own
// duration after the values.
void AddCameraItem(const Command& c, bool queued) {
  const int32_t* a = c.args;
  MotionController* m = GetScriptMotion();
  if (!m || !CameraExists(a[1])) return;
  const uint32_t channel = static_cast<uint32_t>(a[0]);
  const int32_t camera = a[1];
  const bool intensity = c.opcode == kOpMotionCameraIntensity || c.opcode == kOpMotionCameraIntensityQueued;
  // Intensity has one value, in a[2], so its own duration is a[3]; position and rotation have
  // three, in a[2] to a[4], which moves it to a[5].
  const int32_t own = queued ? a[intensity ? 3 : 5] : 0;
  if (intensity) {
    AddMotionCameraIntensity(m, channel, camera, a[2], 0, own, 1);
  } else if (c.opcode == kOpMotionCameraPosition || c.opcode == kOpMotionCameraPositionQueued) {
    AddMotionCameraPosition(m, channel, camera, F(a[2]), F(a[3]), F(a[4]), 0, own, 1);
  } else {
    // Only the six camera opcodes reach this method, so what is left here is rotation in its short
    // or long form.
    AddMotionCameraRotation(m, channel, camera, F(a[2]), F(a[3]), F(a[4]), 0, own, 1);
  }
}

}  // namespace

uint32_t MotionCommand(Command& c) {
  const int32_t* a = c.args;
  const uint32_t op = c.opcode;
  // The long form of each adder is the short form's word plus one.
  auto is = [op](uint32_t shortForm) { return op == shortForm || op == shortForm + 1; };
  // These cases must return before the object lookup further down: their second operand, where
  // they have one, is a camera id, a time or a sound, and would be taken for an object id.
  switch (op) {
    case kOpNewMotion:
      ReplaceScriptMotion(NewMotionController(1));
      return c.next;
    case kOpStartMotion: Start(c); return c.next;
    case kOpMotionWait:
      AddMotionWait(GetScriptMotion(), static_cast<uint32_t>(a[0]), a[1], 1);
      return c.next;
    case kOpStopMotionChannel:
      StopMotionChannel(GetScriptMotion(), static_cast<uint32_t>(a[0]), 0);
      return c.next;
    case kOpMotionSoundEffect:
      AddMotionSoundEffect(GetScriptMotion(), static_cast<uint32_t>(a[0]), a[1], 0, a[2], 1);
      return c.next;
    case kOpMotionCameraPosition:
    case kOpMotionCameraRotation:
    case kOpMotionCameraIntensity: AddCameraItem(c, false); return c.next;
    case kOpMotionCameraPositionQueued:
    case kOpMotionCameraRotationQueued:
    case kOpMotionCameraIntensityQueued: AddCameraItem(c, true); return c.next;
    default: break;
  }
  // The list decides how operands are read. A short form left out of it would count as long, and
  // an operand it does not have would be read as its own duration.
  static constexpr uint32_t kShortForms[] = {
      kOpMotionMove,          kOpMotionAccelMove,     kOpMotionOrbit,          kOpMotionAlpha,
      kOpMotionScale,         kOpMotionRotation,      kOpMotionShake,          kOpMotionRotationXYZ,
      kOpMotionClipRect,      kOpMotionMoveToStandPosition, kOpMotionVelocityMove, kOpMotionOrbitFromPoints,
      kOpMotionScaleSquared,  kOpMotionScaleX,        kOpMotionScaleY,         kOpMotionQuadBezier,
      kOpMotionCubicBezier,   kOpMotionShakeHz,       kOpMotionTint,           kOpMotionTextureOrigin,
      kOpMotionRaster};
  // Stays true only if the opcode equals none of the listed short forms.
  bool longForm = true;
  for (uint32_t s : kShortForms) longForm = longForm && s != op;
  // The opcode's low byte gives the number of values: 3 is taken off, and 1 more for a long form.
  // A long form ending in 0x06 has 6 - 3 - 1 = 2 values, as has its short form ending in 0x05.
  const int values = static_cast<int>(op & 0xFF) - 3 - (longForm ? 1 : 0);
  Adder d = Operands(c, values, longForm);
  // One test covers all the adders below, which use both pointers without checking them again.
  if (!d.m || !d.o) return c.next;
  const int32_t* v = d.v;
  // Each branch serves both forms; d.own and d.append carry the difference, so no branch has to
  // ask which one it got.
  if (is(kOpMotionMove)) {
    AddMotionMove(d.m, d.channel, d.o, F(v[0]), F(v[1]), 0, d.own, d.append);
  } else if (is(kOpMotionAccelMove)) {
    AddMotionAccelMove(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), 0, d.own, d.append);
  } else if (is(kOpMotionOrbit)) {
    AddMotionOrbit(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), 0, d.own, d.append);
  } else if (is(kOpMotionAlpha)) {
    AddMotionAlpha(d.m, d.channel, d.o, v[0], d.own, d.append);
  } else if (is(kOpMotionScale)) {
    AddMotionScale(d.m, d.channel, d.o, v[0], d.own, d.append);
  } else if (is(kOpMotionRotation)) {
    AddMotionRotation(d.m, d.channel, d.o, F(v[0]), 0, d.own, d.append);
  } else if (is(kOpMotionShake)) {
    AddMotionShake(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), F(v[4]), 1, d.own, d.append);
  } else if (is(kOpMotionRotationXYZ)) {
    AddMotionRotationXYZ(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), 0, d.own, d.append);
  } else if (is(kOpMotionClipRect)) {
    AddMotionClipRect(d.m, d.channel, d.o, v[0], v[1], v[2], v[3], 0, d.own, d.append);
  } else if (is(kOpMotionMoveToStandPosition)) {
    AddMotionMoveToStandPosition(d.m, d.channel, d.o, v[0], 0, d.own, d.append);
  } else if (is(kOpMotionVelocityMove)) {
    AddMotionVelocityMove(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), 0, d.own, d.append);
  } else if (is(kOpMotionOrbitFromPoints)) {
    AddMotionOrbitFromPoints(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), v[4], 0, d.own, d.append);
  } else if (is(kOpMotionScaleSquared)) {
    AddMotionScaleSquared(d.m, d.channel, d.o, v[0], v[1], d.own, d.append);
  } else if (is(kOpMotionScaleX)) {
    // Both scale axes share one adder, told apart by the number before the values: 0 here, 1 for
    // the Y form.
    AddMotionScaleAxis(d.m, d.channel, d.o, 0, v[0], v[1], d.own, d.append);
  } else if (is(kOpMotionScaleY)) {
    AddMotionScaleAxis(d.m, d.channel, d.o, 1, v[0], v[1], d.own, d.append);
  } else if (is(kOpMotionQuadBezier)) {
    AddMotionQuadBezier(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), 0, d.own, d.append);
  } else if (is(kOpMotionCubicBezier)) {
    AddMotionCubicBezier(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), F(v[4]), F(v[5]), 0, d.own,
                         d.append);
  } else if (is(kOpMotionShakeHz)) {
    AddMotionShakeHz(d.m, d.channel, d.o, F(v[0]), F(v[1]), F(v[2]), F(v[3]), F(v[4]), 1, d.own, d.append);
  } else if (is(kOpMotionTint)) {
    AddMotionTint(d.m, d.channel, d.o, v[0], v[1], v[2], 0, d.own, d.append);
  } else if (is(kOpMotionTextureOrigin)) {
    AddMotionTextureOrigin(d.m, d.channel, d.o, F(v[0]), F(v[1]), 0, d.own, d.append);
  } else if (is(kOpMotionRaster)) {
    // The step is a fraction given as two whole numbers: 15 and 10 make 1.5. A divisor of 0 leaves
    // the first number as it is.
    float step = v[2] != 0 ? F(v[1]) / F(v[2]) : F(v[1]);
    AddMotionRaster(d.m, d.channel, d.o, v[0], step, v[3], 0, d.own, d.append);
  }
  return c.next;
}

}  // namespace kirto
