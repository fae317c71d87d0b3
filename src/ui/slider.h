// Sliders: a bar with a knob whose value drives a script variable, a graphic or a volume;
// the scenario makes up to 16 of them by index.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

constexpr int32_t kSliderSlotCount = 16;

class CScrollBar {
 public:
  virtual ~CScrollBar();

  // Setup flag 0x10.
  bool AcceptsWheel() const;
  // Writes base + value to the slider's target.
  void ApplyValue();
  // The paging, Home, End and arrow keys; base + value afterwards.
  int32_t OnKey(int32_t key, int32_t flag);
  // One line step per wheel message; base + value afterwards.
  int32_t OnWheel(platform::WPARAM wparam);
  // base + value.
  int32_t GetPosition() const;
  int32_t GetLineStep() const;
  // value := v - base; the knob follows.
  void SetValue(int32_t v);
  // Bar, knob and items move to the level's slider layer; the region to the level.
  void SetLevel(int32_t level);
  // The maximum (end - base, or the track length for end 0); 0 without a setup.
  int32_t SetRange(int32_t base, int32_t end);
  void SetSteps(int32_t line, int32_t page);
  // 1 with the steps when they were given, else 0.
  int GetSteps(int32_t* line, int32_t* page) const;
  void Show(int32_t on);
  void Hide();
};

// The slider in a slot, null for an empty slot or one outside the table.
CScrollBar* GetScrollBar(int32_t slot);

}  // namespace kirto
