// The sound thread's request functions: every other thread talks to the sound thread only
// by posting its messages.
#pragma once

#include <cstdint>

namespace kirto {

// Stops (ms 0) or fades out over ms the voice of id, -1 every voice with an id of 0 or
// more; 1 when the request was posted.
int StopVoice(int32_t ms, int32_t id);

}  // namespace kirto
