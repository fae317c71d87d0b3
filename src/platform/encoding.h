// Shift-JIS (code page 932) at the edges: the lead-byte test and conversions to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace kirto::platform {

// CP932 to UTF-8. Bytes that do not convert become U+FFFD; the result is always valid UTF-8.
std::string Cp932ToUtf8(std::string_view sjis);
// UTF-8 to CP932. Returns false (and leaves out untouched) when a character has no CP932 form.
bool Utf8ToCp932(std::string_view utf8, std::string& out);
// One CP932 character code (lead << 8 | trail, or a single byte) to a Unicode code point;
// 0 when it has none.
uint32_t Cp932CodeToUnicode(uint32_t code);

}  // namespace kirto::platform
