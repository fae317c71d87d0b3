#include "save/sound_state.h"

namespace kirto {

int32_t BgmStateWord = 0;
std::array<SavedEffectSlot, kSavedEffectSlotCount> SavedEffectSlots{};

void NoteBgmStarted(int32_t file_index, bool loop) {
  uint32_t index = static_cast<uint32_t>(file_index) & kBgmStateIndexMask;
  BgmStateWord = index == 0 ? 0 : static_cast<int32_t>(index | (loop ? kBgmStateLoops : 0));
}

void NoteBgmStopped() { BgmStateWord = 0; }

bool RememberSavedEffect(int32_t file_index, int32_t effect_id) {
  for (SavedEffectSlot& slot : SavedEffectSlots) {
    if (slot.fileIndex == 0) {
      slot = {file_index, effect_id};
      return true;
    }
  }
  return false;
}

void ForgetSavedEffect(int32_t effect_id) {
  for (SavedEffectSlot& slot : SavedEffectSlots) {
    if (slot.fileIndex != 0 && slot.effectId == effect_id) {
      slot = SavedEffectSlot{};
    }
  }
}

void ClearSavedEffects() { SavedEffectSlots.fill(SavedEffectSlot{}); }

}  // namespace kirto
