// The frame step's own state: the skip and auto indicators. StepFrame itself is declared
// with the run loop in interpreter.h; the waits it advances are in waits.h.
#pragma once

#include <cstdint>

namespace kirto {

// The indicators show the objects of their layers.
constexpr int32_t kSkipIndicatorLayer = 24;
constexpr int32_t kAutoIndicatorLayer = 25;

// The indicators hidden and marked so (the objects of their layers are left alone).
void ResetModeIndicators();

}  // namespace kirto
