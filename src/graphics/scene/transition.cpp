// A placeholder until the screen transitions are built: no transition runs.
#include "graphics/scene/transition.h"

namespace kirto {

int UpdateTransition(int32_t, int32_t) { return 1; }
void EndTransition() {}

}  // namespace kirto
