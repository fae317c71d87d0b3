/*
 * Converts text between CP932 and UTF-8, and single CP932 codes to Unicode, with one iconv loop
 * behind the three public calls. Decoding puts U+FFFD in place of bad bytes and carries on;
 * encoding and the single-code lookup stop at the first failure. A descriptor is opened and closed
 * within each call, so calls share no state.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/sjis.h"

namespace kirto::platform {
namespace {

// "CP932", never "SHIFT_JIS": the latter maps 0x5C to the yen sign and breaks every path.
constexpr const char* kCodePage = "CP932";

bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool replace,
             size_t step_bytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  result.reserve(in.size() * 3 / 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buffer[256];
  bool ok = true;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    size_t r = iconv(cd, &src, &left, &dst, &room);
    result.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    // The 256-byte buffer filled up: it has been drained into result, so the next round goes on
    // from where src stopped.
    if (errno == E2BIG) continue;
    if (!replace) {
      ok = false;
      break;
    }
    // An invalid or truncated sequence: replace one character and go on.
    result.append("\xEF\xBF\xBD");
    size_t skip = step_bytes;
    // A step of 0 skips a whole Shift-JIS character; the minimum of 1 keeps the loop moving when
    // the length comes back as 0.
    if (step_bytes == 0) skip = std::max<size_t>(1, SjisCharLength(std::string_view(src, left), 0));
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
  }
  iconv_close(cd);
  if (ok) out = std::move(result);
  return ok;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view sjis) {
  std::string out;
  if (!Convert("UTF-8", kCodePage, sjis, out, true, 0)) {
    // No converter at all: keep the ASCII part readable.
    out.clear();
    for (char c : sjis) out.push_back((static_cast<uint8_t>(c) < 0x80) ? c : '?');
  }
  return out;
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
  return Convert(kCodePage, "UTF-8", utf8, out, false, 1);
}

uint32_t Cp932CodeToUnicode(uint32_t code) {
  char bytes[2];
  std::string_view in;
  if (code > 0xFF) {
    bytes[0] = static_cast<char>(code >> 8);
    bytes[1] = static_cast<char>(code & 0xFF);
    in = std::string_view(bytes, 2);
  } else {
    bytes[0] = static_cast<char>(code);
    in = std::string_view(bytes, 1);
  }
  std::string out;
  // A single code point is exactly 4 bytes of UTF-32LE: 0x82A0 gives 42 30 00 00, read below as
  // 0x3042.
  if (!Convert("UTF-32LE", kCodePage, in, out, false, 1) || out.size() != 4) return 0;
  return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
         static_cast<uint8_t>(out[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24;
}

}  // namespace kirto::platform
