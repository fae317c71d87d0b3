// The two pieces of sound state a save records and a load restarts: the music the game
// plays and the looping effects it started outside menus. Kept on this floor so that every
// path that changes the music (the music commands, a movie, an animation) can keep it true.
#pragma once

#include <array>
#include <cstdint>

namespace kirto {

// 0 when no music is set; else bits 0-27 the file-name index of the music, bit 30 while it
// is paused, bit 31 when it loops.
extern int32_t BgmStateWord;
constexpr uint32_t kBgmStateLoops = 0x80000000u;
constexpr uint32_t kBgmStatePaused = 0x40000000u;
constexpr uint32_t kBgmStateIndexMask = 0x0FFFFFFFu;

// A looping effect to restart after a load: its file-name index (0: free) and effect id.
struct SavedEffectSlot {
  int32_t fileIndex = 0;
  int32_t effectId = -1;
};
constexpr int kSavedEffectSlotCount = 9;
extern std::array<SavedEffectSlot, kSavedEffectSlotCount> SavedEffectSlots;

// For the paths outside the music commands that start or stop music: a save then restores
// what really plays.
void NoteBgmStarted(int32_t file_index, bool loop);
void NoteBgmStopped();

// The first free slot takes {index, id}; false when none is free.
bool RememberSavedEffect(int32_t file_index, int32_t effect_id);
// Every slot of that id: an id loaded twice must not leave a stale slot behind.
void ForgetSavedEffect(int32_t effect_id);
void ClearSavedEffects();

}  // namespace kirto
