// Motions: timed schedules of tweens on graphic objects, text boxes and cameras, run by a
// `MotionController`.
#pragma once

#include <cstdint>

namespace kirto {

struct MotionController;

// The scenario's current controller (the script motion), null when none exists.
MotionController* GetScriptMotion();
// Runs the controller to now (-1: at once to its end values); 1 when the motion has ended.
int UpdateMotion(MotionController* controller, int32_t now);

}  // namespace kirto
