// The error report: the player's message box for an ErrorCode, which other threads ask
// for by posting the main window's error message.
#pragma once

#include <cstdint>
#include <string>

#include "common/error_codes.h"

namespace kirto {

// The report's text (Shift-JIS): at most 259 bytes; the file name (codes 5 and 6 only; null
// for none) is cut at a whole character when it would make the text longer.
std::string ErrorMessageText(uint32_t code, const char* file_name);
// Shows the report over the main window with the window caption as title; returns 0.
int ShowErrorMessage(uint32_t code, const char* file_name);

}  // namespace kirto
