// A placeholder until the motions are built: there is no script motion, and a motion run
// is always over.
#include "graphics/scene/motion.h"

namespace kirto {

MotionController* GetScriptMotion() { return nullptr; }
int UpdateMotion(MotionController*, int32_t) { return 1; }
MotionController* InitMotionController() { return nullptr; }
void AddMotionMoveToStandPosition(MotionController*, int32_t, GraphicObject*, int32_t) {}
void StartMotion(MotionController*, int32_t, int32_t) {}

}  // namespace kirto
