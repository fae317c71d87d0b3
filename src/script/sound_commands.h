// What the sound commands offer the rest of the script floor: the restart of the music and
// the remembered effects after a load.
#pragma once

#include <cstdint>

namespace kirto {

// Restarts the music of BgmStateWord (paused when it was) or stops the music, then stops
// the group-0 effects and restarts every remembered looping effect. Automatic effect ids
// continue past the largest restored id.
void RestartSoundAfterLoad();

// The voice volume the scenario's voice of that file plays at (the voice volume setting
// scaled by the file's named volume) and its voice id; 0 means no voice.
int32_t VoiceVolumeForFile(const char* file_name, int32_t* voice_id);

// Forgets which file each effect id was loaded from (a new scenario run).
void ForgetLoadedEffectFiles();

}  // namespace kirto
