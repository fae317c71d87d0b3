// A placeholder until the sound thread is built: the sound never runs, so no request is
// posted.
#include "sound/sound_thread.h"

namespace kirto {

int StopVoice(int32_t, int32_t) { return 0; }

}  // namespace kirto
