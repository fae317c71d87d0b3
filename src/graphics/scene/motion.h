// Motions: timed schedules of tweens on graphic objects, text boxes and cameras, run by a
// `MotionController`. A controller holds 64 channels of up to 20 items; the items of a
// channel run one after another, the channels side by side. Each frame only the change
// since the last frame is applied, through the relative object setters with the
// controller's accumulate flag, so that motions on one object add up. Every targeted
// object's `ReferrerList` names the controllers that target it, so that destroying the
// object takes its items out. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

constexpr int kMotionChannels = 64;
constexpr int kMotionSlots = 20;

// MotionItemKind: 1..26 as the adders below, and these two.
constexpr int32_t kMotionWait = -1;
constexpr int32_t kMotionStopped = -2;

struct MotionItem {
  GraphicObject* target = nullptr;
  void* textBox = nullptr;  // kind 19
  // Kinds 23-25 name their camera by id, not by reference: the particle system keeps its
  // cameras in a list that a new camera may move and a free empties while motions still run.
  int32_t camera = 0;
  int32_t soundId = 0;      // kind 26
  int32_t restore = 0;      // the end value is the start value
  int32_t kind = 0;
  std::array<float, 6> values{};   // the adder's values, in script order
  std::array<float, 4> start{};    // captured start values (and what is derived from them)
  std::array<float, 4> applied{};  // the offsets applied so far, from the start values
  int32_t lastPeriod = -1;         // flash: the last period index seen
  int32_t shakeOver = 0;           // shake: the amplitude fell below 1
  int32_t ownDuration = 0;         // ms; 0 spans the whole motion
  int32_t start_time = 0;
  uint32_t duration = 0;
  int32_t done = 0;
};

struct MotionController {
  int32_t startTime = 0;
  int32_t endTime = 0;
  int32_t duration = 0;  // -1 endless
  int32_t accumulate = 0;
  std::array<MotionItem*, kMotionChannels * kMotionSlots> slots{};  // channel-major
  std::array<int32_t, kMotionChannels> cursors{};
  int32_t applyToUnlisted = 0;
  int32_t finished = 0;
  int32_t running = 0;
};

// What motions reach above their floor: the sound of kind 26. Absent: silent.
struct MotionHooks {
  void (*playSoundEffect)(int32_t id) = nullptr;
  // A button set (referrer kind 2) loses the button whose graphic is being destroyed.
  void (*removeButtonBySprite)(void* set, GraphicObject* object) = nullptr;
};
void SetMotionHooks(const MotionHooks& hooks);

// The particle cameras of kinds 23-25, which live above the motions: each adds (set 0) to
// the camera of the id and is false for an unknown id. Absent: the items keep time only.
struct MotionCameraHooks {
  bool (*move)(int32_t id, int32_t set, float x, float y, float z) = nullptr;
  bool (*rotate)(int32_t id, int32_t set, float a, float b, float c) = nullptr;  // radians
  bool (*intensity)(int32_t id, int32_t set, float value) = nullptr;
};
void SetMotionCameraHooks(const MotionCameraHooks& hooks);

// A new empty controller, or null without memory; FreeMotionController destroys one
// (end values applied) and frees it.
MotionController* NewMotionController(int32_t accumulate);
void FreeMotionController(MotionController* controller);

void InitMotionController(MotionController* c);
void InitMotionControllerFlag(MotionController* c, int32_t accumulate);

// A new zeroed item in the channel (above 63: any free one), or null.
MotionItem* AllocMotionItem(MotionController* c, uint32_t channel, int append);

// The adders: each returns 1, or 0 when no item could be had. Object targets may be null
// only where said; a null target adds nothing.
int AddMotionMove(MotionController* c, uint32_t channel, GraphicObject* o, float dx, float dy, int restore,
                  int32_t ownDuration, int append);
int AddMotionMoveToStandPosition(MotionController* c, uint32_t channel, GraphicObject* o, int32_t code, int restore,
                                 int32_t ownDuration, int append);
int AddMotionAccelMove(MotionController* c, uint32_t channel, GraphicObject* o, float vx, float vy, float ax, float ay,
                       int restore, int32_t ownDuration, int append);
int AddMotionOrbit(MotionController* c, uint32_t channel, GraphicObject* o, float cx, float cy, float degrees,
                   int restore, int32_t ownDuration, int append);
int AddMotionOrbitFromPoints(MotionController* c, uint32_t channel, GraphicObject* o, float cx, float cy, float px,
                             float py, int32_t turns, int restore, int32_t ownDuration, int append);
int AddMotionVelocityMove(MotionController* c, uint32_t channel, GraphicObject* o, float vx, float vy, float dx,
                          float dy, int restore, int32_t ownDuration, int append);
int AddMotionQuadBezier(MotionController* c, uint32_t channel, GraphicObject* o, float ex, float ey, float cx,
                        float cy, int restore, int32_t ownDuration, int append);
int AddMotionCubicBezier(MotionController* c, uint32_t channel, GraphicObject* o, float ex, float ey, float c1x,
                         float c1y, float c2x, float c2y, int restore, int32_t ownDuration, int append);
int AddMotionAlpha(MotionController* c, uint32_t channel, GraphicObject* o, int32_t delta, int32_t ownDuration,
                   int append);
int AddMotionScale(MotionController* c, uint32_t channel, GraphicObject* o, int32_t delta, int32_t ownDuration,
                   int append);
int AddMotionScaleSquared(MotionController* c, uint32_t channel, GraphicObject* o, int32_t a, int32_t b,
                          int32_t ownDuration, int append);
// axis 0 x (kind 14), 1 y (kind 15).
int AddMotionScaleAxis(MotionController* c, uint32_t channel, GraphicObject* o, int32_t axis, int32_t a, int32_t b,
                       int32_t ownDuration, int append);
int AddMotionRotation(MotionController* c, uint32_t channel, GraphicObject* o, float degrees, int restore,
                      int32_t ownDuration, int append);
int AddMotionRotationXYZ(MotionController* c, uint32_t channel, GraphicObject* o, float dx, float dy, float dz,
                         int restore, int32_t ownDuration, int append);
int AddMotionClipRect(MotionController* c, uint32_t channel, GraphicObject* o, int32_t dl, int32_t dt, int32_t dr,
                      int32_t db, int restore, int32_t ownDuration, int append);
int AddMotionTint(MotionController* c, uint32_t channel, GraphicObject* o, int32_t dr, int32_t dg, int32_t db,
                  int restore, int32_t ownDuration, int append);
int AddMotionTextureOrigin(MotionController* c, uint32_t channel, GraphicObject* o, float dx, float dy, int restore,
                           int32_t ownDuration, int append);
int AddMotionRaster(MotionController* c, uint32_t channel, GraphicObject* o, int32_t amplitude, float step,
                    int32_t speed, int restore, int32_t ownDuration, int append);
// spin -1: a random direction every frame.
int AddMotionShake(MotionController* c, uint32_t channel, GraphicObject* o, float amplitude, float frequency,
                   float decay, float startAngle, float spin, int restore, int32_t ownDuration, int append);
int AddMotionShakeHz(MotionController* c, uint32_t channel, GraphicObject* o, float amplitude, float frequency,
                     float decay, float startAngle, float spin, int restore, int32_t ownDuration, int append);
// Builds its own flash object (a colour fill in layer 33); the motion length n x p, or 0.
int32_t AddMotionFlash(MotionController* c, uint32_t channel, int32_t count, int32_t period, uint32_t rgb,
                       int32_t ownDuration, int append);
int AddMotionTextBoxAlpha(MotionController* c, uint32_t channel, void* textBox, int32_t delta, int restore,
                          int32_t ownDuration, int append);
// The camera adders take the camera's id; the caller has found the camera.
int AddMotionCameraPosition(MotionController* c, uint32_t channel, int32_t camera, float dx, float dy, float dz,
                            int restore, int32_t ownDuration, int append);
// Angles in tenths of a degree.
int AddMotionCameraRotation(MotionController* c, uint32_t channel, int32_t camera, float ax, float ay, float az,
                            int restore, int32_t ownDuration, int append);
// The value in 255ths of full intensity.
int AddMotionCameraIntensity(MotionController* c, uint32_t channel, int32_t camera, int32_t value, int restore,
                             int32_t ownDuration, int append);
int AddMotionSoundEffect(MotionController* c, uint32_t channel, int32_t id, int restore, int32_t ownDuration,
                         int append);
int AddMotionWait(MotionController* c, uint32_t channel, int32_t ownDuration, int append);

// 1 (0 without a controller).
int StartMotion(MotionController* c, int32_t start, int32_t end);
// Runs the controller to now (-1: at once to its end values); 1 when the motion has ended.
int UpdateMotion(MotionController* controller, int32_t now);
void FinishMotion(MotionController* c);
void StopMotionItem(MotionController* c, uint32_t channel, uint32_t slot);
void StopMotionChannel(MotionController* c, uint32_t channel, int apply);
// Every item that targets the object stopped; with none every channel emptied with end values.
void RemoveObjectMotionItems(MotionController* c, GraphicObject* object);
void DestroyMotion(MotionController* c);
// The first target, in channel and slot order, of that layer; null when none.
GraphicObject* FindMotionTargetByLayer(const MotionController* c, int32_t layer);

// Referrer entries of an object's list. kind 1 motion controller, 2 button set.
int32_t AddObjectReferrer(ReferrerList* list, int32_t kind, void* controller);
void ReleaseObjectReferrer(ReferrerList* list, int32_t kind, void* controller);
ObjectReferrer* FindObjectReferrer(ReferrerList* list, int32_t kind, const void* controller);
// The owner is being destroyed: every item that targets it leaves its controller.
void DetachObjectMotions(ReferrerList* list);
void RetargetObjectMotions(ReferrerList* list, GraphicObject* newOwner);

// The scenario's current controller (the script motion), null when none exists.
MotionController* GetScriptMotion();
// The old script motion destroyed (end values applied) and the new one, which may be
// null, made current.
void ReplaceScriptMotion(MotionController* controller);
// Start-up: no script motion, without touching what a former one targeted (the scene is
// new). Shutdown: the script motion destroyed.
void ClearScriptMotion();
void DestroyScriptMotion();

// The motion hooks into the object records (detach and retarget).
void InstallMotionObjectHooks(ObjectHooks& hooks);

}  // namespace kirto
