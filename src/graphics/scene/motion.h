// Motions: timed schedules of tweens on graphic objects, text boxes and cameras, run by a
// `MotionController`.
#pragma once

#include <cstdint>

namespace kirto {

struct MotionController;
struct GraphicObject;

// The scenario's current controller (the script motion), null when none exists.
MotionController* GetScriptMotion();
// Runs the controller to now (-1: at once to its end values); 1 when the motion has ended.
int UpdateMotion(MotionController* controller, int32_t now);
// The script motion freed and a new, empty one made in its place (null when it cannot be).
MotionController* InitMotionController();
// A move of the object to the stand position of the code on the channel.
void AddMotionMoveToStandPosition(MotionController* controller, int32_t channel, GraphicObject* object,
                                  int32_t code);
void StartMotion(MotionController* controller, int32_t start, int32_t end);

}  // namespace kirto
