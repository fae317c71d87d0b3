// The ErrorCode values: what the error report says, whichever thread asks for it.
#pragma once

#include <cstdint>

namespace kirto {

constexpr uint32_t kErrorMemory = 2;
constexpr uint32_t kErrorScriptTooDeep = 3;
constexpr uint32_t kErrorUnknownCommand = 4;
constexpr uint32_t kErrorFileRead = 5;
constexpr uint32_t kErrorFileWrite = 6;
constexpr uint32_t kErrorSurface = 100;
constexpr uint32_t kErrorTexture = 101;
constexpr uint32_t kErrorSoundBuffer = 0x110001;
constexpr uint32_t kErrorSoundInit = 0x80000000u;

}  // namespace kirto
