/*
 * Resolves a player path to an existing regular file and converts its native UTF-8 name to UTF-16.
 * The output is meaningful only on true, since a bad byte can stop the conversion midway.
 */
#include "platform/movie_paths.h"

#include <sys/stat.h>

namespace kirto::platform {

bool ResolvePathWide(const FilePath& path, std::u16string* out) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->clear();
  const auto* s = reinterpret_cast<const unsigned char*>(native.data());
  size_t n = native.size();
  for (size_t i = 0; i < n;) {
    uint32_t u = s[i];
    size_t extra = u < 0x80 ? 0 : (u >> 5) == 0x6 ? 1 : (u >> 4) == 0xE ? 2 : (u >> 3) == 0x1E ? 3 : 4;
    // A name on disk that is not UTF-8 cannot be handed over as UTF-16.
    if (extra == 4 || (extra > 0 && i + extra >= n)) return false;
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // following bytes.
    if (extra > 0) u &= 0x3Fu >> extra;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      u = (u << 6) | (s[i + k] & 0x3F);
    }
    i += extra + 1;
    // Needs a surrogate pair: 0x1F600 becomes 0xD83D, 0xDE00.
    if (u >= 0x10000) {
      u -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(u));
    }
  }
  return true;
}

}  // namespace kirto::platform
