// The error report: the player's message box for an ErrorCode, which other threads ask
// for by posting the main window's error message.
#pragma once

#include <cstdint>
#include <string>

namespace kirto {

// ErrorCode values.
constexpr uint32_t kErrorMemory = 2;
constexpr uint32_t kErrorScriptTooDeep = 3;
constexpr uint32_t kErrorUnknownCommand = 4;
constexpr uint32_t kErrorFileRead = 5;
constexpr uint32_t kErrorFileWrite = 6;
constexpr uint32_t kErrorSurface = 100;
constexpr uint32_t kErrorTexture = 101;
constexpr uint32_t kErrorSoundBuffer = 0x110001;
constexpr uint32_t kErrorSoundInit = 0x80000000u;

// The report's text (Shift-JIS): at most 259 bytes; the file name (codes 5 and 6 only; null
// for none) is cut at a whole character when it would make the text longer.
std::string ErrorMessageText(uint32_t code, const char* file_name);
// Shows the report over the main window with the window caption as title; returns 0.
int ShowErrorMessage(uint32_t code, const char* file_name);

}  // namespace kirto
