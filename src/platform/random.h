// The one 15-bit random generator and MulDiv.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

constexpr int RAND_MAX_VALUE = 0x7FFF;

// seed = seed * 214013 + 2531011; result (seed >> 16) & 0x7FFF. The seed starts at 1.
int rand();
void srand(uint32_t seed);

// a * b / c in 64 bits, rounded half away from zero as Windows does; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace kirto::platform
